// The GUI test hooks and "--import-ltspice" through the real executable, offscreen, each run
// with a private copy of the program and its own settings and temporary folder.
#include "helpers_editscript.h"
#include "helpers_executable.h"
#include "model/project.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class GuiHooksTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        exe = clitest::installPrivateCopy(dir.path());
        ASSERT_FALSE(exe.isEmpty());
        Project doc;
        doc.components = {edittest::twoPinPart("R1", "resistor", "10k", 254.0, "VIN", "MID"),
                          edittest::twoPinPart("C1", "capacitor", "100n", 508.0, "MID", "GND")};
        QString error;
        ASSERT_TRUE(doc.saveNetlistJson(path("doc.netlist.json"), path("doc.bom.csv"), &error)) << error.toStdString();
        QDir().mkpath(path("tmp"));
    }

    QString path(const QString& name) const { return dir.filePath(name); }

    // A hook run ends within seconds; one still running after 30 is killed and fails the test.
    clitest::ProcessRun run(QStringList args)
    {
        args.prepend("--no-recent");
        QProcessEnvironment env = clitest::headlessEnvironment(path("settings"));
        env.insert("TMPDIR", path("tmp"));
        // No supplier key: a queued part fetch fails at once instead of going out to the network.
        for (const QString& name : env.keys())
            if (name.startsWith("MOUSER_") || name.startsWith("DIGIKEY_") || name.startsWith("OCTOPART_") ||
                name.startsWith("CSE_"))
                env.remove(name);
        return clitest::runProcess(exe, args, env, dir.path(), -1, 30000);
    }

    QTemporaryDir dir;
    QString exe;
};

} // namespace

// A KiCad 8 BOM export through the hook that imports it as a user would: a dual op amp and a
// dual buffer land with every unit (three symbols for the TL072, two for the 74LVC2G17, one
// for the resistor), and the sheet is shot.
TEST_F(GuiHooksTest, BomImportHookPlacesEveryUnitOfAPart)
{
    for (const char* library : {"Amplifier_Operational", "74xGxx"}) {
        if (!QFileInfo::exists(QStringLiteral("/usr/share/kicad/symbols/%1.kicad_sym").arg(library)))
            GTEST_SKIP() << "KiCad's symbol libraries are not installed";
    }
    QFile csv(path("units.csv"));
    ASSERT_TRUE(csv.open(QIODevice::WriteOnly));
    csv.write("\"Reference\",\"Value\",\"Datasheet\",\"Footprint\",\"Qty\",\"DNP\"\n"
              "\"R1\",\"10k\",\"~\",\"Resistor_SMD:R_0603_1608Metric\",\"1\",\"\"\n"
              "\"U1\",\"TL072\",\"~\",\"Package_SO:SOIC-8_3.9x4.9mm_P1.27mm\",\"1\",\"\"\n"
              "\"U3\",\"74LVC2G17\",\"~\",\"Package_TO_SOT_SMD:SOT-363_SC-70-6\",\"1\",\"\"\n");
    csv.close();
    const clitest::ProcessRun r = run({"--shot", "units.png", "--shot-bom-import", "units.csv"});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("shot-bom-import: 6 parts placed\n")) << r.out.toStdString();
    EXPECT_FALSE(QImage(path("units.png")).isNull());
}

