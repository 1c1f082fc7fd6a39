// Sheets: the tab bar, switching, new, rename and delete, through the window's slots with the
// dialogs answered as a user would.
#include "helpers_archive.h"
#include "helpers_dialogs.h"
#include "helpers_lifecycle.h"

#include "mainwindow/mainwindow.h"
#include "model/project.h"
#include "session/projectarchive.h"

#include <QDir>
#include <QMessageBox>
#include <QStatusBar>
#include <QUndoStack>

namespace {

using SheetsTest = ProjectWindowTest;

// The rows run in order on one document, so each suggestion depends on the sheets that the rows
// before it created. Entered text loses its outer spaces, and spaces, slashes and colons inside it
// become underscores: " x/y:z " gives x_y_z.
TEST_F(SheetsTest, NewSheetsGetSanitisedUniqueNames)
{
    openSheets({"Sheet1"});
    ASSERT_EQ(tabLabels(), QStringList({"Sheet1"}));
    // The window is not shown in this test, so isVisible() would be false whatever the tab bar's
    // own state; isVisibleTo() asks whether it would appear along with the window.
    EXPECT_TRUE(window->sheetTabs()->isVisibleTo(window.get()));

    // Each row: the text entered (null: the suggestion accepted as offered), the suggestion
    // expected in the dialog and the sheet name that results.
    const struct
    {
        // With Sheet1 and Sheet present, the suggestion is Sheet_2. Entering "My Sheet" leaves
        // that name free, so the blank entry of the third row falls back to it. "Sheet" then
        // collides with both Sheet and Sheet_2 and becomes Sheet_3.
        const char* entered;
        const char* suggested;
        const char* created;
    } rows[] = {
        {nullptr, "Sheet", "Sheet"},     {"My Sheet", "Sheet_2", "My_Sheet"}, {"   ", "Sheet_2", "Sheet_2"},
        {"Sheet", "Sheet_3", "Sheet_3"}, {" x/y:z ", "Sheet_4", "x_y_z"},
    };
    QStringList expected{"Sheet1"};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.created);
        // Gives the undo history something to lose in each row; on a stack that was already empty,
        // the count of 0 checked below would prove nothing.
        window->session().undoStack()->push(new FakeCommand(window->session().project(), 2, 12.7));
        DialogAnswerer answers;
        answers.then([&row](QWidget* w) {
            DialogAnswerer::enterText(row.entered ? QString::fromUtf8(row.entered)
                                                  : QString::fromUtf8(row.suggested))(w);
        });
        StatusLog status(window->statusBar());
        window->onNewSheet();
        // The answer is queued before the slot runs and must be used up when it returns, which
        // proves that the dialog was really opened.
        ASSERT_EQ(answers.pending(), 0);
        EXPECT_EQ(answers.seen().value(0),
                  QStringLiteral("New Sheet: Sheet name:|") + QString::fromUtf8(row.suggested));
        expected << QString::fromUtf8(row.created);
        EXPECT_EQ(sheetNames(), expected);
        EXPECT_EQ(tabLabels(), expected);
        // A new sheet goes to the end and becomes current: after the first row there are two
        // names, so the index is 1.
        EXPECT_EQ(window->sheetTabs()->currentIndex(), expected.size() - 1);
        EXPECT_EQ(window->session().project()->currentSheet, expected.size() - 1);
        EXPECT_TRUE(window->session().project()->components.isEmpty());
        EXPECT_EQ(window->session().undoStack()->count(), 0);
        EXPECT_EQ(status.count(QStringLiteral("Created sheet: ") + row.created), 1);
        // Titled: the whole project was saved at once, the new sheet included.
        EXPECT_FALSE(window->session().project()->dirty);
        // Read into a separate project, so the count comes from the file and not from the window's
        // memory.
        Project reread;
        ASSERT_TRUE(ProjectArchive::open(path("p.scprj"), &reread, nullptr, nullptr));
        EXPECT_EQ(reread.sheets.size(), expected.size());
    }

    // Cancelling the dialog adds nothing.
    DialogAnswerer answers;
    answers.then(DialogAnswerer::cancel());
    window->onNewSheet();
    EXPECT_EQ(sheetNames(), expected);
}

