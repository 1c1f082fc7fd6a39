#include "canvas/wiredrag.h"

#include "canvas/sheetgrid.h"
#include "model/project.h"

#include <QHash>
#include <QSet>
#include <QtNumeric>

#include <algorithm>
#include <cmath>

namespace {

// Squared scene units: a wire point this close to a pin ends on it exactly.
constexpr double kExactReach2 = 1.0;

} // namespace

bool ownsPin(const Net& net, const Component& comp, const ComponentPin& pin)
{
    if (!pin.net.isEmpty() && net.name == pin.net)
        return true;
    return net.pins.contains(qMakePair(comp.refdes, pin.number));
}

QList<WirePointMove> attachedWirePointMoves(const Project& project, const QList<WireDragSource>& sources,
                                            const SheetGrid* grid)
{
    QList<WirePointMove> moves;
    if (sources.isEmpty())
        return moves;
    const double limit = kWireDragRadius * kWireDragRadius;
    // Only nets that can own a dragged pin are looked at: by the pin's net name or by listing
    // the pin. Checking every source against every net was the cost of a move on large sheets.
    // The sources by the net their pin names and by the pin's reference and number, as ownsPin
    // asks: each net looks up its own sources instead of asking every source.
    QHash<QString, QList<qsizetype>> sourcesOnNet;
    QHash<QPair<QString, QString>, QList<qsizetype>> sourcesOfPin;
    for (qsizetype i = 0; i < sources.size(); ++i) {
        const WireDragSource& s = sources.at(i);
        if (s.component < 0 || s.component >= project.components.size())
            continue;
        const Component& comp = project.components.at(s.component);
        if (s.pin < 0 || s.pin >= comp.pins.size())
            continue;
        if (!comp.pins.at(s.pin).net.isEmpty())
            sourcesOnNet[comp.pins.at(s.pin).net].append(i);
        sourcesOfPin[qMakePair(comp.refdes, comp.pins.at(s.pin).number)].append(i);
    }
    const auto ownSources = [&](const Net& net) {
        QList<qsizetype> own = sourcesOnNet.value(net.name);
        for (const auto& pin : net.pins) {
            if (const auto it = sourcesOfPin.constFind(pin); it != sourcesOfPin.constEnd())
                own.append(*it);
        }
        // In the order of the sources, each once, as a walk over them gives them.
        std::sort(own.begin(), own.end());
        own.erase(std::unique(own.begin(), own.end()), own.end());
        return own;
    };
    // A point within reach of a source lies in the sources' box grown by the reach: a net with
    // no point in it is passed over with a few comparisons per point.
    double left = qInf(), right = -qInf(), top = qInf(), bottom = -qInf();
    for (const WireDragSource& s : sources) {
        left = std::min(left, s.wireXy.x());
        right = std::max(right, s.wireXy.x());
        top = std::min(top, s.wireXy.y());
        bottom = std::max(bottom, s.wireXy.y());
    }
    const double reach = kWireDragRadius + 1e-6;
    const auto inReach = [&](const QPointF& p) {
        return p.x() >= left - reach && p.x() <= right + reach && p.y() >= top - reach && p.y() <= bottom + reach;
    };
    const auto anyInReach = [&](const Net& net) {
        for (const QList<QPointF>& polyline : net.segments) {
            if (std::any_of(polyline.begin(), polyline.end(), inReach))
                return true;
        }
        return false;
    };
    // A net with a point in reach has a polyline whose box meets the reach: the grid names them.
    QList<int> candidates;
    if (grid) {
        const QRectF reachBox(QPointF(left - reach, top - reach), QPointF(right + reach, bottom + reach));
        for (const auto& [n, s] : grid->polylinesNear(reachBox)) {
            if (candidates.isEmpty() || candidates.last() != n)
                candidates.append(n);
        }
    }
    const qsizetype count = grid ? candidates.size() : project.nets.size();
    for (qsizetype i = 0; i < count; ++i) {
        const int n = grid ? candidates.at(i) : int(i);
        if (n < 0 || n >= project.nets.size())
            continue;
        const Net& net = project.nets.at(n);
        if (!anyInReach(net))
            continue;
        // Only the pins of this net may pull its wires; another net's end lying close by stays.
        QList<const WireDragSource*> own;
        for (const qsizetype i : ownSources(net))
            own.append(&sources.at(i));
        if (own.isEmpty())
            continue;
        const auto distance2 = [](const QPointF& point, const WireDragSource* s) {
            const double dx = point.x() - s->wireXy.x();
            const double dy = point.y() - s->wireXy.y();
            return dx * dx + dy * dy;
        };
        // A pin that a wire of the net ends on exactly (a drawing made on the grid, a KiCad
        // sheet) pulls only those ends: a short wire's far end within reach belongs to what it
        // meets there, and dragging it would tear that branch off.
        QList<bool> exact(own.size(), false);
        for (const QList<QPointF>& polyline : net.segments) {
            for (const QPointF& point : polyline) {
                if (!inReach(point))
                    continue;
                for (qsizetype o = 0; o < own.size(); ++o)
                    exact[o] = exact.at(o) || distance2(point, own.at(o)) <= kExactReach2;
            }
        }
        for (int seg = 0; seg < net.segments.size(); ++seg) {
            const QList<QPointF>& polyline = net.segments.at(seg);
            for (int p = 0; p < polyline.size(); ++p) {
                const QPointF point = polyline.at(p);
                if (!inReach(point))
                    continue;
                const WireDragSource* best = nullptr;
                double bestD = 0.0;
                for (qsizetype o = 0; o < own.size(); ++o) {
                    const WireDragSource* s = own.at(o);
                    const double d = distance2(point, s);
                    if (exact.at(o) && d > kExactReach2)
                        continue;
                    if (d <= limit && (!best || d <= bestD)) {
                        best = s;
                        bestD = d;
                    }
                }
                if (best)
                    moves.append({n, seg, p, point, point + best->delta});
            }
        }
    }
    return moves;
}

