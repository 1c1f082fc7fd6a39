#include "junctions.h"

#include "model/net.h"
#include "model/pointunionfind.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>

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
    bool horizontal;
    bool vertical;
};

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

    // Rule 2: a wire end on the inside of another wire of the net.
    const qsizetype n = net.segments.size();
    for (qsizetype j = 0; j < n; ++j) {
        const QList<QPointF>& pj = net.segments[j];
        if (pj.size() < 2)
            continue;
        for (const QPointF& e : {pj.first(), pj.last()}) {
            bool found = false;
            for (qsizetype m = 0; m < n && !found; ++m) {
                const QList<QPointF>& pm = net.segments[m];
                if (m == j || pm.size() < 2)
                    continue;
                for (qsizetype s = 0; s + 1 < pm.size(); ++s) {
                    if (endTouchesSegment(e, pm[s], pm[s + 1])) {
                        found = true;
                        break;
                    }
                }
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

    // Rule 3: a horizontal and a vertical run crossing strictly inside both.
    QList<QList<Seg>> segs;
    segs.reserve(n);
    for (const QList<QPointF>& poly : net.segments) {
        QList<Seg> list;
        if (poly.size() >= 2) {
            for (qsizetype s = 0; s + 1 < poly.size(); ++s)
                list.append(
                    {poly[s], poly[s + 1], isHorizontal(poly[s], poly[s + 1]), isVertical(poly[s], poly[s + 1])});
        }
        segs.append(list);
    }
    auto tryCross = [&](const Seg& a, const Seg& b) {
        if (!(b.horizontal || b.vertical))
            return;
        if (a.horizontal == b.horizontal)
            return;
        const Seg& h = a.horizontal ? a : b;
        const Seg& v = a.horizontal ? b : a;
        const double x = v.a.x();
        const double y = h.a.y();
        const double hx0 = std::min(h.a.x(), h.b.x()) + 0.5;
        const double hx1 = std::max(h.a.x(), h.b.x()) - 0.5;
        const double vy0 = std::min(v.a.y(), v.b.y()) + 0.5;
        const double vy1 = std::max(v.a.y(), v.b.y()) - 0.5;
        if (!(x > hx0 && x < hx1 && y > vy0 && y < vy1))
            return;
        const QPointF p(x, y);
        const PointKey k = roundedKey(p);
        if (!used.contains(k)) {
            used.insert(k);
            dots.append(p);
        }
    };
    for (qsizetype i = 0; i < n; ++i) {
        const QList<Seg>& si = segs[i];
        for (qsizetype s = 0; s < si.size(); ++s) {
            const Seg& a = si[s];
            if (!(a.horizontal || a.vertical))
                continue;
            for (qsizetype t = s + 1; t < si.size(); ++t)
                tryCross(a, si[t]);
            for (qsizetype m = i + 1; m < n; ++m) {
                for (const Seg& b : segs[m])
                    tryCross(a, b);
            }
        }
    }
    return dots;
}
