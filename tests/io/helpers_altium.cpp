/*
 * Rebuilds the connections of a written schematic sheet from its records and compares them with a
 * model. The records become items on points (pin ends, ports, labels, wire ends), which two
 * union-find sets then merge, one under narrow joining rules and one under wide ones. The merged
 * sets turn into sorted groups of pin keys, so two partitions can be compared with a plain
 * equality test. The final check first rewrites a copy of the model with the texts the file can
 * hold, then collects the differences of both readings and of the net names into one failure
 * message.
 */
#include "helpers_altium.h"

#include <QFile>
#include <QHash>
#include <QPoint>
#include <QSet>

#include <algorithm>
#include <vector>

#include "io/kicadschtext.h"
#include "model/componentclasses.h"
#include "model/project.h"

namespace {

// Union-find over nodes numbered from 0 in the order they are added. A node that is its own parent
// is the root that stands for its group, and uniting makes the root of `a` the parent of the root
// of `b`. Roots change with later unions, so a root used as a hash key is good only once the
// uniting is over.
class Sets
{
public:
    int add()
    {
        m_parent.push_back(int(m_parent.size()));
        return m_parent.back();
    }
    int find(int x)
    {
        // Path halving: x is hung on its grandparent and the walk goes on from there, so long
        // parent chains shrink as they are used.
        while (m_parent[x] != x)
            x = m_parent[x] = m_parent[m_parent[x]];
        return x;
    }
    void unite(int a, int b) { m_parent[find(b)] = find(a); }

private:
    std::vector<int> m_parent;
};

QPoint pointOf(const AltiumRecord& r, const QString& x, const QString& y)
{
    // Text that is not a number, an empty one included, reads as 0.
    return {r.value(x).toInt(), r.value(y).toInt()};
}

bool onSegment(const QPoint& p, const QPoint& a, const QPoint& b)
{
    // A zero cross product puts p on the endless line through a and b, and the box test below
    // keeps it between the ends. For a wire from (0,0) to (10,0), both (5,0) and (12,0) give 0,
    // but 12 is beyond the larger x. The products are taken in 64 bits so that large coordinates
    // do not overflow them.
    const qint64 cross = qint64(b.x() - a.x()) * (p.y() - a.y()) - qint64(b.y() - a.y()) * (p.x() - a.x());
    return cross == 0 && std::min(a.x(), b.x()) <= p.x() && p.x() <= std::max(a.x(), b.x()) &&
        std::min(a.y(), b.y()) <= p.y() && p.y() <= std::max(a.y(), b.y());
}

// Keys met twice (a designator used twice) join their groups, as in the model's partition.
Partition groupsOf(Sets& sets, const QList<std::pair<QString, int>>& keyNodes)
{
    QHash<QString, int> first;
    for (const auto& [key, node] : keyNodes) {
        const auto it = first.constFind(key);
        if (it == first.constEnd())
            first.insert(key, node);
        else
            sets.unite(it.value(), node);
    }
    // Grouping needs a second pass, because a union made for a late key can change the root of an
    // early one.
    QHash<int, QStringList> groups;
    for (const auto& [key, node] : keyNodes)
        groups[sets.find(node)].append(key);
    Partition out;
    // Sorted keys within a group and groups ordered by their first key give one fixed form,
    // whatever the hash order was. A group is created by appending to it, so first() has something
    // to return, and a key sits in one group, so no two first keys are equal.
    for (QStringList g : std::as_const(groups)) {
        g.removeDuplicates();
        g.sort();
        out.append(g);
    }
    std::sort(out.begin(), out.end(), [](const QStringList& a, const QStringList& b) { return a.first() < b.first(); });
    return out;
}

// A text as Altium can show it: as KiCad shows it (its escapes of characters a name cannot hold
// given back), with no field separator and no line breaks.
QString shownInAltium(QString text)
{
    // The order matters: {brace} comes last, so "{brace}lt}" ends as the text "{lt}" and is not
    // expanded again to "<". A bar or line break brought back here is then replaced below like one
    // typed directly.
    const std::pair<const char*, const char*> escapes[] = {
        {"{dblquote}", "\""}, {"{quote}", "'"},   {"{lt}", "<"},    {"{gt}", ">"},    {"{backslash}", "\\"},
        {"{slash}", "/"},     {"{bar}", "|"},     {"{colon}", ":"}, {"{space}", " "}, {"{dollar}", "$"},
        {"{tab}", "\t"},      {"{return}", "\n"}, {"{brace}", "{"},
    };
    for (const auto& [escape, character] : escapes)
        text.replace(QLatin1String(escape), QLatin1String(character));
    // The pair \r\n goes first, or one line break would turn into two pilcrows.
    return text.replace(QLatin1String("\r\n"), QStringLiteral("\u00B6"))
        .replace(QLatin1Char('\r'), QChar(0x00B6))
        .replace(QLatin1Char('\n'), QChar(0x00B6))
        .replace(QLatin1Char('|'), QChar(0x00A6));
}

} // namespace

