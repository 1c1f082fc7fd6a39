/*
 * Checks which side chooseFieldSide picks for a component's text from the pins of its symbol, and
 * what it does when there is nothing to pick from. Small helpers build a pin, a symbol with a
 * square body and a turned or mirrored component, so a case states only what matters to it. Symbol
 * coordinates have y up: a pin at (0, 3) lies above the body.
 */
#include <gtest/gtest.h>

#include "model/component.h"
#include "symbols/fieldside.h"
#include "symbols/symboldef.h"

namespace {

SymbolPin pinAt(double x, double y, int angle)
{
    SymbolPin p;
    p.x = x;
    p.y = y;
    p.angle = angle;
    p.length = 1.27;
    return p;
}

// A 2 x 2 mm body centred on the origin with the given pins.
SymbolDef body(QList<SymbolPin> pins)
{
    // Only the flat lists are filled and no units are added. A pin at x = -3 with angle 0 ends at
    // -1.73, short of the body's edge at -1, so these cases do not depend on pins touching the
    // body.
    SymbolDef s;
    SymbolPrimitive r;
    r.kind = SymbolPrimitive::Rectangle;
    r.points = {QPointF(-1, -1), QPointF(1, 1)};
    s.primitives.append(r);
    s.pins = pins;
    return s;
}

Component placed(int rotation, bool mirrored = false)
{
    Component c;
    c.rotation = rotation;
    c.mirrored = mirrored;
    return c;
}

TEST(FieldSide, SideFacesAwayFromThePins)
{
    const SymbolDef horizontal = body({pinAt(-3, 0, 0), pinAt(3, 0, 180)});
    const SymbolDef vertical = body({pinAt(0, 3, 270), pinAt(0, -3, 90)});
    const SymbolDef none = body({});
    const SymbolDef oblique = body({pinAt(3, 0.5, 45), pinAt(-3, 0.2, 225)}); // by position
    // From here on the angles point away from the body, unlike in the first two symbols. Position
    // must decide: pins above, left and right leave Bottom, while taking the angles as pointing
    // inward would leave Top.
    const SymbolDef up = body({pinAt(0, 3, 90)});
    const SymbolDef upLeftRight = body({pinAt(0, 3, 90), pinAt(-3, 0, 180), pinAt(3, 0, 0)});
    const SymbolDef upRight = body({pinAt(0, 3, 90), pinAt(3, 0, 0)});
    const SymbolDef upLeft = body({pinAt(0, 3, 90), pinAt(-3, 0, 180)});
    const SymbolDef all = body({pinAt(0, 3, 90), pinAt(-3, 0, 180), pinAt(3, 0, 0), pinAt(0, -3, 270)});

    // Rotations of -270 and 450 both come down to 90 (-270 + 360, 450 - 360), which turns a left
    // and right pair into one above and below, hence Right.
    const struct
    {
        const char* label;
        const SymbolDef* symbol;
        Component component;
        TextAnchor expected;
    } cases[] = {
        {"horizontal", &horizontal, placed(0), TextAnchor::Top},
        {"horizontal turned", &horizontal, placed(90), TextAnchor::Right},
        {"horizontal at -270", &horizontal, placed(-270), TextAnchor::Right},
        {"horizontal at 450", &horizontal, placed(450), TextAnchor::Right},
        {"horizontal at 45", &horizontal, placed(45), TextAnchor::Top}, // odd angles leave it
        {"vertical", &vertical, placed(0), TextAnchor::Right},
        {"no pins", &none, placed(0), TextAnchor::Top},
        {"oblique by position", &oblique, placed(0), TextAnchor::Top},
        {"one pin up", &up, placed(0), TextAnchor::Right},
        {"up, left and right", &upLeftRight, placed(0), TextAnchor::Bottom},
        {"up and right", &upRight, placed(0), TextAnchor::Left},
        {"up and left", &upLeft, placed(0), TextAnchor::Right},
        {"up and left mirrored", &upLeft, placed(0, true), TextAnchor::Left},
        {"four sides", &all, placed(0), TextAnchor::Top},
        {"up rotated 180", &up, placed(180), TextAnchor::Right},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TextAnchor side = TextAnchor::Free;
        double distance = 0.0;
        ASSERT_TRUE(chooseFieldSide(c.component, c.symbol, &side, &distance));
        EXPECT_EQ(side, c.expected);
        EXPECT_DOUBLE_EQ(distance, 1.27);
    }
}

TEST(FieldSide, NoSymbolOrNoBoundsWritesNothing)
{
    // Start values that must survive the three failing calls below, so one pair of checks after
    // them covers all three.
    TextAnchor side = TextAnchor::Free;
    double distance = 7.0;
    EXPECT_FALSE(chooseFieldSide(placed(0), nullptr, &side, &distance));

    // Pins on one line only: a rectangle without area.
    const SymbolDef flat = [] {
        SymbolDef s;
        // Both pins have y = 0 and no primitive adds height.
        s.pins = {pinAt(-3, 0, 0), pinAt(1, 0, 0)};
        return s;
    }();
    EXPECT_FALSE(chooseFieldSide(placed(0), &flat, &side, &distance));
    const SymbolDef empty;
    EXPECT_FALSE(chooseFieldSide(placed(0), &empty, &side, &distance));
    EXPECT_EQ(side, TextAnchor::Free);
    EXPECT_EQ(distance, 7.0);

    // Either output may be left out.
    const SymbolDef horizontal = body({pinAt(-3, 0, 0), pinAt(3, 0, 180)});
    EXPECT_TRUE(chooseFieldSide(placed(0), &horizontal, nullptr, nullptr));
}

TEST(FieldSide, UsesThePinsOfTheComponentsUnit)
{
    SymbolDef s;
    SymbolUnit common;
    common.unit = 0;
    SymbolPrimitive r;
    r.kind = SymbolPrimitive::Rectangle;
    r.points = {QPointF(-1, -1), QPointF(1, 1)};
    common.primitives.append(r);
    SymbolUnit first;
    first.unit = 1;
    first.pins = {pinAt(-3, 0, 0), pinAt(3, 0, 180)};
    SymbolUnit second;
    second.unit = 2;
    second.pins = {pinAt(0, 3, 270), pinAt(0, -3, 90)};
    s.units = {common, first, second};
    s.unitCount = 2;

    Component c;
    TextAnchor side = TextAnchor::Free;
    ASSERT_TRUE(chooseFieldSide(c, &s, &side, nullptr));
    EXPECT_EQ(side, TextAnchor::Top);
    // Unit 2 has its pins above and below, so Right is expected. Pooling the pins of both units
    // would fill four sides and give Top, which only this second call can tell apart.
    c.unit = 2;
    ASSERT_TRUE(chooseFieldSide(c, &s, &side, nullptr));
    EXPECT_EQ(side, TextAnchor::Right);
}

} // namespace
