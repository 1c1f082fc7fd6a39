// "--load-test <file> --test-edit <script>" through the real executable. The suite runs a
// private copy of kelvora beside a copy of its configuration folder, with settings of its own,
// so that scripts that rewrite symbol files or save documents write only inside the test folder.
#include "helpers_editscript.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace edittest;

namespace {

using RunResult = clitest::ProcessRun;

// Runs edit scripts in a separate kelvora process and judges them by exit status, printed text and
// the files left behind. One temporary folder, holding the installed copy, serves the whole suite,
// while the sample document in it is written again before each test. A script goes through edit()
// to run(), which starts the program on that document, and scriptOutput() cuts the load report off
// what comes back. Since the folder is shared, a file that one run leaves there is still present
// for the next.
class TestEditModeTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        dir = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(dir->isValid());
        // Installed once for the suite, since each test only needs the document reset. An empty
        // result means the copy failed, and no run could start without it.
        ASSERT_FALSE(clitest::installPrivateCopy(dir->path()).isEmpty());
    }

    static void TearDownTestSuite() { dir.reset(); }

    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(sampleDocument().saveNetlistJson(path("doc.netlist.json"), path("doc.bom.csv"), &error))
            << error.toStdString();
    }

    static QString path(const QString& name) { return dir->filePath(name); }

    RunResult run(const QStringList& args)
    {
        return clitest::runHeadless(path("app/kelvora"), args, path("settings"), dir->path());
    }

    RunResult edit(const QString& script) { return run({"--load-test", "doc.netlist.json", "--test-edit", script}); }

    // What the script printed: everything after the load report.
    static QString scriptOutput(const QString& out)
    {
        // The search begins at the line break before the first echo, and at + 1 drops that break,
        // so the result starts with "  cmd: ". A run that echoed no command gives an empty string.
        const int at = int(out.indexOf(QStringLiteral("\n  cmd: ")));
        return at < 0 ? QString() : out.mid(at + 1);
    }

    static std::unique_ptr<QTemporaryDir> dir;
};

std::unique_ptr<QTemporaryDir> TestEditModeTest::dir;

} // namespace

TEST_F(TestEditModeTest, PrintsTheEchoAndTheFinalStateAfterTheLoadReport)
{
    const RunResult r = edit("select 0; MOVE 12.7 0");
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith("load-test OK: doc.netlist.json\n")) << r.out.toStdString();
    // R1 stands at x = 254, so the move puts it and its pins at 254 + 12.7 = 266.7. MID's corner
    // moves along to (266.7,330.2), while VIN's straight wire gains a bend at (266.7,177.8)
    // because its free end stays at x = 254. GND has no wires and gets no line.
    EXPECT_EQ(scriptOutput(r.out),
              "  cmd: select 0\n"
              "  cmd: MOVE 12.7 0\n"
              "test-edit final state:\n"
              "  [0] refdes=R1 cls=resistor pos=(266.7,254) rot=0 mir=false\n"
              "      pin 1 wire_xy=(266.7,215.9) net=VIN\n"
              "      pin 2 wire_xy=(266.7,292.1) net=MID\n"
              "  net MID segments=2 pins=3\n"
              // A move drags the wire ends on the part's pins and keeps the wires square: the
              // corner follows, or a bend is added where the wire had none.
              "    seg[0] points=(266.7,292.1) (266.7,330.2) (508,330.2) \n"
              "    seg[1] points=(508,292.1) (508,330.2) \n"
              "  net VIN segments=1 pins=1\n"
              "    seg[0] points=(266.7,215.9) (266.7,177.8) (254,177.8) \n"
              "test-edit stack: index=1 count=1\n")
        << scriptOutput(r.out).toStdString();
}

