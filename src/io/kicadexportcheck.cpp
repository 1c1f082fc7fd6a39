#include "io/kicadexportcheck.h"

#include <QHash>

#include <climits>
#include <optional>

#include "io/kicadexportlayout.h"
#include "io/kicadfilesegments.h"
#include "io/kicadschtext.h"
#include "model/netjoin.h"
#include "model/project.h"

namespace {

using KicadFileGeometry::SegmentIndex;

constexpr int kNoTag = INT_MIN;
// Tags of power ports on no net, below those of the pins on none (-2 - pin index).
constexpr int kFirstPortTag = INT_MIN / 2;

// Points of the file joined into sets, each set tagged with the model net its items belong to
// (a pin on no net has a tag of its own). The first union of two differently tagged sets is
// the fault, with the point where it happened.
class TaggedJoins
{
public:
    struct Clash
    {
        int first = kNoTag;
        int second = kNoTag;
        FilePoint at;
    };

    void tag(const FilePoint& p, int t, const FilePoint& where)
    {
        const PointKey r = m_sets.root(p);
        const int own = m_tags.value(r, kNoTag);
        if (own == kNoTag)
            m_tags.insert(r, t);
        else if (own != t)
            clash(own, t, where);
    }

    void unite(const FilePoint& a, const FilePoint& b, const FilePoint& where)
    {
        const PointKey ra = m_sets.root(a);
        const PointKey rb = m_sets.root(b);
        if (ra == rb)
            return;
        const int ta = m_tags.value(ra, kNoTag);
        const int tb = m_tags.value(rb, kNoTag);
        if (ta != kNoTag && tb != kNoTag && ta != tb)
            clash(ta, tb, where);
        m_sets.unite(ra, rb);
        const PointKey r = m_sets.root(ra);
        m_tags.insert(r, ta != kNoTag ? ta : tb);
    }

    PointKey root(const FilePoint& p) { return m_sets.root(p); }
    const std::optional<Clash>& firstClash() const { return m_clash; }

private:
    void clash(int a, int b, const FilePoint& where)
    {
        if (!m_clash)
            m_clash = Clash{a, b, where};
    }

    PointUnionFind m_sets{kFileGrid};
    QHash<PointKey, int> m_tags;
    std::optional<Clash> m_clash;
};

// Scene units of a file point: a scene unit is a tenth of a millimetre.
QPointF scenePoint(const FilePoint& p)
{
    return QPointF(double(p.x) * 10.0 / double(kFileUnitsPerMm), double(p.y) * 10.0 / double(kFileUnitsPerMm));
}

// Joins the items of the file by names, as KiCad does in both passes: the local labels of one
// text, and across the sheet the power pins of one name with the global labels of it. A local
// label "GND" is the sheet's net "/GND", apart from the power ports' "GND".
void joinByNames(TaggedJoins& joins, const KicadExportLayout& layout)
{
    QHash<QString, FilePoint> locals;
    QHash<QString, FilePoint> globals; // power names and global label texts
    for (const KicadNetDrawing& net : layout.nets) {
        for (const KicadLabel& label : net.labels) {
            QHash<QString, FilePoint>& names = label.global ? globals : locals;
            if (const auto it = names.constFind(label.text); it != names.constEnd())
                joins.unite(it.value(), label.at, label.at);
            else
                names.insert(label.text, label.at);
        }
    }
    for (const KicadFilePinPlace& pin : layout.pins) {
        if (pin.globalName.isEmpty())
            continue;
        if (const auto it = globals.constFind(pin.globalName); it != globals.constEnd())
            joins.unite(it.value(), pin.at, pin.at);
        else
            globals.insert(pin.globalName, pin.at);
    }
}

} // namespace

QString kicadConnectivityFault(const Project& project, const KicadExportLayout& layout)
{
    const std::optional<KicadConnectivityFault> fault = findKicadConnectivityFault(project, layout);
    return fault ? fault->message : QString();
}

std::optional<KicadConnectivityFault> kicadExportFault(const Project& project, const SymbolLibrary* library)
{
    // As the writer sees it: a part's stacked pins on one node.
    const std::optional<Project> stacked = withStackedPinsJoined(project);
    const Project& sheet = stacked ? *stacked : project;
    return findKicadConnectivityFault(sheet, layoutKicadExport(sheet, library));
}

