#include <QUndoStack>

#include <gtest/gtest.h>

#include "canvas/netlabelcmds.h"
#include "canvas/renamenetcmd.h"
#include "canvas/wiredrawcmd.h"
#include "canvas/wireeditcmds.h"
#include "helpers_canvas.h"
#include "helpers_commands.h"

// Drawing, deleting and editing wires, renaming and merging nets, and net labels.

using namespace cmdtest;

namespace {

using PinRef = QPair<QString, QString>;

PinRef ref(const char* r, const char* n)
{
    return {QString::fromUtf8(r), QString::fromUtf8(n)};
}

const Net& netNamed(const Project& p, const char* name)
{
    const int i = p.indexOfNet(QString::fromUtf8(name));
    EXPECT_GE(i, 0) << name;
    static const Net none;
    return i >= 0 ? p.nets.at(i) : none;
}

// The wired sheet with automatic names, as a loaded document has them.
Project autoNamedSheet()
{
    Project p = wiredSheet();
    for (Net& n : p.nets)
        n.userNamed = false;
    p.assignNetNames();
    p.dirty = false;
    return p;
}

} // namespace

TEST(WireDrawCmd, StoreRunDropsRepeatsAndBendsDiagonals)
{
    struct Case
    {
        const char* name;
        QList<QPointF> in;
        QList<QPointF> out;
    };
    const Case cases[] = {
        {"empty", {}, {}},
        {"all coincide", {{5, 5}, {5, 5}, {5, 5}}, {{5, 5}}},
        {"straight", {{0, 0}, {100, 0}, {100, 0}, {100, 50}}, {{0, 0}, {100, 0}, {100, 50}}},
        {"wide diagonal goes horizontal first", {{0, 0}, {100, 40}}, {{0, 0}, {100, 0}, {100, 40}}},
        {"tall diagonal goes vertical first", {{0, 0}, {40, 100}}, {{0, 0}, {0, 100}, {40, 100}}},
        {"tie goes horizontal first", {{0, 0}, {30, 30}}, {{0, 0}, {30, 0}, {30, 30}}},
        {"wobble under half a unit stays straight", {{0, 0}, {100, 0.4}}, {{0, 0}, {100, 0.4}}},
    };
    for (const Case& tc : cases)
        EXPECT_EQ(WireDrawCmd::storeRun(tc.in), tc.out) << tc.name;

    // A one-point run changes nothing.
    Project p = wiredSheet();
    const Project before = p;
    WireDrawCmd cmd(&p, QStringLiteral("N_TOP"), {{1, 1}, {1, 1}}, false);
    cmd.redo();
    cmd.undo();
    EXPECT_TRUE(p == before);
}

TEST(WireDrawCmd, NewNetComesAndGoesWithTheRun)
{
    for (bool flagged : {true, false}) {
        SCOPED_TRACE(flagged ? "flagged new" : "not flagged");
        Project p = wiredSheet();
        const Project before = p;
        QUndoStack stack;
        auto* cmd = new WireDrawCmd(&p, QStringLiteral("N$7"), {{900, 100}, {1000, 200}}, flagged);
        EXPECT_EQ(cmd->id(), 5);
        EXPECT_EQ(cmd->text(), "Draw wire on N$7");
        stack.push(cmd);
        ASSERT_EQ(p.nets.size(), 5);
        EXPECT_EQ(p.nets.last().segments, QList<QList<QPointF>>({{{900, 100}, {1000, 100}, {1000, 200}}}));
        EXPECT_TRUE(p.dirty);
        const QByteArray drawn = netlistBytes(p);
        stack.undo();
        expectSameDocument(p, before);
        stack.redo();
        EXPECT_EQ(netlistBytes(p), drawn);
    }
}

// The undo entry names the net as the sheet shows it after automatic naming, through undo and
// redo; a net the user named, or one without pins, keeps its own name.
TEST(WireDrawCmd, UndoEntryNamesTheNetAsShown)
{
    Project p = autoNamedSheet();
    QUndoStack stack;
    // From open space to the unconnected D1-1: the placeholder net takes the pin's name.
    auto* cmd = new WireDrawCmd(&p, QStringLiteral("N$7"), {{900, 60}, {700, 60}}, true);
    stack.push(cmd);
    const QString shown = p.components[4].pins[0].net;
    EXPECT_TRUE(shown.startsWith("Net-(")) << shown.toStdString();
    EXPECT_EQ(cmd->text(), "Draw wire on " + shown);
    EXPECT_EQ(stack.undoText(), "Draw wire on " + shown);
    stack.undo();
    EXPECT_EQ(stack.redoText(), "Draw wire on " + shown);
    stack.redo();
    EXPECT_EQ(cmd->text(), "Draw wire on " + shown);

    // A user-named net and a net with no pins keep their names.
    Project named = wiredSheet();
    auto* onNamed = new WireDrawCmd(&named, QStringLiteral("N_TOP"), {{900, 100}, {1000, 100}}, false);
    auto* bare = new WireDrawCmd(&named, QStringLiteral("N$9"), {{900, 300}, {1000, 300}}, true);
    QUndoStack namedStack;
    namedStack.push(onNamed);
    namedStack.push(bare);
    EXPECT_EQ(onNamed->text(), "Draw wire on N_TOP");
    EXPECT_EQ(bare->text(), "Draw wire on N$9");
}

