// The editor start-up: the project argument, and the real executable run without a display.
#include "guihooks/guistartup.h"
#include "helpers_executable.h"
#include "mainwindow/mainwindow.h"
#include "model/project.h"
#include "session/projectsession.h"
#include "testsettings.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Creates or truncates the file with bytes that are no zip archive, so a .scprj made this way
// exists but cannot be opened as a project. False means the open or the write failed; the parent
// folder must already exist.
bool touch(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write("not a zip archive\n") > 0;
}

using clitest::copyTree;

} // namespace

TEST(GuiStartup, ProjectArgumentIsTheFirstExistingScprjFile)
{
    QTemporaryDir dir;
    const QString upper = dir.filePath("BOARD.SCPRJ");
    const QString lower = dir.filePath("b.scprj");
    const QString missing = dir.filePath("gone.scprj");
    const QString folder = dir.filePath("folder.scprj");
    ASSERT_TRUE(touch(upper));
    ASSERT_TRUE(touch(lower));
    ASSERT_TRUE(QDir().mkpath(folder));
    // This name exists on disk, so the empty result expected for it comes from the leading dashes
    // and not from a missing file.
    ASSERT_TRUE(touch(dir.filePath("--flag.scprj")));

    const struct
    {
        // The first row skips the missing file, then takes the upper-case name although a
        // lower-case one follows: argument order decides, and the suffix matches in either case.
        // The second passes over a folder with the right suffix.
        QStringList args;
        QString expected;
    } cases[] = {
        {{"kelvora", missing, upper, lower}, upper},
        {{"kelvora", folder, lower}, lower},
        {{"kelvora", "--flag.scprj", "--no-recent"}, QString()},
        {{upper}, QString()}, // index 0 is the program itself
        {{"kelvora", dir.filePath("b.scprj.bak"), "--no-recent", lower}, lower},
        {{"kelvora"}, QString()},
    };
    const QString previous = QDir::currentPath();
    // The bare "--flag.scprj" names the planted file only while this folder is the current one.
    QDir::setCurrent(dir.path());
    for (const auto& c : cases)
        EXPECT_EQ(projectArgument(c.args), c.expected) << c.args.join(' ').toStdString();
    // The working directory belongs to the whole process and the temporary folder is about to be
    // deleted, so later tests need the old one back.
    QDir::setCurrent(previous);
}

TEST(GuiStartup, StartupFileIsOpenedByKindOrRefusedWithAReason)
{
    // The first argument that is no option wins whatever its suffix, unlike projectArgument, which
    // would pass over board.txt.
    EXPECT_EQ(startupFileArgument({"kelvora", "--no-recent", "board.txt", "x.scprj"}), "board.txt");
    EXPECT_EQ(startupFileArgument({"kelvora", "--no-recent"}), QString());

    QTemporaryDir dir;
    isolateUserSettings(dir.filePath("settings"));
    ProjectSession::setApplicationFolder(dir.filePath("app"));
    const QString text = dir.filePath("notes.txt");
    ASSERT_TRUE(touch(text));
    const QString netlist = dir.filePath("sheet.netlist.json");
    Project sheet;
    Component r1;
    r1.refdes = QStringLiteral("R1");
    r1.cls = QStringLiteral("resistor");
    r1.value = QStringLiteral("1k");
    sheet.components.append(r1);
    QString writeError;
    ASSERT_TRUE(sheet.saveNetlistJson(netlist, QString(), &writeError)) << writeError.toStdString();

    MainWindow window;
    // All rows share one window. The netlist comes last, after both refusals, so the project
    // checked below is the one it loaded.
    const struct
    {
        QString path;
        bool opens;
    } cases[] = {{dir.filePath("missing.scprj"), false}, {text, false}, {netlist, true}};
    for (const auto& c : cases) {
        QString error;
        EXPECT_EQ(openStartupFile(window, c.path, &error), c.opens) << c.path.toStdString();
        // A refusal must give a reason, and a successful open must leave the text empty.
        EXPECT_EQ(error.isEmpty(), c.opens) << error.toStdString();
    }
    ASSERT_NE(window.session().project(), nullptr);
    EXPECT_EQ(window.session().project()->components.size(), 1);
    // The setting is static and outlives this test, while the folder is deleted with dir.
    ProjectSession::setApplicationFolder(QString());
}

namespace {

// Runs a private copy of the executable (so it finds its own copy of the configuration folder)
// with settings kept in a temporary folder, until `marker` shows on standard error or `ms` pass.
class ExecutableRun
{
public:
    // The checks are EXPECT because gtest's ASSERT macros return from the function, which a
    // constructor does not allow.
    ExecutableRun()
    {
        app = dir.filePath("app");
        EXPECT_TRUE(QDir().mkpath(app));
        EXPECT_TRUE(QFile::copy(QStringLiteral(KELVORA_BIN_DIR "/kelvora"), app + "/kelvora"));
        QFile::setPermissions(app + "/kelvora", QFile::permissions(app + "/kelvora") | QFile::ExeUser);
        EXPECT_TRUE(copyTree(QStringLiteral(KELVORA_BIN_DIR "/config"), app + "/config"));
    }

    QString path(const QString& name) const { return dir.filePath(name); }

