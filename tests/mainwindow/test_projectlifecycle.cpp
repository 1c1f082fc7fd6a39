// Project lifecycle through the window: save and open round trips, view state, failures that
// keep the old archive, recent projects, the commands of the File menu and closing.
#include "helpers_archive.h"
#include "helpers_dialogs.h"
#include "helpers_lifecycle.h"

#include "canvas/componentitem.h"
#include "canvas/placetool.h"
#include "canvas/schematicscene.h"
#include "canvas/schematicview.h"
#include "mainwindow/actionregistry.h"
#include "mainwindow/mainwindow.h"
#include "model/project.h"
#include "session/projectarchive.h"
#include "symbols/classfromsymbols.h"
#include "symbols/symbollibrary.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QSettings>
#include <QStatusBar>
#include <QTest>
#include <QUndoStack>

#include <functional>

namespace {

using LifecycleTest = ProjectWindowTest;

// What a sheet holds, independent of the grid snap and part-store upkeep of a load.
struct SheetSummary
{
    QString name;
    // Parts are compared by their designators alone, so a part that the grid snap has shifted
    // still compares equal.
    QString refs;
    // One entry for each net, its name and its number of segments, such as "N1/1" for net N1 with
    // a single segment. The points of the segments do not enter, so wire ends that follow a
    // snapped pin make no difference.
    QStringList nets;
    QStringList texts;
    // Tells only whether the sheet has an image, not what the image shows.
    bool hasBackdrop = false;

