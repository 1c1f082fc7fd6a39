#include "junctions.h"

#include "model/net.h"
#include "model/pointunionfind.h"

#include <QHash>
#include <QSet>
#include <QtNumeric>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

// Dots are counted and kept apart on whole scene units, halves rounded away from zero.
PointKey roundedKey(const QPointF& p)
{
    return pointKey(p, kSceneGrid);
}

double dist2(const QPointF& a, const QPointF& b)
{
    const QPointF d = a - b;
    return d.x() * d.x() + d.y() * d.y();
}

bool isHorizontal(const QPointF& a, const QPointF& b)
{
    return std::abs(b.y() - a.y()) < 0.5;
}

bool isVertical(const QPointF& a, const QPointF& b)
{
    return std::abs(b.x() - a.x()) < 0.5;
}

// True when `e` touches the inside of a -> b (not within 0.5 of either end).
bool endTouchesSegment(const QPointF& e, const QPointF& a, const QPointF& b)
{
    if (dist2(e, a) <= 0.25 || dist2(e, b) <= 0.25)
        return false;
    const QPointF ab = b - a;
    const double len2 = ab.x() * ab.x() + ab.y() * ab.y();
    if (len2 <= 0)
        return dist2(e, a) <= 1.0;
    const QPointF ae = e - a;
    const double t = (ae.x() * ab.x() + ae.y() * ab.y()) / len2;
    if (t < 0 || t > 1)
        return false;
    return dist2(e, a + t * ab) <= 1.0;
}

struct Seg
{
    QPointF a;
    QPointF b;
    int polyline;
    bool horizontal;
    bool vertical;
};

// Segments filed by the grid cells their bounding box (grown by a margin) covers, so that a
// query looks only at segments near a point. Segments that would cover too many cells, or lie
// beyond any sane coordinate, go to a list every query looks at.
class SegmentGrid
{
public:
    static constexpr qint64 kMaxCells = 4096;

    SegmentGrid(const std::vector<Seg>& segs, double cell, double margin, bool axisOnly)
        : m_cell(cell)
    {
        for (int g = 0; g < int(segs.size()); ++g) {
            const Seg& s = segs[size_t(g)];
            if (axisOnly && !(s.horizontal || s.vertical))
                continue;
            const double x0 = std::min(s.a.x(), s.b.x()) - margin;
            const double x1 = std::max(s.a.x(), s.b.x()) + margin;
            const double y0 = std::min(s.a.y(), s.b.y()) - margin;
            const double y1 = std::max(s.a.y(), s.b.y()) + margin;
            if (!inRange(x0) || !inRange(x1) || !inRange(y0) || !inRange(y1)) {
                m_wide.push_back(g);
                continue;
            }
            const qint64 cx0 = cellOf(x0), cx1 = cellOf(x1), cy0 = cellOf(y0), cy1 = cellOf(y1);
            if (double(cx1 - cx0 + 1) * double(cy1 - cy0 + 1) > double(kMaxCells)) {
                m_wide.push_back(g);
                continue;
            }
            for (qint64 cx = cx0; cx <= cx1; ++cx) {
                for (qint64 cy = cy0; cy <= cy1; ++cy)
                    m_entries.push_back({cellKey(cx, cy), g});
            }
        }
        // Sorted by cell, then by segment order within a cell.
        std::sort(m_entries.begin(), m_entries.end());
    }

    // True when p can be filed (finite, within range); such a point's nearby segments are all in
    // its cell or in the wide list.
    static bool fileable(const QPointF& p) { return inRange(p.x()) && inRange(p.y()); }
    quint64 cellOfPoint(const QPointF& p) const { return cellKey(cellOf(p.x()), cellOf(p.y())); }

    // Segment numbers filed under `cell`, ascending.
    template <typename F> void forCell(quint64 cell, F&& f) const
    {
        auto it = std::lower_bound(m_entries.begin(), m_entries.end(), std::pair<quint64, int>(cell, INT_MIN));
        for (; it != m_entries.end() && it->first == cell; ++it)
            f(it->second);
    }
    const std::vector<int>& wide() const { return m_wide; }
    const std::vector<std::pair<quint64, int>>& entries() const { return m_entries; }

    static bool inRange(double v) { return std::isfinite(v) && std::abs(v) < 1e11; }

private:
    qint64 cellOf(double v) const { return qint64(std::floor(v / m_cell)); }
    static quint64 cellKey(qint64 cx, qint64 cy) { return (quint64(quint32(qint32(cx))) << 32) | quint32(qint32(cy)); }

