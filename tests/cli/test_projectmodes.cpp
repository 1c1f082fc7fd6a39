// The headless project modes and the editor's start-up with a project argument, through the
// real executable. Each test runs a private copy of it beside a copy of its configuration
// folder, with its own settings, so that nothing outside the test's folder is written.
#include "helpers_editscript.h"
#include "helpers_executable.h"
#include "model/project.h"
#include "session/projectarchive.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Runs the project modes and the editor in child processes and judges them by exit status, output
// streams and the files left behind. The fixture's set-up installs the private executable and
// saves a small netlist with its BOM; a test then passes options to run(), which waits for the
// process and returns its results. The test folder is also the child's working directory, so
// relative names on a command line and path() in the test mean the same file. The editor test
// drives QProcess itself, because it has to look at a process that is still running.
struct RunResult
{
    // Stays -1 until a result is filled in, a value that no expectation here accepts.
    int status = -1;
    QByteArray out;
    QByteArray err;
};

// Three parts on two named nets with wires, and one text.
Project sampleDocument()
{
    Project doc;
    // Two pins on each of three parts make the 6 pins that the load report must show.
    doc.components = {edittest::twoPinPart("R1", "resistor", "10k", 254.0, "VIN", "MID"),
                      edittest::twoPinPart("R2", "resistor", "4k7", 508.0, "MID", "GND"),
                      edittest::twoPinPart("C1", "capacitor", "100n", 762.0, "MID", "GND")};
    // Each inner point list counts as one segment even where it bends: 1 for VIN, 3 for MID and 0
    // for GND make the 4 in the report. GND has pins but no wire and still counts as a net. MID's
    // three wires meet at (508, 330.2).
    doc.nets = {edittest::namedNet("VIN", {{"R1", "1"}}, {{QPointF(254.0, 215.9), QPointF(254.0, 177.8)}}),
                edittest::namedNet("MID", {{"R1", "2"}, {"R2", "1"}, {"C1", "1"}},
                                   {{QPointF(254.0, 292.1), QPointF(254.0, 330.2), QPointF(508.0, 330.2)},
                                    {QPointF(508.0, 215.9), QPointF(508.0, 330.2)},
                                    {QPointF(762.0, 215.9), QPointF(762.0, 330.2), QPointF(508.0, 330.2)}}),
                edittest::namedNet("GND", {{"R2", "2"}, {"C1", "2"}}, {})};
    TextAnnotation note;
    note.x = 100.0;
    note.y = 100.0;
    note.text = "divider";
    doc.textAnnotations = {note};
    return doc;
}

// GoogleTest builds a new fixture for each test, so no test sees the files or settings of another.
// A fatal failure in SetUp() keeps the test body from running.
class ProjectModesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        exe = clitest::installPrivateCopy(dir.path());
        ASSERT_FALSE(exe.isEmpty());

        Project doc = sampleDocument();
        QString error;
        // The message is only evaluated when the check fails, which is after the call, so it shows
        // what the call stored in error.
        ASSERT_TRUE(doc.saveNetlistJson(path("doc.netlist.json"), path("doc.bom.csv"), &error)) << error.toStdString();
    }

    QString path(const QString& name) const { return dir.filePath(name); }

    RunResult run(const QStringList& args)
    {
        const clitest::ProcessRun r = clitest::runHeadless(exe, args, dir.filePath("settings"), dir.path());
        return {r.status, r.out.toLocal8Bit(), r.err.toLocal8Bit()};
    }

    // Removes the folder with everything in it when the fixture is destroyed, so a child process
    // must have ended by then.
    QTemporaryDir dir;
    QString exe;
};

// The lines of a stream that begin with `start`; the Qt message log may add lines of its own to
// standard error.
QList<QByteArray> linesStartingWith(const QByteArray& text, const QByteArray& start)
{
    // Matches at the start of a line only; the same words further along a line do not count.
    QList<QByteArray> found;
    for (const QByteArray& line : text.split('\n')) {
        if (line.startsWith(start))
            found.append(line);
    }
    return found;
}

// The lines after the first one: the counts.
QList<QByteArray> countLines(const QByteArray& out, int n)
{
    // mid() stops at the end of the list, so output that is too short gives fewer lines and a
    // failed comparison rather than an index out of range.
    QList<QByteArray> lines = out.split('\n');
    return lines.mid(1, n);
}