// A document loaded from a netlist has no project file to save to, so the new sheet can only be
// held in memory and flagged as unsaved.
TEST_F(SheetsTest, UntitledNewSheetStaysDirtyAndUnsaved)
{
    const QString doc = writeNetlistDocument(work.path(), "board", makeSampleSheet("x", 0));
    ASSERT_TRUE(window->loadNetlistFile(doc, nullptr));
    DialogAnswerer answers;
    answers.then(DialogAnswerer::enterText("Two"));
    window->onNewSheet();
    EXPECT_EQ(sheetNames(), QStringList({"Sheet1", "Two"}));
    EXPECT_TRUE(window->session().project()->dirty);
    // Returning the (cleared) undo stack to its clean index keeps the direct edit dirty.
    window->session().undoStack()->push(new FakeCommand(window->session().project(), 2));
    window->session().undoStack()->undo();
    EXPECT_TRUE(window->session().project()->dirty);
    // Nothing may have been written beside the netlist on the quiet either.
    EXPECT_TRUE(QDir(work.path()).entryList({"*.scprj"}).isEmpty());
}

// The rows build on each other, since each rename stays in force for the next. A name held by the
// other sheet gets a suffix: "Other" for sheet 0 becomes Other_2. A sheet's own name is no
// collision, so entering Main_board_2 for the sheet that already has it changes nothing and shows
// no message.
TEST_F(SheetsTest, RenameKeepsUndoAndAvoidsCollisions)
{
    openSheets({"Sheet1", "Other"});
    window->session().undoStack()->push(new FakeCommand(window->session().project(), 2, 12.7));

    // Each row: sheet index passed to the slot, text entered, the names afterwards and whether
    // a rename message was shown.
    const struct
    {
        int index;
        const char* entered;
        QStringList after;
        bool renamed;
    } rows[] = {
        {0, "Sheet1", {"Sheet1", "Other"}, false},
        {0, "  Sheet1  ", {"Sheet1", "Other"}, false},
        {0, "   ", {"Sheet1", "Other"}, false},
        {0, "Other", {"Other_2", "Other"}, true},
        // A double click beside the tabs reports -1: the current sheet is renamed.
        {-1, "Main board", {"Main_board", "Other"}, true},
        {1, "Main board", {"Main_board", "Main_board_2"}, true},
        {1, "Main_board_2", {"Main_board", "Main_board_2"}, false},
        {5, "ignored", {"Main_board", "Main_board_2"}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.entered);
        DialogAnswerer answers;
        answers.then(DialogAnswerer::enterText(QString::fromUtf8(row.entered)));
        StatusLog status(window->statusBar());
        window->onRenameSheet(row.index);
        EXPECT_EQ(sheetNames(), row.after);
        EXPECT_EQ(tabLabels(), row.after);
        // Entries that leave the name as it was, blank ones included, must not report a rename.
        EXPECT_EQ(status.any(QStringLiteral("Renamed sheet to ")), row.renamed);
        // An invalid index asks nothing.
        EXPECT_EQ(answers.pending(), row.index >= 2 ? 1 : 0);
    }
    // The command pushed before the loop is still there: unlike creating a sheet, renaming does
    // not clear the undo history.
    EXPECT_EQ(window->session().undoStack()->count(), 1);
    EXPECT_EQ(window->session().project()->currentSheet, 0);

    // The test never calls a save itself, so the new names can only be in the file if the window
    // wrote them.
    Project reread;
    ASSERT_TRUE(ProjectArchive::open(path("p.scprj"), &reread, nullptr, nullptr));
    EXPECT_EQ(reread.sheets.value(0).name, QStringLiteral("Main_board"));
    EXPECT_EQ(reread.sheets.value(1).name, QStringLiteral("Main_board_2"));
}