QList<AltiumRecord> readSchDocRecords(const QString& path, QString* error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot open ") + path;
        return {};
    }
    CfbFile file;
    if (!readCfb(f.readAll(), &file, error))
        return {};
    if (!file.streams.contains(QStringLiteral("FileHeader"))) {
        *error = QStringLiteral("no FileHeader stream");
        return {};
    }
    return parseAltiumStream(file.streams.value(QStringLiteral("FileHeader")), error);
}

AltiumSheetNets readAltiumSheetNets(const QList<AltiumRecord>& records, const QList<QStringList>& portKeys,
                                    bool byComponent)
{
    AltiumSheetNets out;
    // Unit steps for the four pin directions, indexed by the quarter turn: +x, +y, -x, -y.
    static const QPoint steps[4] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};

    // Items: pins and ports stand on a point; labels and ports carry a text; wires join their ends.
    struct Item
    {
        QPoint at;
        enum Kind { Pin, Port, Label, WireEnd } kind;
        QString text;
        int wire = -1;
    };
    QList<Item> items;
    QList<QPair<QPoint, QPoint>> wires;
    QList<std::pair<QString, int>> keyItems; // pin key -> item
    QHash<int, QString> designatorOfRecord;  // records after the header are numbered from 0
    int port = 0;
    // Record 0 is the header, so the loop starts at 1, and the owner index of a record is i - 1.
    for (int i = 1; i < records.size(); ++i) {
        const AltiumRecord& r = records.at(i);
        const QString type = r.value(QStringLiteral("RECORD"));
        const QPoint location = pointOf(r, QStringLiteral("LOCATION.X"), QStringLiteral("LOCATION.Y"));
        if (type == QLatin1String("1")) {
            designatorOfRecord.insert(i - 1,
                                      byComponent ? QStringLiteral("#%1").arg(designatorOfRecord.size())
                                                  : r.value(QStringLiteral("DESIGNATOR")));
        } else if (type == QLatin1String("2") && r.contains(QStringLiteral("OWNERINDEX"))) {
            // The owner is looked up among the components read so far, so a component record has
            // to come before its pins.
            const int owner = r.value(QStringLiteral("OWNERINDEX")).toInt();
            if (!designatorOfRecord.contains(owner)) {
                out.problems << QStringLiteral("pin record %1 owned by %2, no component").arg(i).arg(owner);
                continue;
            }
            // The low two bits give the direction, and the end that wires meet lies one pin length
            // away from the location. A pin at (100,200) of length 20 with quarter 1 connects at
            // (100,220).
            const int quarter = r.value(QStringLiteral("PINCONGLOMERATE")).toInt() & 3;
            const QPoint hot = location + steps[quarter] * r.value(QStringLiteral("PINLENGTH")).toInt();
            keyItems.append({designatorOfRecord.value(owner) + QLatin1Char('/') + r.value(QStringLiteral("DESIGNATOR")),
                             int(items.size())});
            items.append({hot, Item::Pin, {}, -1});
        } else if (type == QLatin1String("17")) {
            // All keys given for a port point to the one item, so the pins of that component come
            // out joined. A port past the end of `portKeys` gets no key but still joins by its
            // text.
            for (const QString& key : portKeys.value(port))
                keyItems.append({key, int(items.size())});
            ++port;
            items.append({location, Item::Port, r.value(QStringLiteral("TEXT")), -1});
        } else if (type == QLatin1String("25")) {
            items.append({location, Item::Label, r.value(QStringLiteral("TEXT")), -1});
        } else if (type == QLatin1String("27")) {
            // A wire of n corners is split into n - 1 segments with their own wire numbers; 4
            // corners give 3. Neighbouring segments meet again because their ends share a point.
            const int count = r.value(QStringLiteral("LOCATIONCOUNT")).toInt();
            for (int k = 1; k < count; ++k) {
                const QPoint a = pointOf(r, QStringLiteral("X%1").arg(k), QStringLiteral("Y%1").arg(k));
                const QPoint b = pointOf(r, QStringLiteral("X%1").arg(k + 1), QStringLiteral("Y%1").arg(k + 1));
                items.append({a, Item::WireEnd, {}, int(wires.size())});
                items.append({b, Item::WireEnd, {}, int(wires.size())});
                wires.append({a, b});
            }
        }
    }
    if (port != portKeys.size() && !portKeys.isEmpty())
        out.problems << QStringLiteral("%1 power ports, %2 expected").arg(port).arg(portKeys.size());

    // Nodes: one per item, one per text in each reading.
    Sets strict;
    // Nodes 0 to items.size() - 1 match the item indexes in both sets. Text nodes are added after
    // them, so an item index can be used directly as a node.
    Sets loose;
    for (int i = 0; i < items.size(); ++i) {
        strict.add();
        loose.add();
    }
    QHash<QString, int> strictText;
    QHash<QString, int> looseText;
    QHash<QPoint, QList<int>> atPoint;
    QHash<int, QList<int>> endsOfWire;
    for (int i = 0; i < items.size(); ++i) {
        const Item& item = items.at(i);
        atPoint[item.at].append(i);
        if (item.kind == Item::WireEnd)
            endsOfWire[item.wire].append(i);
        if (item.kind == Item::Label || item.kind == Item::Port) {
            // The first use of a text creates its node and later uses join it. "GND" and "Gnd" are
            // two nodes in the strict set but one in the loose set.
            auto s = strictText.constFind(item.text);
            if (s == strictText.constEnd())
                s = strictText.insert(item.text, strict.add());
            strict.unite(s.value(), i);
            auto l = looseText.constFind(item.text.toCaseFolded());
            if (l == looseText.constEnd())
                l = looseText.insert(item.text.toCaseFolded(), loose.add());
            loose.unite(l.value(), i);
        }
    }
    for (const QList<int>& ends : std::as_const(endsOfWire)) {
        strict.unite(ends.first(), ends.last());
        loose.unite(ends.first(), ends.last());
    }
    for (const QList<int>& here : std::as_const(atPoint)) {
        // In the strict reading a label does not join what merely shares its point; it is joined
        // further down, through a wire. The anchor is therefore the first item here that is no
        // label.
        int anchor = -1;
        for (const int i : here) {
            loose.unite(here.first(), i);
            if (items.at(i).kind == Item::Label)
                continue;
            if (anchor < 0)
                anchor = i;
            strict.unite(anchor, i);
        }
    }
    // Points on wires: rows and columns by their line, slanted wires against every point.
    QHash<int, QList<QPoint>> pointsOfRow;
    QHash<int, QList<QPoint>> pointsOfColumn;
    QList<QPoint> allPoints;
    for (auto it = atPoint.cbegin(); it != atPoint.cend(); ++it) {
        pointsOfRow[it.key().y()].append(it.key());
        pointsOfColumn[it.key().x()].append(it.key());
        allPoints.append(it.key());
    }
    for (int w = 0; w < wires.size(); ++w) {
        const auto& [a, b] = wires.at(w);
        const QList<QPoint>& candidates = a.y() == b.y() ? pointsOfRow[a.y()]
            : a.x() == b.x()                             ? pointsOfColumn[a.x()]
                                                         : allPoints;
        const int end = endsOfWire.value(w).first();
        for (const QPoint& p : candidates) {
            if (!onSegment(p, a, b))
                continue;
            // A pin at (5,0) on a wire from (0,0) to (10,0) joins it loosely but not strictly, so
            // a sheet that relies on such a touch gives two different partitions.
            for (const int i : atPoint.value(p)) {
                loose.unite(end, i);
                if (items.at(i).kind == Item::Label)
                    strict.unite(end, i);
            }
        }
    }

    out.strict = groupsOf(strict, keyItems);
    out.loose = groupsOf(loose, keyItems);
    // The texts are collected after groupsOf has run on the loose set, since that call also unites
    // the nodes of repeated keys and can change roots.
    QHash<int, QSet<QString>> textsOfRoot;
    for (int i = 0; i < items.size(); ++i) {
        if (items.at(i).kind == Item::Label || items.at(i).kind == Item::Port)
            textsOfRoot[loose.find(i)].insert(items.at(i).text);
    }
    for (const auto& [key, node] : std::as_const(keyItems)) {
        QStringList texts = textsOfRoot.value(loose.find(node)).values();
        texts.sort();
        out.names.insert(key, texts);
    }
    return out;
}

