/*
 * Checks how a part's rotation and mirroring are worked out from the edges its pins sit on. Small
 * parts are built from a class name, pin and edge pairs and an optional box, then passed to
 * inferRotationFromPins, which writes its result into the component. The steps beneath it, the pin
 * template of a transistor, the vote over candidate orientations and the lookup of a pin's edge,
 * are also tested directly.
 */
#include <gtest/gtest.h>

#include "model/component.h"
#include "model/rotationinference.h"

namespace {

struct PinCase
{
    const char* number;
    PinEdge edge;
};

// Without a box the part gets a null rectangle, which gives inference no aspect to fall back on.
// Pins keep the order of the list, which matters where the first match wins.
Component makePart(const char* cls, std::initializer_list<PinCase> pins, QRectF box = QRectF())
{
    Component c;
    c.cls = QString::fromUtf8(cls);
    c.rawBbox = box;
    for (const PinCase& pinCase : pins) {
        ComponentPin p;
        p.number = QString::fromUtf8(pinCase.number);
        p.edge = pinCase.edge;
        c.pins.append(p);
    }
    return c;
}

// Short names keep a part on one table row. There a quoted letter is a pin number and a bare one
// an edge: {"B", L} puts pin B on the left edge.
constexpr PinEdge T = PinEdge::Top;
constexpr PinEdge B = PinEdge::Bottom;
constexpr PinEdge L = PinEdge::Left;
constexpr PinEdge R = PinEdge::Right;
constexpr PinEdge N = PinEdge::None;

struct Case
{
    const char* label;
    Component part;
    int rotation;
    bool mirrored;
};

} // namespace

TEST(RotationInference, InfersFromEdgesClassAndBox)
{
    // Angles turn clockwise. A diode's anode at Top gives 0, Right 90, Bottom 180 and Left 270. An
    // upright nmos has G left, D top and S bottom; a quarter turn moves them to top, right and
    // left, hence 90 for "nmos turned". For "npn upside down", 180 alone would put pin B on the
    // right, and mirroring brings it back to the left.
    const Case cases[] = {
        // Two-pin parts: edges first, then the box aspect.
        {"resistor left/right", makePart("resistor", {{"1", L}, {"2", R}}), 90, false},
        {"resistor top/bottom", makePart("resistor", {{"1", T}, {"2", B}}), 0, false},
        {"resistor wide box", makePart("resistor", {{"1", N}, {"2", N}}, QRectF(0, 0, 40, 10)), 90, false},
        {"resistor null box", makePart("resistor", {{"1", N}, {"2", N}}), 0, false},
        {"resistor one side, tall box", makePart("resistor", {{"1", L}, {"2", N}}, QRectF(0, 0, 10, 40)), 0, false},
        {"resistor three sides, wide box", makePart("resistor", {{"1", L}, {"2", T}}, QRectF(0, 0, 40, 10)), 90, false},
        {"resistor flat box", makePart("resistor", {{"1", N}, {"2", N}}, QRectF(0, 0, 40, 0)), 0, false},
        // Diodes: anode where the symbol expects it.
        {"diode A left", makePart("diode-uni", {{"A", L}, {"K", R}}), 270, false},
        {"diode A right", makePart("diode-uni", {{"A", R}, {"K", L}}), 90, false},
        {"diode A top", makePart("diode-uni", {{"A", T}, {"K", B}}), 0, false},
        {"diode A bottom", makePart("diode-uni", {{"A", B}, {"K", T}}), 180, false},
        {"diode anode from cathode", makePart("diode-uni", {{"1", B}, {"K", T}}), 180, false},
        {"led class trimmed", makePart("LED ", {{"A", L}, {"K", R}}), 270, false},
        {"bidirectional diode", makePart("diode-bi", {{"a", B}, {"k", T}}), 180, false},
        {"resistor is never flipped", makePart("resistor", {{"A", B}, {"K", T}}), 0, false},
        // Transistors: template vote.
        {"nmos upright", makePart("nmos", {{"G", L}, {"D", T}, {"S", B}}), 0, false},
        {"nmos mirrored", makePart("nmos", {{"G", R}, {"D", T}, {"S", B}}), 0, true},
        {"nmos turned", makePart("nmos", {{"G", T}, {"D", R}, {"S", L}}), 90, false},
        {"nmos no edges", makePart("nmos", {{"G", N}, {"D", N}, {"S", N}}), 0, false},
        {"nmos lower-case pins", makePart("nmos", {{"g", T}, {"d", R}, {"s", L}}), 90, false},
        {"npn upside down", makePart("npn", {{"B", L}, {"C", B}, {"E", T}}), 180, true},
        {"transistor two pins use template", makePart(" Transistor", {{"G", B}, {"D", L}}), 270, false},
        // Pin counts without a rule.
        {"resistor three pins", makePart("resistor", {{"1", L}, {"2", R}, {"3", T}}), 0, false},
        {"transistor one pin", makePart("transistor", {{"G", T}}), 0, false},
        {"no pins", makePart("resistor", {}, QRectF(0, 0, 40, 10)), 0, false},
    };
    for (const Case& tc : cases) {
        // Inference changes the component in place, so it works on a copy of the const table row.
        Component c = tc.part;
        // No row expects 45, so the function must write a rotation even for parts without a rule.
        // Starting mirrored as true likewise shows that it is reset where a row expects false.
        c.rotation = 45;
        c.mirrored = true;
        inferRotationFromPins(c);
        EXPECT_EQ(c.rotation, tc.rotation) << tc.label;
        EXPECT_EQ(c.mirrored, tc.mirrored) << tc.label;
    }
}

TEST(RotationInference, VoteKeepsEarliestCandidateOnTie)
{
    QList<PinTemplateEntry> tpl;
    // The class name is matched with its surrounding blanks trimmed and without regard to case.
    ASSERT_TRUE(transistorPinTemplate(QStringLiteral(" PMOS "), tpl));
    ASSERT_EQ(tpl.size(), 3);
    EXPECT_EQ(tpl.at(0).name, QStringLiteral("G"));
    // The votes below use the same list, so a refused class must leave the entries from the
    // earlier call in place; without them the score of 1 could not be reached.
    EXPECT_FALSE(transistorPinTemplate(QStringLiteral("resistor"), tpl));

    // Only D on Top: rotation 0 unmirrored and mirrored both score 1; the first stands.
    const Component c = makePart("nmos", {{"D", T}});
    const RotationVote vote = voteRotationFromPinEdges(tpl, c.pins);
    EXPECT_EQ(vote.rotation, 0);
    EXPECT_FALSE(vote.mirrored);
    EXPECT_EQ(vote.score, 1);

    // No pins at all: the first candidate is taken with score 0.
    const RotationVote none = voteRotationFromPinEdges(tpl, {});
    EXPECT_EQ(none.rotation, 0);
    EXPECT_EQ(none.score, 0);
}

TEST(RotationInference, PinEdgeByNumberTakesFirstMatch)
{
    // Both " a " and "A" match a search for A, since blanks and case are ignored. The earlier pin
    // wins with Left, although the later one matches exactly. An unknown number gives None, the
    // same answer as a pin with no edge.
    const Component c = makePart("ic", {{" a ", L}, {"A", R}, {"2", T}});
    EXPECT_EQ(pinEdgeByNumber(c.pins, QStringLiteral("A")), PinEdge::Left);
    EXPECT_EQ(pinEdgeByNumber(c.pins, QStringLiteral("2 ")), PinEdge::Top);
    EXPECT_EQ(pinEdgeByNumber(c.pins, QStringLiteral("9")), PinEdge::None);
}
