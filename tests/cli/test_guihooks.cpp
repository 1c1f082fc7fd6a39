// The GUI test hooks and "--import-ltspice" through the real executable, offscreen, each run
// with a private copy of the program and its own settings and temporary folder.
#include "helpers_editscript.h"
#include "helpers_executable.h"
#include "model/project.h"

#include <QDir>
#include <QFile>
#include <QImage>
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
        ASSERT_TRUE(doc.saveNetlistJson(path("doc.netlist.json"), path("doc.bom.csv"), error)) << error.toStdString();
        QDir().mkpath(path("tmp"));
    }

    QString path(const QString& name) const { return dir.filePath(name); }

    clitest::ProcessRun run(QStringList args)
    {
        args.prepend("--no-recent");
        QProcessEnvironment env = clitest::headlessEnvironment(path("settings"));
        env.insert("TMPDIR", path("tmp"));
        return clitest::runProcess(exe, args, env, dir.path());
    }

    QTemporaryDir dir;
    QString exe;
};

} // namespace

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
        {"failed load goes on",
         {"--shot", "l.png", "--shot-load", "missing.json"},
         0,
         "shot saved",
         "shot-load failed: ",
         "l.png"},
        {"unwritable path", {"--shot", "no/such/folder/x.png"}, 1, "", "shot save FAILED: no/such/folder/x.png\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const clitest::ProcessRun r = run(c.args);
        EXPECT_EQ(r.status, c.status) << r.err.toStdString();
        EXPECT_TRUE(r.out.contains(c.out)) << r.out.toStdString();
        EXPECT_TRUE(r.err.contains(c.err)) << r.err.toStdString();
        if (!c.png.isEmpty()) {
            const QImage shot(path(c.png));
            EXPECT_FALSE(shot.isNull());
            EXPECT_GT(shot.width(), 200);
        }
    }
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
    const clitest::ProcessRun trailing = run({"--symedit-openclose", "1", "--shot"});
    EXPECT_EQ(trailing.status, 0);
    EXPECT_TRUE(trailing.out.contains("openclose iter 0 ok\n"));
    EXPECT_FALSE(trailing.out.contains("shot saved"));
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
    EXPECT_TRUE(ok.out.startsWith("import-ltspice OK: amp.CIR\ncomponents=")) << ok.out.toStdString();
    EXPECT_TRUE(ok.out.contains("round-trip saved: " + path("tmp/imported.scprj") + "\n")) << ok.out.toStdString();
    EXPECT_TRUE(QFile::exists(path("tmp/imported.scprj")));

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