::testing::AssertionResult altiumSheetJoinsAs(const QList<AltiumRecord>& records, const Project& written)
{
    // Designators and pin numbers as the file can hold them; KiCad's power flags are no parts in
    // Altium, so their pins join nothing there.
    Project model = written;
    // The flags' designators are gathered before the components are removed, because the nets
    // refer to pins by designator.
    QSet<QString> flags;
    for (const Component& c : std::as_const(model.components)) {
        if (isFlagClass(c.cls))
            flags.insert(c.refdes);
    }
    model.components.removeIf([](const Component& c) { return isFlagClass(c.cls); });
    for (Net& net : model.nets)
        net.pins.removeIf([&](const auto& pin) { return flags.contains(pin.first); });
    for (Component& c : model.components) {
        c.refdes = shownInAltium(c.refdes);
        for (ComponentPin& pin : c.pins)
            pin.number = shownInAltium(pin.number);
    }
    // The nets need the same rewriting as the components, or their pin references would no longer
    // match.
    for (Net& net : model.nets) {
        for (auto& [reference, number] : net.pins) {
            reference = shownInAltium(reference);
            number = shownInAltium(number);
        }
    }
    // Ports are matched by position, so this list must follow the order of the model's components,
    // with the flags already gone.
    QList<QStringList> portKeys;
    for (const Component& c : model.components) {
        if (!isPowerComponent(c))
            continue;
        QStringList keys;
        for (const ComponentPin& pin : c.pins)
            keys << c.refdes + QLatin1Char('/') + pin.number;
        portKeys.append(keys);
    }
    const AltiumSheetNets sheet = readAltiumSheetNets(records, portKeys);
    const Partition expected = projectPartition(model);
    QString failure;
    if (!sheet.problems.isEmpty())
        failure += QStringLiteral("\nreader: ") + sheet.problems.join(QStringLiteral("; "));
    if (sheet.strict != expected)
        failure += QStringLiteral("\nstrict reading differs:") + partitionDifference(expected, sheet.strict);
    if (sheet.loose != expected)
        failure += QStringLiteral("\nloose reading differs:") + partitionDifference(expected, sheet.loose);

    // Names that differ just in letter case count as shared, since the loose reading merges them.
    QHash<QString, int> nameCount;
    for (const Net& net : model.nets)
        ++nameCount[net.name.toCaseFolded()];
    for (const Net& net : model.nets) {
        if (net.name.isEmpty() || net.name.startsWith(QLatin1String("N$")) || net.pins.isEmpty() ||
            nameCount.value(net.name.toCaseFolded()) > 1)
            continue;
        const QString shown = shownInAltium(net.name);
        // One pin is enough to look up the name: when the loose partition matches the model, all
        // pins of the net are in one group with one list of texts.
        const QString key = net.pins.first().first + QLatin1Char('/') + net.pins.first().second;
        if (!sheet.names.value(key).contains(shown))
            failure += QStringLiteral("\nnet \"%1\" is named %2 in the file")
                           .arg(net.name, sheet.names.value(key).join(QStringLiteral(", ")));
    }
    if (failure.isEmpty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << failure.toStdString();
}
