// The scene's re-sync after a move that names the polylines it rewrote: the work stays with
// what the move touched, however large the sheet.
#include "schematicscene.h"

#include "componentitem.h"
#include "junctionitem.h"
#include "junctions.h"
#include "netlabelitem.h"
#include "wireitem.h"

#include "model/project.h"

#include <QHash>
#include <QLineF>
#include <QSet>

#include <algorithm>
#include <map>
#include <utility>

namespace {

quint64 polylineKey(int net, int polyline)
{
    return (quint64(quint32(net)) << 32) | quint32(polyline);
}

// A dot is decided by what lies within 2 units of its rounded point (junctions.h): an area
// grown by that much holds every dot a change inside it can make or take away.
constexpr double kDotReach = 2.0;

double distanceToSegment(const QPointF& p, const QLineF& segment)
{
    const QPointF d = segment.p2() - segment.p1();
    const double lengthSquared = QPointF::dotProduct(d, d);
    double t = lengthSquared > 0.0 ? QPointF::dotProduct(p - segment.p1(), d) / lengthSquared : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    return QLineF(p, segment.p1() + t * d).length();
}

} // namespace

void SchematicScene::syncItemGeometry(const QList<int>& componentIndices, const QList<QPair<int, int>>& polylines)
{
    if (!m_project)
        return;
    const QList<Component>& comps = m_project->components;
    if (m_componentItems.size() != comps.size()) {
        syncItemGeometry();
        return;
    }
    for (int idx : componentIndices) {
        if (idx >= 0 && idx < comps.size() && m_componentItems[idx]->componentIndex() != idx) {
            syncItemGeometry();
            return;
        }
    }
    // Where the moved pins were and are: a pin point counts towards the dots there, of the nets
    // that list the pin.
    QList<QRectF> pinAreas;
    QHash<QPair<QString, QString>, QList<QRectF>> pinAreasByRef;
    for (int idx : componentIndices) {
        if (idx < 0 || idx >= comps.size())
            continue;
        m_sheetGrid.updateComponent(*m_project, idx);
        ComponentItem* item = m_componentItems[idx];
        QList<QPointF> were;
        were.reserve(item->pinOffsets().size());
        for (const PinOffset& pin : item->pinOffsets())
            were.append(item->pos() + pin.offset);
        syncComponentItem(item, comps[idx]);
        const QList<PinOffset>& pins = item->pinOffsets();
        for (qsizetype k = 0; k < std::max(were.size(), pins.size()); ++k) {
            const bool had = k < were.size();
            const bool has = k < pins.size();
            const QPointF now = has ? item->pos() + pins[k].offset : QPointF();
            if (had && has && were[k] == now)
                continue;
            QList<QRectF>* byRef = k < comps[idx].pins.size()
                ? &pinAreasByRef[qMakePair(comps[idx].refdes, comps[idx].pins.at(k).number)]
                : nullptr;
            for (const auto& [changed, at] : {std::pair{had, had ? were[k] : QPointF()}, std::pair{has, now}}) {
                if (!changed)
                    continue;
                pinAreas.append(QRectF(at, at));
                if (byRef)
                    byRef->append(QRectF(at, at));
            }
        }
    }
    if (!syncTouchedWires(polylines, pinAreasByRef)) {
        m_sheetGrid.clear();
        syncNetItems();
        return;
    }
    // The wires that moved, and those where a pin was or is now, may run over another net's pin.
    QSet<WireItem*> recheck;
    for (const auto& [n, s] : polylines) {
        if (WireItem* wire = m_wireItemAt.value(polylineKey(n, s), nullptr))
            recheck.insert(wire);
    }
    for (const QRectF& area : std::as_const(pinAreas)) {
        for (const auto& [n, s] : m_sheetGrid.polylinesNear(area.adjusted(-1, -1, 1, 1))) {
            if (WireItem* wire = m_wireItemAt.value(polylineKey(n, s), nullptr))
                recheck.insert(wire);
        }
    }
    markPinCrossings(QList<WireItem*>(recheck.cbegin(), recheck.cend()));
}

