#include "model/gridsnap.h"

#include <algorithm>
#include <cmath>

#include "model/filenumbers.h"
#include "model/project.h"

namespace {

// Nearest value of the grid to `value`, halves away from zero. A grid so fine that the step count
// overflows leaves the value where it is rather than sending it to infinity.
double roundedGridValue(double value, double grid)
{
    const double steps = std::round(value / grid);
    if (std::isinf(steps))
        return value;
    return grid * steps;
}

// Nearest value of the grid to `value` as a snap takes it: halves upwards. A drawing at half a
// step moves as one: a part and the wire ends on its pins lie whole steps apart, and each half,
// however the division rounds it (44.45 / 12.7 is 3.4999999999999996), goes the same way.
double nearestGridValue(double value, double grid)
{
    const double steps = std::floor(value / grid + 0.5 + 1e-9);
    if (std::isinf(steps))
        return value;
    return grid * steps;
}

// Deviation of one coordinate from its grid; no tolerance, so even 38.1 on 12.7 counts.
double deviation(double value, double grid)
{
    if (grid <= 0.0)
        return 0.0;
    return std::abs(value - nearestGridValue(value, grid));
}

void auditPoint(double x, double y, double grid, int& count, double& maxDelta)
{
    const double dx = deviation(x, grid);
    const double dy = deviation(y, grid);
    if (!(dx > 0.0) && !(dy > 0.0))
        return;
    ++count;
    const double worst = dx > dy ? dx : dy;
    if (worst > maxDelta)
        maxDelta = worst;
}

// The grid value a point at `value` snaps to: the nearest, unless that lies past what a document
// may hold while `value` does not, where the next one inside is taken. A point at the readers'
// own limit loads, and must still save once snapped.
double snappedValue(double value, double grid)
{
    const double nearest = nearestGridValue(value, grid);
    if (std::abs(nearest) <= kMaxFileSceneUnits || !(std::abs(value) <= kMaxFileSceneUnits))
        return nearest;
    const double inside = nearest > 0.0 ? nearest - grid : nearest + grid;
    return std::abs(inside) <= kMaxFileSceneUnits ? inside : value;
}

// Snaps (x, y) onto the grid; true when either coordinate changed (NaN always does).
bool snapPoint(double& x, double& y, double grid)
{
    const double nx = snappedValue(x, grid);
    const double ny = snappedValue(y, grid);
    if (nx == x && ny == y)
        return false;
    x = nx;
    y = ny;
    return true;
}

bool snapPoint(QPointF& p, double grid)
{
    double x = p.x();
    double y = p.y();
    if (!snapPoint(x, y, grid))
        return false;
    p = QPointF(x, y);
    return true;
}

bool sameCoordinate(double a, double b)
{
    if (a == 0.0 || b == 0.0)
        return std::abs(a - b) <= 1e-12;
    return std::abs(a - b) * 1e12 <= std::min(std::abs(a), std::abs(b));
}

bool samePoint(const QPointF& a, const QPointF& b)
{
    return sameCoordinate(a.x(), b.x()) && sameCoordinate(a.y(), b.y());
}

} // namespace

double gridFloor(double value, double grid)
{
    return std::floor(value / grid + 1e-9) * grid;
}

double gridCeil(double value, double grid)
{
    return std::ceil(value / grid - 1e-9) * grid;
}

double gridRound(double value, double grid)
{
    return roundedGridValue(value, grid);
}

QPointF gridRound(const QPointF& p, double grid)
{
    return QPointF(roundedGridValue(p.x(), grid), roundedGridValue(p.y(), grid));
}

bool isOnGrid(const QPointF& p, double grid)
{
    const auto on = [grid](double v) { return std::abs(v / grid - std::round(v / grid)) < 1e-6; };
    return on(p.x()) && on(p.y());
}