// A run ending on a pin takes the pin into its net; the pin leaves the net it was on.
TEST(WireDrawCmd, PinAtAnEndJoinsAndLeavesItsOldNet)
{
    for (bool autoNamed : {false, true}) {
        SCOPED_TRACE(autoNamed ? "automatic names" : "user names");
        Project p = autoNamed ? autoNamedSheet() : wiredSheet();
        const Project before = p;
        const QString top = p.components[0].pins[0].net; // R1-1's net
        const QString mid = p.components[0].pins[1].net; // R1-2's net
        // From R1-1 round to R1-2 and on to the unconnected D1-1, within a unit of each pin.
        QUndoStack stack;
        stack.push(new WireDrawCmd(&p, top, {{100.5, 60}, {60, 60}, {60, 140}, {100, 140}}, false));
        stack.push(new WireDrawCmd(&p, p.components[0].pins[1].net, {{100, 140}, {700, 140}, {700, 60.6}}, false));

        const QString joined = p.components[0].pins[1].net;
        EXPECT_EQ(p.components[0].pins[0].net, joined);
        EXPECT_EQ(p.components[4].pins[0].net, joined);
        // D1-2 lies on the run's corner, not at an end: it stays off the net.
        EXPECT_EQ(p.components[4].pins[1].net, "");
        // R1-2 is listed once, in the run's net only.
        int listed = 0;
        for (const Net& n : p.nets)
            listed += int(n.pins.count(ref("R1", "2")));
        EXPECT_EQ(listed, 1);
        EXPECT_TRUE(netNamed(p, qPrintable(joined)).pins.contains(ref("D1", "1")));
        if (!autoNamed) {
            EXPECT_EQ(joined, top);
            EXPECT_EQ(netNamed(p, "N_MID").pins, QList<PinRef>({ref("C1", "1")}));
        }

        stack.undo();
        stack.undo();
        expectSameDocument(p, before);
        EXPECT_EQ(p.components[0].pins[1].net, mid);
    }
}

// A wire from one net to another merges them; undo splits them exactly into the two.
TEST(WireDrawCmd, NetToNetWireMergesAndUndoesIntoTheTwo)
{
    for (bool autoNamed : {false, true}) {
        SCOPED_TRACE(autoNamed ? "automatic names" : "user names");
        Project p = autoNamed ? autoNamedSheet() : wiredSheet();
        const Project before = p;
        const QString a = p.components[1].pins[0].net; // R2-1, N_TOP
        const QString b = p.components[3].pins[0].net; // R3-1, N_BOT
        ASSERT_NE(a, b);
        const int nets = int(p.nets.size());

        QUndoStack stack;
        auto* cmd = new WireDrawCmd(&p, a, {{300, 60}, {500, 60}}, false, b);
        stack.push(cmd);
        ASSERT_EQ(p.nets.size(), nets - 1);
        const QString merged = cmd->resolvedName();
        EXPECT_EQ(p.components[1].pins[0].net, merged);
        EXPECT_EQ(p.components[1].pins[1].net, merged); // R2-2 came over with N_BOT
        EXPECT_EQ(p.components[3].pins[0].net, merged);
        const Net& m = netNamed(p, qPrintable(merged));
        EXPECT_EQ(m.segments.size(), 1 + 2 + 1);
        EXPECT_EQ(m.pins.size(), 4);
        const QByteArray mergedBytes = netlistBytes(p);

        stack.undo();
        expectSameDocument(p, before);
        stack.redo();
        EXPECT_EQ(netlistBytes(p), mergedBytes);
    }
}

TEST(WireDeleteCmd, RemovesOnePolylineAndPutsItBack)
{
    Project p = wiredSheet();
    const Project before = p;
    QUndoStack stack;
    stack.push(new WireDeleteCmd(&p, QStringLiteral("N_BOT"), 0));
    EXPECT_EQ(netNamed(p, "N_BOT").segments.size(), 1);
    stack.push(new WireDeleteCmd(&p, QStringLiteral("N_BOT"), 0));
    EXPECT_TRUE(netNamed(p, "N_BOT").segments.isEmpty()); // the net stays
    stack.undo();
    stack.undo();
    expectSameDocument(p, before);

    // A stale index captures nothing and does nothing either way.
    for (int stale : {-1, 2, 99}) {
        WireDeleteCmd cmd(&p, QStringLiteral("N_BOT"), stale);
        p.dirty = false;
        cmd.redo();
        cmd.undo();
        EXPECT_TRUE(p == before) << stale;
    }
    WireDeleteCmd missing(&p, QStringLiteral("NOPE"), 0);
    missing.redo();
    missing.undo();
    EXPECT_TRUE(p == before);
}