void SchematicScene::markPinCrossings(const QList<WireItem*>& wires)
{
    const SheetGrid* grid = sheetGrid();
    if (!grid)
        return;
    const QList<Component>& comps = m_project->components;
    // A pin point closer to the wire's centre line than this lies on it.
    constexpr double kOnWire = 0.5;
    // The pins a long net lists, as a set made the first time a pin lies on one of its wires: a
    // bus lists thousands, and a pin on it would otherwise scan them all. A short list is scanned:
    // a set for each of thousands of two-pin nets costs more than it saves.
    constexpr qsizetype kScannedPins = 16;
    QHash<int, QSet<QPair<QString, QString>>> listedPins;
    for (WireItem* wire : wires) {
        QStringList crossed;
        const int n = netIndexOf(wire->netName);
        const Net* net = n >= 0 ? &m_project->nets.at(n) : nullptr;
        const QList<QPointF> points = wire->polyline();
        for (qsizetype i = 1; i < points.size(); ++i) {
            const QLineF segment(points.at(i - 1), points.at(i));
            const QRectF box = QRectF(segment.p1(), segment.p2()).normalized().adjusted(-1, -1, 1, 1);
            for (const auto& [c, k] : grid->pinsNear(box)) {
                if (c < 0 || c >= comps.size() || k < 0 || k >= comps.at(c).pins.size())
                    continue;
                const ComponentPin& pin = comps.at(c).pins.at(k);
                if (pin.net == wire->netName || !box.contains(pin.wireXy))
                    continue;
                if (distanceToSegment(pin.wireXy, segment) > kOnWire)
                    continue;
                // A net lists its pins too; the pin's own record may lag behind.
                if (net) {
                    const QPair<QString, QString> ref(comps.at(c).refdes, pin.number);
                    if (net->pins.size() <= kScannedPins) {
                        if (net->pins.contains(ref))
                            continue;
                    } else {
                        auto listed = listedPins.find(n);
                        if (listed == listedPins.end())
                            listed = listedPins.insert(
                                n, QSet<QPair<QString, QString>>(net->pins.cbegin(), net->pins.cend()));
                        if (listed->contains(ref))
                            continue;
                    }
                }
                const QString name = comps.at(c).refdes + QLatin1Char('.') + pin.number;
                if (!crossed.contains(name))
                    crossed.append(name);
            }
        }
        wire->setCrossedPins(crossed);
    }
}

const SheetGrid* SchematicScene::sheetGrid()
{
    if (!m_project)
        return nullptr;
    if (!m_sheetGrid.isBuilt())
        m_sheetGrid.build(*m_project);
    return &m_sheetGrid;
}

bool SchematicScene::syncTouchedWires(const QList<QPair<int, int>>& polylines,
                                      const QHash<QPair<QString, QString>, QList<QRectF>>& movedPins)
{
    const QList<Net>& nets = m_project->nets;
    if (nets.isEmpty())
        return false;
    // Labels and dots are the nets' by name: only a sheet whose net names are unique is synced
    // net by net. Asking for a name first makes the index again if the nets changed.
    netIndexOf(nets.first().name);
    if (netIndexByName().size() != nets.size())
        return false;
    if (m_wireItemAt.isEmpty() && !m_wireItems.isEmpty()) {
        // The rebuild made the wires net by net, polyline by polyline, skipping the short ones.
        qsizetype k = 0;
        for (int n = 0; n < nets.size(); ++n) {
            const QList<QList<QPointF>>& segments = nets.at(n).segments;
            for (int s = 0; s < segments.size(); ++s) {
                if (segments.at(s).size() < 2)
                    continue;
                if (k >= m_wireItems.size() || m_wireItems.at(k)->netName != nets.at(n).name ||
                    m_wireItems.at(k)->segmentIndex != s) {
                    m_wireItemAt.clear();
                    return false;
                }
                m_wireItemAt.insert(polylineKey(n, s), m_wireItems.at(k++));
            }
        }
        if (k != m_wireItems.size()) {
            m_wireItemAt.clear();
            return false;
        }
    }

    // Every listed polyline is checked before anything changes.
    struct Touched
    {
        int net;
        WireItem* wire; // null for a polyline too short to have one
        const QList<QPointF>* points;
    };
    QList<Touched> touched;
    for (const auto& [n, s] : polylines) {
        if (n < 0 || n >= nets.size() || s < 0 || s >= nets.at(n).segments.size() || netIndexOf(nets.at(n).name) != n)
            return false;
        const QList<QPointF>& points = nets.at(n).segments.at(s);
        WireItem* wire = m_wireItemAt.value(polylineKey(n, s), nullptr);
        if ((wire != nullptr) != (points.size() >= 2))
            return false;
        if (wire && (wire->netName != nets.at(n).name || wire->segmentIndex != s))
            return false;
        touched.append({n, wire, &points});
    }
    for (const auto& [n, s] : polylines)
        m_sheetGrid.updatePolyline(*m_project, n, s);

    // The nets whose wires moved, each with where its wires were and are.
    std::map<int, QList<QRectF>> moved;
    for (const Touched& t : std::as_const(touched)) {
        if (!t.wire) {
            // No wire or dot, but the first polyline's first point anchors the net's label.
            moved[t.net];
            continue;
        }
        const QList<QPointF> was = t.wire->polyline();
        if (was == *t.points)
            continue;
        QList<QRectF>& where = moved[t.net];
        where.append(boundsOf(was));
        where.append(boundsOf(*t.points));
        moveWirePoints(was, *t.points);
        t.wire->setPolyline(*t.points);
    }
    if (moved.empty())
        return true;

    if (!m_labelsIndexed) {
        m_labelsByNet.clear();
        for (NetLabelItem* label : std::as_const(m_labelItems))
            m_labelsByNet[label->netName].append(label);
        m_labelsIndexed = true;
    }
    QList<int> visit; // ascending, as the std::map keeps them
    QHash<QString, QList<NetLabelItem*>> oldLabels;
    QSet<QString> selectedLabels;
    for (const auto& [n, where] : moved) {
        visit.append(n);
        const QString& name = nets.at(n).name;
        const QList<NetLabelItem*> labels = m_labelsByNet.value(name);
        if (labels.isEmpty())
            continue;
        oldLabels.insert(name, labels);
        for (NetLabelItem* label : labels) {
            if (label->isSelected())
                selectedLabels.insert(name);
        }
    }

    const bool wasBlocked = blockSignals(true);
    // Labels and dots are placed again reusing their items: adding or removing an item costs
    // the scene a pass over all of them.
    addNetLabels(&visit, &oldLabels);
    for (const auto& [n, where] : moved) {
        // Only the net's own wires and the pins it lists decide its dots: the pins of other nets
        // that moved change none of them.
        QList<QRectF> near;
        if (!movedPins.isEmpty()) {
            for (const auto& ref : nets.at(n).pins) {
                if (const auto it = movedPins.constFind(ref); it != movedPins.constEnd())
                    near.append(*it);
            }
        }
        near.append(where);
        for (QRectF& area : near)
            area.adjust(-kDotReach, -kDotReach, kDotReach, kDotReach);
        placeJunctionsNear(n, near);
    }
    if (!selectedLabels.isEmpty()) {
        if (!m_labelsIndexed) {
            m_labelsByNet.clear();
            for (NetLabelItem* label : std::as_const(m_labelItems))
                m_labelsByNet[label->netName].append(label);
            m_labelsIndexed = true;
        }
        for (const QString& name : std::as_const(selectedLabels)) {
            for (NetLabelItem* label : m_labelsByNet.value(name))
                label->setSelected(true);
        }
    }
    blockSignals(wasBlocked);
    return true;
}