TEST_F(GuiHooksTest, ScreenshotsAreSavedAndAFailedSaveEndsNonZero)
{
    struct Case
    {
        const char* name;
        QStringList args;
        int status;
        QString out; // expected within standard output
        QString err; // expected within standard error
        QString png; // a picture expected there; empty for none
    };
    const Case cases[] = {
        {"main window", {"--shot", "main.png"}, 0, "shot saved: main.png\n", "", "main.png"},
        {"loaded, edited, zoomed, with the spinner",
         {"--shot", "edit.png", "--shot-load", "doc.netlist.json", "--shot-edit", "count components 2",
          "--shot-zoom-comp", "R1", "--shot-zoom-factor", "2", "--shot-spinner", "--shot-prop-tab", "1"},
         0,
         "shot saved: edit.png\n",
         "",
         "edit.png"},
        {"unreadable symbol library still shoots the empty editor",
         {"--shot", "sym.png", "--shot-symedit", "missing.kicad_sym"},
         0,
         "shot saved: sym.png\n",
         "shot-symedit openFile: ",
         "sym.png"},
        {"right-click with a preselection",
         {"--shot", "rc.png", "--shot-load", "doc.netlist.json", "--shot-rightclick", "R1", "--shot-preselect",
          "R1,C1,X9"},
         0,
         "right-click BEFORE Selected: 2\n",
         "",
         "rc.png"},
        // A picture without the document it was asked to show would pass for one of it.
        {"failed load fails the shot",
         {"--shot", "l.png", "--shot-load", "missing.json"},
         1,
         "",
         "shot-load failed: ",
         ""},
        {"unwritable path", {"--shot", "no/such/folder/x.png"}, 1, "", "shot save FAILED: no/such/folder/x.png\n", ""},
        // An editor with unsaved changes and an open menu once kept the run from ending.
        {"menu and a drawn rectangle in an empty editor",
         {"--shot", "menu.png", "--shot-menu", "file", "--shot-symedit", "", "--shot-symedit-draw-rect"},
         0,
         "rect-btn-checked-after-commit: ",
         "",
         "menu.png"},
        {"the BOM list's symbol edit",
         {"--shot", "bom.png", "--shot-load", "doc.netlist.json", "--shot-bom-edit-symbol", "R1"},
         0,
         "bom-edit-symbol invoke (R1): ok\n",
         "",
         "bom.png"},
        // The staging dialog is modal: the run ends from inside it.
        {"the staging dialog on the loaded sheet",
         {"--shot", "stage.png", "--shot-load", "doc.netlist.json", "--shot-bom-staging"},
         0,
         "shot saved: stage.png\n",
         "",
         "stage.png"},
        // The import road answered as a user who accepts it; a box on the way ends the run.
        {"a KiCad 8 BOM export imported and placed",
         {"--shot", "imp.png", "--shot-bom-import", "kicad8.csv"},
         0,
         "shot-bom-import: 3 parts placed\n",
         "",
         "imp.png"},
        {"a CSV without a reference column",
         {"--shot", "junk.png", "--shot-bom-import", "junk.csv"},
         1,
         "",
         "shot-bom-import: Import BOM: No BOM rows could be parsed from:",
         ""},
        // Nobody answers a box in a hook run: the reason goes to standard error only.
        {"a start-up file that cannot be opened",
         {"gone.netlist.json", "--shot", "gone.png"},
         0,
         "shot saved: gone.png\n",
         "open project from argument failed: ",
         "gone.png"},
        {"a KiCad schematic named as the start-up file",
         {"demo.kicad_sch", "--shot", "demo.png"},
         0,
         "shot saved: demo.png\n",
         "demo.kicad_sch is not a Kelvora project (.scprj). Schematics from other programs are brought in with "
         "File > Import.",
         "demo.png"},
    };
    const auto write = [this](const QString& name, const QByteArray& bytes) {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    write("kicad8.csv",
          "\"Reference\",\"Value\",\"Datasheet\",\"Footprint\",\"Qty\",\"DNP\"\n"
          "\"R1,R2\",\"10k\",\"~\",\"Resistor_SMD:R_0603_1608Metric\",\"2\",\"\"\n"
          "\"C1\",\"100nF\",\"~\",\"Capacitor_SMD:C_0603_1608Metric\",\"1\",\"\"\n");
    write("junk.csv", "Part,Count\nresistor,2\n");
    write("demo.kicad_sch", "(kicad_sch (version 20231120) (generator \"eeschema\"))\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const clitest::ProcessRun r = run(c.args);
        EXPECT_EQ(r.status, c.status) << r.err.toStdString();
        EXPECT_TRUE(r.out.contains(c.out)) << r.out.toStdString();
        EXPECT_TRUE(r.err.contains(c.err)) << r.err.toStdString();
        if (c.status != 0) {
            EXPECT_FALSE(r.out.contains("shot saved")) << r.out.toStdString();
        }
        if (!c.png.isEmpty()) {
            const QImage shot(path(c.png));
            EXPECT_FALSE(shot.isNull());
            EXPECT_GT(shot.width(), 200);
        }
    }
}

// The hooks open the editor the way the window does: on its library, able to place.
TEST_F(GuiHooksTest, ShotEditorIsTheWindowsOwn)
{
    const clitest::ProcessRun r = run({"--shot", "sym.png", "--shot-symedit", ""});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    const QRegularExpression report("symedit-picker: (\\d+) library symbols; place on canvas (\\w+)\n");
    const QRegularExpressionMatch found = report.match(r.out);
    ASSERT_TRUE(found.hasMatch()) << r.out.toStdString();
    EXPECT_GT(found.captured(1).toInt(), 0);
    EXPECT_EQ(found.captured(2), "enabled");
}

TEST_F(GuiHooksTest, SymbolEditorOpenCloseAndFlagsThatScheduleNothing)
{
    const clitest::ProcessRun three = run({"--symedit-openclose", "3", "--symedit-openclose-draw"});
    EXPECT_EQ(three.status, 0) << three.err.toStdString();
    EXPECT_EQ(three.out.count("openclose iter"), 3) << three.out.toStdString();
    EXPECT_TRUE(three.out.contains("openclose iter 2 ok\n"));

    // A non-number count and a trailing "--shot" schedule nothing: the other hook ends the run.
    const clitest::ProcessRun count = run({"--symedit-openclose", "many", "--shot", "only.png"});
    EXPECT_EQ(count.status, 0);
    EXPECT_FALSE(count.out.contains("openclose iter"));
    EXPECT_TRUE(QFile::exists(path("only.png")));
}

// A hook flag without what it needs ends the run at once with the usage status, before any window
// opens; without the check the editor took the stray value for a project and waited for nobody.
TEST_F(GuiHooksTest, HooksWithoutWhatTheyNeedEndAtOnce)
{
    const struct
    {
        QStringList args;
        const char* message;
    } cases[] = {
        {{"--symedit-openclose", "1", "--shot"}, "--shot requires <png>\n"},
        {{"--shot", ""}, "--shot requires <png>\n"},
        {{"--shot-load", "doc.netlist.json"}, "--shot-load requires --shot\n"},
        {{"--shot-load"}, "--shot-load requires <netlist>\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        const clitest::ProcessRun r = run(c.args);
        EXPECT_EQ(r.status, 64);
        EXPECT_EQ(r.err, QLatin1String(c.message));
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    }
}

TEST_F(GuiHooksTest, BomPanHook)
{
    // One element after the flag is ignored; an unreadable file ends the run before the loop.
    const clitest::ProcessRun failed = run({"--bom-pan-test", "missing.json", "pan"});
    EXPECT_EQ(failed.status, 1);
    EXPECT_TRUE(failed.err.contains("bom-pan-test load failed: ")) << failed.err.toStdString();

    // Two rows cannot scroll: the pan fails, and says so with its status.
    QDir().mkpath(path("pan"));
    const clitest::ProcessRun pan = run({"--bom-pan-test", "doc.netlist.json", "pan"});
    EXPECT_EQ(pan.status, 1) << pan.err.toStdString();
    EXPECT_TRUE(pan.out.contains("bom-pan-test: before vY=")) << pan.out.toStdString();
    EXPECT_TRUE(pan.out.contains("bom-pan-test: result=FAIL\n"));
    EXPECT_FALSE(QImage(path("pan/bom_pan_before.png")).isNull());
    EXPECT_FALSE(QImage(path("pan/bom_pan_after.png")).isNull());
}

TEST_F(GuiHooksTest, LtspiceImportSavesARoundTripArchive)
{
    QFile net(path("amp.CIR"));
    ASSERT_TRUE(net.open(QIODevice::WriteOnly));
    net.write("* divider\nR1 IN MID 10k\nR2 MID 0 4k7\nC1 MID 0 100n\n.end\n");
    net.close();

    const clitest::ProcessRun ok = run({"--import-ltspice", "amp.CIR"});
    EXPECT_EQ(ok.status, 0) << ok.err.toStdString();
    EXPECT_EQ(ok.out.toStdString(),
              "import-ltspice OK: amp.CIR\ncomponents=3 nets=3 pins=6 segments=8\n"
              "round-trip OK: saved as a project and read back alike\n");
    // The archive is checked in a private folder that is gone when the run ends.
    EXPECT_EQ(QDir(path("tmp")).entryList({"kelvora-import-*"}, QDir::AllEntries | QDir::Hidden), QStringList());

    const struct
    {
        const char* file;
        int status;
        const char* err;
    } failures[] = {
        {"noext", 64, "--import-ltspice: unknown extension '' (expected .asc or .net)\n"},
        {"board.kicad_sch", 64, "--import-ltspice: unknown extension 'kicad_sch' (expected .asc or .net)\n"},
        {"missing.asc", 2, "import-ltspice FAILED: "},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.file);
        const clitest::ProcessRun r = run({"--import-ltspice", f.file});
        EXPECT_EQ(r.status, f.status);
        EXPECT_TRUE(r.err.contains(f.err)) << r.err.toStdString();
    }
}

TEST_F(GuiHooksTest, BomPreviewFetchHookFollowsTheQueuedFetch)
{
    const clitest::ProcessRun failed = run({"--bompreview-fetch-test", "missing.json", "C1", "GRM155", "pv"});
    EXPECT_EQ(failed.status, 1);
    EXPECT_TRUE(failed.err.contains("bompreview-fetch-test load failed: ")) << failed.err.toStdString();

    QDir().mkpath(path("pv"));
    const clitest::ProcessRun r = run({"--bompreview-fetch-test", "doc.netlist.json", "C1", "GRM155", "pv"});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    const QStringList expected = {
        "bompreview-fetch-test: before saved\n",
        "bompreview-fetch-test: persisted MPN 'GRM155' to C1 (idx=1)\n",
        "bompreview-fetch-test: status now '",
        "bompreview-fetch-test: after saved\n",
        // Without a supplier key the queued fetch has failed by the last look.
        "bompreview-fetch-test: status@terminal 'Failed",
    };
    qsizetype at = 0;
    for (const QString& line : expected) {
        at = r.out.indexOf(line, at);
        ASSERT_GE(at, 0) << line.toStdString() << " in\n" << r.out.toStdString();
    }
    for (const char* png : {"pv/bompreview_before.png", "pv/bompreview_after.png", "pv/bompreview_terminal.png"})
        EXPECT_FALSE(QImage(path(png)).isNull()) << png;

    // A reference that names no part queues nothing and prints no status.
    const clitest::ProcessRun none = run({"--bompreview-fetch-test", "doc.netlist.json", "Q9", "X", "pv"});
    EXPECT_EQ(none.status, 0);
    EXPECT_TRUE(none.out.contains("to Q9 (idx=-1)\n")) << none.out.toStdString();
    EXPECT_FALSE(none.out.contains("status"));
}

// On a real X server with no window manager to maximize it, the first start still opens inside
// a laptop's 1366 by 768 screen: the picture of the window is the window's own size.
TEST_F(GuiHooksTest, TheFirstStartFitsALaptopScreen)
{
    const QString xvfb = QStandardPaths::findExecutable("xvfb-run");
    if (xvfb.isEmpty())
        GTEST_SKIP() << "xvfb-run is not installed";
    QProcessEnvironment env = clitest::headlessEnvironment(path("settings"));
    env.remove("QT_QPA_PLATFORM");
    env.insert("TMPDIR", path("tmp"));
    const clitest::ProcessRun r =
        clitest::runProcess(xvfb, {"-a", "-s", "-screen 0 1366x768x24", exe, "--no-recent", "--shot", "laptop.png"},
                            env, dir.path(), -1, 60000);
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const QImage shot(path("laptop.png"));
    ASSERT_FALSE(shot.isNull());
    EXPECT_LE(shot.width(), 1366);
    EXPECT_LE(shot.height(), 768);
}
