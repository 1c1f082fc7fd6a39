/*
 * Checks two functions that work in opposite directions on the same pin data. `applySymbol`
 * rewrites a component's pin list in place from a symbol and returns how many pins result, while
 * `adaptSymbolForComponent` leaves its symbol alone and returns a copy whose pins follow a wanted
 * list. Small helpers build pins on both sides and flatten a result to "number/name" strings, so
 * one comparison covers order, count and text. The cases then look at what carries over from a
 * matched pin, where an unmatched one is placed, and how a symbol's units share the outcome.
 */
#include <gtest/gtest.h>

#include "model/component.h"
#include "symbols/symbolbinding.h"
#include "symbols/symboldef.h"

// Binding pins and symbols both ways: a component's pins rebuilt from a symbol, and a symbol
// renumbered and renamed for a component's pins.

namespace {

// Position defaults to the origin, and the length is fixed at 3.81 because the diode test works
// out the place of an added pin from it.
SymbolPin symPin(const char* number, const char* name, double x = 0, double y = 0)
{
    SymbolPin p;
    p.number = QString::fromUtf8(number);
    p.name = QString::fromUtf8(name);
    p.x = x;
    p.y = y;
    p.length = 3.81;
    return p;
}

ComponentPin wanted(const char* number, const char* name)
{
    ComponentPin p;
    p.number = QString::fromUtf8(number);
    p.name = QString::fromUtf8(name);
    return p;
}

// Joins with a slash and trims nothing, so a pin with blank texts still shows: an empty number and
// name give "/".
QStringList numbers(const QList<SymbolPin>& pins)
{
    QStringList out;
    for (const SymbolPin& p : pins)
        out.append(p.number + QLatin1Char('/') + p.name);
    return out;
}

} // namespace

TEST(ApplySymbol, RebuildsPinsInSymbolOrderKeepingMatchedPins)
{
    Component comp;
    comp.xy = QPointF(500, 300);
    // The old order 3, 1, 2 differs from the symbol's 2, 1, 4, so the result shows which side
    // decides the order.
    for (const char* n : {"3", "1", "2"}) {
        ComponentPin p;
        p.number = QString::fromUtf8(n);
        p.name = QStringLiteral("old");
        // The net is named after the number, so a kept pin can be traced to the old pin it came
        // from.
        p.net = QStringLiteral("NET_") + p.number;
        p.x = 1.5;
        p.y = 2.5;
        p.wireXy = QPointF(10, 20);
        p.detectedWireXy = QPointF(11, 21);
        p.hasDetectedWireXy = true;
        p.edge = PinEdge::Left;
        p.autoRouted = true;
        comp.pins.append(p);
    }
    SymbolDef sym;
    sym.pins = {symPin("2", "K"), symPin("1", "A"), symPin("4", "NC")};

    EXPECT_EQ(applySymbol(comp, sym), 3);
    ASSERT_EQ(comp.pins.size(), 3);
    // Kept pins carry everything but their name over; "3" is dropped with its net.
    const ComponentPin& k = comp.pins.at(0);
    EXPECT_EQ(k.number, "2");
    EXPECT_EQ(k.name, "K");
    EXPECT_EQ(k.net, "NET_2");
    EXPECT_EQ(k.wireXy, QPointF(10, 20));
    EXPECT_EQ(k.detectedWireXy, QPointF(11, 21));
    EXPECT_TRUE(k.hasDetectedWireXy);
    EXPECT_EQ(k.edge, PinEdge::Left);
    EXPECT_TRUE(k.autoRouted);
    EXPECT_DOUBLE_EQ(k.x, 1.5);
    EXPECT_EQ(comp.pins.at(1).number, "1");
    EXPECT_EQ(comp.pins.at(1).net, "NET_1");
    // A symbol pin without an old pin: a fresh pin at the component, on no net.
    ComponentPin fresh;
    fresh.number = QStringLiteral("4");
    fresh.name = QStringLiteral("NC");
    fresh.wireXy = comp.xy;
    // Compares the whole pin: apart from number, name and wire position, each compared member must
    // still have its default value.
    EXPECT_EQ(comp.pins.at(2), fresh);

    // A second run must change nothing. By now the component also has a pin "4", which is matched
    // like the others instead of being made afresh.
    const QList<ComponentPin> once = comp.pins;
    EXPECT_EQ(applySymbol(comp, sym), 3);
    EXPECT_EQ(comp.pins, once);
}