// Takes one document through netlist, archive and back: the counts from the first load are the
// yardstick for those of the saved project.
TEST_F(ProjectModesTest, SavedProjectOpensWithTheSameCounts)
{
    const RunResult load = run({"--load-test", "doc.netlist.json"});
    ASSERT_EQ(load.status, 0) << load.err.toStdString();
    ASSERT_TRUE(load.out.startsWith("load-test OK: doc.netlist.json\n")) << load.out.toStdString();
    const QList<QByteArray> counts = countLines(load.out, 4);
    EXPECT_EQ(counts,
              QList<QByteArray>({"  components : 3", "  nets       : 3", "  pins       : 6", "  segments   : 4"}));

    // With --save-project added, the load report is gone and the single OK line is the whole
    // output.
    const RunResult save = run({"--load-test", "doc.netlist.json", "--save-project", "p.scprj"});
    ASSERT_EQ(save.status, 0) << save.err.toStdString();
    EXPECT_EQ(save.out, QByteArray("save-project OK: p.scprj\n"));

    const RunResult open = run({"--open-project", "p.scprj"});
    ASSERT_EQ(open.status, 0) << open.err.toStdString();
    ASSERT_TRUE(open.out.startsWith("open-project OK: p.scprj\n")) << open.out.toStdString();
    EXPECT_EQ(countLines(open.out, 4), counts);
    // One heading and four counts: unlike --load-test, this mode prints no further lines.
    EXPECT_EQ(open.out.count('\n'), 5);

    // Other tools accept the archive.
    const QString unzip = QStandardPaths::findExecutable("unzip");
    // unzip is optional on the test machine, but python3 below is required.
    if (unzip.isEmpty()) {
        GTEST_LOG_(INFO) << "unzip is not installed; its check is skipped";
    } else {
        QProcess check;
        check.start(unzip, {"-t", path("p.scprj")});
        ASSERT_TRUE(check.waitForFinished(30000));
        EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardOutput().toStdString();
    }
    const QString python = QStandardPaths::findExecutable("python3");
    ASSERT_FALSE(python.isEmpty());
    QProcess py;
    // testzip() returns the name of the first damaged member, or None. The two JSON files must be
    // the first members, in this order; more members may follow them.
    py.start(python,
             {"-c",
              "import sys, zipfile\n"
              "z = zipfile.ZipFile(sys.argv[1])\n"
              "bad = z.testzip()\n"
              "names = z.namelist()\n"
              "sys.exit(0 if bad is None and names[:2] == ['project.json', 'ide.json'] else 1)\n",
              path("p.scprj")});
    ASSERT_TRUE(py.waitForFinished(30000));
    EXPECT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();

    // Nothing was written beside the executable but its part store, nor into the settings of
    // the user running the test.
    EXPECT_FALSE(QFileInfo::exists(path("app/p.scprj")));
}

TEST_F(ProjectModesTest, LoadTestReportsWhatWasLoaded)
{
    const RunResult r = run({"--load-test", path("doc.netlist.json")});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const QList<QByteArray> lines = r.out.split('\n');
    // Guards the at() calls below, the highest of which reads index 11. Index 0 is the heading and
    // 1 to 4 are the counts, so the checks begin at 5.
    ASSERT_GE(lines.size(), 12);
    EXPECT_EQ(lines.at(5), QByteArray("  image      : (none)"));
    EXPECT_EQ(lines.at(6), QByteArray("  image size : (no image)"));
    // The command line names only the netlist, so the load has to find the BOM that was saved with
    // it.
    EXPECT_EQ(lines.at(7), ("  bom        : " + path("doc.bom.csv")).toUtf8());
    EXPECT_TRUE(lines.at(8).startsWith("  bom rows   : "));
    EXPECT_TRUE(lines.at(9).startsWith("  symbols    : "));
    EXPECT_NE(lines.at(9), QByteArray("  symbols    : 0"));
    EXPECT_EQ(lines.at(10), QByteArray("  bound      : 3 / 3"));
    EXPECT_TRUE(lines.at(11).startsWith("  junctions  : "));
    EXPECT_TRUE(linesStartingWith(r.err, "load-test").isEmpty()) << r.err.toStdString();
}

