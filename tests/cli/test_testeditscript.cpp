// The edit-script engine on a headless session, command by command.
#include "helpers_editscript.h"

#include "canvas/componentitem.h"
#include "canvas/schematicscene.h"
#include "cli/headlesssession.h"
#include "cli/testeditscript.h"
#include "mainwindow/documentpanels.h"
#include "panels/propertydock.h"
#include "symbols/configfolder.h"
#include "symbols/symbollibrary.h"

#include <QFile>
#include <QFileInfo>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <memory>

using namespace edittest;

namespace {

// Runs edit scripts inside the test process and checks the resulting project, undo stack, scene
// and printed text. Each script goes through edit(), which hands the session, the scene and a
// datasheet callback to the engine and captures its status and both output streams. The checks
// then read the live session, so they see the state the script left behind. Most tests are tables,
// and their loops call SetUp() again so that every row starts from a newly loaded sample with an
// empty undo stack.
class EditScriptTest : public ::testing::Test
{
public: // the case checks of the table reach in
    void SetUp() override
    {
        headless = std::make_unique<HeadlessSession>();
        QString error;
        ASSERT_TRUE(headless->session().loadNetlist(app.writeSample(), &error)) << error.toStdString();
        ASSERT_NE(headless->session().project(), nullptr);
        properties = std::make_unique<PropertyDock>();
        panels = std::make_unique<DocumentPanels>(headless->session(), headless->scene(), nullptr, properties.get());
    }

    void TearDown() override
    {
        // The panels were built on the session, the scene and the dock, so they go before all of
        // these.
        panels.reset();
        properties.reset();
        headless.reset();
    }

    Captured edit(const QString& script)
    {
        return captureOutput([&] {
            // The callback holds a plain pointer to the dock. The fixture owns the dock, and it
            // outlives the run.
            PropertyDock* dock = properties.get();
            return runTestEditScript(
                {&headless->session(), headless->scene(), [dock] { return dock->openDatasheet(); }}, script);
        });
    }

    // The reference points into the project's component list, so fetch it again after an edit
    // instead of keeping it across one.
    const Component& comp(int i) const { return headless->session().project()->components[i]; }
    // Gives the id of the last command still applied, or -1 when none is. After an undo this
    // differs from the last command pushed, because the index drops while the count stays.
    int undoId() const
    {
        const QUndoStack* s = headless->session().undoStack();
        return s->index() > 0 ? s->command(s->index() - 1)->id() : -1;
    }

    IsolatedApp app;
    std::unique_ptr<HeadlessSession> headless;
    std::unique_ptr<PropertyDock> properties;
    std::unique_ptr<DocumentPanels> panels;
};

} // namespace