    double m_cell;
    std::vector<std::pair<quint64, int>> m_entries;
    std::vector<int> m_wide;
};

// Cells about the size of the net's extent shared out among its runs, so that a cell holds a
// few runs and a run covers a few cells.
double cellSize(const std::vector<Seg>& segs)
{
    double x0 = qInf(), x1 = -qInf(), y0 = qInf(), y1 = -qInf();
    for (const Seg& s : segs) {
        for (const QPointF& p : {s.a, s.b}) {
            if (!SegmentGrid::fileable(p))
                continue;
            x0 = std::min(x0, p.x());
            x1 = std::max(x1, p.x());
            y0 = std::min(y0, p.y());
            y1 = std::max(y1, p.y());
        }
    }
    if (x0 > x1)
        return 256.0;
    const double n = double(segs.size());
    const double w = x1 - x0;
    const double h = y1 - y0;
    return std::clamp(std::max(std::sqrt(w * h / n), std::max(w, h) / n), 16.0, 1e6);
}

// The crossing dot of two runs, one horizontal and one vertical, strictly inside both.
bool crossing(const Seg& a, const Seg& b, QPointF* at)
{
    if (!(a.horizontal || a.vertical) || !(b.horizontal || b.vertical))
        return false;
    if (a.horizontal == b.horizontal)
        return false;
    const Seg& h = a.horizontal ? a : b;
    const Seg& v = a.horizontal ? b : a;
    const double x = v.a.x();
    const double y = h.a.y();
    const double hx0 = std::min(h.a.x(), h.b.x()) + 0.5;
    const double hx1 = std::max(h.a.x(), h.b.x()) - 0.5;
    const double vy0 = std::min(v.a.y(), v.b.y()) + 0.5;
    const double vy1 = std::max(v.a.y(), v.b.y()) - 0.5;
    if (!(x > hx0 && x < hx1 && y > vy0 && y < vy1))
        return false;
    *at = QPointF(x, y);
    return true;
}

} // namespace

QList<QPointF> findJunctions(const Net& net, const QList<QPointF>& pinPoints)
{
    QList<QPointF> dots;
    QSet<PointKey> used;

    // Rule 1: ends and pin points meeting three or more times.
    QHash<PointKey, int> counts;
    QList<PointKey> order;
    auto count = [&](const QPointF& p) {
        const PointKey k = roundedKey(p);
        int& c = counts[k];
        if (c == 0)
            order.append(k);
        ++c;
    };
    for (const QList<QPointF>& poly : net.segments) {
        if (poly.size() < 2)
            continue;
        count(poly.first());
        count(poly.last());
    }
    for (const QPointF& p : pinPoints)
        count(p);
    for (const PointKey& k : order) {
        if (counts.value(k) >= 3 && !used.contains(k)) {
            used.insert(k);
            dots.append(QPointF(double(k.x), double(k.y)));
        }
    }

    // Every run of the net, numbered in polyline order and then in order within a polyline.
    std::vector<Seg> segs;
    for (int i = 0; i < net.segments.size(); ++i) {
        const QList<QPointF>& poly = net.segments[i];
        for (qsizetype s = 0; s + 1 < poly.size(); ++s)
            segs.push_back(
                {poly[s], poly[s + 1], i, isHorizontal(poly[s], poly[s + 1]), isVertical(poly[s], poly[s + 1])});
    }
    if (segs.empty())
        return dots;
    const double cell = cellSize(segs);

    // Rule 2: a wire end on the inside of another wire of the net. An end that touches a run
    // lies within 1 of it: the runs filed near the end are all that can touch it.
    {
        const SegmentGrid grid(segs, cell, 1.5, false);
        const auto touches = [&](const QPointF& e, int j, int g) {
            const Seg& s = segs[size_t(g)];
            return s.polyline != j && endTouchesSegment(e, s.a, s.b);
        };
        for (int j = 0; j < net.segments.size(); ++j) {
            const QList<QPointF>& pj = net.segments[j];
            if (pj.size() < 2)
                continue;
            for (const QPointF& e : {pj.first(), pj.last()}) {
                bool found = false;
                for (int g : grid.wide())
                    found = found || touches(e, j, g);
                if (SegmentGrid::fileable(e) && !found) {
                    grid.forCell(grid.cellOfPoint(e), [&](int g) { found = found || touches(e, j, g); });
                } else if (!found) {
                    for (int g = 0; g < int(segs.size()) && !found; ++g)
                        found = touches(e, j, g);
                }
                if (found) {
                    const PointKey k = roundedKey(e);
                    if (!used.contains(k)) {
                        used.insert(k);
                        dots.append(e);
                    }
                }
            }
        }
    }

    // Rule 3: a horizontal and a vertical run crossing strictly inside both. The crossing lies
    // inside both runs' boxes, so both are filed under its cell; a pair is taken in the cell of
    // its crossing only. Pairs are then ordered as a walk over (earlier run, later run) meets
    // them, which decides the dot kept when two crossings round to one point.
    {
        const SegmentGrid grid(segs, cell, 0.0, true);
        struct Cross
        {
            int first;
            int second;
            QPointF at;
        };
        std::vector<Cross> found;
        const auto consider = [&](int g1, int g2, const quint64* where) {
            const int a = std::min(g1, g2);
            const int b = std::max(g1, g2);
            QPointF at;
            if (!crossing(segs[size_t(a)], segs[size_t(b)], &at))
                return;
            if (where && (!SegmentGrid::fileable(at) || grid.cellOfPoint(at) != *where))
                return;
            found.push_back({a, b, at});
        };
        const auto& entries = grid.entries();
        for (size_t lo = 0; lo < entries.size();) {
            size_t hi = lo;
            while (hi < entries.size() && entries[hi].first == entries[lo].first)
                ++hi;
            const quint64 key = entries[lo].first;
            for (size_t p = lo; p < hi; ++p) {
                for (size_t q = p + 1; q < hi; ++q)
                    consider(entries[p].second, entries[q].second, &key);
            }
            lo = hi;
        }
        // A wide run meets every other run directly; a pair of two wide runs only once.
        const std::vector<int>& wide = grid.wide();
        for (size_t w = 0; w < wide.size(); ++w) {
            for (int g = 0; g < int(segs.size()); ++g) {
                if (g == wide[w])
                    continue;
                const bool otherWide = std::binary_search(wide.begin(), wide.end(), g);
                if (otherWide && g < wide[w])
                    continue;
                consider(wide[w], g, nullptr);
            }
        }
        std::sort(found.begin(), found.end(), [](const Cross& x, const Cross& y) {
            return x.first != y.first ? x.first < y.first : x.second < y.second;
        });
        for (const Cross& c : found) {
            const PointKey k = roundedKey(c.at);
            if (!used.contains(k)) {
                used.insert(k);
                dots.append(c.at);
            }
        }
    }
    return dots;
}

