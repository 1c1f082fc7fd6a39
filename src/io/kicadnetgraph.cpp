#include "io/kicadnetgraph.h"

#include <cmath>
#include <limits>

#include "io/pointconnectivity.h"

namespace {

// File coordinates have 4 decimals of a millimetre; this allows for the rounding of scene
// units computed from them.
constexpr double kOnWireTolerance = 0.01;

bool liesOn(const QPointF& p, const QPointF& a, const QPointF& b)
{
    const double dx = b.x() - a.x();
    const double dy = b.y() - a.y();
    const double lengthSq = dx * dx + dy * dy;
    if (lengthSq == 0.0)
        return std::hypot(p.x() - a.x(), p.y() - a.y()) <= kOnWireTolerance;
    const double t = ((p.x() - a.x()) * dx + (p.y() - a.y()) * dy) / lengthSq;
    const double length = std::sqrt(lengthSq);
    if (t < -kOnWireTolerance / length || t > 1.0 + kOnWireTolerance / length)
        return false;
    const double cross = std::abs(dx * (p.y() - a.y()) - dy * (p.x() - a.x())) / length;
    return cross <= kOnWireTolerance;
}

} // namespace

QString KicadNetGraph::addPoint(const QPointF& position)
{
    const QString key = gridPointKey(position);
    if (!parent.contains(key)) {
        parent.insert(key, key);
        points.append(position);
        keys.append(key);
    }
    return key;
}

QString KicadNetGraph::root(const QString& key)
{
    return unionFindRoot(parent, key);
}

void KicadNetGraph::unite(const QString& a, const QString& b)
{
    const QString ra = root(a);
    const QString rb = root(b);
    if (ra == rb)
        return;
    parent.insert(rb, ra);
    const QString nameB = names.value(rb);
    if (!nameB.isEmpty() && names.value(ra).isEmpty()) {
        names.insert(ra, nameB);
        if (labelPositions.contains(rb))
            labelPositions.insert(ra, labelPositions.value(rb));
        if (globals.contains(rb))
            globals.insert(ra, globals.value(rb));
    }
}

QStringList KicadNetGraph::segmentsThrough(const QPointF& position) const
{
    QStringList result;
    for (const Segment& s : segments) {
        if (liesOn(position, s.a, s.b))
            result.append(s.key);
    }
    return result;
}

QString KicadNetGraph::attachPin(const QPointF& position)
{
    const QString key = gridPointKey(position);
    if (parent.contains(key))
        return key;
    double best = std::numeric_limits<double>::infinity();
    qsizetype bestIndex = -1;
    for (qsizetype i = 0; i < points.size(); ++i) {
        const double dx = points.at(i).x() - position.x();
        const double dy = points.at(i).y() - position.y();
        const double d = dx * dx + dy * dy;
        if (d < best) {
            best = d;
            bestIndex = i;
        }
    }
    if (bestIndex >= 0 && best <= 16.0)
        return keys.at(bestIndex);
    return addPoint(position);
}
