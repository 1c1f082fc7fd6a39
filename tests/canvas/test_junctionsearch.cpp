// The junction finder looks runs up by grid cell instead of pairing every run with every other;
// it must find exactly the dots, in exactly the order, that the plain pairwise rules give.
#include "canvas/junctions.h"

#include "helpers_canvas.h"

#include <QHash>
#include <QRandomGenerator>
#include <QSet>
#include <gtest/gtest.h>

#include <cmath>

namespace {

using Key = QPair<qint64, qint64>;

Key roundedKey(const QPointF& p)
{
    return {qint64(std::round(p.x())), qint64(std::round(p.y()))};
}

double dist2(const QPointF& a, const QPointF& b)
{
    const QPointF d = a - b;
    return d.x() * d.x() + d.y() * d.y();
}

bool endTouches(const QPointF& e, const QPointF& a, const QPointF& b)
{
    if (dist2(e, a) <= 0.25 || dist2(e, b) <= 0.25)
        return false;
    const QPointF ab = b - a;
    const double len2 = ab.x() * ab.x() + ab.y() * ab.y();
    if (len2 <= 0)
        return dist2(e, a) <= 1.0;
    const double t = ((e - a).x() * ab.x() + (e - a).y() * ab.y()) / len2;
    return t >= 0 && t <= 1 && dist2(e, a + t * ab) <= 1.0;
}

// The rules written as plainly as possible: every end against every run, every run against
// every later run.
QList<QPointF> pairwiseJunctions(const Net& net, const QList<QPointF>& pins)
{
    QList<QPointF> dots;
    QSet<Key> used;
    const auto add = [&](const QPointF& at, const Key& k) {
        if (!used.contains(k)) {
            used.insert(k);
            dots.append(at);
        }
    };
    QHash<Key, int> counts;
    QList<Key> order;
    QList<QPointF> ends;
    for (const QList<QPointF>& poly : net.segments) {
        if (poly.size() >= 2)
            ends << poly.first() << poly.last();
    }
    for (const QPointF& p : ends + pins) {
        if (counts[roundedKey(p)]++ == 0)
            order.append(roundedKey(p));
    }
    for (const Key& k : order) {
        if (counts.value(k) >= 3)
            add(QPointF(double(k.first), double(k.second)), k);
    }
    const auto& polys = net.segments;
    for (int j = 0; j < polys.size(); ++j) {
        if (polys[j].size() < 2)
            continue;
        for (const QPointF& e : {polys[j].first(), polys[j].last()}) {
            bool found = false;
            for (int m = 0; m < polys.size(); ++m) {
                for (int s = 0; m != j && s + 1 < polys[m].size(); ++s)
                    found = found || endTouches(e, polys[m][s], polys[m][s + 1]);
            }
            if (found)
                add(e, roundedKey(e));
        }
    }
    QList<std::pair<QPointF, QPointF>> runs;
    for (const QList<QPointF>& poly : polys) {
        for (int s = 0; s + 1 < poly.size(); ++s)
            runs.append({poly[s], poly[s + 1]});
    }
    for (int i = 0; i < runs.size(); ++i) {
        for (int k = i + 1; k < runs.size(); ++k) {
            auto h = runs[i], v = runs[k];
            const auto horizontal = [](const auto& r) { return std::abs(r.second.y() - r.first.y()) < 0.5; };
            const auto vertical = [](const auto& r) { return std::abs(r.second.x() - r.first.x()) < 0.5; };
            if (!(horizontal(h) || vertical(h)) || !(horizontal(v) || vertical(v)) || horizontal(h) == horizontal(v))
                continue;
            if (!horizontal(h))
                std::swap(h, v);
            const double x = v.first.x(), y = h.first.y();
            if (x > std::min(h.first.x(), h.second.x()) + 0.5 && x < std::max(h.first.x(), h.second.x()) - 0.5 &&
                y > std::min(v.first.y(), v.second.y()) + 0.5 && y < std::max(v.first.y(), v.second.y()) - 0.5)
                add(QPointF(x, y), roundedKey(QPointF(x, y)));
        }
    }
    return dots;
}

// A tangle of short polylines on a coarse raster, so that ends meet, land on runs and cross
// often; some points sit a fraction off the raster, some runs are slanted or of no length, and
// a few runs reach far enough to be looked at by every query.
Net randomNet(QRandomGenerator& rng, int polylines)
{
    const auto coordinate = [&rng] {
        double v = 10.0 * rng.bounded(40);
        const int odd = rng.bounded(10);
        if (odd == 0)
            v += 0.3;
        else if (odd == 1)
            v -= 0.5;
        else if (odd == 2)
            v += 900.0 * (rng.bounded(3) - 1); // into the neighbouring cells
        return v;
    };
    QList<QList<QPointF>> polys;
    for (int i = 0; i < polylines; ++i) {
        QList<QPointF> poly{QPointF(coordinate(), coordinate())};
        const int points = rng.bounded(1, 5);
        for (int k = 0; k < points; ++k) {
            QPointF next = poly.last();
            switch (rng.bounded(6)) {
            case 0:
                next.setX(coordinate());
                break;
            case 1:
                next.setY(coordinate());
                break;
            case 2:
                next = QPointF(coordinate(), coordinate());
                break;
            case 3:
                break; // no length
            default:
                rng.bounded(2) ? next.setX(coordinate()) : next.setY(coordinate());
            }
            poly.append(next);
        }
        if (rng.bounded(40) == 0)
            poly = {QPointF(-1e7, poly.first().y()), QPointF(1e7, poly.first().y())};
        if (rng.bounded(60) == 0)
            poly = {QPointF(poly.first().x(), -2e11), QPointF(poly.first().x(), 2e11)};
        polys.append(poly);
    }
    return makeNet(QStringLiteral("N"), polys);
}

TEST(JunctionSearch, SameDotsInSameOrderAsPairwiseRules)
{
    QRandomGenerator rng(20261214);
    for (int round = 0; round < 300; ++round) {
        const Net net = randomNet(rng, 1 + round % 60);
        QList<QPointF> pins;
        for (int k = rng.bounded(8); k > 0; --k)
            pins.append(QPointF(10.0 * rng.bounded(40), 10.0 * rng.bounded(40)));
        ASSERT_EQ(findJunctions(net, pins), pairwiseJunctions(net, pins)) << "round " << round;
    }
}

TEST(JunctionSearch, RunsFarApartAndFarOutStillMeet)
{
    struct Case
    {
        const char* what;
        QList<QList<QPointF>> polylines;
        QList<QPointF> dots;
    } cases[] = {
        {"a crossing at the far end of a long bus",
         {{{-100, 160}, {12500, 160}}, {{12400, 0}, {12400, 300}}},
         {{12400, 160}}},
        {"an end on a bus longer than the grid files by cell",
         {{{-1e7, 0}, {1e7, 0}}, {{5e6, 0}, {5e6, 80}}},
         {{5e6, 0}}},
        {"an end on a run beyond any grid", {{{3e11, 0}, {3e11, 500}}, {{3e11, 200}, {3e11 + 90, 200}}}, {{3e11, 200}}},
        {"a crossing on a cell boundary", {{{0, 256}, {512, 256}}, {{256, 0}, {256, 512}}}, {{256, 256}}},
    };
    for (const Case& c : cases) {
        const Net net = makeNet(QStringLiteral("N"), c.polylines);
        EXPECT_EQ(findJunctions(net, {}), c.dots) << c.what;
        EXPECT_EQ(pairwiseJunctions(net, {}), c.dots) << c.what;
    }
}

} // namespace