// Each row opens its own three-sheet document, so rows don't affect one another. Deleting C while
// it is shown leaves B as the last sheet, hence R11; deleting A while it is shown brings B into
// its place, again R11.
TEST_F(SheetsTest, DeleteShowsTheNeighbouringSheet)
{
    // Each row: the active sheet, the sheet deleted, the answer, the sheets left and the sheet
    // then shown (by its first component, which makeSampleSheet numbers by position).
    const struct
    {
        int active;
        int deleted;
        QMessageBox::StandardButton answer;
        QStringList left;
        const char* shownFirstRef;
    } rows[] = {
        {1, 0, QMessageBox::Yes, {"B", "C"}, "R21"},
        {2, 2, QMessageBox::Yes, {"A", "B"}, "R11"},
        {0, 0, QMessageBox::Yes, {"B", "C"}, "R11"},
        {1, 2, QMessageBox::No, {"A", "B", "C"}, "R11"},
    };
    for (const auto& row : rows) {
        // Active times ten plus deleted gives 10, 22, 0 and 12, a distinct number per row that
        // labels failures and also names the row's file.
        SCOPED_TRACE(row.active * 10 + row.deleted);
        openSheets({"A", "B", "C"}, QStringLiteral("abc%1.scprj").arg(row.active * 10 + row.deleted));
        // The switch has to come before the push below: changing sheets drops the undo history,
        // and the row answered No expects the command to survive.
        window->sheetTabs()->setCurrentIndex(row.active);
        ASSERT_EQ(window->session().project()->currentSheet, row.active);
        window->session().undoStack()->push(new FakeCommand(window->session().project(), 2, 12.7));

        DialogAnswerer answers;
        answers.then(DialogAnswerer::clickButton(row.answer));
        window->onDeleteSheet(row.deleted);
        ASSERT_EQ(answers.pending(), 0);
        const QString name = QStringList({"A", "B", "C"}).at(row.deleted);
        EXPECT_EQ(answers.seen().value(0),
                  QStringLiteral("Delete Sheet: Delete sheet \"%1\"? This cannot be undone.").arg(name));
        EXPECT_EQ(sheetNames(), row.left);
        EXPECT_EQ(tabLabels(), row.left);
        // Stops the test before first() is called on an empty list.
        ASSERT_FALSE(window->session().project()->components.isEmpty());
        EXPECT_EQ(window->session().project()->components.first().refdes, QString::fromUtf8(row.shownFirstRef));
        EXPECT_EQ(window->sheetTabs()->currentIndex(), window->session().project()->currentSheet);
        // A confirmed deletion clears the history, while a refused one leaves the single command
        // pushed above.
        EXPECT_EQ(window->session().undoStack()->count(), row.answer == QMessageBox::Yes ? 0 : 1);
    }
}

// The exact one-entry list shows that the refusal is the only dialog: no confirmation question
// comes before or after it.
TEST_F(SheetsTest, TheOnlySheetCannotBeDeleted)
{
    openSheets({"Only"});
    DialogAnswerer answers;
    answers.then(DialogAnswerer::clickButton(QMessageBox::Ok));
    window->onDeleteSheet(0);
    EXPECT_EQ(answers.seen(), QStringList({"Delete Sheet: Cannot delete the only sheet."}));
    EXPECT_EQ(sheetNames(), QStringList({"Only"}));
}