std::optional<KicadConnectivityFault> findKicadConnectivityFault(const Project& project,
                                                                 const KicadExportLayout& layout)
{
    const auto pinText = [&](const KicadFilePinPlace& pin) {
        const Component& c = project.components.at(pin.component);
        return c.refdes + QLatin1Char('.') + c.pins.at(pin.pin).number;
    };
    // A power port on no net still names one: ports of one name are one net, the model's net of
    // that name when it has one.
    QHash<QString, int> portTags;
    QStringList portNames;
    const auto tagOf = [&](int i) {
        const KicadFilePinPlace& pin = layout.pins.at(i);
        if (pin.net >= 0)
            return pin.net;
        if (pin.globalName.isEmpty())
            return -2 - i;
        if (const int n = project.indexOfNet(pin.globalName); n >= 0)
            return n;
        const auto it = portTags.constFind(pin.globalName);
        if (it != portTags.constEnd())
            return it.value();
        const int tag = kFirstPortTag + int(portNames.size());
        portTags.insert(pin.globalName, tag);
        portNames.append(pin.globalName);
        return tag;
    };
    const auto whatTagged = [&](int tag) {
        if (tag >= 0 && tag < project.nets.size())
            return QStringLiteral("net \"%1\"").arg(project.nets.at(tag).name);
        if (tag >= kFirstPortTag && tag - kFirstPortTag < portNames.size())
            return QStringLiteral("power port \"%1\"").arg(portNames.at(tag - kFirstPortTag));
        const int index = -2 - tag;
        if (index >= 0 && index < layout.pins.size())
            return QStringLiteral("the unconnected pin %1").arg(pinText(layout.pins.at(index)));
        return QStringLiteral("another net");
    };

    SegmentIndex wires;
    for (int n = 0; n < layout.nets.size(); ++n) {
        for (const QList<FilePoint>& line : layout.nets.at(n).polylines) {
            for (qsizetype i = 0; i + 1 < line.size(); ++i)
                wires.add(line.at(i), line.at(i + 1), n);
        }
    }

    // ---- Joins: any contact at all ----
    {
        TaggedJoins joins;
        QList<FilePoint> points;
        for (int i = 0; i < layout.pins.size(); ++i) {
            const KicadFilePinPlace& pin = layout.pins.at(i);
            joins.tag(pin.at, tagOf(i), pin.at);
            points.append(pin.at);
        }
        for (int s = 0; s < wires.size(); ++s) {
            const auto& segment = wires.at(s);
            joins.tag(segment.a, segment.owner, segment.a);
            joins.tag(segment.b, segment.owner, segment.b);
            joins.unite(segment.a, segment.b, segment.a);
            points.append(segment.a);
            points.append(segment.b);
        }
        for (int n = 0; n < layout.nets.size(); ++n) {
            for (const KicadLabel& label : layout.nets.at(n).labels) {
                joins.tag(label.at, n, label.at);
                points.append(label.at);
            }
        }
        points.append(layout.junctions);
        for (const FilePoint& p : std::as_const(points))
            wires.forEachOn(p, [&](int, const auto& segment) { joins.unite(p, segment.a, p); });
        joinByNames(joins, layout);
        if (const auto& clash = joins.firstClash()) {
            return KicadConnectivityFault{
                QStringLiteral("%1 and %2 would join at %3")
                    .arg(whatTagged(clash->first), whatTagged(clash->second), kicadPointText(clash->at)),
                scenePoint(clash->at)};
        }
    }

    // ---- Splits: only what KiCad surely joins ----
    TaggedJoins joins;
    for (int s = 0; s < wires.size(); ++s)
        joins.unite(wires.at(s).a, wires.at(s).b, wires.at(s).a);
    QList<FilePoint> onWires = layout.junctions;
    for (const KicadNetDrawing& net : layout.nets) {
        for (const KicadLabel& label : net.labels)
            onWires.append(label.at);
    }
    for (const FilePoint& p : std::as_const(onWires))
        wires.forEachOn(p, [&](int, const auto& segment) { joins.unite(p, segment.a, p); });
    joinByNames(joins, layout);
    QHash<int, int> firstPinOfNet;
    for (int i = 0; i < layout.pins.size(); ++i) {
        const KicadFilePinPlace& pin = layout.pins.at(i);
        if (pin.net < 0)
            continue;
        const auto first = firstPinOfNet.constFind(pin.net);
        if (first == firstPinOfNet.constEnd()) {
            firstPinOfNet.insert(pin.net, i);
            continue;
        }
        const KicadFilePinPlace& other = layout.pins.at(first.value());
        if (!(joins.root(pin.at) == joins.root(other.at))) {
            return KicadConnectivityFault{
                QStringLiteral("%1 would fall apart: %2 and %3 are not joined at %4")
                    .arg(whatTagged(pin.net), pinText(other), pinText(pin), kicadPointText(pin.at)),
                scenePoint(pin.at)};
        }
    }
    return std::nullopt;
}
