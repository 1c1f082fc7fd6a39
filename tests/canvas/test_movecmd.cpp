#include <QUndoStack>

#include <gtest/gtest.h>

#include "canvas/deletecmd.h"
#include "canvas/movecmd.h"
#include "helpers_commands.h"

// Moving and deleting components: attached wire points, merging of consecutive drags and
// exact undo.

using namespace cmdtest;

namespace {

// One part at (100, 100) with its pin 1 wire point at (100, 60) on net "A".
Project onePart()
{
    Project p;
    p.components = {part("R1", "resistor", {100, 100}, {pin("1", "A", {100, 60})})};
    return p;
}

} // namespace

TEST(MoveCmd, DragsOnlyNearPointsOfOwnNets)
{
    const struct
    {
        const char* what;
        const char* net; // net the wire belongs to
        QList<QPointF> wire;
        QList<QPointF> expected; // after moving R1 by (30, -10)
    } cases[] = {
        // A straight wire dragged sideways gets a right-angle bend instead of a slant.
        {"end on the pin", "A", {{100, 60}, {100, 0}}, {{130, 50}, {130, 0}, {100, 0}}},
        {"exactly 20 units away", "A", {{120, 60}, {300, 60}}, {{150, 50}, {300, 50}, {300, 60}}},
        {"20.01 units away", "A", {{100, 80.01}, {100, 200}}, {{100, 80.01}, {100, 200}}},
        // Legs that were already slanted are left as they are.
        {"inner corner near the pin", "A", {{0, 0}, {110, 65}, {300, 0}}, {{0, 0}, {140, 55}, {300, 0}}},
        {"another net's end on the pin", "B", {{100, 60}, {100, 0}}, {{100, 60}, {100, 0}}},
    };
    for (const auto& c : cases) {
        Project p = onePart();
        p.nets = {net(c.net, {c.wire}, {})};
        MoveCmd cmd(&p, {0}, {{100, 100}}, {{130, 90}});
        cmd.redo();
        EXPECT_EQ(p.nets.at(0).segments.at(0), c.expected) << c.what;
        EXPECT_EQ(p.components.at(0).xy, QPointF(130, 90)) << c.what;
        EXPECT_EQ(p.components.at(0).pins.at(0).wireXy, QPointF(130, 50)) << c.what;
        // The pin's own position is not part of a move.
        EXPECT_EQ(p.components.at(0).pins.at(0).x, 10.0) << c.what;
        EXPECT_TRUE(p.dirty);
        cmd.undo();
        EXPECT_EQ(p.nets.at(0).segments.at(0), c.wire) << c.what;
    }
}

TEST(MoveCmd, NearerPinWinsAndTieGoesToLaterPin)
{
    Project p;
    p.components = {part("R1", "resistor", {0, 0}, {pin("1", "A", {0, 0})}),
                    part("R2", "resistor", {20, 0}, {pin("1", "A", {20, 0})})};
    // 8 from R1, 12 from R2; then 10 from both.
    p.nets = {net("A", {{{8, 0}, {8, 100}}, {{10, 0}, {10, -100}}}, {})};
    MoveCmd cmd(&p, {0, 1}, {{0, 0}, {20, 0}}, {{0, 5}, {20, 7}});
    cmd.redo();
    EXPECT_EQ(p.nets.at(0).segments.at(0).at(0), QPointF(8, 5));
    EXPECT_EQ(p.nets.at(0).segments.at(1).at(0), QPointF(10, 7));
}

TEST(MoveCmd, ZeroMoveAndBadInput)
{
    Project p = onePart();
    p.nets = {net("A", {{{100, 60}, {100, 0}}}, {})};
    MoveCmd still(&p, {0}, {{100, 100}}, {{100, 100}});
    EXPECT_TRUE(still.pinWireMoves().isEmpty());
    EXPECT_TRUE(still.wireEdits().isEmpty());
    p.components[0].xy = QPointF(1, 1);
    still.redo();
    EXPECT_EQ(p.components.at(0).xy, QPointF(100, 100));
    EXPECT_TRUE(p.dirty);

    // Out-of-range indices are skipped; unequal lists capture nothing and do not crash.
    const Project before = p;
    MoveCmd outOfRange(&p, {7, -1}, {{0, 0}, {0, 0}}, {{5, 5}, {5, 5}});
    outOfRange.redo();
    outOfRange.undo();
    expectSameDocument(p, before);
    MoveCmd uneven(&p, {0}, {{100, 100}, {1, 1}}, {{110, 100}});
    EXPECT_TRUE(uneven.pinWireMoves().isEmpty());
    uneven.redo();
    uneven.undo();
    expectSameDocument(p, before);

    MoveCmd noProject(nullptr, {0}, {{0, 0}}, {{1, 1}});
    noProject.redo();
    noProject.undo();
    EXPECT_EQ(noProject.text(), "Move 1 component(s)");
}

