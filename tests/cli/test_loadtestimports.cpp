// "--load-test" with the save and export flags on every input its help lists: netlist JSON and
// project archives as documents, other programs' schematics through the window's import road, so
// that a script gets what a user gets.
#include "helpers_dialogs.h"
#include "helpers_executable.h"
#include "helpers_kicad.h"
#include "helpers_window.h"

#include "bom/bomimporterdialog.h"
#include "mainwindow/importdestinationdialog.h"
#include "mainwindow/mainwindow.h"
#include "model/project.h"
#include "session/projectsession.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString kInputs = QStringLiteral(KELVORA_SOURCE_DIR "/tests/cli/data/golden/inputs/");

class LoadTestImports : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        exe = clitest::installPrivateCopy(dir.path());
        ASSERT_FALSE(exe.isEmpty());
    }

    clitest::ProcessRun run(const QStringList& args)
    {
        return clitest::runHeadless(exe, args, dir.filePath("home"), dir.path());
    }

    QTemporaryDir dir;
    QString exe;
};

// Each listed kind of input saves as a project and exports to KiCad and Altium; a schematic
// exported from a file of another program joins its pins as the saved project does.
TEST_F(LoadTestImports, EveryListedInputSavesAndExports)
{
    QFile::copy(QStringLiteral(KELVORA_SOURCE_DIR "/tests/fuzz/corpus/spice/misc.cir"), dir.filePath("misc.sp"));
    QStringList inputs = {kInputs + "divider.netlist.json",
                          kInputs + "one_sheet.scprj",
                          kInputs + "amp.asc",
                          kInputs + "amp.NET",
                          QStringLiteral(KELVORA_SOURCE_DIR "/tests/fuzz/corpus/spice/misc.cir"),
                          dir.filePath("misc.sp")};
    if (const QString demos = kicadDemosFolder(); !demos.isEmpty())
        inputs.append(QDir(demos).filePath("ecc83/ecc83-pp.kicad_sch"));
    for (const QString& input : std::as_const(inputs)) {
        const QString stem = QFileInfo(input).completeBaseName();
        SCOPED_TRACE(stem.toStdString());
        const QString saved = dir.filePath(stem + "-saved.scprj");
        const QString kicad = dir.filePath(stem + "-kicad");
        const QString altium = dir.filePath(stem + "-altium");
        const clitest::ProcessRun r =
            run({"--load-test", input, "--save-project", saved, "--export-kicad", kicad, "--export-altium", altium});
        EXPECT_FALSE(r.err.contains("load failed")) << r.err.toStdString();
        ASSERT_TRUE(r.out.contains("save-project OK: " + saved)) << r.out.toStdString() << r.err.toStdString();
        ASSERT_TRUE(r.out.contains("export-kicad OK: " + kicad)) << r.out.toStdString() << r.err.toStdString();
        // The Altium writer refuses a drawing its coarser grid would join; then it says so and
        // writes nothing, which is the one other outcome a loaded file may have.
        if (r.out.contains("export-altium OK: " + altium)) {
            EXPECT_EQ(r.status, 0);
        } else {
            EXPECT_EQ(r.status, 3);
            EXPECT_TRUE(r.err.contains("export-altium failed: ") && r.err.contains("would join"))
                << r.err.toStdString();
            EXPECT_TRUE(QDir(altium).entryList(QDir::Files).isEmpty());
        }

        ProjectSession session;
        QString error;
        ASSERT_TRUE(session.open(saved, nullptr, &error)) << error.toStdString();
        ASSERT_NE(session.project(), nullptr);
        const KicadFileView view = readKicadFileView(QDir(kicad).filePath(stem + ".kicad_sch"));
        EXPECT_TRUE(fileJoinsAs(view, projectPartition(*session.project())));
    }
}

