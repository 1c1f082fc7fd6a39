#include "io/kicadnetgraph.h"

#include <cmath>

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

QList<PointKey> KicadNetGraph::segmentsThrough(const QPointF& position) const
{
    QList<PointKey> result;
    for (const Segment& s : segments) {
        if (liesOn(position, s.a, s.b))
            result.append(s.key);
    }
    return result;
}