TEST(MoveCmd, UndoRedoRestoresDocumentExactly)
{
    Project p = wiredSheet();
    const Project original = p;
    QUndoStack stack;
    stack.push(new MoveCmd(&p, {0, 2}, {{100, 100}, {100, 300}}, {{137.5, 90}, {137.5, 290}}));
    const Project moved = p;
    EXPECT_FALSE(netlistBytes(moved) == netlistBytes(original));
    // R1 pin 2 is on N_MID; the N_FOREIGN end 14 units from it stays.
    EXPECT_EQ(p.nets.at(3).segments.at(0).at(0), QPointF(110, 150));
    EXPECT_EQ(p.nets.at(1).segments.at(0), (QList<QPointF>{{137.5, 130}, {137.5, 250}}));

    stack.undo();
    expectSameDocument(p, original);
    stack.redo();
    expectSameDocument(p, moved);
    stack.undo();
    expectSameDocument(p, original);
}

TEST(MoveCmd, ConsecutiveDragsMergeIntoOneStep)
{
    Project p = wiredSheet();
    const Project original = p;
    QUndoStack stack;
    stack.push(new MoveCmd(&p, {0, 1}, {{100, 100}, {300, 100}}, {{110, 100}, {310, 100}}));
    stack.push(new MoveCmd(&p, {0, 1}, {{110, 100}, {310, 100}}, {{110, 150}, {310, 150}}));
    ASSERT_EQ(stack.count(), 1);
    EXPECT_EQ(stack.command(0)->id(), 1);
    EXPECT_EQ(stack.command(0)->text(), "Move 2 component(s)");
    EXPECT_EQ(p.components.at(0).xy, QPointF(110, 150));
    const Project moved = p;

    stack.undo();
    expectSameDocument(p, original);
    stack.redo();
    expectSameDocument(p, moved);

    // Another selection, or the same parts in another order, starts a new step.
    stack.push(new MoveCmd(&p, {1, 0}, {{310, 150}, {110, 150}}, {{320, 150}, {120, 150}}));
    stack.push(new MoveCmd(&p, {0}, {{120, 150}}, {{130, 150}}));
    EXPECT_EQ(stack.count(), 3);
    stack.undo();
    stack.undo();
    stack.undo();
    expectSameDocument(p, original);
}

TEST(MoveCmd, MergedWirePointsPickedUpLaterReturnToWhereThatDragFoundThem)
{
    Project p = onePart();
    // Out of reach of the first drag, in reach after it; a drawing not on the grid, whose wire
    // ends only come near the pin, so that reach decides.
    p.nets = {net("A", {{{100, 58}, {100, 0}}, {{140, 60}, {200, 60}}}, {})};
    const Project original = p;
    QUndoStack stack;
    stack.push(new MoveCmd(&p, {0}, {{100, 100}}, {{125, 100}}));
    EXPECT_EQ(p.nets.at(0).segments.at(1).at(0), QPointF(140, 60));
    stack.push(new MoveCmd(&p, {0}, {{125, 100}}, {{125, 130}}));
    ASSERT_EQ(stack.count(), 1);
    EXPECT_EQ(p.nets.at(0).segments.at(0).at(0), QPointF(125, 88));
    EXPECT_EQ(p.nets.at(0).segments.at(1).at(0), QPointF(140, 90));
    stack.undo();
    expectSameDocument(p, original);
}