// A KiCad demo through the command line gives the file the window's road gives: File > Import >
// KiCad Schematic, staging accepted as shown, the import in the new project's sheet, exported.
TEST_F(LoadTestImports, KicadDemoGivesTheFileOfTheWindowsRoad)
{
    const QString demos = kicadDemosFolder();
    if (demos.isEmpty())
        GTEST_SKIP() << "KiCad demos not installed (/usr/share/kicad/demos)";
    const QString sch = QDir(demos).filePath("ecc83/ecc83-pp.kicad_sch");
    const clitest::ProcessRun r = run({"--load-test", sch, "--export-kicad", dir.filePath("cli")});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();

    createWindow();
    window->session().newProject();
    {
        DialogAnswerer answers;
        // The window tells in a box what the file held that was not carried.
        answers.acknowledgingInformation()
            .then(DialogAnswerer::chooseFile(sch))
            .then([](QWidget* w) {
                auto* dialog = qobject_cast<BomImporterDialog*>(w);
                ASSERT_NE(dialog, nullptr);
                if (auto* fetchAll = dialog->findChild<QPushButton*>("fetchAllButton"); fetchAll->isEnabled())
                    fetchAll->click();
                dialog->findChild<QPushButton*>("importButton")->click();
            })
            .then([](QWidget* w) {
                auto* dialog = qobject_cast<ImportDestinationDialog*>(w);
                ASSERT_NE(dialog, nullptr);
                dialog->replaceButton()->setChecked(true);
                dialog->accept();
            });
        actionNamed(menuNamed(window.get(), "&File"), "KiCad &Schematic (.kicad_sch)...")->trigger();
        ASSERT_EQ(answers.pending(), 0) << answers.seen().join(" | ").toStdString();
    }
    QString error;
    ASSERT_TRUE(window->session().exportKicad(dir.filePath("window"), "ecc83-pp", &error)) << error.toStdString();

    const QString fromCli = textWithoutUuids(QDir(dir.filePath("cli")).filePath("ecc83-pp.kicad_sch"));
    const QString fromWindow = textWithoutUuids(QDir(dir.filePath("window")).filePath("ecc83-pp.kicad_sch"));
    ASSERT_FALSE(fromCli.isEmpty());
    EXPECT_EQ(fromCli, fromWindow);
}

// A partial import says so on every headless road that reads the file: a hierarchical demo
// imports its root sheet and warns on standard error, a root of sheet symbols only fails naming
// the sheets, and an LTspice drawing whose pins were guessed, or not found, names the parts.
TEST_F(LoadTestImports, PartialImportsWarnOnStandardError)
{
    const QString opamp = QStringLiteral(KELVORA_SOURCE_DIR "/tests/io/data/spice/opamp_follower.asc");
    const QString guessed = QStringLiteral("warning: Guessed the pins of 1 part(s) from loose wire ends and lone flags "
                                           "(LTspice symbols the importer does not know); check their connections: "
                                           "U1 (symbol OpAmps\\\\opamp, 3 pin(s))\n");
    struct Case
    {
        QString what;
        QStringList args;
        int status;
        QString err; // a line standard error must hold
    };
    const QString unwired = QStringLiteral(KELVORA_SOURCE_DIR "/tests/io/data/spice/unwired_parts.asc");
    QList<Case> cases = {
        {"--import-ltspice", {"--import-ltspice", opamp}, 0, guessed},
        {"parts left without pins or with fewer than drawn",
         {"--load-test", unwired, "--export-kicad", dir.filePath("unwired")},
         0,
         "warning: Guessed the pins of 1 part(s) from loose wire ends and lone flags and found no pins for 1 part(s) "
         "(LTspice symbols the importer does not know); check their connections: U1 (symbol Opamps\\\\opamp2, 2 of 5 "
         "pins), X9 (symbol my\\ box, no pins)\n"},
        {"--load-test", {"--load-test", opamp}, 0, guessed},
        {"--measure-grid-drift", {"--measure-grid-drift", opamp}, 0, guessed},
        {"--load-test with the save and exports",
         {"--load-test", opamp, "--save-project", dir.filePath("opamp.scprj"), "--export-kicad", dir.filePath("ok"),
          "--export-altium", dir.filePath("oa")},
         0,
         guessed},
    };
    if (const QString demos = kicadDemosFolder(); !demos.isEmpty()) {
        for (const char* name : {"complex_hierarchy/complex_hierarchy",
                                 "kit-dev-coldfire-xilinx_5213/"
                                 "kit-dev-coldfire-xilinx_5213",
                                 "pic_programmer/pic_programmer", "video/video"}) {
            const QString sch = QDir(demos).filePath(QString::fromLatin1(name) + ".kicad_sch");
            // The sheet symbols at the root, counted here from the file itself.
            const SNode file = parseKicadFile(sch);
            const qsizetype sheets = file.child(0) ? file.child(0)->findAll("sheet").size() : 0;
            ASSERT_GT(sheets, 0) << name;
            cases.append({QString::fromLatin1(name),
                          {"--load-test", sch},
                          0,
                          QStringLiteral("warning: Imported root sheet only; skipped %1 hierarchical sub-sheet(s) "
                                         "(whole-hierarchy import not yet supported): ")
                              .arg(sheets)});
        }
        const QString video = QDir(demos).filePath("video/video.kicad_sch");
        cases.append({"video with the save and exports",
                      {"--load-test", video, "--save-project", dir.filePath("video.scprj"), "--export-kicad",
                       dir.filePath("vk"), "--export-altium", dir.filePath("va")},
                      0,
                      cases.last().err});
        const QString flat = QDir(demos).filePath("flat_hierarchy/flat_hierarchy.kicad_sch");
        const QString named = flat +
            QStringLiteral(": no components or nets found on the root sheet; its content is "
                           "in 2 hierarchical sub-sheet(s), which are not imported "
                           "(whole-hierarchy import not yet supported): pic_programmer "
                           "(pic_programmer.kicad_sch), sockets (pic_sockets.kicad_sch)\n");
        cases.append({"flat_hierarchy", {"--load-test", flat}, 2, "load-test FAILED: " + named});
        cases.append({"flat_hierarchy saved",
                      {"--load-test", flat, "--save-project", dir.filePath("flat.scprj")},
                      2,
                      "save-project: load failed: " + named});
        // The failure names the mode that ran.
        cases.append({"flat_hierarchy exported",
                      {"--load-test", flat, "--export-kicad", dir.filePath("fk")},
                      2,
                      "export-kicad: load failed: " + named});
        // What the skipped sub-sheet leaves, with its count, on a real sheet: the wires that ended
        // on its pins.
        const QString pic = QDir(demos).filePath("pic_programmer/pic_programmer.kicad_sch");
        cases.append({"pic_programmer exported",
                      {"--load-test", pic, "--export-kicad", dir.filePath("pk")},
                      0,
                      QStringLiteral("warning: With the sub-sheets skipped, 4 wire end(s) that ended on their sheet "
                                     "pins now end loose: pic_sockets (pic_sockets.kicad_sch): DATA-RB7, VCC_PIC, "
                                     "VPP-MCLR, CLOCK-RB6.\n")});
    }
    for (const Case& c : std::as_const(cases)) {
        SCOPED_TRACE(c.what.toStdString());
        const clitest::ProcessRun r = run(c.args);
        EXPECT_EQ(r.status, c.status) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.err)) << r.err.toStdString();
        // Said once, however many steps the mode runs.
        EXPECT_EQ(r.err.count(c.err), 1) << r.err.toStdString();
    }
}

} // namespace

