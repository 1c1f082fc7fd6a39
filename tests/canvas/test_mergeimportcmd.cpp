#include <QUndoStack>

#include <gtest/gtest.h>

#include "canvas/mergeimportcmd.h"
#include "helpers_commands.h"

// Merging an imported sheet into the open one as a single undo step.

using namespace cmdtest;

namespace {

struct Import
{
    QList<Component> components;
    QList<Net> nets;
    QMap<QString, BomMeta> meta;
};

// Three parts and two nets; one net named by its first pin, one anonymous (no pins).
Import threePartImport()
{
    Import in;
    in.components = {
        part("R10", "resistor", {900, 100}, {pin("1", "", {900, 60}), pin("2", "", {900, 140})}),
        part("R11", "resistor", {1100, 100}, {pin("1", "", {1100, 60}), pin("2", "", {1100, 140})}),
        part("C10", "capacitor", {900, 300}, {pin("1", "", {900, 260}), pin("2", "", {900, 340})}),
    };
    in.nets = {
        net("", {{{900, 60}, {1100, 60}}}, {{"R10", "1"}, {"R11", "1"}}),
        net("", {{{1300, 500}, {1400, 500}}}, {}),
    };
    BomMeta clash;
    clash.mpn = QStringLiteral("IMPORTED");
    BomMeta fresh;
    fresh.mpn = QStringLiteral("GRM188");
    in.meta.insert(QStringLiteral("resistor|1k"), clash);
    in.meta.insert(QStringLiteral("capacitor|100n"), fresh);
    return in;
}

} // namespace

TEST(MergeImportCmd, AppendsAndUndoRemovesExactlyTheImport)
{
    Project p = wiredSheet();
    // Five parts and four nets to merge into, with automatic names as loading leaves them.
    for (Net& n : p.nets)
        n.userNamed = false;
    p.assignNetNames();
    p.dirty = false;
    const Project original = p;
    ASSERT_EQ(p.components.size(), 5);
    ASSERT_EQ(p.nets.size(), 4);

    const Import in = threePartImport();
    QUndoStack stack;
    auto* cmd = new MergeImportCmd(&p, in.components, in.nets, in.meta, QStringLiteral("Import board.png"));
    EXPECT_EQ(cmd->id(), 22);
    EXPECT_EQ(cmd->text(), "Import board.png");
    EXPECT_EQ(cmd->firstComponentIndex(), -1);
    stack.push(cmd);

    ASSERT_EQ(p.components.size(), 8);
    ASSERT_EQ(p.nets.size(), 6);
    EXPECT_EQ(cmd->firstComponentIndex(), 5);
    EXPECT_EQ(p.components.at(5).refdes, "R10");
    EXPECT_EQ(p.components.at(7).refdes, "C10");
    // The appended nets are named like any other.
    EXPECT_EQ(p.nets.at(4).name, "Net-(R10-1)");
    EXPECT_TRUE(p.nets.at(5).name.startsWith("N$"));
    // The sheet's own BOM entry wins a clash; a new key is added.
    EXPECT_EQ(p.bomMeta.value("resistor|1k").mpn, "RC0603");
    EXPECT_EQ(p.bomMeta.value("capacitor|100n").mpn, "GRM188");
    EXPECT_TRUE(p.dirty);
    const Project merged = p;

    p.dirty = false;
    stack.undo();
    EXPECT_TRUE(p.dirty);
    expectSameDocument(p, original);
    EXPECT_FALSE(p.bomMeta.contains("capacitor|100n"));

    stack.redo();
    expectSameDocument(p, merged);
    stack.undo();
    expectSameDocument(p, original);
}

TEST(MergeImportCmd, UndoRestoresTheSheetsOwnEntryAsRedoFoundIt)
{
    Project p = wiredSheet();
    const Import in = threePartImport();
    MergeImportCmd cmd(&p, {}, {}, in.meta, QString());
    EXPECT_EQ(cmd.text(), "Import image");
    cmd.redo();
    // Changed behind the command's back: undo still puts back the copy taken at redo.
    p.bomMeta[QStringLiteral("resistor|1k")].mpn = QStringLiteral("EDITED");
    cmd.undo();
    EXPECT_EQ(p.bomMeta.value("resistor|1k").mpn, "RC0603");
    EXPECT_EQ(p.bomMeta.size(), 1);
}

TEST(MergeImportCmd, EmptyAndDetachedCommands)
{
    Project p = wiredSheet();
    const Project original = p;
    MergeImportCmd empty(&p, {}, {}, {}, QString());
    empty.undo(); // before any redo: removes nothing
    expectSameDocument(p, original);
    p.dirty = false;
    empty.redo();
    EXPECT_TRUE(p.dirty);
    p.dirty = false;
    empty.undo();
    EXPECT_TRUE(p.dirty);
    expectSameDocument(p, original);

    const Import in = threePartImport();
    MergeImportCmd detached(nullptr, in.components, in.nets, in.meta, QString());
    detached.redo();
    detached.undo();
    EXPECT_EQ(detached.firstComponentIndex(), -1);
}

// A sheet imported twice: the copy's ground is the sheet's ground, one net named GND that both
// drawings' ports name, never a second GND renamed "N$..." by automatic naming.
TEST(MergeImportCmd, ANetOfANameTheSheetHasBecomesOneWithIt)
{
    const auto groundedPart = [](const char* port, const char* resistor, double y) {
        Import in;
        in.components = {
            part(port, "gnd", {0, y}, {pin("1", "GND", {0, y})}),
            part(resistor, "resistor", {0, y + 80}, {pin("1", "GND", {0, y + 40}), pin("2", "", {0, y + 120})}),
        };
        in.components[0].value = QStringLiteral("GND");
        const QString two = QStringLiteral("Net-(%1-2)").arg(QString::fromUtf8(resistor));
        in.components[1].pins[1].net = two;
        in.nets = {net("GND", {{{0, y}, {0, y + 40}}}, {{port, "1"}, {resistor, "1"}}),
                   net(two.toUtf8().constData(), {}, {{resistor, "2"}})};
        return in;
    };
    Project p;
    const Import own = groundedPart("#PWR1", "R1", 0);
    p.components = own.components;
    p.nets = own.nets;
    p.assignNetNames();
    const Project before = p;

    const Import copy = groundedPart("#PWR2", "R2", 500);
    QUndoStack stack;
    stack.push(new MergeImportCmd(&p, copy.components, copy.nets, {}, QStringLiteral("copy")));
    QStringList names;
    for (const Net& n : p.nets)
        names.append(n.name);
    EXPECT_EQ(names, (QStringList{"GND", "Net-(R1-2)", "Net-(R2-2)"}));
    const Net& gnd = p.nets.at(0);
    EXPECT_EQ(gnd.pins.size(), 4);
    EXPECT_EQ(gnd.segments.size(), 2);
    for (const Component& c : p.components)
        EXPECT_NE(c.pins.at(0).net, QString()) << c.refdes.toStdString();
    EXPECT_EQ(p.components.at(3).pins.at(0).net, "GND");

    stack.undo();
    expectSameDocument(p, before);
}
