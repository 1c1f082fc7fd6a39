// Automatic saving after a burst of edits, pausing it, and the sheet BOM sidecar with the move
// of legacy sidecars.
#include "helpers_archive.h"
#include "helpers_dialogs.h"
#include "helpers_lifecycle.h"

#include "mainwindow/actionregistry.h"
#include "mainwindow/mainwindow.h"
#include "model/project.h"
#include "session/projectarchive.h"

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QUndoStack>

namespace {

class AutoSaveTest : public ProjectWindowTest
{
protected:
    // The real interval is 5 s; the tests shorten it, keeping its single-shot restart.
    static constexpr int kInterval = 1000;

    void SetUp() override
    {
        ProjectWindowTest::SetUp();
        ASSERT_TRUE(window->autoSaveTimer()->isSingleShot());
        ASSERT_EQ(window->autoSaveTimer()->interval(), 5000);
        window->autoSaveTimer()->setInterval(kInterval);
    }

    void edit(double dx = 12.7)
    {
        window->session().undoStack()->push(new FakeCommand(window->session().project(), 2, dx));
    }

    // Components of the first sheet stored in the archive on disk.
    QList<Component> storedComponents(const QString& file)
    {
        Project reread;
        QString error;
        EXPECT_TRUE(ProjectArchive::open(file, &reread, nullptr, &error)) << error.toStdString();
        return reread.sheets.value(0).components;
    }
};

TEST_F(AutoSaveTest, ABurstOfEditsIsSavedOnceAfterTheLast)
{
    openSheets({"Main"});
    StatusLog status(window->statusBar());
    const QPointF start = window->session().project()->components.first().xy;
    QElapsedTimer sinceLastEdit;
    qint64 longestGap = 0;
    for (int i = 0; i < 10; ++i) {
        if (i > 0)
            longestGap = qMax(longestGap, sinceLastEdit.elapsed());
        // Started before the edit, which restarts the window's timer somewhere inside it: the time
        // since then is never less than the timer's.
        sinceLastEdit.start();
        edit();
        // Every edit counts the whole interval again.
        EXPECT_GT(window->autoSaveTimer()->remainingTime(), kInterval / 2);
        QTest::qWait(kInterval / 10);
    }
    // The wait after the last edit counts too: a save during it is no fault of the window.
    longestGap = qMax(longestGap, sinceLastEdit.elapsed());
    // A machine too busy to keep the edits within one interval (less the 5 % a coarse timer
    // may fire early) has not made a burst.
    if (longestGap >= kInterval * 95 / 100)
        GTEST_SKIP() << "edits were " << longestGap << " ms apart";
    EXPECT_EQ(status.count("Auto-saved"), 0);
    EXPECT_TRUE(window->session().project()->dirty);
    ASSERT_TRUE(QTest::qWaitFor([&] { return status.count("Auto-saved") > 0; }, 10000));
    // Qt's default coarse timers may fire up to 5 % early.
    EXPECT_GE(sinceLastEdit.elapsed(), kInterval * 95 / 100);
    QTest::qWait(kInterval * 2);
    EXPECT_EQ(status.count("Auto-saved"), 1);
    EXPECT_FALSE(window->session().project()->dirty);
    EXPECT_TRUE(window->session().undoStack()->isClean());
    const QList<Component> stored = storedComponents(path("p.scprj"));
    ASSERT_FALSE(stored.isEmpty());
    EXPECT_NEAR(stored.first().xy.x(), start.x() + 10 * 12.7, 1e-6);
}

TEST_F(AutoSaveTest, PausedWindowNeverSavesAndResumingWaitsForAnEdit)
{
    openSheets({"Main"});
    StatusLog status(window->statusBar());
    edit();
    ASSERT_TRUE(window->autoSaveTimer()->isActive());

    window->actions().action(ActionId::PauseAutoSave)->setChecked(true);
    EXPECT_EQ(status.count("Auto-save paused"), 1);
    EXPECT_FALSE(window->autoSaveTimer()->isActive());
    edit();
    edit();
    EXPECT_FALSE(window->autoSaveTimer()->isActive());
    // Even a timer that fires while paused writes nothing.
    window->onAutoSaveTimerFired();
    QTest::qWait(kInterval * 2);
    EXPECT_EQ(status.count("Auto-saved"), 0);
    EXPECT_TRUE(window->session().project()->dirty);

    window->actions().action(ActionId::PauseAutoSave)->setChecked(false);
    EXPECT_EQ(status.count("Auto-save resumed"), 1);
    EXPECT_FALSE(window->autoSaveTimer()->isActive());
    QTest::qWait(kInterval * 2);
    EXPECT_EQ(status.count("Auto-saved"), 0);

    edit();
    ASSERT_TRUE(QTest::qWaitFor([&] { return status.count("Auto-saved") == 1; }, 5000));
}

// A question about saving holds the automatic save, however long it stays open and whatever is
// edited meanwhile (a fetch may land): Discard leaves the file as it was when the question came,
// Cancel lets the due save run afterwards, and the user's own pause outlives the question.
TEST_F(AutoSaveTest, AQuestionAboutSavingHoldsTheAutomaticSave)
{
    window->autoSaveTimer()->setInterval(200);
    const auto closeWindow = [&] { window->close(); };
    const auto closeProject = [&] { window->actions().action(ActionId::CloseProject)->trigger(); };
    const struct
    {
        const char* name;
        std::function<void()> ask;
        QMessageBox::StandardButton answer;
        bool pausedBefore;
        bool savedAfter;
    } cases[] = {
        {"closing the window, Discard", closeWindow, QMessageBox::Discard, false, false},
        {"closing the project, Discard", closeProject, QMessageBox::Discard, false, false},
        {"closing the window, Cancel", closeWindow, QMessageBox::Cancel, false, true},
        {"closing the project, Cancel", closeProject, QMessageBox::Cancel, false, true},
        {"paused, closing the window, Cancel", closeWindow, QMessageBox::Cancel, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (window->session().project()) {
            window->session().project()->dirty = false;
            window->session().undoStack()->setClean();
        }
        window->actions().action(ActionId::PauseAutoSave)->setChecked(false);
        window->show();
        openSheets({"Main"});
        const QByteArray asked = readFileBytes(path("p.scprj"));
        window->actions().action(ActionId::PauseAutoSave)->setChecked(c.pausedBefore);
        StatusLog status(window->statusBar());
        edit();
        ASSERT_EQ(window->autoSaveTimer()->isActive(), !c.pausedBefore);

        DialogAnswerer answers;
        answers.then([&](QWidget* box) {
            QTest::qWait(600);
            edit();
            QTest::qWait(600);
            EXPECT_FALSE(window->autoSaveTimer()->isActive());
            DialogAnswerer::clickButton(c.answer)(box);
        });
        c.ask();
        EXPECT_EQ(answers.pending(), 0);
        EXPECT_EQ(readFileBytes(path("p.scprj")), asked);
        EXPECT_EQ(status.count("Auto-saved"), 0);
        EXPECT_EQ(window->autoSavePaused(), c.pausedBefore);
        EXPECT_EQ(window->actions().action(ActionId::PauseAutoSave)->isChecked(), c.pausedBefore);

        QTest::qWait(800);
        EXPECT_EQ(status.count("Auto-saved"), c.savedAfter ? 1 : 0);
        EXPECT_EQ(readFileBytes(path("p.scprj")) != asked, c.savedAfter);
    }
}

TEST_F(AutoSaveTest, AFailedAutoSaveKeepsTheProjectDirtyAndTheOldArchive)
{
    openSheets({"Main"});
    const QByteArray before = readFileBytes(path("p.scprj"));
    StatusLog status(window->statusBar());
    {
        // A full disk: no file can grow.
        ScopedFileSizeLimit limit(0);
        edit();
        ASSERT_TRUE(QTest::qWaitFor([&] { return status.any("Auto-save failed: "); }, 5000));
    }
    EXPECT_EQ(status.count("Auto-saved"), 0);
    EXPECT_TRUE(window->session().project()->dirty);
    EXPECT_EQ(readFileBytes(path("p.scprj")), before);
}

TEST_F(AutoSaveTest, NetlistDocumentGetsOnlyItsSidecar)
{
    const QString doc = writeNetlistDocument(work.path(), "board", makeSampleSheet("x", 0));
    ASSERT_TRUE(window->loadNetlistFile(doc, nullptr));
    EXPECT_EQ(window->sidecarDirectory(), work.path());
    const QString sidecar = path("Sheet1.sheet_bom.csv");
    QFile::remove(sidecar);

    StatusLog status(window->statusBar());
    edit();
    // The hub rewrites the sidecar after every content edit.
    EXPECT_TRUE(QFileInfo::exists(sidecar));
    EXPECT_TRUE(window->autoSaveTimer()->isActive());
    QFile::remove(sidecar);
    window->onAutoSaveTimerFired();
    EXPECT_TRUE(QFileInfo::exists(sidecar));
    EXPECT_EQ(status.count("Auto-saved"), 0);
    EXPECT_TRUE(QDir(work.path()).entryList({"*.scprj"}).isEmpty());
}

TEST_F(AutoSaveTest, SidecarFolderAndName)
{
    EXPECT_TRUE(window->sidecarDirectory().isEmpty());
    openSheets({"Sheet 2"}, "amp.v2.scprj");
    EXPECT_EQ(window->sidecarDirectory(), path("amp.v2_files/bom"));
    window->writeSheetBomSidecar();
    EXPECT_TRUE(QFileInfo::exists(path("amp.v2_files/bom/Sheet_2.sheet_bom.csv")));
    QFile csv(path("amp.v2_files/bom/Sheet_2.sheet_bom.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    EXPECT_TRUE(csv.readAll().contains("R1"));
}

TEST_F(AutoSaveTest, LegacySidecarsOfThisProjectMoveIntoItsFolder)
{
    // A folder shared with another project and a netlist document.
    const struct
    {
        const char* name;
        bool inSidecarFolder;     // a file of that name already in amp_files/bom
        const char* expectBeside; // "kept" or "gone" in the project's folder
        bool expectMoved;         // now in amp_files/bom with the legacy content
    } rows[] = {
        {"amp.sheet_bom.csv", true, "gone", false},       {"amp.import_bom.csv", true, "kept", false},
        {"amp.import_bom.csv.bak", false, "kept", false}, {"other.sheet_bom.csv", false, "kept", false},
        {"Sheet1.sheet_bom.csv", false, "kept", false},   {"AMP.SHEET_BOM.CSV", false, "kept", false},
        {"ampx.sheet_bom.csv", false, "kept", false},
    };
    const QString bom = path("amp_files/bom");
    ASSERT_TRUE(QDir().mkpath(bom));
    for (const auto& row : rows) {
        ASSERT_TRUE(writeFileBytes(path(row.name), QByteArray("legacy ") + row.name));
        if (row.inSidecarFolder) {
            ASSERT_TRUE(writeFileBytes(bom + "/" + row.name, "current"));
        }
    }
    ASSERT_TRUE(writeFileBytes(path("amp.SHEET_BOM.csv"), "legacy mixed case"));

    openSheets({"Main"}, "amp.scprj");

    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(QFileInfo::exists(path(row.name)), QByteArray(row.expectBeside) == "kept");
        if (row.inSidecarFolder) {
            EXPECT_EQ(readFileBytes(bom + "/" + row.name), QByteArray("current"));
        } else if (!row.expectMoved) {
            EXPECT_FALSE(QFileInfo::exists(bom + "/" + row.name));
        }
    }
    // A legacy sidecar of this project without a counterpart moves, whatever its suffix's case.
    EXPECT_FALSE(QFileInfo::exists(path("amp.SHEET_BOM.csv")));
    EXPECT_EQ(readFileBytes(bom + "/amp.SHEET_BOM.csv"), QByteArray("legacy mixed case"));
}

} // namespace