// A project whose parts draw symbols from its author's own libraries, exported where those
// libraries are not: the file stands in plain boxes for them, and the export says which.
TEST_F(LoadTestImports, AnExportOnAnotherMachineNamesTheSymbolsItDrewAsBoxes)
{
    const QString demos = kicadDemosFolder();
    if (demos.isEmpty())
        GTEST_SKIP() << "KiCad's demos are not installed";
    const QString pic = QDir(demos).filePath("pic_programmer/pic_programmer.kicad_sch");
    const QString project = dir.filePath("pic.scprj");
    const clitest::ProcessRun saved = run({"--load-test", pic, "--save-project", project});
    ASSERT_EQ(saved.status, 0) << saved.err.toStdString();

    // The author's machine still holds the symbols the import stored: nothing is drawn as a box.
    const clitest::ProcessRun here = run({"--load-test", project, "--export-kicad", dir.filePath("here")});
    ASSERT_EQ(here.status, 0) << here.err.toStdString();
    EXPECT_FALSE(here.err.contains("plain boxes")) << here.err.toStdString();
    EXPECT_FALSE(here.err.contains("in no library here")) << here.err.toStdString();

    // Another machine: an empty configuration folder.
    const clitest::ProcessRun there = clitest::runHeadless(
        exe, {"--load-test", project, "--export-kicad", dir.filePath("there")}, dir.filePath("other-home"), dir.path());
    ASSERT_EQ(there.status, 0) << there.err.toStdString();
    EXPECT_TRUE(there.err.contains(QStringLiteral("warning: 19 symbol(s) written as plain boxes holding the parts' "
                                                  "own pins, where no library here holds the symbol or its pins "
                                                  "differ from the part's: kelvora_imported:74LS125, ")))
        << there.err.toStdString();
    // Opening it there says so before anything is exported.
    const clitest::ProcessRun opened =
        clitest::runHeadless(exe, {"--open-project", project}, dir.filePath("other-home"), dir.path());
    ASSERT_EQ(opened.status, 0) << opened.err.toStdString();
    EXPECT_TRUE(opened.err.contains(QStringLiteral("symbol(s) the parts are drawn with are in no library here, so "
                                                   "those parts show as boxes of their pins: "
                                                   "kelvora_imported:74LS125, ")))
        << opened.err.toStdString();
}