    // Writes the settings file under the folder that run() passes as XDG_CONFIG_HOME, so it must
    // be called before run(). A failed ASSERT here leaves only this function, and the calling test
    // goes on.
    void setRecentProject(const QString& project)
    {
        const QString conf = dir.filePath("config-home/Tavimet Systems");
        QDir().mkpath(conf);
        QFile f(conf + "/kelvora.conf");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[recent]\nprojects=" + project.toUtf8() + "\n");
    }

    // True when the process was still running when the run ended (then it is terminated).
    // After the marker shows up the process is given settleMs more before it is stopped.
    bool run(const QStringList& args, const QByteArray& marker, int ms, int settleMs = 0)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("HOME", dir.filePath("home"));
        env.insert("XDG_CONFIG_HOME", dir.filePath("config-home"));
        env.insert("XDG_RUNTIME_DIR", dir.filePath("runtime"));
        QDir().mkpath(dir.filePath("runtime"));
        // The XDG rules want the runtime folder open to its owner alone, and Qt warns about other
        // permissions.
        QFile::setPermissions(dir.filePath("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        proc.setProcessEnvironment(env);
        proc.setWorkingDirectory(dir.path());
        proc.start(app + "/kelvora", args);
        // False therefore covers a program that never started as well as one that ended by itself.
        if (!proc.waitForStarted(10000))
            return false;
        QElapsedTimer clock;
        clock.start();
        // Ends at the marker, at the process's exit or after ms. The marker is sought in all the
        // text gathered so far, so one split between two reads is still found; an empty marker
        // means waiting for the other two.
        while (clock.elapsed() < ms && proc.state() == QProcess::Running) {
            proc.waitForReadyRead(100);
            err += proc.readAllStandardError();
            out += proc.readAllStandardOutput();
            if (!marker.isEmpty() && err.contains(marker))
                break;
        }
        // The settling time is counted from here, also when the marker never came; with settleMs 0
        // the loop does not run.
        clock.restart();
        while (clock.elapsed() < settleMs && proc.state() == QProcess::Running) {
            proc.waitForReadyRead(100);
            err += proc.readAllStandardError();
            out += proc.readAllStandardOutput();
        }
        // Taken before terminate(), so that the result tells whether the process was still running
        // by itself.
        const bool alive = proc.state() == QProcess::Running;
        if (alive) {
            proc.terminate();
            if (!proc.waitForFinished(10000)) {
                proc.kill();
                proc.waitForFinished();
            }
        }
        // Picks up what was written between the last read and the exit.
        err += proc.readAllStandardError();
        out += proc.readAllStandardOutput();
        return alive;
    }

    // Both buffers grow and are not cleared by run(), so a second run on one object would find the
    // first one's marker.
    QByteArray err;
    QByteArray out;

private:
    // Declared before proc and so destroyed after it: the process is gone before its folder is
    // removed.
    QTemporaryDir dir;
    QString app;
    QProcess proc;
};

} // namespace

TEST(GuiStartupExecutable, RunsWithoutADisplayUntilStopped)
{
    ExecutableRun run;
    // Wait for the libraries (slow on a busy machine), then for the window to be shown and the
    // event loop to turn.
    EXPECT_TRUE(run.run({"--no-recent"}, "symbols loaded", 30000, 2000)) << run.err.toStdString();
    // run() also returns true when the time passes without the marker, so the text is checked
    // separately.
    EXPECT_TRUE(run.err.contains("symbols loaded")) << run.err.toStdString();
    EXPECT_FALSE(run.err.contains("auto-open recent failed"));
}

TEST(GuiStartupExecutable, TriesTheMostRecentProjectAfterShowingTheWindow)
{
    ExecutableRun run;
    // The file must exist and be unreadable as a project, so that trying it leaves a message to
    // wait for.
    const QString broken = run.path("broken.scprj");
    ASSERT_TRUE(touch(broken));
    run.setRecentProject(broken);
    EXPECT_TRUE(run.run({}, "auto-open recent failed: ", 30000)) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("auto-open recent failed: ")) << run.err.toStdString();
}

TEST(GuiStartupExecutable, NoRecentAndProjectArgumentSkipTheRecentProject)
{
    ExecutableRun run;
    const QString broken = run.path("broken.scprj");
    ASSERT_TRUE(touch(broken));
    run.setRecentProject(broken);

    // Here the marker is the failure: a good run lasts the full 4000 ms without it, and a bad one
    // stops early.
    EXPECT_TRUE(run.run({"--no-recent"}, "auto-open recent failed: ", 4000));
    EXPECT_FALSE(run.err.contains("auto-open recent failed")) << run.err.toStdString();

    // A fresh object has empty buffers and its own settings folder, so the recent project is set
    // again. The broken file still lies in the first object's folder.
    ExecutableRun withArgument;
    withArgument.setRecentProject(broken);
    // The failure also raises a warning box, which keeps the process waiting until stopped.
    EXPECT_TRUE(withArgument.run({broken}, "open project from argument failed: ", 30000));
    EXPECT_TRUE(withArgument.err.contains("open project from argument failed: ")) << withArgument.err.toStdString();
    // One file is both argument and recent project, so only the wording of the message tells which
    // route tried it.
    EXPECT_FALSE(withArgument.err.contains("auto-open recent failed"));
}