TEST(ApplySymbol, DuplicateNumbersTakeOldPinsInTurn)
{
    Component comp;
    // The two old pins share number "1" and differ only by net. Three symbol pins ask for that
    // number: the first gets A, the second B, and the third finds none left and has no net.
    for (const char* net : {"A", "B"}) {
        ComponentPin p;
        p.number = QStringLiteral("1");
        p.net = QString::fromUtf8(net);
        comp.pins.append(p);
    }
    SymbolDef sym;
    sym.pins = {symPin("1", "x"), symPin("1", "y"), symPin("1", "z")};
    EXPECT_EQ(applySymbol(comp, sym), 3);
    EXPECT_EQ(comp.pins.at(0).net, "A");
    EXPECT_EQ(comp.pins.at(1).net, "B");
    EXPECT_EQ(comp.pins.at(2).net, "");

    // An empty symbol leaves no pins.
    EXPECT_EQ(applySymbol(comp, SymbolDef{}), 0);
    EXPECT_TRUE(comp.pins.isEmpty());
}

TEST(AdaptSymbol, DiodeTakesNumberThenAddsPinRightOfBody)
{
    SymbolDef sym;
    sym.name = QStringLiteral("D");
    sym.libId = QStringLiteral("Lib:D");
    SymbolPrimitive body;
    body.kind = SymbolPrimitive::Rectangle;
    body.points = {QPointF(-1.27, 1.27), QPointF(1.27, -1.27)};
    sym.primitives = {body};
    // Both names are "~", so "A" can only be found by its number 1. Nothing matches number 3, so
    // "K" becomes a new pin and the symbol's pin 2 is dropped.
    sym.pins = {symPin("1", "~", -3.81, 0), symPin("2", "~", 3.81, 0)};

    const SymbolDef out =
        adaptSymbolForComponent(sym, {wanted("1", "A"), wanted("3", "K")}, QStringLiteral("diode-uni"));
    EXPECT_EQ(numbers(out.pins), QStringList({"1/A", "3/K"}));
    EXPECT_DOUBLE_EQ(out.pins.at(0).x, -3.81);
    // Body and pins span x -7.62..7.62 (pins of length 3.81 reach the body) and y -1.27..1.27.
    const QRectF b = sym.boundingRect();
    const SymbolPin& added = out.pins.at(1);
    // A pin's position is its outer end, and at angle 180 it runs back towards the body. Adding
    // its length leaves the inner end 5.08 clear of the bounds: a right edge of 7.62 gives 7.62 +
    // 5.08 + 3.81 = 16.51.
    EXPECT_DOUBLE_EQ(added.x, b.right() + 5.08 + 3.81);
    // The smaller of the two edges is the lowest y, whichever way up the rectangle is stored.
    EXPECT_DOUBLE_EQ(added.y, std::min(b.top(), b.bottom()));
    EXPECT_EQ(added.angle, 180);
    EXPECT_DOUBLE_EQ(added.length, 3.81);
    EXPECT_EQ(added.electricalType, PinType::Passive);
    EXPECT_EQ(added.shape, 0);
    EXPECT_TRUE(added.visible);
    // The given symbol is untouched; the copy keeps its identity.
    EXPECT_EQ(numbers(sym.pins), QStringList({"1/~", "2/~"}));
    EXPECT_EQ(out.libId, sym.libId);
    EXPECT_EQ(out.primitives.size(), 1);
}

