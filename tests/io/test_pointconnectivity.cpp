// Point keys, the union-find over them and the pin attachment rule.
#include <gtest/gtest.h>

#include "helpers_kicad.h"
#include "io/pointconnectivity.h"

TEST(PointConnectivity, KeysRoundToFourUnitCells)
{
    const struct
    {
        QPointF point;
        const char* key;
    } cases[] = {
        {{0, 0}, "0,0"},   {{2, 6}, "1,2"},   {{-2, -6}, "-1,-2"},
        {{1.9, 0}, "0,0"}, {{2.1, 0}, "1,0"}, {{1e12, -1e12}, "250000000000,-250000000000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(gridPointKey(c.point), QString::fromLatin1(c.key)) << c.point.x();
}

TEST(PointConnectivity, RootOfUnregisteredKeyLeavesMapAlone)
{
    QHash<QString, QString> parent{{"a", "b"}, {"b", "c"}, {"c", "c"}};
    EXPECT_EQ(unionFindRoot(parent, "zz"), QStringLiteral("zz"));
    EXPECT_EQ(parent.size(), 3);
    EXPECT_EQ(unionFindRoot(parent, "a"), QStringLiteral("c"));
    EXPECT_EQ(parent.value("a"), QStringLiteral("c")); // halved onto its grandparent
}

TEST(PointConnectivity, UniteKeepsOneName)
{
    PointUnionFind uf;
    const QString a = uf.addPoint({0, 0});
    const QString b = uf.addPoint({100, 0});
    const QString c = uf.addPoint({200, 0});
    uf.names.insert(b, "VCC");
    uf.unite(a, b); // the named set given second: its name moves to the survivor
    EXPECT_EQ(uf.names.value(unionFindRoot(uf.parent, a)), QStringLiteral("VCC"));
    uf.names.insert(c, "GND");
    uf.unite(a, c); // both named: the first argument's name stays
    EXPECT_EQ(uf.names.value(unionFindRoot(uf.parent, c)), QStringLiteral("VCC"));
    const auto before = uf.parent;
    uf.unite(a, a);
    uf.unite(b, c);
    EXPECT_EQ(uf.parent, before);
}

TEST(PointConnectivity, PinsAttachToNearbyPointsOnly)
{
    PointUnionFind uf;
    EXPECT_EQ(uf.attachPoint({50, 50}), QStringLiteral("13,13")); // empty: registers itself
    const QString wire = uf.addPoint({1.9, 0});
    EXPECT_EQ(uf.attachPoint({2.1, 0}), wire); // other cell, 0.2 units away
    EXPECT_EQ(uf.points.size(), 2);
    const QString own = uf.attachPoint({7.0, 0}); // 5 units away: a set of its own
    EXPECT_EQ(own, QStringLiteral("2,0"));
    EXPECT_EQ(uf.points.size(), 3);
    // Equal distances: the earlier registered point wins.
    PointUnionFind tie;
    tie.addPoint({0, 0});
    tie.addPoint({6, 0});
    EXPECT_EQ(tie.attachPoint({3, 1}), QStringLiteral("0,0"));
}