TEST_F(SheetsTest, SwitchingKeepsEditsAndDropsUndoHistory)
{
    openSheets({"A", "B"});
    StatusLog status(window->statusBar());
    window->session().undoStack()->push(new FakeCommand(window->session().project(), 2, 12.7));
    // Taken after the push, so it holds the position after the move. It is compared again once
    // sheet A is back, to show that the edit outlives both the switch and the loss of its undo
    // command.
    const QPointF moved = window->session().project()->components.first().xy;
    // As if the edit had been saved already.
    window->autoSaveTimer()->stop();
    // Pushing the command set the flag and started the timer. Both are reset by hand so that the
    // checks after the switch show what the switch alone does.
    window->session().project()->dirty = false;

    window->sheetTabs()->setCurrentIndex(1);
    EXPECT_EQ(window->session().project()->currentSheet, 1);
    EXPECT_EQ(window->session().project()->components.first().refdes, QStringLiteral("R11"));
    EXPECT_EQ(window->session().undoStack()->count(), 0);
    EXPECT_FALSE(window->session().project()->dirty);
    EXPECT_EQ(status.count(QStringLiteral("Sheet: B")), 1);
    // Nothing to undo after a switch.
    window->session().undoStack()->undo();
    EXPECT_EQ(window->session().project()->components.first().refdes, QStringLiteral("R11"));
    // A switch is no reason to save.
    EXPECT_FALSE(window->autoSaveTimer()->isActive());

    window->sheetTabs()->setCurrentIndex(0);
    EXPECT_EQ(window->session().project()->components.first().xy, moved);

    // An unsaved edit stays unsaved once its history is gone, also back at the clean index.
    window->session().undoStack()->push(new FakeCommand(window->session().project(), 2, 12.7));
    ASSERT_TRUE(window->session().project()->dirty);
    window->sheetTabs()->setCurrentIndex(1);
    EXPECT_EQ(window->session().undoStack()->count(), 0);
    EXPECT_TRUE(window->session().project()->dirty);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Kelvora - p*"));
    window->session().undoStack()->push(new FakeCommand(window->session().project(), 2, 12.7));
    // The switch emptied the stack, so one push and one undo end at its clean index, where the
    // flag would normally be cleared.
    window->session().undoStack()->undo();
    EXPECT_TRUE(window->session().project()->dirty);
    DialogAnswerer answers;
    answers.then(DialogAnswerer::clickButton(QMessageBox::Cancel));
    // Cancel makes the call return false, telling the caller not to go on. The used-up answer
    // shows that the question was asked, so the edit still counts as unsaved.
    EXPECT_FALSE(window->maybeSaveChanges());
    EXPECT_EQ(answers.pending(), 0);
}

TEST_F(SheetsTest, ContextMenuOffersRenameAndDeleteOnlyOnATab)
{
    openSheets({"A", "B"});
    window->show();
    const QRect second = window->sheetTabs()->tabRect(1);
    // Two pixels from the bar's right edge, at the height of the tabs. The assertion below
    // confirms that no tab reaches that far, as otherwise the first menu would be tested on a tab.
    const QPoint beside(window->sheetTabs()->width() - 2, second.center().y());
    ASSERT_EQ(window->sheetTabs()->tabAt(beside), -1);

    QStringList entries;
    DialogAnswerer answers;
    answers.then(DialogAnswerer::chooseMenuEntry(QString(), &entries));
    window->onSheetTabContextMenu(beside);
    EXPECT_EQ(entries, QStringList({"New Sheet..."}));

    entries.clear();
    // Answers are used in the order queued: the first picks the menu entry, the second fills in
    // the name dialog which that entry opens.
    answers.then(DialogAnswerer::chooseMenuEntry("Rename Sheet...", &entries))
        .then(DialogAnswerer::enterText("Second"));
    window->onSheetTabContextMenu(second.center());
    EXPECT_EQ(entries, QStringList({"New Sheet...", "Rename Sheet...", "Delete Sheet"}));
    // Only the tab under the pointer is renamed, although it is not the current one.
    EXPECT_EQ(sheetNames(), QStringList({"A", "Second"}));
}

TEST_F(SheetsTest, TabBarHiddenWithoutProject)
{
    openSheets({"A", "B"});
    // isVisible() is true only if the window itself is shown; without this the check after closing
    // would pass even if the bar had not been hidden.
    window->show();
    EXPECT_TRUE(window->sheetTabs()->isVisible());
    window->onProjectClose();
    EXPECT_EQ(window->sheetTabs()->count(), 0);
    EXPECT_FALSE(window->sheetTabs()->isVisible());
    EXPECT_EQ(window->session().project(), nullptr);
    EXPECT_TRUE(window->session().projectPath().isEmpty());
}

} // namespace