TEST(DeleteCmd, SortsDedupsAndRestoresAtTheSameIndices)
{
    Project p = wiredSheet();
    const Project original = p;
    QUndoStack stack;
    auto* cmd = new DeleteCmd(&p, {3, 1, 3, 42, -1});
    EXPECT_EQ(cmd->text(), "Delete 2 component(s)");
    ASSERT_EQ(cmd->removedComponents().size(), 2);
    EXPECT_EQ(cmd->removedComponents().at(0).index, 1);
    EXPECT_EQ(cmd->removedComponents().at(1).index, 3);
    stack.push(cmd);
    ASSERT_EQ(p.components.size(), 3);
    EXPECT_EQ(p.components.at(0).refdes, "R1");
    EXPECT_EQ(p.components.at(1).refdes, "C1");
    EXPECT_EQ(p.components.at(2).refdes, "D1");
    // Their pins leave the nets, which stay with their wires and names.
    ASSERT_EQ(p.nets.size(), 4);
    EXPECT_EQ(p.nets.at(0).pins, (QList<QPair<QString, QString>>{{"R1", "1"}}));
    EXPECT_TRUE(p.nets.at(2).pins.isEmpty());
    EXPECT_EQ(p.nets.at(3).pins, (QList<QPair<QString, QString>>{{"C1", "2"}}));
    for (int n = 0; n < 4; ++n) {
        EXPECT_EQ(p.nets.at(n).name, original.nets.at(n).name);
        EXPECT_EQ(p.nets.at(n).segments, original.nets.at(n).segments);
    }
    const Project deleted = p;

    stack.undo();
    expectSameDocument(p, original);
    stack.redo();
    expectSameDocument(p, deleted);
    stack.undo();
    expectSameDocument(p, original);

    DeleteCmd none(&p, {9});
    EXPECT_EQ(none.text(), "Delete 0 component(s)");
    p.dirty = false;
    none.redo();
    EXPECT_TRUE(p.dirty);
    expectSameDocument(p, original);

    DeleteCmd noProject(nullptr, {0});
    noProject.redo();
    noProject.undo();
    EXPECT_EQ(noProject.text(), "Delete 0 component(s)");
}

// A deleted part's pins leave every net that listed them: a pin another unit of the part still
// has stays listed once, each part of a repeated reference counts, and automatic names follow the
// pins that are left. Undo puts back every listing at its place and every name.
TEST(DeleteCmd, APartsPinsLeaveTheNetsAndUndoPutsThemBack)
{
    using Pins = QList<QPair<QString, QString>>;
    Project p;
    p.components = {
        // Two units of one gate package sharing their supply pins 7 and 14.
        part("U1", "ic", {100, 100},
             {pin("1", "Net-(R1-2)", {60, 100}), pin("7", "GND", {100, 140}), pin("14", "VCC", {100, 60})}),
        part("U1", "ic", {300, 100},
             {pin("4", "", {260, 100}), pin("7", "GND", {300, 140}), pin("14", "VCC", {300, 60})}),
        part("R1", "resistor", {0, 100}, {pin("1", "VCC", {0, 60}), pin("2", "Net-(R1-2)", {0, 140})}),
        // Two parts not annotated yet, both with pin 1 on GND.
        part("R?", "resistor", {500, 100}, {pin("1", "GND", {500, 140}), pin("2", "", {500, 60})}),
        part("R?", "resistor", {600, 100}, {pin("1", "GND", {600, 140}), pin("2", "", {600, 60})}),
    };
    p.components[0].symbolRef = p.components[1].symbolRef = QStringLiteral("74xx:74LS125");
    p.components[1].unit = 2;
    p.components[3].symbolRef = p.components[4].symbolRef = QStringLiteral("Device:R");
    p.nets = {
        net("GND", {{{100, 140}, {600, 140}}}, {{"U1", "7"}, {"R?", "1"}, {"R?", "1"}}),
        net("VCC", {}, {{"U1", "14"}, {"R1", "1"}}),
        net("Net-(R1-2)", {{{0, 140}, {60, 100}}}, {{"R1", "2"}, {"U1", "1"}}),
    };
    p.nets[0].userNamed = p.nets[1].userNamed = true;
    p.dirty = false;
    const Project original = p;
    const auto pinsOf = [&p](const char* name) { return p.nets.at(p.indexOfNet(QString::fromUtf8(name))).pins; };

    QUndoStack stack;
    // Unit 2: its shared pins stay listed for unit 1.
    stack.push(new DeleteCmd(&p, {1}));
    EXPECT_EQ(pinsOf("GND"), (Pins{{"U1", "7"}, {"R?", "1"}, {"R?", "1"}}));
    EXPECT_EQ(pinsOf("VCC"), (Pins{{"U1", "14"}, {"R1", "1"}}));
    // One of the two R?: the other's pin stays listed once.
    stack.push(new DeleteCmd(&p, {2}));
    EXPECT_EQ(pinsOf("GND"), (Pins{{"U1", "7"}, {"R?", "1"}}));
    const Project twoGone = p;
    // R1: its net named after its pin is named after the pin left, and that pin follows.
    stack.push(new DeleteCmd(&p, {1}));
    EXPECT_EQ(p.indexOfNet(QStringLiteral("Net-(R1-2)")), -1);
    EXPECT_EQ(pinsOf("Net-(U1-1)"), (Pins{{"U1", "1"}}));
    EXPECT_EQ(p.components.at(0).pins.at(0).net, QStringLiteral("Net-(U1-1)"));
    EXPECT_EQ(pinsOf("VCC"), (Pins{{"U1", "14"}}));
    // The last unit of U1: nothing names U1 any more, and the nets stay, as after a wire delete.
    stack.push(new DeleteCmd(&p, {0}));
    for (const Net& n : std::as_const(p.nets)) {
        for (const auto& entry : n.pins)
            EXPECT_NE(entry.first, QStringLiteral("U1")) << n.name.toStdString();
    }
    EXPECT_EQ(p.nets.size(), 3);
    EXPECT_EQ(p.nets.at(2).segments, original.nets.at(2).segments);

    stack.undo();
    stack.undo();
    expectSameDocument(p, twoGone);
    stack.undo();
    stack.undo();
    expectSameDocument(p, original);
}

