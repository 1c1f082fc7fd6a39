// Point keys on the three grids, the union-find over them with its set labels, and the pin
// attachment rule.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "model/pointunionfind.h"

namespace {

// The key of the set a pin at `point` joins.
PointKey attach(PointUnionFind& uf, const QPointF& point)
{
    return uf.keyOfNode(uf.attachPointNode(point));
}

} // namespace

TEST(PointUnionFind, KeysRoundToTheirGrid)
{
    const double inf = std::numeric_limits<double>::infinity();
    const struct
    {
        QPointF point;
        double grid;
        PointKey key;
    } cases[] = {
        {{0, 0}, kReaderGrid, {0, 0}},
        {{2, 6}, kReaderGrid, {1, 2}}, // halves away from zero
        {{-2, -6}, kReaderGrid, {-1, -2}},
        {{1.9, 0}, kReaderGrid, {0, 0}},
        {{2.1, 0}, kReaderGrid, {1, 0}},
        {{1e12, -1e12}, kReaderGrid, {250000000000, -250000000000}},
        {{100.4, 49.5}, kSceneGrid, {100, 50}},
        {{-0.5, 0.49}, kSceneGrid, {-1, 0}},
        {{10.16, -0.0254}, kFileGrid, {10160, -25}}, // exact for file coordinates
        {{inf, std::nan("")}, kFileGrid, {0, 0}},    // not finite: cell 0
        {{1e300, -1e300}, kSceneGrid, {4000000000000000000, -4000000000000000000}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pointKey(c.point, c.grid), c.key) << c.point.x() << "," << c.point.y() << " @" << c.grid;
        EXPECT_EQ(PointUnionFind(c.grid).key(c.point), c.key);
    }
}

TEST(PointUnionFind, RootsAndUnionsKeepTheFirstRootAndOneLabel)
{
    PointUnionFind uf;
    const PointKey never{99, 99};
    EXPECT_EQ(uf.root(never), never); // a key never registered is its own root
    EXPECT_FALSE(uf.contains(never));

    const PointKey a = uf.addPoint({0, 0});
    const PointKey b = uf.addPoint({100, 0});
    const PointKey c = uf.addPoint({200, 0});
    EXPECT_EQ(uf.addPoint({1, 1}), a); // same cell: nothing new
    EXPECT_EQ(uf.points().size(), 3);
    EXPECT_EQ(uf.points().first(), QPointF(0, 0)); // the first point stands for its cell

    uf.setLabel(b, {QStringLiteral("VCC"), QPointF(100, 0), true});
    uf.unite(a, b); // the labelled set given second: its label moves to the survivor
    EXPECT_EQ(uf.root(b), a);
    EXPECT_EQ(uf.name(a), QStringLiteral("VCC"));
    EXPECT_EQ(uf.label(a).position, QPointF(100, 0));
    EXPECT_TRUE(uf.label(a).global);

    uf.setLabel(c, {QStringLiteral("GND"), QPointF(), false});
    uf.unite(c, a); // both labelled: the first argument's set keeps its own
    EXPECT_EQ(uf.root(a), c);
    EXPECT_EQ(uf.name(uf.root(b)), QStringLiteral("GND"));

    uf.unite(a, a); // already one set: nothing changes
    uf.unite(b, c);
    EXPECT_EQ(uf.root(a), c);
    EXPECT_EQ(uf.name(c), QStringLiteral("GND"));
}

TEST(PointUnionFind, LongChainsResolveToOneRoot)
{
    PointUnionFind uf(kFileGrid);
    QList<PointKey> keys;
    for (int i = 0; i < 1000; ++i)
        keys.append(uf.addPoint({double(i), 0}));
    for (int i = 1; i < keys.size(); ++i)
        uf.unite(keys.at(i), keys.at(i - 1)); // each new key's root survives: a long chain
    for (const PointKey& k : std::as_const(keys))
        EXPECT_EQ(uf.root(k), keys.last());
    // Keys joined without ever being added are registered on the way.
    uf.unite({5, 5}, {6, 6});
    EXPECT_EQ(uf.root({6, 6}), (PointKey{5, 5}));
    EXPECT_EQ(uf.points().size(), 1000);
}

TEST(PointUnionFind, PinsAttachToNearbyPointsOnly)
{
    PointUnionFind uf;
    EXPECT_EQ(attach(uf, {50, 50}), (PointKey{13, 13})); // empty: registers itself
    const PointKey wire = uf.addPoint({1.9, 0});
    EXPECT_EQ(attach(uf, {2.1, 0}), wire); // other cell, 0.2 units away
    EXPECT_EQ(uf.points().size(), 2);
    const PointKey own = attach(uf, {7.0, 0}); // 5 units away: a set of its own
    EXPECT_EQ(own, (PointKey{2, 0}));
    EXPECT_EQ(uf.points().size(), 3);
    EXPECT_EQ(attach(uf, {7.0 + PointUnionFind::kAttachDistance, 0}), own); // exactly at the distance
    // Equal distances: the earlier registered point wins.
    PointUnionFind tie;
    tie.addPoint({0, 0});
    tie.addPoint({6, 0});
    EXPECT_EQ(attach(tie, {3, 1}), (PointKey{0, 0}));
}

TEST(PointUnionFind, AttachingAmongManyPointsFindsTheSameAsAFullSearch)
{
    // With more points than cells within reach, only the cells around a pin are looked at;
    // that must find what a search over every point finds, ties and the reach's edge included.
    for (const double grid : {kReaderGrid, kSceneGrid}) {
        PointUnionFind uf(grid);
        for (int i = 0; i < 60; ++i)
            uf.addPoint({i * 6.0, (i % 3) * 5.0});
        const QList<QPointF> probes = {{3.0, 0.0},   {3.0, 2.5},  {9.0, 4.0},  {0.0, 4.0},   {30.0, 9.0},
                                       {33.0, 14.0}, {-4.0, 0.0}, {-4.1, 0.0}, {12.0, 20.0}, {355.0, 5.0}};
        for (const QPointF& probe : probes) {
            qsizetype best = -1;
            double bestDistance = 0.0;
            for (qsizetype i = 0; i < uf.points().size(); ++i) {
                const QPointF d = uf.points().at(i) - probe;
                const double distance = d.x() * d.x() + d.y() * d.y();
                if (best < 0 || distance < bestDistance) {
                    best = i;
                    bestDistance = distance;
                }
            }
            const PointKey own = uf.key(probe);
            const PointKey expected = uf.contains(own)                                              ? own
                : bestDistance <= PointUnionFind::kAttachDistance * PointUnionFind::kAttachDistance ? uf.keys().at(best)
                                                                                                    : own;
            EXPECT_EQ(attach(uf, probe), expected) << grid << " " << probe.x() << "," << probe.y();
        }
    }
}
