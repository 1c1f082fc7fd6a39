#include <QUndoStack>

#include <gtest/gtest.h>

#include "canvas/createnetcmd.h"
#include "helpers_commands.h"

// Creating a net from a list of pins.

using namespace cmdtest;

namespace {

using PinRef = QPair<QString, QString>;

} // namespace

TEST(FindComponentPin, ReferenceLooseNumberExact)
{
    const Project p = wiredSheet();
    struct Case
    {
        const char* ref;
        const char* pin;
        bool found;
        int component;
        int pinIndex;
    };
    const Case cases[] = {
        {" r1 ", "2", true, 0, 1},
        {"C1", "1", true, 2, 0},
        {"R1", "01", false, -1, -1},
        {"R9", "1", false, -1, -1},
    };
    for (const Case& tc : cases) {
        int c = -1;
        int k = -1;
        EXPECT_EQ(findComponentPin(p, tc.ref, tc.pin, &c, &k), tc.found) << tc.ref;
        EXPECT_EQ(c, tc.component) << tc.ref;
        EXPECT_EQ(k, tc.pinIndex) << tc.ref;
    }
    EXPECT_TRUE(findComponentPin(p, "R2", "2", nullptr, nullptr));

    // A part with the reference but without the pin is passed over.
    Project twice = p;
    twice.components[4].refdes = QStringLiteral("R1");
    twice.components[4].pins[1].number = QStringLiteral("3");
    int c = -1;
    EXPECT_TRUE(findComponentPin(twice, "R1", "3", &c, nullptr));
    EXPECT_EQ(c, 4);
}

TEST(CreateNetCmd, MovesPinsAndUndoPutsThemBackInPlace)
{
    Project p = wiredSheet();
    const Project before = p;
    QUndoStack stack;
    // Two pins out of N_MID (its only two), one out of N_BOT's middle, one unknown.
    auto* cmd = new CreateNetCmd(&p, QStringLiteral("SENSE"), {{"R1", "2"}, {" c1", "1"}, {"R3", "1"}, {"Q7", "1"}});
    EXPECT_EQ(cmd->text(), "Create net SENSE");
    EXPECT_EQ(cmd->id(), 24);
    stack.push(cmd);
    // N_MID lost both its pins: it goes, and its wire, which joined them, is now SENSE's.
    ASSERT_EQ(p.nets.size(), 4);
    EXPECT_EQ(p.indexOfNet("N_MID"), -1);
    const Net& sense = p.nets.last();
    EXPECT_EQ(sense.name, "SENSE");
    EXPECT_TRUE(sense.userNamed);
    EXPECT_EQ(sense.pins, (QList<PinRef>{{"R1", "2"}, {"C1", "1"}, {"R3", "1"}}));
    EXPECT_EQ(sense.segments, before.nets[1].segments);
    EXPECT_EQ(p.components[2].pins[0].net, "SENSE");
    EXPECT_EQ(p.nets[1].name, "N_BOT");
    EXPECT_EQ(p.nets[1].pins, (QList<PinRef>{{"R2", "2"}}));
    EXPECT_TRUE(p.dirty);

    const QByteArray created = netlistBytes(p);
    stack.undo();
    expectSameDocument(p, before);
    stack.redo();
    EXPECT_EQ(netlistBytes(p), created);
}

TEST(CreateNetCmd, SecondNetOfAnExistingName)
{
    Project p = wiredSheet();
    const Project before = p;
    QUndoStack stack;
    // R1-1 leaves the older N_TOP like any other pin, and a second N_TOP is appended.
    stack.push(new CreateNetCmd(&p, QStringLiteral("N_TOP"), {{"R1", "1"}}));
    ASSERT_EQ(p.nets.size(), 5);
    EXPECT_EQ(p.nets[0].pins, (QList<PinRef>{{"R2", "1"}}));
    EXPECT_EQ(p.nets[4].pins, (QList<PinRef>{{"R1", "1"}}));
    stack.undo();
    expectSameDocument(p, before);

    // A net emptied under a new net of its own name goes too, and undo brings it back in place.
    stack.push(new CreateNetCmd(&p, QStringLiteral("N_MID"), {{"R1", "2"}, {"C1", "1"}}));
    ASSERT_EQ(p.nets.size(), 4);
    EXPECT_EQ(p.nets.last().name, "N_MID");
    EXPECT_EQ(p.nets.last().segments, before.nets[1].segments);
    stack.undo();
    expectSameDocument(p, before);

    // A pin named twice is listed twice in the new net; undo still returns it to its first net.
    stack.push(new CreateNetCmd(&p, QStringLiteral("X"), {{"R1", "1"}, {"R1", "1"}}));
    EXPECT_EQ(p.nets.last().pins.size(), 2);
    stack.undo();
    expectSameDocument(p, before);
}

// A net named after its pins is named again once one of them leaves, inside the command: undo
// puts the name back with the pin, and the sheet is the one before.
TEST(CreateNetCmd, NamesTheNetsItLeavesAndUndoRestoresTheNames)
{
    Project p = wiredSheet();
    const QString named = QStringLiteral("Net-(R2-2)");
    p.nets[2].name = named;
    p.nets[2].userNamed = false;
    p.components[1].pins[1].net = named;
    p.components[3].pins[0].net = named;
    const Project before = p;
    QUndoStack stack;
    stack.push(new CreateNetCmd(&p, QStringLiteral("SENSE"), {{"R2", "2"}}));
    EXPECT_EQ(p.indexOfNet(named), -1);
    const int left = p.indexOfNet(QStringLiteral("Net-(R3-1)"));
    ASSERT_GE(left, 0);
    EXPECT_EQ(p.nets[left].pins, (QList<PinRef>{{"R3", "1"}}));
    EXPECT_EQ(p.components[3].pins[0].net, QStringLiteral("Net-(R3-1)"));
    EXPECT_EQ(p.components[1].pins[1].net, QStringLiteral("SENSE"));

    const QByteArray created = netlistBytes(p);
    stack.undo();
    expectSameDocument(p, before);
    stack.redo();
    EXPECT_EQ(netlistBytes(p), created);
}