TEST_F(TestEditModeTest, EveryCommandRunsWithAnyLetterCase)
{
    struct Case
    {
        QString script;
        QString line; // a line the run prints
    };
    const QString saved = path("edited.netlist.json");
    // Each row starts a new process on the same document, and the row that saves writes to another
    // file, so no row sees another's edits. In the WIRE row the new wire ends on VIN's free end at
    // (254,177.8), so VIN has two segments and still one pin.
    const Case cases[] = {
        {"SELECT 0 1; Rotate 90", "  [1] refdes=R2 cls=resistor"},
        {"Gui-Select 2; mirror V", "  [2] refdes=C1 cls=capacitor"},
        {"select 2; DELETE; Assert-Counts 2 2", "  [2] <deleted>"},
        {"WIRE 127 177.8 254 177.8", "  net VIN segments=2 pins=1"},
        {"Wire-Delete MID 1", "  net MID segments=1 pins=3"},
        {"BOM-EDIT resistor|10k Footprint Resistor_SMD:R_0805", "test-edit stack: index=1 count=1"},
        {"Place Device:C 1016 254", "  placed [3] refdes=C2 cls=capacitor pos=(1016,254) rot=0 libId=Device:C"},
        {"LIBPIN 2 0 PLUS", "  libpin after='PLUS'"},
        {"MouserOverride 1 https://mouser.example/R2", "  mouseroverride comp=1 override='https://mouser.example/R2'"},
        {"Save " + saved, "saved BOM: " + path("edited.bom.csv")},
        {"select 0; rotate 90; UNDO; Redo", "test-edit stack: index=1 count=1"},
        {"DATASHEET-OPEN", "  datasheet-open result: false"},
        {"assert-COUNTS 3 3 3", "  assert-counts OK components=3 componentItems=3 wireItems=3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script.toStdString());
        const RunResult r = edit(c.script);
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        // Some rows give a whole line and others just its beginning, such as "  [1] refdes=R2
        // cls=resistor". The second test accepts such a beginning, but only at the start of a
        // line.
        EXPECT_TRUE(r.out.split('\n').contains(c.line) || r.out.contains("\n" + c.line)) << r.out.toStdString();
        // The echo keeps the letter case as typed, although the command is matched without regard
        // to it.
        EXPECT_TRUE(r.out.contains("\n  cmd: " + c.script.section(';', 0, 0).trimmed() + "\n"));
    }
    EXPECT_TRUE(QFile::exists(saved));
}

TEST_F(TestEditModeTest, FailuresGiveTheirStatusAndNoFinalState)
{
    struct Case
    {
        const char* script;
        int status;
        const char* message;
    };
    // Status 4 stands for a command that cannot be carried out, 5 for an assert-counts that ran
    // and found other numbers. In the last row deleting R1 leaves two of the three parts, hence
    // got=2 want=3.
    const Case cases[] = {
        {"select 0; rotate 90; Frobnicate", 4, "test-edit: unknown command 'frobnicate'"},
        {"wire 0 0 100", 4, "wire needs an even number of coords >= 4"},
        {"place Nope:Missing 0 0", 4, "place: symbol 'Nope:Missing' not in library"},
        {"select 0; delete; assert-counts 3 3", 5,
         "assert-counts FAILED: components: got=2 want=3 componentItems: got=2 want=3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        // With a symbol definition asked for as well, a failing script stops the run first.
        const RunResult r = run({"--load-test", "doc.netlist.json", "--test-edit", c.script, "--define-symbol", "R1",
                                 path("probe.kicad_sym")});
        EXPECT_EQ(r.status, c.status);
        // Matched as a whole line, so other text on stderr does no harm but a longer or altered
        // message fails.
        EXPECT_TRUE(r.err.split('\n').contains(QString::fromUtf8(c.message))) << r.err.toStdString();
        EXPECT_FALSE(r.out.contains("test-edit final state:"));
        EXPECT_FALSE(r.out.contains("define-symbol"));
        EXPECT_FALSE(QFile::exists(path("probe.kicad_sym")));
    }
}