TEST_F(EditScriptTest, CommandsEditThroughTheUndoStack)
{
    struct Case
    {
        const char* script;
        int commandId; // of the last command pushed, -1 when none is expected
        // An empty function marks a row with nothing to check beyond the common part of the loop.
        std::function<void(EditScriptTest&, const Captured&)> check;
    };
    const QString saved = app.path("out.netlist.json");
    const Case cases[] = {
        {"ROTATE 90", 3,
         [](EditScriptTest& t, const Captured&) {
             EXPECT_EQ(t.comp(0).rotation, 0); // nothing selected: an empty rotation
         }},
        {"Select 0; Rotate 90", 3,
         [](EditScriptTest& t, const Captured&) {
             EXPECT_EQ(t.comp(0).rotation, 90);
             EXPECT_EQ(t.comp(1).rotation, 0);
         }},
        {"select 1 x 2; mirror v", 4,
         [](EditScriptTest&, const Captured& c) {
             // The "x" is not a number and is passed over, and the indices on both sides of it
             // still count. R1 was not selected, so the final state must not list it.
             EXPECT_TRUE(c.out.contains("\n  [1] refdes=R2 "));
             EXPECT_TRUE(c.out.contains("\n  [2] refdes=C1 "));
             EXPECT_FALSE(c.out.contains("\n  [0] "));
         }},
        {"select 0 9; move 25.4 -12.7", 1,
         [](EditScriptTest& t, const Captured& c) {
             // From (254,254) the move gives 254 + 25.4 = 279.4 and 254 - 12.7 = 241.3.
             EXPECT_EQ(t.comp(0).xy, QPointF(279.4, 241.3));
             EXPECT_TRUE(c.out.contains("\n  [9] <deleted>\n")); // selected, never moved
         }},
        {"select 2; delete; assert-counts 2 2", 2,
         [](EditScriptTest& t, const Captured& c) {
             EXPECT_EQ(t.headless->session().project()->components.size(), 2);
             // The script's selection keeps index 2 after C1 is gone, and the final state reports
             // that index as deleted.
             EXPECT_TRUE(c.out.contains("\n  [2] <deleted>\n"));
             // The wire item count is printed even though the script gave no number for it, so the
             // match stops before its value.
             EXPECT_TRUE(c.out.contains("  assert-counts OK components=2 componentItems=2 wireItems="));
         }},
        {"wire 127 177.8 254 177.8", 5,
         [](EditScriptTest& t, const Captured& c) {
             const int vin = t.headless->session().project()->indexOfNet("VIN");
             // A fatal failure leaves only this lambda. That keeps a missing net's negative index
             // from reaching nets[vin], and the loop then goes on with its next step.
             ASSERT_GE(vin, 0);
             EXPECT_EQ(t.headless->session().project()->nets[vin].segments.size(), 2);
             EXPECT_TRUE(c.out.contains("\n  net VIN segments=2 pins=1\n"));
         }},
        {"wire-delete MID 0", 6,
         [](EditScriptTest&, const Captured& c) { EXPECT_TRUE(c.out.contains("\n  net MID segments=1 pins=3\n")); }},
        {"bom-edit resistor|4k7 NOTES hand    picked  part", 8,
         [](EditScriptTest& t, const Captured&) {
             // The column name is accepted in capitals and runs of spaces in the value shrink to
             // one. The sample has no BOM entry for the 4k7 resistors, so the edit must also
             // create it.
             EXPECT_EQ(t.headless->session().project()->bomMeta.value("resistor|4k7").notes, "hand picked part");
         }},
        {"place Device:R 1016 254 90", 12,
         [](EditScriptTest& t, const Captured& c) {
             ASSERT_EQ(t.headless->session().project()->components.size(), 4);
             // The new part is added after the three existing ones, at index 3, and takes R3, the
             // next number after R1 and R2.
             EXPECT_TRUE(c.out.contains("\n  placed [3] refdes=R3 cls=resistor pos=(1016,254) rot=90 libId=Device:R\n"))
                 << c.out.toStdString();
             // The script selected nothing, yet the final state lists the new part, so placing has
             // to make it part of what is reported.
             EXPECT_TRUE(c.out.contains("\n  [3] refdes=R3 cls=resistor pos=(1016,254) rot=90 mir=false\n"));
         }},
        {"place Device:Q_NPN_BCE 1016 254 x YES", 12,
         [](EditScriptTest& t, const Captured& c) {
             ASSERT_EQ(t.headless->session().project()->components.size(), 4);
             EXPECT_EQ(t.comp(3).rotation, 0); // a rotation that is not a number is 0
             EXPECT_TRUE(t.comp(3).mirrored) << c.out.toStdString();
         }},
        {"mouseroverride 1 https://mouser.example/p/1", 19,
         [](EditScriptTest& t, const Captured& c) {
             EXPECT_EQ(t.comp(1).mouserUrlOverride, "https://mouser.example/p/1");
             EXPECT_TRUE(c.out.contains("\n  mouseroverride comp=1 override='https://mouser.example/p/1'\n"));
         }},
        {"select 0; rotate 90; undo; redo; undo", 3, nullptr},
        {"gui-select 1", -1,
         [](EditScriptTest& t, const Captured&) {
             // The selection is read from the scene itself. It is not an edit, so the row expects
             // an empty undo stack.
             EXPECT_EQ(t.headless->scene()->selectedComponentIndices(), QList<int>{1});
         }},
        {"datasheet-open", -1,
         [](EditScriptTest&, const Captured& c) { EXPECT_TRUE(c.out.contains("\n  datasheet-open result: false\n")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        // Without a new document the edits would add up: the second place row would find five
        // parts instead of four.
        SetUp();
        const Captured run = edit(QString::fromUtf8(c.script));
        EXPECT_EQ(run.status, 0) << run.err.toStdString();
        EXPECT_TRUE(run.out.startsWith(QStringLiteral("  cmd: ") +
                                       QString::fromUtf8(c.script).split(';').first().trimmed() + "\n"))
            << run.out.toStdString();
        EXPECT_TRUE(run.out.contains("\ntest-edit final state:\n")) << run.out.toStdString();
        EXPECT_TRUE(run.out.endsWith(QStringLiteral("test-edit stack: index=%1 count=%2\n")
                                         .arg(headless->session().undoStack()->index())
                                         .arg(headless->session().undoStack()->count())));
        // Looks at the last command pushed, not the last applied one. In the row ending in undo
        // the index is 0, but QUndoStack keeps the undone rotation, so its id 3 is still there at
        // count - 1.
        if (c.commandId >= 0) {
            ASSERT_GT(headless->session().undoStack()->count(), 0);
            EXPECT_EQ(headless->session().undoStack()->command(headless->session().undoStack()->count() - 1)->id(),
                      c.commandId);
        } else {
            EXPECT_EQ(headless->session().undoStack()->count(), 0);
        }
        if (c.check)
            c.check(*this, run);
    }
}

TEST_F(EditScriptTest, UndoAndRedoMoveTheStackIndex)
{
    // The index goes 1, 0, 1, 0 over the rotation, undo, redo and undo, while the count stays 1
    // throughout.
    const Captured run = edit("select 0; rotate 90; undo; redo; undo");
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(comp(0).rotation, 0);
    EXPECT_TRUE(run.out.endsWith("test-edit stack: index=0 count=1\n"));
}

TEST_F(EditScriptTest, UndoneScriptsSaveTheDocumentByteForByte)
{
    struct Case
    {
        const char* script;
        // How many undo steps take the script back to the start. Selecting pushes nothing, so the
        // last row counts 4: rotate, wire, place and move.
        int pushes;
    };
    const Case cases[] = {
        {"select 0 1; rotate 90", 1},
        {"select 2; mirror v", 1},
        {"select 0; move 12.7 25.4", 1},
        {"select 1; delete", 1},
        {"wire 2000 2000 2200 2100", 1}, // a fresh anonymous net on empty canvas
        {"wire 254 215.9 600 100", 1},   // from R1's pin on VIN
        {"wire 254 215.9 762 292.1", 1}, // pin to pin: C1's pin leaves GND for VIN
        {"wire 254 177.8 400 330.2", 1}, // VIN's wire end to MID's wire: the nets merge
        {"wire-delete MID 1", 1},
        {"bom-edit resistor|10k footprint Resistor_SMD:R_0805", 1},
        {"place Device:C 1016 254", 1},
        {"libpin 2 0 PLUS", 1},
        {"mouseroverride 1 https://mouser.example/R2", 1},
        {"select 0; rotate 90; wire 2000 2000 2200 2100; place Device:R 1016 508; select 3; move 0 12.7", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        SetUp();
        const QString before = app.path("before.netlist.json");
        const QString after = app.path("after.netlist.json");
        // The reference file is saved by the same script before the edit. Both files thus come
        // from the same save command, and a difference can only come from an edit that was not
        // fully undone.
        QString script = "save " + before + "; " + QString::fromUtf8(c.script);
        for (int i = 0; i < c.pushes; ++i)
            script += "; undo";
        const Captured run = edit(script + "; save " + after);
        ASSERT_EQ(run.status, 0) << run.err.toStdString();
        // Shows that the row's number of pushes was high enough; one too low would leave the index
        // above 0.
        EXPECT_EQ(headless->session().undoStack()->index(), 0);
        QFile a(before);
        QFile b(after);
        ASSERT_TRUE(a.open(QIODevice::ReadOnly));
        ASSERT_TRUE(b.open(QIODevice::ReadOnly));
        // Comparing bytes also catches parts, nets or wires that come back in another order. The
        // BOM files saved alongside are not compared.
        EXPECT_EQ(a.readAll(), b.readAll());
    }
}

TEST_F(EditScriptTest, SaveWritesTheNetlistAndItsBom)
{
    // The space in the name checks that the path is taken as the rest of the command, not just its
    // first word.
    const QString out = app.path("saved doc.netlist.json");
    const Captured run = edit("select 0; move 12.7 0; save " + out);
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    // The BOM name comes from the netlist name, with .bom.csv in place of .netlist.json.
    const QString bom = app.path("saved doc.bom.csv");
    EXPECT_TRUE(run.out.contains("\nsaved: " + out + "\nsaved BOM: " + bom + "\n"));
    EXPECT_TRUE(QFile::exists(out));
    EXPECT_TRUE(QFile::exists(bom));
}

TEST_F(EditScriptTest, LibraryPinRenameRewritesTheSymbol)
{
    ASSERT_NE(headless->session().library(), nullptr);
    const SymbolDef* before = headless->session().library()->find("Device:R");
    ASSERT_NE(before, nullptr);
    // The old name and file are copied before the run, because the rename changes what the library
    // holds for this symbol. Afterwards the symbol is looked up again by its id.
    const QString oldName = before->pins[0].name;
    const QString shippedFile = before->sourceFile;
    const Captured run = edit("libpin 0 0 TOP");
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains("\n  libpin libId=Device:R path=" + shippedFile + " before='" + oldName +
                                 "'\n  libpin after='TOP'\n"))
        << run.out.toStdString();
    EXPECT_EQ(undoId(), 18);
    // The shipped library is only read: the rename lands in the user's copy of it.
    const QString written = headless->session().library()->find("Device:R")->sourceFile;
    // Both sides are made absolute, so two spellings of the same folder do not count as different.
    EXPECT_EQ(QFileInfo(written).absolutePath(), QFileInfo(userSymbolsFolder()).absoluteFilePath());
    QFile file(written);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("\"TOP\""));
    QFile shipped(shippedFile);
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
    EXPECT_FALSE(shipped.readAll().contains("\"TOP\""));
}

TEST_F(EditScriptTest, FailuresEndTheRunWithTheirStatus)
{
    struct Case
    {
        const char* script;
        int status;
        const char* message;
    };
    // For wire, the token named is the first of the bad pair, counting the command word as 0: in
    // "wire 0 0 100 x" the pair "100 x" starts at 3, as does "nan 10". Values such as nan and -inf
    // are refused just like words. Index 3 is one past the last of the three parts, and the three
    // wire items are VIN's one and MID's two.
    const Case cases[] = {
        {"frobnicate 1", 4, "test-edit: unknown command 'frobnicate'"},
        {"rotate", 4, "rotate needs <delta>"},
        {"mirror", 4, "mirror needs H|V"},
        {"move 1", 4, "move needs <dx> <dy>"},
        {"wire 0 0 100", 4, "wire needs an even number of coords >= 4"},
        {"wire 0 0 100 x", 4, "wire: bad coord at token 3"},
        {"wire 0 0 nan 10", 4, "wire: bad coord at token 3"},
        {"wire 0 0 0 0", 4, "wire: run had <2 unique points"},
        {"wire-delete MID", 4, "wire-delete needs <net> <idx>"},
        {"wire-delete MID first", 4, "wire-delete: bad segment index"},
        {"bom-edit resistor|10k notes", 4, "bom-edit needs <key> <col> <value>"},
        {"bom-edit resistor|10k Colour red", 4,
         "bom-edit: unknown column 'colour' (expected footprint|mpn|notes|description|datasheet)"},
        {"place Device:R 10", 4, "place needs <libId> <x> <y> [rot] [mirror]"},
        {"place Device:R ten 10", 4, "place: bad x/y"},
        {"place Device:R 10 -inf", 4, "place: bad x/y"},
        {"place Nope:Missing 10 10", 4, "place: symbol 'Nope:Missing' not in library"},
        {"libpin 0 0", 4, "libpin needs <compIdx> <pinIdx> <newName>"},
        {"libpin 7 0 A", 4, "libpin: bad index or no library"},
        {"libpin 0 40 A", 4, "libpin: unbound or pin out of range"},
        {"mouseroverride 0", 4, "mouseroverride needs <compIdx> <url>"},
        {"mouseroverride 3 https://x", 4, "mouseroverride: bad index"},
        {"save", 4, "save needs <path>"},
        {"assert-counts 3", 4, "assert-counts needs <components> <componentItems> [wireItems]"},
        {"assert-counts three 3", 4, "assert-counts: bad components count"},
        {"assert-counts 3 x", 4, "assert-counts: bad componentItems count"},
        {"assert-counts 3 3 many", 4, "assert-counts: bad wireItems count"},
        {"assert-counts 4 3", 5, "assert-counts FAILED: components: got=3 want=4 componentItems: got=3 want=3"},
        {"assert-counts 3 3 99", 5,
         "assert-counts FAILED: components: got=3 want=3 componentItems: got=3 want=3 wireItems: got=3 want=99"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        SetUp();
        // An edit before the failure stays applied; nothing after it runs.
        const Captured run = edit(QStringLiteral("select 0; rotate 90; ") + c.script + QStringLiteral("; rotate 90"));
        EXPECT_EQ(run.status, c.status);
        // The first word of the message, such as "wire:", picks the lines to compare. Unrelated
        // stderr output is ignored, but a second message with the same start fails the row.
        EXPECT_EQ(linesStartingWith(run.err, QString::fromUtf8(c.message).section(' ', 0, 0)),
                  QStringList{QString::fromUtf8(c.message)})
            << run.err.toStdString();
        EXPECT_FALSE(run.out.contains("test-edit final state:"));
        // A command is echoed before it runs, so the failing one is the last echo and the rotate
        // after it never appears.
        EXPECT_TRUE(run.out.endsWith(QStringLiteral("  cmd: ") + c.script + "\n"));
        // A second rotation would give 180 and a count of 2. The single entry also shows that the
        // failing command pushed nothing.
        EXPECT_EQ(comp(0).rotation, 90);
        EXPECT_EQ(headless->session().undoStack()->count(), 1);
    }
}

TEST_F(EditScriptTest, SaveFailureIsReported)
{
    // Saving does not create missing folders. Only the prefix of the message is checked, so the
    // reason after it may vary.
    const Captured run = edit("save " + app.path("missing/dir/x.netlist.json"));
    EXPECT_EQ(run.status, 4);
    EXPECT_EQ(linesStartingWith(run.err, "save failed: ").size(), 1) << run.err.toStdString();
}

TEST_F(EditScriptTest, WithoutAProjectNothingRuns)
{
    headless->session().close();
    const Captured run = edit("select 0; rotate 90");
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(linesStartingWith(run.err, "test-edit:"), QStringList{"test-edit: no project or no undo stack"});
    // The project is checked before the first command, so not even an echo is printed.
    EXPECT_TRUE(run.out.isEmpty());
    // With an empty context there is no session at all, and that must give the same status instead
    // of a crash.
    EXPECT_EQ(captureOutput([] { return runTestEditScript({}, "undo"); }).status, 3);
}

TEST_F(EditScriptTest, EmptyPartsAndExtraSpacesAreSkipped)
{
    // Parts are split at semicolons and trimmed, and blank ones are dropped without an echo.
    // Inside a command a tab separates words as a space does, and the echo keeps the inner spacing
    // as written.
    const Captured run = edit(" ;;  select   0 ;  ; rotate\t-90 ;");
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.startsWith("  cmd: select   0\n  cmd: rotate\t-90\ntest-edit final state:\n"))
        << run.out.toStdString();
    // Turning by -90 from 0 is stored as 270, so rotations stay within one positive turn.
    EXPECT_EQ(comp(0).rotation, 270);
}