TEST(WireEditCmd, ReplacesPointsOfOnePolyline)
{
    Project p = wiredSheet();
    const Project before = p;
    const QList<QPointF> old = p.nets[1].segments[0];
    const QList<QPointF> moved = {{100, 140}, {120, 140}, {120, 260}, {100, 260}};
    QUndoStack stack;
    auto* cmd = new WireEditCmd(&p, QStringLiteral("N_MID"), 0, old, moved);
    EXPECT_EQ(cmd->text(), "Edit wire N_MID[0]");
    EXPECT_EQ(cmd->id(), 13);
    stack.push(cmd);
    EXPECT_EQ(p.nets[1].segments[0], moved);
    stack.undo();
    expectSameDocument(p, before);

    p.dirty = false;
    WireEditCmd stale(&p, QStringLiteral("N_MID"), 1, old, moved);
    stale.redo();
    EXPECT_TRUE(p == before);
}

TEST(RenameNetCmd, RenamesMergesOrLeavesAlone)
{
    struct Case
    {
        const char* from;
        const char* to;
        bool merges;
    };
    const Case cases[] = {
        {"N_MID", "SIG", false},
        {"N_TOP", "N_BOT", true},     // source before the target
        {"N_FOREIGN", "N_MID", true}, // source after the target
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(std::string(tc.from) + " -> " + tc.to);
        Project p = wiredSheet();
        for (Net& n : p.nets)
            n.userNamed = false;
        const Project before = p;
        const Net source = netNamed(p, tc.from);
        QUndoStack stack;
        auto* cmd = new RenameNetCmd(&p, QString::fromUtf8(tc.from), QString::fromUtf8(tc.to));
        EXPECT_EQ(cmd->text(), QStringLiteral("Rename net %1 -> %2").arg(tc.from, tc.to));
        stack.push(cmd);
        EXPECT_EQ(cmd->merged(), tc.merges);
        EXPECT_LT(p.indexOfNet(QString::fromUtf8(tc.from)), 0);
        const Net& target = netNamed(p, tc.to);
        EXPECT_TRUE(target.userNamed);
        for (const auto& r : source.pins)
            EXPECT_TRUE(target.pins.contains(r));
        for (const Component& c : p.components) {
            for (const ComponentPin& pin : c.pins)
                EXPECT_NE(pin.net, tc.from);
        }
        stack.undo();
        expectSameDocument(p, before);
    }

    // Renaming a net to its own name, or a missing net, changes nothing, not even dirty.
    Project p = wiredSheet();
    const Project before = p;
    for (const char* name : {"N_TOP", "NOPE"}) {
        RenameNetCmd cmd(&p, QString::fromUtf8(name), QString::fromUtf8(name));
        cmd.redo();
        cmd.undo();
        EXPECT_TRUE(p == before) << name;
    }
}

TEST(NetLabelCmds, MovesMergeAndShowingPlacesTheLabel)
{
    Project p = wiredSheet();
    const Project before = p;
    QUndoStack stack;
    stack.push(new MoveNetLabelCmd(&p, QStringLiteral("N_TOP"), {0, 0}, {10, 10}));
    stack.push(new MoveNetLabelCmd(&p, QStringLiteral("N_TOP"), {10, 10}, {20, 30}));
    stack.push(new MoveNetLabelCmd(&p, QStringLiteral("N_MID"), {0, 0}, {5, 5}));
    EXPECT_EQ(stack.count(), 2);
    EXPECT_EQ(netNamed(p, "N_TOP").labelPos, QPointF(20, 30));
    EXPECT_TRUE(netNamed(p, "N_TOP").showLabel);
    stack.undo();
    stack.undo();
    expectSameDocument(p, before);

    auto* show = new SetNetShowLabelCmd(&p, QStringLiteral("N_BOT"), true, true);
    EXPECT_EQ(show->text(), "Add global label N_BOT");
    EXPECT_EQ(show->id(), 29);
    stack.push(show);
    EXPECT_EQ(netNamed(p, "N_BOT").labelPos, QPointF(300, 140)); // first point of the first wire
    EXPECT_TRUE(netNamed(p, "N_BOT").labelGlobal);
    stack.push(new SetNetShowLabelCmd(&p, QStringLiteral("N_BOT"), false));
    EXPECT_FALSE(netNamed(p, "N_BOT").showLabel);
    EXPECT_EQ(netNamed(p, "N_BOT").labelPos, QPointF(300, 140)); // hiding keeps the place
    stack.undo();
    stack.undo();
    expectSameDocument(p, before);

    EXPECT_EQ(SetNetShowLabelCmd(&p, "X", true).text(), "Show net label X");
    EXPECT_EQ(SetNetShowLabelCmd(&p, "X", false, true).text(), "Hide net label X");
    EXPECT_EQ(SetNetShowLabelCmd(&p, "X", true, false).text(), "Add net label X");
}