// KiCad's drag: a ground port standing on a moved pin moves with it, and its wires follow;
// a pin dropped on another part's pin end joins that net. One undo step takes back both.
TEST(MoveCmd, PortsRideAlongAndPinsThatMeetJoin)
{
    Project p;
    p.components = {
        part("R1", "resistor", {100, 100}, {pin("1", "GND", {100, 60}), pin("2", "Net-(R1-2)", {100, 140})}),
        part("#PWR1", "gnd", {100, 60}, {pin("1", "GND", {100, 60})}),
        part("R2", "resistor", {340, 60}, {pin("1", "Net-(R2-1)", {300, 60}), pin("2", "Net-(R2-2)", {380, 60})}),
    };
    p.components[1].value = QStringLiteral("GND");
    p.nets = {
        net("GND", {{{100, 60}, {100, 20}, {0, 20}}}, {{"R1", "1"}, {"#PWR1", "1"}}),
        net("Net-(R1-2)", {}, {{"R1", "2"}}),
        net("Net-(R2-1)", {}, {{"R2", "1"}}),
        net("Net-(R2-2)", {}, {{"R2", "2"}}),
    };
    const Project before = p;

    QUndoStack stack;
    // R1 down by 80 units, into free space.
    stack.push(new MoveCmd(&p, {0}, {{100, 100}}, {{100, 180}}));
    const auto* first = dynamic_cast<const MoveCmd*>(stack.command(0));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->componentIndices(), (QList<int>{0, 1}));
    EXPECT_EQ(p.components.at(1).xy, QPointF(100, 140));
    EXPECT_EQ(p.components.at(1).pins.at(0).wireXy, QPointF(100, 140));
    EXPECT_EQ(p.nets.at(0).segments.at(0).first(), QPointF(100, 140)) << "the wire stays on the pin";
    EXPECT_FALSE(first->joinsNets());

    // Then right by 200: R1 pin 1 and the port land on R2's pin 1, which joins GND.
    stack.push(new MoveCmd(&p, {0, 1}, {{100, 180}, {100, 140}}, {{300, 100}, {300, 60}}));
    ASSERT_EQ(stack.count(), 2) << "a move that joins nets is its own undo step";
    const auto* second = dynamic_cast<const MoveCmd*>(stack.command(1));
    EXPECT_TRUE(second->joinsNets());
    EXPECT_EQ(p.components.at(2).pins.at(0).net, "GND");
    EXPECT_LT(p.indexOfNet(QStringLiteral("Net-(R2-1)")), 0);
    const Net& gnd = p.nets.at(p.indexOfNet(QStringLiteral("GND")));
    EXPECT_TRUE(gnd.pins.contains(qMakePair(QStringLiteral("R2"), QStringLiteral("1"))));

    stack.undo();
    EXPECT_EQ(p.components.at(2).pins.at(0).net, "Net-(R2-1)");
    EXPECT_GE(p.indexOfNet(QStringLiteral("Net-(R2-1)")), 0);
    stack.undo();
    expectSameDocument(p, before);
    stack.redo();
    stack.redo();
    EXPECT_EQ(p.components.at(2).pins.at(0).net, "GND");
}