    // Compares member by member. The lists are order-sensitive, so the same nets in another order
    // make two summaries unequal.
    bool operator==(const SheetSummary&) const = default;
};

SheetSummary summarise(const SheetEntry& sheet)
{
    SheetSummary s;
    s.name = sheet.name;
    s.refs = refdesList(sheet.components);
    for (const Net& net : sheet.nets)
        s.nets << net.name + QStringLiteral("/%1").arg(net.segments.size());
    for (const TextAnnotation& t : sheet.textAnnotations)
        s.texts << t.text;
    s.hasBackdrop = !sheet.image.isNull();
    return s;
}

// Keeps the order of the sheets, so comparing two results also checks how many sheets there are
// and where each one stands.
QList<SheetSummary> summarise(const QList<SheetEntry>& sheets)
{
    QList<SheetSummary> out;
    for (const SheetEntry& sheet : sheets)
        out << summarise(sheet);
    return out;
}

// GoogleTest finds this printer by argument-dependent lookup, so it has to stay in the namespace
// of SheetSummary. It writes the name, the designators and the nets.
void PrintTo(const SheetSummary& s, std::ostream* os)
{
    *os << s.name.toStdString() << " [" << s.refs.toStdString() << "] " << s.nets.join(',').toStdString();
}

TEST_F(LifecycleTest, ThreeSheetsRoundTripThroughSaveAndOpen)
{
    // Two names share one file stem; the third sheet has no name at all.
    Project source = makeThreeSheetProject();
    ASSERT_TRUE(writeProjectArchive(path("src.scprj"), source));
    QString error;
    ASSERT_TRUE(window->openProject(path("src.scprj"), &error)) << error.toStdString();
    // Taken from the opened document, so the checks below are about what the load produced and not
    // about what was put into the archive.
    const QList<SheetSummary> expected = summarise(window->session().project()->sheets);
    ASSERT_EQ(expected.size(), 3);
    EXPECT_EQ(expected.at(0).name, QStringLiteral("Power supply"));
    EXPECT_EQ(expected.at(1).name, QStringLiteral("Power_supply"));
    EXPECT_TRUE(expected.at(1).hasBackdrop);
    EXPECT_EQ(window->session().project()->pageSize, QStringLiteral("A3"));
    EXPECT_EQ(window->scene()->pageSize(), SchematicScene::A3);

    // Edit the second sheet, save through the window, open in a fresh window.
    window->sheetTabs()->setCurrentIndex(1);
    // The parts in project->components are those of the active sheet, so the tab switch has to
    // come before this push. QUndoStack::push() runs the command's redo at once, and the position
    // read next is therefore already the moved one.
    window->session().undoStack()->push(new FakeCommand(window->session().project(), 2, 12.7));
    const QPointF moved = window->session().project()->components.first().xy;
    ASSERT_TRUE(window->saveProject(path("copy.scprj"), &error)) << error.toStdString();
    EXPECT_EQ(window->session().projectPath(), path("copy.scprj"));
    EXPECT_FALSE(window->session().project()->dirty);
    EXPECT_TRUE(window->session().undoStack()->isClean());
    // Summarised after the save, so the comparison below sets what this window holds against what
    // another window reads back from the file.
    const QList<SheetSummary> saved = summarise(window->session().project()->sheets);

    MainWindow other;
    ASSERT_TRUE(other.openProject(path("copy.scprj"), &error)) << error.toStdString();
    EXPECT_EQ(summarise(other.session().project()->sheets), saved);
    EXPECT_EQ(other.session().project()->pageSize, QStringLiteral("A3"));
    EXPECT_EQ(other.scene()->pageSize(), SchematicScene::A3);
    EXPECT_EQ(other.sheetTabs()->count(), 3);
    // The edit has to turn up in the second sheet, the one that was active when it was made. The
    // tolerance allows for the coordinate having passed through the file.
    EXPECT_NEAR(other.session().project()->sheets.at(1).components.first().xy.x(), moved.x(), 1e-6);
    EXPECT_FALSE(other.session().project()->dirty);
}

TEST_F(LifecycleTest, PageSizeChoiceSurvivesSaveAndOpen)
{
    openSheets({"A"});
    EXPECT_EQ(window->scene()->pageSize(), SchematicScene::A4);
    // Triggering the action takes the same route as the menu entry. The choice makes no undo
    // command, so the dirty flag is what marks the document as unsaved.
    window->actions().action(ActionId::PageA3)->trigger();
    EXPECT_TRUE(window->session().project()->dirty);
    QString error;
    ASSERT_TRUE(window->saveProject(path("p.scprj"), &error)) << error.toStdString();

    MainWindow other;
    ASSERT_TRUE(other.openProject(path("p.scprj"), &error)) << error.toStdString();
    EXPECT_EQ(other.session().project()->pageSize, QStringLiteral("A3"));
    // The check marks have to follow the loaded page size too, so that the menu agrees with the
    // document in a window where nobody chose a size.
    EXPECT_TRUE(other.actions().action(ActionId::PageA3)->isChecked());
    EXPECT_FALSE(other.actions().action(ActionId::PageA4)->isChecked());
}

TEST_F(LifecycleTest, ViewStateIsRestored)
{
    openSheets({"A"});
    window->scene()->setGridMm(2.54);
    ProjectArchive archive;
    // The archive is given a plain pointer, so this copy has to outlive the saves below. Working
    // on a copy also keeps the window's own document out of the test.
    Project copy = *window->session().project();
    archive.project = &copy;
    archive.path = path("state.scprj");

    // Each row: the stored active tool and which tool action ends up checked.
    const struct
    {
        // Tool names are matched with their case: "Wire" selects the wire tool, while "wire" and
        // the empty name end at the select tool.
        const char* tool;
        const char* checked;
    } rows[] = {{"Wire", "Wire"}, {"Place", "Place"}, {"wire", "Select"}, {"", "Select"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.tool);
        archive.ide.activeTool = QString::fromUtf8(row.tool);
        archive.ide.gridMm = 2.54;
        archive.ide.zoom = 0.5;
        // A centre other than 0, 0 is what makes this count as a saved view. With both coordinates
        // at zero the open would fit the drawing instead, and the stored zoom could not be
        // checked.
        archive.ide.sceneCenterX = 40.0;
        ASSERT_TRUE(archive.save(nullptr));
        // A new window for each row, so the tool left active by one row cannot pass for the result
        // of the next.
        MainWindow other;
        // The place tool starts only with a symbol to place.
        other.placeTool()->setSymbol(other.session().library()->find("Device:R"), "Device:R", 1);
        ASSERT_TRUE(other.openProject(path("state.scprj"), nullptr));
        // If none of the three actions is checked the result is an empty string, which matches no
        // row and so fails the comparison.
        const QString checked = other.actions().action(ActionId::SelectTool)->isChecked() ? "Select"
            : other.actions().action(ActionId::WireTool)->isChecked()                     ? "Wire"
            : other.actions().action(ActionId::PlaceTool)->isChecked()                    ? "Place"
                                                                                          : "";
        EXPECT_EQ(checked, QString::fromUtf8(row.checked));
        EXPECT_DOUBLE_EQ(other.scene()->gridMm(), 2.54);
        EXPECT_NEAR(other.view()->currentScale(), 0.5, 1e-9);
    }

    // A zoom no view can reach leaves the view's scale as it was.
    for (const double zoom : {1e300, 1e-300, 0.0, -2.0}) {
        SCOPED_TRACE(zoom);
        // Starts again from the defaults, so neither the tool nor the grid of the last row above
        // takes part in these cases.
        archive.ide = IdeState();
        archive.ide.zoom = zoom;
        // As above, a centre off the origin keeps the open from fitting the drawing, which would
        // change the scale for another reason.
        archive.ide.sceneCenterY = -30.0;
        ASSERT_TRUE(archive.save(nullptr));
        MainWindow other;
        // Read before the open from the same window, because the rule is that the scale stays as
        // it was, not that it takes a certain value.
        const double before = other.view()->currentScale();
        ASSERT_TRUE(other.openProject(path("state.scprj"), nullptr));
        EXPECT_DOUBLE_EQ(other.view()->currentScale(), before);
    }

    // A file without a saved view (centre 0, 0, as a window never shown saves it) opens with the
    // whole drawing in view, even when it lies far from the origin and is larger than the view
    // at 100 %.
    Project far = copy;
    // Four columns 500 apart and three rows 400 apart: the first part lies at 4000, 3000 and the
    // last, with i = 11, at 4000 + 500 * 3 = 5500 and 3000 + 400 * 2 = 3800. The 1500 by 800
    // spread does not fit an 800 by 600 window at scale 1.
    for (int i = 0; i < 12; ++i) {
        Component c;
        c.refdes = QStringLiteral("R%1").arg(100 + i);
        c.cls = QStringLiteral("resistor");
        c.xy = QPointF(4000.0 + 500.0 * (i % 4), 3000.0 + 400.0 * (i / 4));
        far.components.append(c);
    }
    archive.project = &far;
    archive.ide = IdeState();
    // Stored as 100 %, so a scale below 1 at the end can only come from fitting the drawing.
    archive.ide.zoom = 1.0;
    ASSERT_TRUE(archive.save(nullptr));
    MainWindow other;
    other.resize(800, 600);
    other.show();
    // What is visible depends on the size of the viewport, so the window has to be on screen
    // before the project is opened.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    ASSERT_TRUE(other.openProject(path("state.scprj"), nullptr));
    const QRectF visible = other.view()->mapToScene(other.view()->viewport()->rect()).boundingRect();
    // Starts as a null rectangle, and uniting that with another rectangle gives the other one. The
    // origin is therefore not drawn into the bounds, which would make the check about a much
    // larger area.
    QRectF parts;
    for (QGraphicsItem* item : other.scene()->items()) {
        if (item->type() == ComponentItem::Type)
            parts = parts.united(item->sceneBoundingRect());
    }
    // Without this check an empty scene would show up below as parts outside the view, which is a
    // different failure.
    ASSERT_FALSE(parts.isEmpty());
    EXPECT_TRUE(visible.contains(parts)) << "parts outside the opened view";
    EXPECT_LT(other.view()->currentScale(), 1.0);
}

TEST_F(LifecycleTest, FailedSaveKeepsTheOldArchiveAndTheState)
{
    openSheets({"A", "B"});
    // The bytes on disk before the edit; after each failed save the file has to match them
    // exactly.
    const QByteArray before = readFileBytes(path("p.scprj"));
    // Leaves the document unsaved and the undo stack off its clean index, so the checks below can
    // tell whether a failed save wrongly marked either as saved.
    window->session().undoStack()->push(new FakeCommand(window->session().project(), 2, 12.7));
    const QStringList recentBefore = window->recentProjects();

    // Each row makes the write fail another way.
    const struct
    {
        const char* what;
        std::function<void()> arrange;
        std::function<void()> undo;
    } rows[] = {
        {"file size limit hit", [] {}, [] {}},
        {"disk full", [] {}, [] {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        row.arrange();
        QString error;
        bool ok = true;
        if (QByteArray(row.what) == "disk full") {
            // Half the size of the old archive lets the write begin and stops it partway, while
            // the limit of zero in the other branch refuses the first byte. The limit is confined
            // to its block, so the checks afterwards run without it.
            ScopedFileSizeLimit limit(before.size() / 2);
            ok = window->saveProject(path("p.scprj"), &error);
        } else {
            ScopedFileSizeLimit limit(0);
            ok = window->saveProject(path("p.scprj"), &error);
        }
        row.undo();
        EXPECT_FALSE(ok);
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(readFileBytes(path("p.scprj")), before);
        // The partly written file must not stay behind next to the archive.
        EXPECT_FALSE(QFileInfo::exists(path("p.scprj.tmp")));
        EXPECT_TRUE(window->session().project()->dirty);
        EXPECT_FALSE(window->session().undoStack()->isClean());
        // A save that failed must not move its path up the list of recent projects either.
        EXPECT_EQ(window->recentProjects(), recentBefore);
    }

    // The Save command reports the failure in a box and keeps the window's state.
    DialogAnswerer answers;
    // Queued before the command runs, because the message box waits for its answer inside
    // onProjectSave().
    answers.then(DialogAnswerer::clickButton(QMessageBox::Ok));
    {
        ScopedFileSizeLimit limit(0);
        window->onProjectSave();
    }
    ASSERT_EQ(answers.seen().size(), 1);
    // Only the start is compared, since the reason after the last colon may differ from one system
    // to another.
    EXPECT_TRUE(answers.seen().first().startsWith("Save failed: Failed to write project archive: "));
    EXPECT_TRUE(window->session().project()->dirty);
}

TEST_F(LifecycleTest, SaveWithoutProject)
{
    QString error;
    EXPECT_FALSE(window->saveProject(path("x.scprj"), &error));
    EXPECT_EQ(error, QStringLiteral("No project loaded."));
    StatusLog status(window->statusBar());
    window->onProjectSave();
    // QStatusBar signals no change when the text it already shows is set again. Clearing it in
    // between lets the second "Nothing to save" be counted.
    window->statusBar()->clearMessage();
    window->onProjectSaveAs();
    EXPECT_EQ(status.count("Nothing to save"), 2);
    EXPECT_FALSE(QFileInfo::exists(path("x.scprj")));
}

TEST_F(LifecycleTest, FailedOpenKeepsTheOpenProject)
{
    openSheets({"A", "B"});
    window->session().undoStack()->push(new FakeCommand(window->session().project(), 2, 12.7));
    // Kept as a pointer, so the checks below prove that the very same document object is still
    // open, not an equal one loaded again.
    Project* before = window->session().project();
    ASSERT_TRUE(writeFileBytes(path("junk.scprj"), "not a zip at all"));
    QString error;
    {
        DialogAnswerer discard;
        // The question about unsaved changes is asked although the file turns out to be
        // unreadable. Answering Discard only permits the replacement; the document may go only
        // once the new one has been read.
        discard.then(DialogAnswerer::clickButton(QMessageBox::Discard));
        EXPECT_FALSE(window->openProject(path("junk.scprj"), &error));
        // No answer left over means the question was really asked.
        EXPECT_EQ(discard.pending(), 0);
    }
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(window->session().project(), before);
    EXPECT_EQ(window->session().projectPath(), path("p.scprj"));
    // The edit is still on the stack, so the user can undo it after the failed open.
    EXPECT_EQ(window->session().undoStack()->count(), 1);

    // Cancelling the unsaved-changes question cancels the open.
    DialogAnswerer answers;
    answers.then(DialogAnswerer::clickButton(QMessageBox::Cancel));
    EXPECT_FALSE(window->openProject(path("p.scprj"), &error));
    // A cancelled open returns false like a failed one; the text is what tells the two apart.
    EXPECT_EQ(error, QStringLiteral("Cancelled."));
    EXPECT_EQ(window->session().project(), before);
}

TEST_F(LifecycleTest, RecentProjectsNewestFirstAtMostTen)
{
    // With nothing to list the submenu is not offered, rather than opening onto nothing.
    QAction* submenu = nullptr;
    for (QAction* entry : menuNamed(window.get(), QStringLiteral("&File"))->actions()) {
        if (entry->text() == QStringLiteral("&Recent Projects"))
            submenu = entry;
    }
    ASSERT_NE(submenu, nullptr);
    ASSERT_TRUE(window->recentProjects().isEmpty());
    EXPECT_FALSE(submenu->isVisible());
    // The test creates no file under this path, and the list takes it all the same: entries are
    // not checked against the disk when they are added.
    window->pushRecentProject(QStringLiteral("/p/1.scprj"));
    EXPECT_TRUE(submenu->isVisible());
    EXPECT_TRUE(submenu->isEnabled());

    // Path 1 is already listed and is only moved to the front. Eleven different paths have then
    // been pushed, ten are kept, and the oldest, path 1, drops out: the list runs from 11 down to
    // 2.
    for (int i = 1; i <= 11; ++i)
        window->pushRecentProject(QStringLiteral("/p/%1.scprj").arg(i));
    QStringList recent = window->recentProjects();
    ASSERT_EQ(recent.size(), 10);
    EXPECT_EQ(recent.first(), QStringLiteral("/p/11.scprj"));
    EXPECT_EQ(recent.last(), QStringLiteral("/p/2.scprj"));

    // A path already in the list moves to the front instead of being added twice. Path 5 goes from
    // the seventh place to the first, and the size stays at ten.
    window->pushRecentProject(QStringLiteral("/p/5.scprj"));
    recent = window->recentProjects();
    EXPECT_EQ(recent.size(), 10);
    EXPECT_EQ(recent.first(), QStringLiteral("/p/5.scprj"));
    EXPECT_EQ(recent.count(QStringLiteral("/p/5.scprj")), 1);
    EXPECT_EQ(window->mostRecentProject(), QStringLiteral("/p/5.scprj"));

    ASSERT_EQ(window->recentProjectActions().size(), 10);
    // The text carries a number as keyboard mnemonic, while the data holds the bare path. Code
    // that opens an entry has to use the data.
    EXPECT_EQ(window->recentProjectActions().first()->text(), QStringLiteral("&1 /p/5.scprj"));
    EXPECT_EQ(window->recentProjectActions().first()->data().toString(), QStringLiteral("/p/5.scprj"));
    EXPECT_TRUE(window->recentProjectActions().last()->isVisible());

    // A fresh window fills the submenu from the settings; unused entries stay hidden.
    QSettings().setValue("recent/projects", QStringList({"/p/a.scprj", "/p/50%.scprj"}));
    MainWindow other;
    EXPECT_EQ(other.recentProjectActions().at(1)->text(), QStringLiteral("&2 /p/50%.scprj"));
    // The actions for unfilled places exist but are hidden, so the third one can be asked for
    // although only two paths are stored.
    EXPECT_FALSE(other.recentProjectActions().at(2)->isVisible());
}

TEST_F(LifecycleTest, OpenRecentOpensTheActionsPath)
{
    openSheets({"A"}, "first.scprj");
    openSheets({"B", "C"}, "second.scprj");
    // Opening the second project put it at the front, which leaves the first at index 1. The
    // trigger below relies on that place.
    ASSERT_EQ(window->recentProjects().value(1), path("first.scprj"));
    window->recentProjectActions().at(1)->trigger();
    EXPECT_EQ(window->session().projectPath(), path("first.scprj"));
    EXPECT_EQ(tabLabels(), QStringList({"A"}));
}

TEST_F(LifecycleTest, CreateProjectWritesAnEmptyTitledProject)
{
    // A project just opened is clean, so no question about unsaved changes comes before the file
    // dialog.
    openSheets({"A"});
    DialogAnswerer answers;
    // The name is chosen without a suffix; the path checked below shows that .scprj is added to
    // it.
    answers.then(DialogAnswerer::chooseFile(path("sub/fresh")));
    QDir().mkpath(path("sub"));
    StatusLog status(window->statusBar());
    window->onProjectNew();
    ASSERT_EQ(answers.pending(), 0);
    EXPECT_TRUE(answers.seen().value(0).startsWith("Create Project - choose location and name"));
    EXPECT_EQ(window->session().projectPath(), path("sub/fresh.scprj"));
    EXPECT_TRUE(QFileInfo::exists(path("sub/fresh.scprj")));
    EXPECT_TRUE(window->session().project()->components.isEmpty());
    EXPECT_EQ(tabLabels(), QStringList({"Sheet1"}));
    // The chosen folder is remembered both in the window and in the settings, where a later window
    // can find it.
    EXPECT_EQ(window->lastOpenDir(), path("sub"));
    EXPECT_EQ(QSettings().value("io/lastOpenDir").toString(), path("sub"));
    EXPECT_EQ(status.count("Created project fresh.scprj"), 1);
    EXPECT_EQ(window->mostRecentProject(), path("sub/fresh.scprj"));
}

TEST_F(LifecycleTest, SaveAsMovesTheProject)
{
    openSheets({"A", "B"});
    DialogAnswerer answers;
    // The suffix is recognised in any mix of case here: the name is kept as typed, with no second
    // .scprj after it.
    answers.then(DialogAnswerer::chooseFile(path("renamed.SCPRJ")));
    window->onProjectSaveAs();
    EXPECT_EQ(window->session().projectPath(), path("renamed.SCPRJ"));
    Project reread;
    // Reads the file directly rather than through the window, so the sheets counted are those on
    // disk. The view state and the error text are not wanted, hence the two nulls.
    ASSERT_TRUE(ProjectArchive::open(path("renamed.SCPRJ"), &reread, nullptr, nullptr));
    EXPECT_EQ(reread.sheets.size(), 2);
}

TEST_F(LifecycleTest, ClosingWithUnsavedChanges)
{
    // Each row: titled or not, the answers given, whether the window closes, whether the
    // archive was rewritten.
    const struct
    {
        const char* what;
        bool titled;
        QList<DialogAnswerer::Answer> answers;
        bool closes;
        bool written;
    } rows[] = {
        {"cancel", true, {DialogAnswerer::clickButton(QMessageBox::Cancel)}, false, false},
        {"discard", true, {DialogAnswerer::clickButton(QMessageBox::Discard)}, true, false},
        {"save titled", true, {DialogAnswerer::clickButton(QMessageBox::Save)}, true, true},
        {"save untitled, dialog cancelled",
         false,
         {DialogAnswerer::clickButton(QMessageBox::Save), DialogAnswerer::cancel()},
         false,
         false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // A row may have closed its window, so the next one starts with a new one.
        createWindow();
        if (row.titled) {
            openSheets({"A"}, QStringLiteral("close.scprj"));
        } else {
            // A netlist gives the window a document without an archive path. Answering Save then
            // leads to a file dialog, and cancelling that has to keep the window open.
            const QString doc = writeNetlistDocument(work.path(), "close", makeSampleSheet("x", 0));
            ASSERT_TRUE(window->loadNetlistFile(doc, nullptr));
        }
        // Removed after the open, so that the file's existence at the end proves the close wrote
        // it.
        QFile::remove(path("close.scprj"));
        window->show();
        window->session().undoStack()->push(new FakeCommand(window->session().project(), 2, 12.7));
        // Stopped after the edit, so that an automatic save cannot write the archive or clear the
        // unsaved state before the close does its own work.
        window->autoSaveTimer()->stop();

        DialogAnswerer answers;
        for (const auto& a : row.answers)
            answers.then(a);
        // QWidget::close() returns false when the close event was ignored, which is how a
        // cancelled question shows here.
        EXPECT_EQ(window->close(), row.closes);
        EXPECT_EQ(answers.pending(), 0);
        EXPECT_TRUE(answers.seen().value(0).startsWith("Save changes before closing?: "));
        EXPECT_EQ(QFileInfo::exists(path("close.scprj")), row.written);
    }
}

TEST_F(LifecycleTest, CleanCloseRewritesTheArchive)
{
    openSheets({"A"});
    window->show();
    // With the file gone, finding it again after the close shows that even an unchanged project is
    // written.
    QFile::remove(path("p.scprj"));
    // No answer is queued, as a clean project must close without asking anything.
    DialogAnswerer answers;
    EXPECT_TRUE(window->close());
    EXPECT_TRUE(answers.seen().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(path("p.scprj")));

    // A failing flush is only logged: the window closes all the same.
    createWindow();
    openSheets({"A"});
    window->show();
    {
        ScopedFileSizeLimit limit(0);
        EXPECT_TRUE(window->close());
    }
    EXPECT_TRUE(answers.seen().isEmpty());
}

TEST_F(LifecycleTest, PromptTestsTheDirtyFlagWhileClosingAlsoTestsTheUndoStack)
{
    openSheets({"A"});
    window->show();
    window->session().undoStack()->push(new FakeCommand(window->session().project(), 2, 12.7));
    // Makes the two marks disagree: the flag says saved, while the undo stack stands one command
    // past its clean index.
    window->session().project()->dirty = false;
    DialogAnswerer answers;
    // Looks at the flag alone, so it lets the caller go on without a question.
    EXPECT_TRUE(window->maybeSaveChanges());
    EXPECT_TRUE(answers.seen().isEmpty());
    answers.then(DialogAnswerer::clickButton(QMessageBox::Cancel));
    // The close also looks at the undo stack and therefore asks; Cancel then keeps the window
    // open.
    EXPECT_FALSE(window->close());
    EXPECT_EQ(answers.seen().size(), 1);
}

TEST_F(LifecycleTest, ClassesFollowTheirSymbols)
{
    // Each row: the component's class and lib id, the BOM keys before, the class after and
    // the BOM keys after.
    const struct
    {
        const char* cls;
        const char* libId;
        // Keys join class and value with a bar, as in "ic|BC547". When the class changes, the
        // entry has to move to the new key or the part loses its notes.
        QStringList keysBefore;
        const char* clsAfter;
        QStringList keysAfter;
    } rows[] = {
        {"IC ", "Device:Q_NPN_BCE", {"IC |BC547"}, "transistor", {"transistor|BC547"}},
        {"ic", "Device:Q_NPN_BCE", {"ic|BC547", "transistor|BC547"}, "transistor", {"ic|BC547", "transistor|BC547"}},
        {"", "Device:Q_NPN_BCE", {}, "transistor", {}},
        {"resistor", "Device:Q_NPN_BCE", {"resistor|BC547"}, "resistor", {"resistor|BC547"}},
        {"ic", "Nowhere:Nothing", {"ic|BC547"}, "ic", {"ic|BC547"}},
        // A symbol whose class cannot be told leaves the class alone.
        {"ic", "Device:Opamp", {"ic|BC547"}, "ic", {"ic|BC547"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.cls);
        auto doc = std::make_unique<Project>();
        Component c;
        c.refdes = "U1";
        c.cls = QString::fromUtf8(row.cls);
        c.value = "BC547";
        c.symbolRef = QString::fromUtf8(row.libId);
        doc->components = {c};
        for (const QString& key : row.keysBefore) {
            BomMeta meta;
            // Each entry carries its own original key as its notes, which makes it traceable after
            // a rename.
            meta.notes = key;
            doc->bomMeta.insert(key, meta);
        }
        normalizeClassesFromSymbols(*doc, *window->session().library());
        EXPECT_EQ(doc->components.first().cls, QString::fromUtf8(row.clsAfter));
        EXPECT_EQ(QStringList(doc->bomMeta.keys()), row.keysAfter);
        if (!row.keysBefore.isEmpty()) {
            // In the first row the entry now under "transistor|BC547" still holds "IC |BC547", so
            // the data moved with the key. In the second row that key was already taken and keeps
            // its own notes: an existing entry is not overwritten.
            EXPECT_EQ(doc->bomMeta.value(row.keysAfter.last()).notes, row.keysBefore.last());
        }
        // Fitting the class to the symbol is not an edit by the user, so it must not leave the
        // document unsaved.
        EXPECT_FALSE(doc->dirty);
    }
}

TEST_F(LifecycleTest, WindowTitleFollowsTheDocument)
{
    // Each step acts on the window and names the title it leaves.
    const struct
    {
        const char* what;
        std::function<void()> act;
        const char* title;
    } steps[] = {
        {"nothing open", [] {}, "Kelvora"},
        {"archive opened",
         [&] {
             // The dot inside the name shows that only the last suffix is dropped: "amp.v2.scprj"
             // gives "amp.v2".
             openSheets({"A", "B"}, "amp.v2.scprj");
         },
         "Kelvora - amp.v2"},
        {"edited", [&] { window->session().undoStack()->push(new FakeCommand(window->session().project(), 2, 12.7)); },
         "Kelvora - amp.v2*"},
        {"undone", [&] { window->session().undoStack()->undo(); }, "Kelvora - amp.v2"},
        // A page choice bypasses the undo stack: back at the clean index it is still unsaved.
        {"page size", [&] { window->actions().action(ActionId::PageA3)->trigger(); }, "Kelvora - amp.v2*"},
        {"edited and undone",
         [&] {
             // The pair brings the stack back to its clean index, yet the star stays, because the
             // page choice before it is still unsaved.
             window->session().undoStack()->push(new FakeCommand(window->session().project(), 2, 12.7));
             window->session().undoStack()->undo();
         },
         "Kelvora - amp.v2*"},
        {"saved as", [&] { ASSERT_TRUE(window->saveProject(path("board.scprj"), nullptr)); }, "Kelvora - board"},
        {"netlist loaded",
         [&] {
             // A document loaded from a netlist is titled with its full file name, suffixes
             // included, unlike an archive.
             const QString doc = writeNetlistDocument(work.path(), "net", makeSampleSheet("x", 0));
             ASSERT_TRUE(window->loadNetlistFile(doc, nullptr));
         },
         "Kelvora - net.netlist.json"},
        {"closed", [&] { window->onProjectClose(); }, "Kelvora"},
    };
    // The steps share one window and build on each other, so their order matters and none can be
    // taken out alone.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        // A failed ASSERT inside a step returns only from that step's lambda; the title is still
        // compared afterwards.
        step.act();
        EXPECT_EQ(window->windowTitle(), QString::fromUtf8(step.title));
    }
}

TEST_F(LifecycleTest, OnlyAShownWindowStoresItsViewLayout)
{
    // Each row: whether the window is on screen, and whether its zoom and layout are stored.
    for (const bool shown : {false, true}) {
        SCOPED_TRACE(shown ? "shown" : "hidden");
        createWindow();
        openSheets({"A"});
        if (shown) {
            window->resize(900, 700);
            window->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        }
        // Zoomed in both cases, so the 1.0 expected from the hidden window shows that its scale
        // was not stored, rather than that it was never changed.
        window->zoomToFactor(2.0);
        const double scale = window->view()->currentScale();
        ASSERT_TRUE(window->saveProject(path("layout.scprj"), nullptr));

        Project reread;
        IdeState state;
        QString error;
        ASSERT_TRUE(ProjectArchive::open(path("layout.scprj"), &reread, &state, &error)) << error.toStdString();
        EXPECT_NEAR(state.zoom, shown ? scale : 1.0, 1e-9);
        // A hidden window stores neither geometry nor dock layout, as it has none the user has
        // seen; both stay empty in the file.
        EXPECT_EQ(state.mainGeometry.isEmpty(), !shown);
        EXPECT_EQ(state.dockState.isEmpty(), !shown);
        EXPECT_EQ(reread.sheets.size(), 1);
    }
}

// A project saved from a small window, opened from File > Recent Projects in a window on screen:
// the window keeps its size, and a maximized one stays maximized. Only a window not yet on
// screen takes the saved geometry.
TEST_F(LifecycleTest, OpeningAProjectKeepsTheWindowAsTheUserLeftIt)
{
    openSheets({"A"}, "small.scprj");
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->setGeometry(40, 40, 640, 480);
    // Lets the window system apply the geometry before the size is read.
    QApplication::processEvents();
    // Read back instead of assuming 640 by 480, since a minimum size or the window system may
    // settle on something else.
    const QSize saved = window->size();
    ASSERT_TRUE(window->saveProject(path("small.scprj"), nullptr));
    // Makes another project the current one, so that the first row really switches back to
    // small.scprj.
    openSheets({"B"}, "other.scprj");

    const struct
    {
        const char* name;
        bool maximized;
    } rows[] = {{"normal", false}, {"maximized", true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.maximized) {
            window->showMaximized();
        } else {
            window->showNormal();
            window->setGeometry(20, 30, 720, 540);
        }
        QApplication::processEvents();
        const QSize before = window->size();
        QAction* recent = nullptr;
        // Looked up by path, because each open reorders the list and a fixed index would not hold
        // for both rows.
        for (QAction* action : window->recentProjectActions()) {
            if (action->data().toString() == path("small.scprj"))
                recent = action;
        }
        ASSERT_NE(recent, nullptr);
        recent->trigger();
        QApplication::processEvents();
        // Without this check an open that did nothing would pass, as it would leave the size
        // unchanged too.
        ASSERT_EQ(window->session().projectPath(), path("small.scprj"));
        EXPECT_EQ(window->isMaximized(), row.maximized);
        EXPECT_EQ(window->size(), before);
    }

    // Never shown, so there is no size chosen by the user to protect, and the geometry from the
    // file applies.
    MainWindow hidden;
    ASSERT_TRUE(hidden.openProject(path("small.scprj"), nullptr));
    EXPECT_EQ(hidden.size(), saved);
}

} // namespace