GridAudit auditGridAlignment(const Project& project, double gridPx, double gridMm)
{
    GridAudit a;
    for (const Component& c : project.components) {
        auditPoint(c.xy.x(), c.xy.y(), gridPx, a.componentPosOffGrid, a.componentPosMaxDelta);
        for (const ComponentPin& pin : c.pins) {
            auditPoint(pin.x, pin.y, gridMm, a.pinPosOffGrid, a.pinPosMaxDelta);
            auditPoint(pin.wireXy.x(), pin.wireXy.y(), gridPx, a.pinWireOffGrid, a.pinWireMaxDelta);
        }
    }
    for (const Net& net : project.nets) {
        for (const QList<QPointF>& polyline : net.segments) {
            for (const QPointF& p : polyline)
                auditPoint(p.x(), p.y(), gridPx, a.wireVertexOffGrid, a.wireVertexMaxDelta);
        }
        auditPoint(net.labelPos.x(), net.labelPos.y(), gridPx, a.labelOffGrid, a.labelMaxDelta);
        for (const NetLabel& more : net.moreLabels)
            auditPoint(more.pos.x(), more.pos.y(), gridPx, a.labelOffGrid, a.labelMaxDelta);
    }
    for (const TextAnnotation& t : project.textAnnotations)
        auditPoint(t.x, t.y, gridPx, a.textAnnotationOffGrid, a.textAnnotationMaxDelta);
    return a;
}

void removeRedundantVertices(QList<QPointF>& polyline)
{
    if (polyline.size() < 2)
        return;
    QList<QPointF> unique;
    unique.reserve(polyline.size());
    for (const QPointF& p : std::as_const(polyline)) {
        if (unique.isEmpty() || !samePoint(unique.last(), p))
            unique.append(p);
    }
    if (unique.size() <= 2) {
        polyline = unique;
        return;
    }
    QList<QPointF> kept;
    kept.reserve(unique.size());
    kept.append(unique.first());
    for (qsizetype i = 1; i + 1 < unique.size(); ++i) {
        const QPointF& prev = kept.last();
        const QPointF& p = unique.at(i);
        const QPointF& next = unique.at(i + 1);
        const bool horizontal = prev.y() == p.y() && p.y() == next.y();
        const bool vertical = prev.x() == p.x() && p.x() == next.x();
        if (!horizontal && !vertical)
            kept.append(p);
    }
    kept.append(unique.last());
    polyline = kept;
}

int Project::snapAll(double gridPx, double gridMm)
{
    if (!(gridPx > 0.0))
        return 0;
    int changes = 0;
    for (Component& c : components) {
        changes += snapPoint(c.xy, gridPx);
        for (ComponentPin& pin : c.pins) {
            if (gridMm > 0.0)
                changes += snapPoint(pin.x, pin.y, gridMm);
            changes += snapPoint(pin.wireXy, gridPx);
            if (pin.hasDetectedWireXy)
                changes += snapPoint(pin.detectedWireXy, gridPx);
        }
    }
    for (Net& net : nets) {
        // A label moves with the wire end it sits on, or the wire would be left dangling there.
        changes += snapPoint(net.labelPos, gridPx);
        for (NetLabel& more : net.moreLabels)
            changes += snapPoint(more.pos, gridPx);
        // So does a no-connect marker.
        for (QPointF& marker : net.noConnects)
            changes += snapPoint(marker, gridPx);
        bool dropped = false;
        QList<QList<QPointF>> keptPolylines;
        keptPolylines.reserve(net.segments.size());
        for (QList<QPointF>& polyline : net.segments) {
            for (QPointF& p : polyline)
                changes += snapPoint(p, gridPx);
            const qsizetype before = polyline.size();
            removeRedundantVertices(polyline);
            if (polyline.size() != before)
                ++changes;
            if (polyline.size() > 1)
                keptPolylines.append(polyline);
            else
                dropped = true;
        }
        if (dropped) {
            net.segments = keptPolylines;
            ++changes;
        }
    }
    for (TextAnnotation& t : textAnnotations)
        changes += snapPoint(t.x, t.y, gridPx);
    return changes;
}
