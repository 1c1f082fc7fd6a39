/*
 * Runs the rotate and mirror commands on small sheets and compares pins, wire ends and rotation
 * values with worked coordinates. Most tests are tables: each row builds a fresh sheet with one
 * part at (100, 100), makes a command from a project pointer and component indices, then compares
 * after redo and again after undo. A pin carries two positions, its own and its wire point, and
 * both have to move together. The last test mixes both commands on an undo stack and compares
 * whole sheets with snapshots.
 */
#include <QUndoStack>

#include <gtest/gtest.h>

#include "canvas/mirrorcmd.h"
#include "canvas/rotatecmd.h"
#include "helpers_commands.h"
#include "symbols/symbolfit.h"

// Turning and flipping components about their positions: pins, attached wires, texts and
// exact undo.

using namespace cmdtest;

namespace {

// A part at (100, 100) whose pin (own position and wire point) is at `at`, on net "A".
Project partWithPin(QPointF at, int rotation = 0)
{
    Project p;
    Component c = part("R1", "resistor", {100, 100}, {pin("1", "A", at)});
    c.pins[0].x = at.x();
    c.pins[0].y = at.y();
    c.rotation = rotation;
    p.components = {c};
    return p;
}

} // namespace

// Scene y grows downwards, so a positive angle turns clockwise on screen: the offset (10, 0)
// becomes (0, 10) at 90 degrees. Whole turns drop out: 450 acts as 90, and -720 leaves the point
// alone.
TEST(RotatePointAbout, QuarterTurnsAreExact)
{
    const struct
    {
        int degrees;
        QPointF expected;
    } cases[] = {
        {0, {110, 100}},  {90, {100, 110}},  {-90, {100, 90}},   {180, {90, 100}},
        {270, {100, 90}}, {450, {100, 110}}, {-720, {110, 100}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rotatePointAbout({110, 100}, {100, 100}, c.degrees), c.expected) << c.degrees;
    const QPointF diag = rotatePointAbout({110, 100}, {100, 100}, 45);
    EXPECT_NEAR(diag.x(), 100 + 10 / std::sqrt(2.0), 1e-9);
    EXPECT_NEAR(diag.y(), 100 + 10 / std::sqrt(2.0), 1e-9);
}

// Rotation values come back in 0..359: 0 - 90 is stored as 270, and 0 + 450 as 90. The last row
// starts at 450, so redo gives 540 mod 360 = 180 and undo gives 180 - 90 = 90.
TEST(RotateCmd, PinsRotationAndText)
{
    const struct
    {
        int degrees;
        int startRotation;
        QPointF pinAfter;
        int rotationAfter;
        int rotationAfterUndo;
        const char* text;
    } cases[] = {
        {90, 0, {100, 110}, 90, 0, "Rotate 1 component(s) by 90 deg"},
        {-90, 0, {100, 90}, 270, 0, "Rotate 1 component(s) by -90 deg"},
        {180, 0, {90, 100}, 180, 0, "Rotate 1 component(s) by 180 deg"},
        // Not a quarter turn: only the rotation value changes.
        {45, 0, {110, 100}, 45, 0, "Rotate 1 component(s) by 45 deg"},
        {450, 0, {100, 110}, 90, 0, "Rotate 1 component(s) by 450 deg"},
        // Undo turns back rather than restoring a stored value outside 0..359.
        {90, 450, {100, 110}, 180, 90, "Rotate 1 component(s) by 90 deg"},
    };
    for (const auto& c : cases) {
        Project p = partWithPin({110, 100}, c.startRotation);
        RotateCmd cmd(&p, {0}, c.degrees);
        EXPECT_EQ(cmd.text(), c.text);
        cmd.redo();
        const ComponentPin& pin = p.components.at(0).pins.at(0);
        EXPECT_EQ(pin.wireXy, c.pinAfter) << c.degrees;
        EXPECT_EQ(QPointF(pin.x, pin.y), c.pinAfter) << c.degrees;
        EXPECT_EQ(p.components.at(0).rotation, c.rotationAfter) << c.degrees;
        EXPECT_TRUE(p.dirty);
        cmd.undo();
        EXPECT_EQ(p.components.at(0).pins.at(0).wireXy, QPointF(110, 100)) << c.degrees;
        EXPECT_EQ(p.components.at(0).rotation, c.rotationAfterUndo) << c.degrees;
    }
}

// Axis 0 reflects x about the part's position, 2 * 100 - 110 = 90, and leaves the rotation alone.
// The other values tried, 1 and 7, reflect y and add 180 degrees, since a top-bottom flip equals a
// left-right flip followed by a half turn.
TEST(MirrorCmd, FlipsPinsAndRotation)
{
    const struct
    {
        int axis;
        QPointF pinBefore;
        QPointF pinAfter;
        int rotationAfter;
        const char* text;
    } cases[] = {
        {0, {110, 100}, {90, 100}, 0, "Mirror 1 component(s) (horizontal)"},
        {1, {100, 110}, {100, 90}, 180, "Mirror 1 component(s) (vertical)"},
        {7, {100, 110}, {100, 90}, 180, "Mirror 1 component(s) (vertical)"},
    };
    for (const auto& c : cases) {
        Project p = partWithPin(c.pinBefore);
        const Project before = p;
        MirrorCmd cmd(&p, {0}, c.axis);
        EXPECT_EQ(cmd.text(), c.text);
        cmd.redo();
        EXPECT_EQ(p.components.at(0).pins.at(0).wireXy, c.pinAfter);
        EXPECT_EQ(QPointF(p.components.at(0).pins.at(0).x, p.components.at(0).pins.at(0).y), c.pinAfter);
        EXPECT_TRUE(p.components.at(0).mirrored);
        EXPECT_EQ(p.components.at(0).rotation, c.rotationAfter);
        // Twice over is the identity.
        MirrorCmd again(&p, {0}, c.axis);
        again.redo();
        expectSameDocument(p, before);
        // The later command is undone first, since each undo starts from the state its own redo
        // left.
        again.undo();
        cmd.undo();
        expectSameDocument(p, before);
    }
}

TEST(MirrorCmd, PinsLandWhereTheTurnedSymbolIsDrawn)
{
    // A symbol pin at (2.54, 1.27) mm; every orientation, both flags and both axes: after the
    // flip the pin and its wire end sit where the symbol's pin is drawn under the new flags.
    const QPointF xy(1000, 1000);
    // The coordinates differ and neither is zero, so a swapped axis or a wrong sign moves the
    // expected point.
    const QPointF symbolPin(2.54, 1.27);
    for (int rotation = 0; rotation < 360; rotation += 90) {
        for (const bool mirrored : {false, true}) {
            for (const int axis : {0, 1}) {
                SCOPED_TRACE(std::to_string(rotation) + (mirrored ? " mirrored" : "") + " axis " +
                             std::to_string(axis));
                // The pin starts where the symbol is drawn in its old orientation; without that
                // the flipped pin could not be expected to match the drawing.
                const QPointF at = symbolPinScenePos(xy, rotation, mirrored, symbolPin);
                Project p;
                Component c = part("U1", "ic", xy, {pin("1", "A", at)});
                c.rotation = rotation;
                c.mirrored = mirrored;
                p.components = {c};
                p.nets = {net("A", {{at, at + QPointF(0, 300)}}, {{"U1", "1"}})};
                const Project before = p;
                MirrorCmd cmd(&p, {0}, axis);
                cmd.redo();
                const Component& after = p.components.at(0);
                EXPECT_EQ(after.mirrored, !mirrored);
                EXPECT_EQ(after.rotation, axis == 0 ? rotation : (rotation + 180) % 360);
                const QPointF drawn = symbolPinScenePos(xy, after.rotation, after.mirrored, symbolPin);
                EXPECT_EQ(after.pins.at(0).wireXy, drawn);
                EXPECT_EQ(p.nets.at(0).segments.at(0).at(0), drawn);
                // On screen a horizontal flip keeps y at 0 and 180 degrees, a vertical one x.
                if (rotation % 180 == 0) {
                    EXPECT_EQ(axis == 0 ? drawn.y() : drawn.x(), axis == 0 ? at.y() : at.x());
                }
                cmd.undo();
                expectSameDocument(p, before);
            }
        }
    }
}

// An end moves along when it is on the pin's net and near enough: 15 units is within reach, 25 is
// not. It is shifted by the pin's displacement, not snapped to the pin, so (110, 115) becomes
// (100, 125). An end on another net stays even at the pin's very position.
TEST(RotateCmd, AttachedWiresShiftByThePinDisplacement)
{
    const struct
    {
        const char* what;
        const char* net;
        QPointF end;
        QPointF expected;
    } cases[] = {
        // The pin goes from (110, 100) to (100, 110): displacement (-10, 10).
        {"15 units away", "A", {110, 115}, {100, 125}},
        {"25 units away", "A", {110, 125}, {110, 125}},
        {"another net's end", "B", {110, 100}, {110, 100}},
    };
    for (const auto& c : cases) {
        Project p = partWithPin({110, 100});
        // The net lists no pins, so the match rests on the net name held by the pin. The far end
        // at (500, 500) is out of reach.
        p.nets = {net(c.net, {{c.end, {500, 500}}}, {})};
        RotateCmd rotate(&p, {0}, 90);
        rotate.redo();
        EXPECT_EQ(p.nets.at(0).segments.at(0).at(0), c.expected) << c.what;
        rotate.undo();
        EXPECT_EQ(p.nets.at(0).segments.at(0).at(0), c.end) << c.what;

        MirrorCmd mirror(&p, {0}, 0); // (110, 100) -> (90, 100): displacement (-20, 0)
        mirror.redo();
        // An end the turn left alone must stay under the flip too; the near one goes from (110,
        // 115) to (90, 115).
        const QPointF mirrored = c.expected == c.end ? c.end : c.end + QPointF(-20, 0);
        EXPECT_EQ(p.nets.at(0).segments.at(0).at(0), mirrored) << c.what;
    }
}

TEST(RotateMirror, UndoRedoRestoresDocumentExactly)
{
    Project p = wiredSheet();
    const Project original = p;
    // Declared after the project, so it is destroyed first, along with the commands it owns, which
    // point at the project. Each push runs the command's redo at once.
    QUndoStack stack;
    stack.push(new RotateCmd(&p, {0, 1}, 90));
    stack.push(new MirrorCmd(&p, {2}, 0));
    stack.push(new MirrorCmd(&p, {3, 4}, 1));
    stack.push(new RotateCmd(&p, {2}, -90));
    EXPECT_EQ(stack.count(), 4); // neither command merges
    const Project done = p;
    // Guards the comparisons below: if the commands changed nothing, restoring the sheet would
    // prove nothing.
    EXPECT_FALSE(netlistBytes(done) == netlistBytes(original));

    stack.setIndex(0);
    expectSameDocument(p, original);
    stack.setIndex(4);
    expectSameDocument(p, done);
    stack.setIndex(2);
    stack.setIndex(0);
    expectSameDocument(p, original);

    // With a null project the calls must simply return; there is no assertion because getting past
    // them is the check.
    RotateCmd noProject(nullptr, {0}, 90);
    noProject.redo();
    MirrorCmd noProjectMirror(nullptr, {0}, 1);
    noProjectMirror.redo();
    noProjectMirror.undo();
    // Out-of-range indices are skipped.
    RotateCmd outOfRange(&p, {-3, 99}, 90);
    outOfRange.redo();
    outOfRange.undo();
    expectSameDocument(p, original);
}