TEST(MoveCmd, APinOnNoNetThatMeetsOneJoinsItAndUndoPutsEveryNetBack)
{
    // R1's pin 2 is on no net; the move lands it on R2's pin 1 (on a net, or on none) or on the
    // loose end of net W's wire. Every way, undo gives the sheet back as it was.
    const struct
    {
        const char* what;
        const char* r2Net; // R2 pin 1's net, "" for none
        QPointF to;        // where R1 moves
        bool ontoWire;
    } cases[] = {
        {"onto a pin on a net", "Net-(R2-1)", {260, 100}, false},
        {"onto a pin on no net", "", {260, 100}, false},
        {"onto a wire end", "Net-(R2-1)", {160, 400}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Project p;
        p.components = {
            part("R1", "resistor", {100, 100}, {pin("1", "A", {60, 100}), pin("2", "", {140, 100})}),
            part("R2", "resistor", {340, 100}, {pin("1", c.r2Net, {300, 100}), pin("2", "B", {380, 100})}),
        };
        p.nets = {net("A", {}, {{"R1", "1"}}), net("B", {}, {{"R2", "2"}}), net("W", {{{200, 400}, {200, 600}}}, {})};
        if (*c.r2Net != '\0')
            p.nets.append(net(c.r2Net, {}, {{"R2", "1"}}));
        p.nextAnonNetId = 7;
        const Project before = p;

        QUndoStack stack;
        stack.push(new MoveCmd(&p, {0}, {{100, 100}}, {c.to}));
        const QString joined = p.components.at(0).pins.at(1).net;
        ASSERT_FALSE(joined.isEmpty());
        if (c.ontoWire) {
            const int n = p.indexOfNet(joined);
            ASSERT_GE(n, 0);
            EXPECT_TRUE(p.nets.at(n).segments.contains(QList<QPointF>{{200, 400}, {200, 600}}));
        } else {
            EXPECT_EQ(p.components.at(1).pins.at(0).net, joined);
        }
        stack.undo();
        expectSameDocument(p, before);
        EXPECT_EQ(p.nextAnonNetId, 7);
        stack.redo();
        EXPECT_EQ(p.components.at(0).pins.at(1).net, joined);
    }
}

// A KiCad sheet's wires end exactly on their pins: a short wire from the moved pin to a junction
// keeps its far end there (it belongs to the branch it meets), so no branch is torn off.
TEST(MoveCmd, AShortWireKeepsItsFarEndWhereItMeetsTheRest)
{
    Project p = onePart(); // pin 1 at (100, 60) on net A
    // 12.7 units up to a T, then on to another part's pin on either side.
    p.nets = {net("A", {{{100, 60}, {100, 47.3}}, {{0, 47.3}, {100, 47.3}}, {{100, 47.3}, {200, 47.3}}}, {})};
    const QList<QList<QPointF>> before = p.nets.at(0).segments;
    MoveCmd cmd(&p, {0}, {{100, 100}}, {{100, 227}});
    cmd.redo();
    const QList<QList<QPointF>>& after = p.nets.at(0).segments;
    EXPECT_EQ(after.at(0).first(), QPointF(100, 187)) << "the end on the pin follows it";
    EXPECT_EQ(after.at(0).last(), QPointF(100, 47.3)) << "the end at the T stays";
    EXPECT_EQ(after.at(1), before.at(1));
    EXPECT_EQ(after.at(2), before.at(2));
    cmd.undo();
    EXPECT_EQ(p.nets.at(0).segments, before);
}
