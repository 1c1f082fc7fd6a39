// The editor's start-up run inside this process: the window is shown with the project the
// arguments or the recent list name, and closing it ends the event loop cleanly.
#include "guihooks/guistartup.h"
#include "helpers_executable.h"
#include "mainwindow/mainwindow.h"
#include "model/project.h"
#include "session/projectarchive.h"
#include "session/projectsession.h"
#include "testsettings.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using clitest::copyTree;

SheetEntry sheet(const QString& name, const QString& refdes)
{
    SheetEntry s;
    s.name = name;
    Component c;
    c.refdes = refdes;
    c.cls = QStringLiteral("resistor");
    c.value = QStringLiteral("10k");
    c.xy = QPointF(254.0, 254.0);
    for (int i = 0; i < 2; ++i) {
        ComponentPin pin;
        pin.number = QString::number(i + 1);
        pin.net = i == 0 ? QStringLiteral("VIN") : QStringLiteral("GND");
        pin.wireXy = QPointF(254.0, i == 0 ? 215.9 : 292.1);
        pin.x = pin.wireXy.x() / 10.0;
        pin.y = pin.wireXy.y() / 10.0;
        c.pins.append(pin);
    }
    s.components = {c};
    return s;
}

// What the shown window held when the test closed it.
struct Session
{
    bool shown = false;
    bool closeAccepted = false;
    QString title;
    QStringList tabs;
    QString unexpectedDialog;
    // The global thread pool's size once the window had painted.
    int poolThreadsAfterPaint = 0;
};

// Runs the start-up with `args`; once the window shows, records it and closes it as a user
// would. A dialog that appears instead is recorded and closed, so the run always ends.
int runSession(const QStringList& args, Session& session)
{
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            session.unexpectedDialog = modal->windowTitle();
            modal->close();
            return;
        }
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* window = qobject_cast<MainWindow*>(widget);
            if (!window || !window->isVisible())
                continue;
            poll.stop();
            session.shown = true;
            // The start holds Qt's pool to one thread for its first paint only.
            QThreadPool* pool = QThreadPool::globalInstance();
            QTest::qWaitFor([&] { return pool->maxThreadCount() > 1; }, 5000);
            session.poolThreadsAfterPaint = pool->maxThreadCount();
            session.title = window->windowTitle();
            for (int i = 0; i < window->sheetTabs()->count(); ++i)
                session.tabs << window->sheetTabs()->tabText(i);
            session.closeAccepted = window->close();
            return;
        }
    });
    poll.start();
    // A run that does not end on its own is stopped with a status no clean run returns.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { QApplication::exit(99); });
    watchdog.start(60000);
    return runGuiStartup(*qApp, args);
}

class GuiSessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        isolateUserSettings(dir.filePath("settings"));
        ASSERT_TRUE(copyTree(QStringLiteral(KELVORA_BIN_DIR "/config"), dir.filePath("app/config")));
        ProjectSession::setApplicationFolder(dir.filePath("app"));

        Project project;
        project.sheets = {sheet(QStringLiteral("Power"), QStringLiteral("R1")),
                          sheet(QStringLiteral("Logic"), QStringLiteral("R2"))};
        project.loadSheet(0);
        ProjectArchive archive;
        archive.project = &project;
        archive.path = fixture();
        QString error;
        ASSERT_TRUE(archive.save(&error)) << error.toStdString();
    }

    void TearDown() override { ProjectSession::setApplicationFolder(QString()); }

    QString fixture() const { return dir.filePath("fixture.scprj"); }

    QTemporaryDir dir;
};

TEST_F(GuiSessionTest, ShowsTheProjectAndClosesCleanly)
{
    // Each row: the arguments after the program, the recent list, and the window's title and
    // sheet tabs when it was shown.
    const struct
    {
        const char* what;
        QStringList args;
        bool recent;
        const char* title;
        QStringList tabs;
    } rows[] = {
        {"project argument", {fixture(), "--no-recent"}, false, "Kelvora - fixture", {"Power", "Logic"}},
        {"most recent project", {}, true, "Kelvora - fixture", {"Power", "Logic"}},
        {"recent list ignored", {"--no-recent"}, true, "Kelvora", {}},
    };
    QThreadPool* pool = QThreadPool::globalInstance();
    // A single-core machine has no threads to give back.
    pool->setMaxThreadCount(4);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        QSettings().setValue(QStringLiteral("recent/projects"), row.recent ? QStringList{fixture()} : QStringList());
        const QByteArray before = [&] {
            QFile f(fixture());
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();

        Session session;
        const int status = runSession(QStringList{QStringLiteral("kelvora")} + row.args, session);
        EXPECT_EQ(status, 0);
        EXPECT_TRUE(session.shown);
        EXPECT_TRUE(session.closeAccepted);
        EXPECT_TRUE(session.unexpectedDialog.isEmpty()) << session.unexpectedDialog.toStdString();
        EXPECT_EQ(session.title, QString::fromUtf8(row.title));
        EXPECT_EQ(session.tabs, row.tabs);
        EXPECT_EQ(session.poolThreadsAfterPaint, 4);
        EXPECT_EQ(pool->maxThreadCount(), 4);

        // A clean close of an open project writes it once more; it still holds both sheets.
        Project reread;
        QString error;
        ASSERT_TRUE(ProjectArchive::open(fixture(), &reread, nullptr, &error)) << error.toStdString();
        ASSERT_EQ(reread.sheets.size(), 2);
        EXPECT_EQ(reread.sheets.at(1).components.value(0).refdes, QStringLiteral("R2"));
        if (row.tabs.isEmpty()) {
            QFile f(fixture());
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), before);
        }
    }
}

} // namespace