TEST_F(ProjectModesTest, FailuresGoToStandardErrorWithTheirStatus)
{
    // Status 2 stands for input that cannot be loaded, 3 for a project that cannot be written. The
    // last row loads well, but its target lies below doc.netlist.json, which is a regular file and
    // cannot hold other files.
    const struct
    {
        QStringList args;
        int status;
        const char* errStart;
    } rows[] = {
        {{"--open-project", "doc.netlist.json"}, 2, "open-project failed: "},
        {{"--open-project", "missing.scprj"}, 2, "open-project failed: "},
        {{"--load-test", "missing.netlist.json"}, 2, "load-test FAILED: "},
        {{"--load-test", "missing.scprj", "--save-project", "q.scprj"}, 2, "save-project: load failed: "},
        {{"--load-test", "doc.netlist.json", "--save-project", "doc.netlist.json/x.scprj"}, 3, "save-project failed: "},
    };
    // The same load saves without trouble to a plain name, so the status 3 in the table comes from
    // its target path.
    const RunResult save = run({"--load-test", "doc.netlist.json", "--save-project", "p.scprj"});
    ASSERT_EQ(save.status, 0) << save.err.toStdString();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.args.join(' ').toStdString());
        const RunResult r = run(row.args);
        EXPECT_EQ(r.status, row.status);
        // Exactly one line may carry the prefix; lines from Qt's own log are tolerated.
        EXPECT_EQ(linesStartingWith(r.err, row.errStart).size(), 1) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        EXPECT_FALSE(QFileInfo::exists(path("q.scprj")));
    }
}

// The editor opens a project named on the command line and keeps running.
TEST_F(ProjectModesTest, EditorOpensAProjectArgument)
{
    Project project;
    for (int s = 0; s < 2; ++s) {
        SheetEntry sheet;
        sheet.name = QStringLiteral("Sheet %1").arg(s + 1);
        sheet.components = sampleDocument().components;
        sheet.nets = sampleDocument().nets;
        project.sheets.append(sheet);
    }
    project.loadSheet(0);
    ProjectArchive archive;
    // The archive holds a plain pointer, so the project has to outlive the call to save().
    archive.project = &project;
    archive.path = path("fixture.scprj");
    QString error;
    ASSERT_TRUE(archive.save(&error)) << error.toStdString();

    QProcess proc;
    proc.setProcessEnvironment(clitest::headlessEnvironment(dir.filePath("settings")));
    proc.setWorkingDirectory(dir.path());
    proc.start(exe, {path("fixture.scprj"), "--no-recent"});
    ASSERT_TRUE(proc.waitForStarted(30000));

    // Opening the project puts it first in the recent list, after the window was shown.
    const QString settings = dir.filePath("settings/Tavimet Systems/kelvora.conf");
    QElapsedTimer clock;
    clock.start();
    bool opened = false;
    // Ends as soon as the name is found, after 60 seconds, or when the editor exits early.
    while (!opened && clock.elapsed() < 60000 && proc.state() == QProcess::Running) {
        // Waiting this way also runs the event loop, which lets QProcess notice that the child has
        // ended; a plain sleep would leave state() out of date.
        QTest::qWait(100);
        QFile file(settings);
        // The settings file may not exist yet; a failed open simply means another round.
        opened = file.open(QIODevice::ReadOnly) && file.readAll().contains("fixture.scprj");
    }
    EXPECT_TRUE(opened);
    // Leaves the editor half a second more, so that a crash just after opening the project is
    // caught too.
    QTest::qWait(500);
    EXPECT_EQ(proc.state(), QProcess::Running) << proc.readAllStandardError().toStdString();

    // Asks politely first and kills after 10 seconds, so that the child does not outlive the
    // test's folder.
    proc.terminate();
    if (!proc.waitForFinished(10000)) {
        proc.kill();
        proc.waitForFinished();
    }
    const QByteArray err = proc.readAllStandardError();
    EXPECT_TRUE(linesStartingWith(err, "open project from argument failed").isEmpty()) << err.toStdString();
}

} // namespace