QList<QPointF> findJunctionsNear(const Net& net, const QList<int>& polylines, const QList<QPointF>& pinPoints,
                                 const QList<QRectF>& areas)
{
    // A dot's rounded point lies within 0.5 of the ends, crossings and pins that make it, and
    // within 1.5 of a run an end touches: the polylines reaching that far into an area are all
    // that decide the dots there. Kept in their order, they decide them as the whole net does.
    constexpr double kReach = 2.0;
    const auto nearAny = [&areas](const QRectF& box) {
        for (const QRectF& area : areas) {
            if (box.right() >= area.left() - kReach && box.left() <= area.right() + kReach &&
                box.bottom() >= area.top() - kReach && box.top() <= area.bottom() + kReach)
                return true;
        }
        return false;
    };
    Net local;
    for (int i : polylines) {
        if (i < 0 || i >= net.segments.size())
            continue;
        const QList<QPointF>& poly = net.segments.at(i);
        if (poly.isEmpty())
            continue;
        double x0 = poly.first().x(), x1 = x0, y0 = poly.first().y(), y1 = y0;
        for (const QPointF& p : poly) {
            x0 = std::min(x0, p.x());
            x1 = std::max(x1, p.x());
            y0 = std::min(y0, p.y());
            y1 = std::max(y1, p.y());
        }
        // A NaN box is never near: such a polyline makes no dot anywhere it could be compared.
        if (nearAny(QRectF(QPointF(x0, y0), QPointF(x1, y1))))
            local.segments.append(poly);
    }
    QList<QPointF> pins;
    for (const QPointF& p : pinPoints) {
        if (nearAny(QRectF(p, p)))
            pins.append(p);
    }
    QList<QPointF> dots;
    for (const QPointF& dot : findJunctions(local, pins)) {
        if (junctionInAreas(dot, areas))
            dots.append(dot);
    }
    return dots;
}

bool junctionInAreas(const QPointF& dot, const QList<QRectF>& areas)
{
    const PointKey k = roundedKey(dot);
    const double x = double(k.x), y = double(k.y);
    return std::any_of(areas.begin(), areas.end(), [x, y](const QRectF& area) {
        return x >= area.left() && x <= area.right() && y >= area.top() && y <= area.bottom();
    });
}