void SchematicScene::placeJunctionsNear(int n, const QList<QRectF>& areas)
{
    const Net& net = m_project->nets.at(n);
    const QList<Component>& comps = m_project->components;
    if (!m_dotsIndexed) {
        m_dotsByNet.clear();
        for (JunctionItem* dot : std::as_const(m_junctionItems))
            m_dotsByNet[dot->netName].append(dot);
        m_dotsIndexed = true;
    }
    // The net's polylines and the pins it lists near the areas, from the grid.
    const SheetGrid* grid = sheetGrid();
    QList<int> polylines;
    QList<QPair<int, int>> pins;
    for (const QRectF& area : areas) {
        const QRectF reach = area.adjusted(-kDotReach, -kDotReach, kDotReach, kDotReach);
        for (const auto& [nn, s] : grid->polylinesNear(reach)) {
            if (nn == n)
                polylines.append(s);
        }
        pins.append(grid->pinsNear(reach));
    }
    std::sort(polylines.begin(), polylines.end());
    polylines.erase(std::unique(polylines.begin(), polylines.end()), polylines.end());
    std::sort(pins.begin(), pins.end());
    pins.erase(std::unique(pins.begin(), pins.end()), pins.end());
    auto refs = m_netPinRefs.find(net.name);
    if (refs == m_netPinRefs.end()) {
        refs = m_netPinRefs.insert(net.name, {});
        for (const auto& ref : net.pins)
            ++(*refs)[ref];
    }
    // A pin listed twice counts twice, as the whole net's dots count it.
    QList<QPointF> pinPoints;
    for (const auto& [c, k] : std::as_const(pins)) {
        if (c < 0 || c >= comps.size() || k < 0 || k >= comps.at(c).pins.size())
            continue;
        const ComponentPin& pin = comps.at(c).pins.at(k);
        const int times = refs->value(qMakePair(comps.at(c).refdes, pin.number));
        for (int t = 0; t < times; ++t)
            pinPoints.append(pin.wireXy);
    }

    QList<JunctionItem*>& dots = m_dotsByNet[net.name];
    // The net's dots in the areas: kept where a dot still is, moved to a new one, or deleted.
    DotsByPoint existing;
    for (JunctionItem* dot : std::as_const(dots)) {
        if (junctionInAreas(dot->pos(), areas))
            existing.emplace(std::make_pair(dot->pos().x(), dot->pos().y()), dot);
    }
    dots.append(placeDots(net, findJunctionsNear(net, polylines, pinPoints, areas), existing));
    if (existing.empty())
        return;
    QSet<JunctionItem*> gone;
    for (const auto& [at, old] : existing)
        gone.insert(old);
    dots.removeIf([&gone](JunctionItem* dot) { return gone.contains(dot); });
    m_junctionItems.removeIf([&gone](JunctionItem* dot) { return gone.contains(dot); });
    for (JunctionItem* old : std::as_const(gone)) {
        removeItem(old);
        delete old;
    }
}