TEST(AdaptSymbol, MatchingRulesTable)
{
    SymbolDef fet;
    fet.pins = {symPin("1", "D"), symPin("2", "S"), symPin("3", "G")};
    SymbolDef named;
    // The first two names differ only in their numeric suffix, so a wanted "in" can stand for
    // either.
    named.pins = {symPin("1", "IN_1"), symPin("2", "IN_2"), symPin("3", "OUT")};

    const struct
    {
        const char* what;
        const SymbolDef* symbol;
        QList<ComponentPin> wantedPins;
        const char* cls;
        QStringList expected;  // number/name of each result pin
        QList<double> sourceX; // -1: a new pin; else the source pin's index
    } cases[] = {
        {"roles whatever the numbers",
         &fet,
         {wanted("1", "G"), wanted("2", "D"), wanted("3", "S")},
         "transistor",
         {"1/G", "2/D", "3/S"},
         {2, 0, 1}},
        {"role matches are not used up", &fet, {wanted("1", "G"), wanted("9", "G")}, "nmos", {"1/G", "9/G"}, {2, 2}},
        {"normalised names, each used once",
         &named,
         {wanted("7", "in"), wanted("8", "IN_5"), wanted("9", "in")},
         "ic",
         {"7/in", "8/IN_5", "9/in"},
         {0, 1, -1}},
        {"numbers when names find nothing", &named, {wanted("3", "X"), wanted("3", "Y")}, "", {"3/X", "3/Y"}, {2, -1}},
        {"empty name and number never match", &named, {wanted("", ""), wanted(" ", "  ")}, "", {"/", " /  "}, {-1, -1}},
    };
    for (const auto& c : cases) {
        const SymbolDef out = adaptSymbolForComponent(*c.symbol, c.wantedPins, QString::fromUtf8(c.cls));
        EXPECT_EQ(numbers(out.pins), c.expected) << c.what;
        // Must stop the test on a mismatch, since the loop below uses the result's index to read
        // `sourceX`.
        ASSERT_EQ(out.pins.size(), c.sourceX.size()) << c.what;
        int added = 0;
        for (int i = 0; i < out.pins.size(); ++i) {
            if (c.sourceX.at(i) < 0) {
                // New pins stack downwards from the first added position.
                EXPECT_EQ(out.pins.at(i).angle, 180) << c.what;
                // The first new pin has no predecessor to measure from. Later ones are compared
                // with the pin just before, so a row with several new pins must list them one
                // after another.
                if (added > 0) {
                    EXPECT_DOUBLE_EQ(out.pins.at(i).y, out.pins.at(i - 1).y - 2.54) << c.what;
                }
                ++added;
            } else {
                EXPECT_EQ(out.pins.at(i).x, c.symbol->pins.at(int(c.sourceX.at(i))).x) << c.what;
            }
        }
    }
}

TEST(AdaptSymbol, UnitsGetTheNewPins)
{
    SymbolDef sym;
    sym.pins = {symPin("1", "A"), symPin("2", "B")};
    SymbolUnit common{0, 1, {}, {symPin("9", "COM")}};
    SymbolUnit main{1, 1, {}, {symPin("1", "A"), symPin("2", "B")}};
    SymbolUnit second{2, 1, {}, {symPin("5", "C")}};
    SymbolUnit alternate{1, 2, {}, {symPin("1", "A")}};
    // One unit for each outcome: shared pins (unit 0), the unit that takes the new list (1, style
    // 1), a further unit, and another body style.
    sym.units = {common, main, second, alternate};
    sym.unitCount = 2;

    const SymbolDef out = adaptSymbolForComponent(sym, {wanted("2", "B"), wanted("7", "N")}, QString());
    ASSERT_EQ(out.units.size(), 4);
    EXPECT_EQ(numbers(out.units.at(0).pins), QStringList({"9/COM"}));
    EXPECT_EQ(numbers(out.units.at(1).pins), QStringList({"2/B", "7/N"}));
    // Unit 1 now holds the whole wanted list, so the second unit loses pin 5, which the component
    // does not have.
    EXPECT_TRUE(out.units.at(2).pins.isEmpty());
    EXPECT_EQ(numbers(out.units.at(3).pins), QStringList({"1/A"}));
    // The count falls from 2 to 1 along with that.
    EXPECT_EQ(out.unitCount, 1);

    // Without a unit (1, 1) one is appended; without units none is made.
    SymbolDef onlyCommon = sym;
    // The copy still has pins 1 and 2 in its flat list, although no unit holds them now.
    onlyCommon.units = {common};
    const SymbolDef appended = adaptSymbolForComponent(onlyCommon, {wanted("1", "A")}, QString());
    ASSERT_EQ(appended.units.size(), 2);
    EXPECT_EQ(appended.units.at(1).unit, 1);
    EXPECT_EQ(appended.units.at(1).bodyStyle, 1);
    EXPECT_EQ(numbers(appended.units.at(1).pins), QStringList({"1/A"}));

    SymbolDef flat = sym;
    flat.units.clear();
    // With no units to rewrite, the count of 3 must survive, unlike the reset to 1 above.
    flat.unitCount = 3;
    const SymbolDef kept = adaptSymbolForComponent(flat, {wanted("1", "A")}, QString());
    EXPECT_TRUE(kept.units.isEmpty());
    EXPECT_EQ(kept.unitCount, 3);
}
