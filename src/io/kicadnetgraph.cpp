#include "io/kicadnetgraph.h"

#include <algorithm>
#include <cmath>

namespace {

// File coordinates have 4 decimals of a millimetre; this allows for the rounding of scene
// units computed from them.
constexpr double kOnWireTolerance = 0.01;

// Scene units a cell of the index spans (12.8 mm): a usual wire covers one to a few cells.
constexpr double kCell = 128.0;
// Cells a segment is listed under at most; a longer one is kept with its line instead.
constexpr qint64 kMaxCellsPerSegment = 64;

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

qint64 cellOf(double v)
{
    return qint64(std::floor(v / kCell));
}

// The segments of a sorted list whose line lies within the tolerance of `v`.
void appendNear(const std::vector<std::pair<double, int>>& lines, double v, std::vector<int>& out)
{
    auto it = std::lower_bound(lines.cbegin(), lines.cend(), std::pair{v - kOnWireTolerance, -1});
    for (; it != lines.cend() && it->first <= v + kOnWireTolerance; ++it)
        out.push_back(it->second);
}

} // namespace

void KicadNetGraph::indexNewSegments() const
{
    Index& index = m_index;
    for (; index.indexed < segments.size(); ++index.indexed) {
        const int id = int(index.indexed);
        const Segment& s = segments.at(id);
        const qint64 x0 = cellOf(std::min(s.a.x(), s.b.x()) - kOnWireTolerance);
        const qint64 x1 = cellOf(std::max(s.a.x(), s.b.x()) + kOnWireTolerance);
        const qint64 y0 = cellOf(std::min(s.a.y(), s.b.y()) - kOnWireTolerance);
        const qint64 y1 = cellOf(std::max(s.a.y(), s.b.y()) + kOnWireTolerance);
        if ((x1 - x0 + 1) * (y1 - y0 + 1) <= kMaxCellsPerSegment) {
            for (qint64 x = x0; x <= x1; ++x) {
                for (qint64 y = y0; y <= y1; ++y)
                    index.cells[PointKey{x, y}].append(id);
            }
        } else if (s.a.y() == s.b.y()) {
            index.longHorizontal.emplace_back(s.a.y(), id);
            index.sorted = false;
        } else if (s.a.x() == s.b.x()) {
            index.longVertical.emplace_back(s.a.x(), id);
            index.sorted = false;
        } else {
            index.longSlanted.append(id);
        }
    }
    if (!index.sorted) {
        std::sort(index.longHorizontal.begin(), index.longHorizontal.end());
        std::sort(index.longVertical.begin(), index.longVertical.end());
        index.sorted = true;
    }
}

QList<int> KicadNetGraph::segmentsThrough(const QPointF& position) const
{
    indexNewSegments();
    std::vector<int> candidates;
    // A point within the tolerance of a segment lies in its widened box, so in one of its cells.
    const auto cell = m_index.cells.constFind(PointKey{cellOf(position.x()), cellOf(position.y())});
    if (cell != m_index.cells.cend())
        candidates.assign(cell->cbegin(), cell->cend());
    appendNear(m_index.longHorizontal, position.y(), candidates);
    appendNear(m_index.longVertical, position.x(), candidates);
    candidates.insert(candidates.end(), m_index.longSlanted.cbegin(), m_index.longSlanted.cend());
    std::sort(candidates.begin(), candidates.end());

    QList<int> result;
    for (const int id : candidates) {
        const Segment& s = segments.at(id);
        if (liesOn(position, s.a, s.b))
            result.append(s.node);
    }
    return result;
}