void applyPinTransforms(Project& project, const QList<PinTransform>& transforms, bool forward)
{
    for (const PinTransform& t : transforms) {
        if (t.component < 0 || t.component >= project.components.size())
            continue;
        Component& comp = project.components[t.component];
        if (t.pin < 0 || t.pin >= comp.pins.size())
            continue;
        ComponentPin& pin = comp.pins[t.pin];
        const QPointF pos = forward ? t.newPos : t.oldPos;
        pin.x = pos.x();
        pin.y = pos.y();
        pin.wireXy = forward ? t.newWireXy : t.oldWireXy;
    }
}

namespace {

// Scene coordinates sit on a grid; this only absorbs the rounding of earlier arithmetic.
constexpr double kSameCoordinate = 1e-6;

bool sameCoordinate(double a, double b)
{
    return std::abs(a - b) <= kSameCoordinate;
}

bool samePosition(const QPointF& a, const QPointF& b)
{
    return sameCoordinate(a.x(), b.x()) && sameCoordinate(a.y(), b.y());
}

enum class LegAxis { Slanted, Horizontal, Vertical, None };

LegAxis legAxis(const QPointF& a, const QPointF& b)
{
    const bool sameX = sameCoordinate(a.x(), b.x());
    const bool sameY = sameCoordinate(a.y(), b.y());
    if (sameX && sameY)
        return LegAxis::None;
    if (sameY)
        return LegAxis::Horizontal;
    if (sameX)
        return LegAxis::Vertical;
    return LegAxis::Slanted;
}

} // namespace

QList<QPointF> squareDraggedWire(const QList<QPointF>& before, const QList<QPointF>& after,
                                 const std::function<bool(const QPointF&)>& isShared)
{
    if (before.size() != after.size() || after.size() < 2)
        return after;
    QList<QPointF> points = after;
    // Index of each point in `before`; -1 for a bend added here.
    QList<int> origin;
    origin.reserve(points.size());
    for (int i = 0; i < points.size(); ++i)
        origin.append(i);
    const auto dragged = [&](int o) { return o >= 0 && !samePosition(before.at(o), after.at(o)); };

    for (int i = 0; i + 1 < points.size(); ++i) {
        if (legAxis(points.at(i), points.at(i + 1)) != LegAxis::Slanted)
            continue;
        const int oa = origin.at(i);
        const int ob = origin.at(i + 1);
        if (oa < 0 || ob < 0)
            continue;
        const LegAxis was = legAxis(before.at(oa), before.at(ob));
        if (was == LegAxis::Slanted)
            continue;
        // A leg of no length had no direction; it leaves the dragged point sideways.
        const bool horizontal = was != LegAxis::Vertical;
        const int m = dragged(ob) ? i + 1 : i; // the dragged end of the leg
        const int f = m == i + 1 ? i : i + 1;  // the other end
        const int g = f < m ? f - 1 : f + 1;   // the other end's other neighbour
        const QPointF target = points.at(m);

        bool slid = false;
        if (g >= 0 && g < points.size() && !dragged(origin.at(f)) && origin.at(f) >= 0 && origin.at(g) >= 0 &&
            !dragged(origin.at(g)) && !(isShared && isShared(before.at(origin.at(f))))) {
            const LegAxis corner = legAxis(points.at(g), points.at(f));
            if ((horizontal && corner == LegAxis::Vertical) || (!horizontal && corner == LegAxis::Horizontal)) {
                points[f] = horizontal ? QPointF(points.at(f).x(), target.y()) : QPointF(target.x(), points.at(f).y());
                slid = true;
            }
        }
        if (!slid) {
            const QPointF bend =
                horizontal ? QPointF(points.at(f).x(), target.y()) : QPointF(target.x(), points.at(f).y());
            points.insert(i + 1, bend);
            origin.insert(i + 1, -1);
            ++i; // both new legs are square
        }
    }

    QList<QPointF> out;
    out.reserve(points.size());
    for (const QPointF& p : std::as_const(points)) {
        if (out.isEmpty() || !samePosition(out.last(), p))
            out.append(p);
    }
    // A wire whose ends now meet keeps both.
    if (out.size() < 2)
        return {points.first(), points.last()};
    return out;
}
