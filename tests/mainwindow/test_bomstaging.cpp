/*
 * Drives the staged import of part lists through a real main window. A test queues scripted
 * answers for the dialogs it expects, then triggers a File menu entry or calls the staging
 * controller directly, and the answers are used up as dialogs open. Afterwards it checks the
 * project's components, sheets and nets, the undo stack, the dirty flag and the files on disk. The
 * fixture writes the CSV and supplies the answers that tests share for the staging and destination
 * dialogs. Answers have to be queued before the import starts, because the checks right after the
 * trigger expect the dialogs to be finished.
 */
#include <QAction>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QTableView>
#include <QTest>
#include <QUndoStack>

#include <algorithm>

#include "bom/bomimporterdialog.h"
#include "helpers_dialogs.h"
#include "helpers_window.h"
#include "mainwindow/actionregistry.h"
#include "mainwindow/bomstagingcontroller.h"
#include "mainwindow/importdestinationdialog.h"
#include "mainwindow/mainwindow.h"
#include "model/componentclasses.h"
#include "model/project.h"
#include "symbols/symbollibrary.h"
#include "thirtypartbom.h"

namespace {

// The part number given here is what the first test searches for in the staging file and in the
// KiCad export.
const QByteArray kBom = thirtyPartBomCsv(QStringLiteral("RC0603FR-0710KL"));
// Has to match the number of parts kBom places. Merging into the document from openDocument(),
// which has two parts, gives 30 + 2 = 32.
constexpr int kBomParts = 30;

// Fixture that gives a test its own window and its own CSV file on disk. The tests share the
// answers and export checks below instead of repeating dialog handling.
class BomStagingWindowTest : public WindowTest
{
protected:
    void SetUp() override
    {
        // The base set-up has to come first, since the code below relies on the isolated directory
        // and the window.
        WindowTest::SetUp();
        createWindow();
        // The base name "parts" matters: the tests expect it again in the staging file's name, as
        // the undo text and as the name of a new sheet.
        bomPath = isolated->root() + QStringLiteral("/parts.csv");
        QFile file(bomPath);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without
        // its CSV. The QFile closes when it goes out of scope, which puts the bytes on disk before
        // the body starts.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kBom);
    }

    // The text has to match the entry's label including its mnemonic ampersand, as in "&BOM
    // (CSV)...".
    QAction* menuEntry(const QString& text) { return actionNamed(menuNamed(window.get(), "&File"), text); }
    // Asks the session on each call, because newProject(), openDocument() and close() change which
    // project is current. The result is null after close(), so don't keep the pointer across such
    // calls.
    Project* project() const { return window->session().project(); }

    // Fetch All, then Import, in the staging dialog; what the staging file held in between.
    DialogAnswerer::Answer fetchAllAndImport(QByteArray* stagingFile = nullptr)
    {
        // The closure runs later, when the dialog opens, so whatever stagingFile points to has to
        // live until then. An ASSERT inside it leaves just the closure; the test itself goes on
        // and reports the failure.
        return [this, stagingFile](QWidget* w) {
            auto* dialog = qobject_cast<BomImporterDialog*>(w);
            ASSERT_NE(dialog, nullptr);
            QTest::mouseClick(dialog->findChild<QPushButton*>("fetchAllButton"), Qt::LeftButton);
            // The staging file has to be read before Import is clicked, since it is gone once the
            // import is through. If it can't be opened, the caller's array stays empty and its
            // contains() checks fail.
            if (stagingFile) {
                QFile file(window->session().sidecarDirectory() + QStringLiteral("/parts.import_bom.csv"));
                if (file.open(QIODevice::ReadOnly))
                    *stagingFile = file.readAll();
            }
            auto* import = dialog->findChild<QPushButton*>("importButton");
            // A disabled button ignores the click, so its state is checked first to put the cause
            // in the log. Nothing waits here: Import has to be enabled by the time the click on
            // Fetch All returns.
            EXPECT_TRUE(import->isEnabled());
            QTest::mouseClick(import, Qt::LeftButton);
        };
    }

    // The destination dialog: merge into (0) or replace (1) the first sheet, or a new sheet (2).
    static DialogAnswerer::Answer landOn(int mode)
    {
        // The mode is captured by value, because landOn() has long returned when the dialog opens.
        return [mode](QWidget* w) {
            auto* dialog = qobject_cast<ImportDestinationDialog*>(w);
            ASSERT_NE(dialog, nullptr);
            // The order of this array defines the mode numbers, so landOn(2) checks
            // newSheetButton(). The index isn't range-checked; callers pass 0 to 2.
            QRadioButton* radios[] = {dialog->mergeButton(), dialog->replaceButton(), dialog->newSheetButton()};
            radios[mode]->setChecked(true);
            dialog->accept();
        };
    }

    // The shown sheet as KiCad writes it.
    QString exportedSheet()
    {
        // The directory is the same on each call, so a second export in one test writes to the
        // same board.kicad_sch.
        const QString out = isolated->root() + QStringLiteral("/export");
        QDir().mkpath(out);
        QString error;
        EXPECT_TRUE(window->session().exportKicad(out, QStringLiteral("board"), &error)) << error.toStdString();
        QFile sch(out + QStringLiteral("/board.kicad_sch"));
        // An unreadable file gives an empty string, which makes the callers' contains() checks
        // fail rather than pass unnoticed.
        return sch.open(QIODevice::ReadOnly) ? QString::fromUtf8(sch.readAll()) : QString();
    }

    // Every placed part but the power ports appears in the export under its reference.
    void expectEveryPartExported()
    {
        const QString text = exportedSheet();
        for (const Component& c : std::as_const(project()->components)) {
            // Power ports are recognised by a reference that starts with '#'.
            if (!c.refdes.startsWith(QLatin1Char('#'))) {
                // The closing quote is part of the search text, so "R1" isn't found by way of
                // "R10".
                EXPECT_TRUE(text.contains(QStringLiteral("\"Reference\" \"%1\"").arg(c.refdes)))
                    << c.refdes.toStdString();
            }
        }
    }

    QString bomPath;
};

TEST_F(BomStagingWindowTest, BomCsvFromTheMenuIsStagedAndPlacedOnTheSheet)
{
    window->session().newProject();
    const QString projectFile = isolated->root() + QStringLiteral("/board.scprj");
    QString error;
    // The project gets its file before the import. That is why the session can be clean again
    // after landing, unlike an untitled project, which stays dirty until its first save.
    ASSERT_TRUE(window->session().saveAs(projectFile, &error)) << error.toStdString();

    QAction* entry = menuEntry("&BOM (CSV)...");
    ASSERT_NE(entry, nullptr);
    ASSERT_TRUE(entry->isEnabled());
    QByteArray staged;
    DialogAnswerer answers;
    // Answers are used in the order the dialogs open: file chooser, staging, destination. The
    // array staged is declared before the trigger because the second answer fills it.
    answers.then(DialogAnswerer::chooseFile(bomPath)).then(fetchAllAndImport(&staged)).then(landOn(0));
    entry->trigger();
    // No pending answer means that each expected dialog came; the count of three seen dialogs
    // rules out an extra one such as a message box.
    EXPECT_EQ(answers.pending(), 0) << answers.seen().join('\n').toStdString();
    ASSERT_EQ(answers.seen().size(), 3);
    // An entry of seen() is the dialog's title, a colon and a space, then its message. This dialog
    // has no message, so the text ends after the space.
    EXPECT_EQ(answers.seen().at(2), QStringLiteral("Import Destination: "));

    // While the dialog was open the staging file kept every row's part data; it is gone now.
    EXPECT_TRUE(staged.contains("RC0603FR-0710KL")) << staged.toStdString();
    EXPECT_TRUE(staged.contains("C_1206"));
    EXPECT_FALSE(QFile::exists(window->session().sidecarDirectory() + QStringLiteral("/parts.import_bom.csv")));

    ASSERT_EQ(project()->components.size(), kBomParts);
    const SymbolLibrary* library = window->session().library();
    QSet<QPair<double, double>> places;
    for (const Component& c : std::as_const(project()->components)) {
        EXPECT_NE(library->find(c.symbolRef), nullptr) << c.refdes.toStdString() << " " << c.symbolRef.toStdString();
        EXPECT_FALSE(c.pins.isEmpty()) << c.refdes.toStdString();
        // The set merges equal positions, so its size drops below 30 as soon as two parts share
        // one.
        places.insert({c.xy.x(), c.xy.y()});
    }
    EXPECT_EQ(places.size(), kBomParts) << "each part has a place of its own";
    // Staging's part data is found under the keys the sheet looks parts up by.
    EXPECT_EQ(project()->bomMeta.value(QStringLiteral("R-R3")).footprint, QStringLiteral("R_0603"));
    // The sheet's BOM sidecar was written for the landed sheet.
    EXPECT_TRUE(QFile::exists(window->session().sidecarDirectory() + QStringLiteral("/Sheet1.sheet_bom.csv")));
    EXPECT_EQ(window->session().undoStack()->count(), 1);
    EXPECT_EQ(window->session().undoStack()->text(0), QStringLiteral("parts"));
    EXPECT_FALSE(window->session().isDirty()); // saved to the project file

    // Every placed part reaches the KiCad export, with its part data.
    expectEveryPartExported();
    const QString text = exportedSheet();
    EXPECT_TRUE(text.contains(QStringLiteral("RC0603FR-0710KL")));
    EXPECT_TRUE(text.contains(QStringLiteral("R_0603")));

    // One undo takes the whole import away.
    window->session().undoStack()->undo();
    EXPECT_TRUE(project()->components.isEmpty());
}

// Calls the controller directly, so no file chooser opens and two answers are enough. The inner
// scopes end one DialogAnswerer before the next is made.
TEST_F(BomStagingWindowTest, ABomLandsWhereTheDestinationDialogSays)
{
    // Merged into the sheet with R1 and C1: colliding references take the next free ones.
    {
        // Brings a fresh document with two parts and an empty undo stack, so the counts below
        // don't depend on the other block.
        openDocument();
        QString error;
        DialogAnswerer answers;
        answers.then(fetchAllAndImport()).then(landOn(0));
        ASSERT_EQ(window->bomStaging().importBomFile(bomPath, &error), ImportOutcome::Done) << error.toStdString();
        EXPECT_EQ(answers.pending(), 0) << answers.seen().join('\n').toStdString();
        ASSERT_EQ(project()->sheets.size(), 1);
        EXPECT_EQ(project()->components.size(), kBomParts + 2);
        QSet<QString> refs;
        for (const Component& c : std::as_const(project()->components))
            refs.insert(c.refdes);
        // A set keeps a reference once, so a single duplicate among the 32 parts would leave 31
        // here.
        EXPECT_EQ(refs.size(), kBomParts + 2) << "no reference is used twice on the sheet";
        EXPECT_EQ(window->session().undoStack()->count(), 1);
        window->session().undoStack()->undo();
        EXPECT_EQ(project()->components.size(), 2);
    }
    // On a sheet of its own, named after the file; the first sheet keeps what it had.
    {
        openDocument();
        QString error;
        DialogAnswerer answers;
        answers.then(fetchAllAndImport()).then(landOn(2));
        ASSERT_EQ(window->bomStaging().importBomFile(bomPath, &error), ImportOutcome::Done) << error.toStdString();
        ASSERT_EQ(project()->sheets.size(), 2);
        // Sheet indexes start at 0, so 1 is the new sheet. The project's components are those of
        // the current sheet, hence 30 and not 32; the two older parts are found under
        // sheets.at(0).
        EXPECT_EQ(project()->currentSheet, 1);
        EXPECT_EQ(project()->sheets.at(1).name, QStringLiteral("parts"));
        EXPECT_EQ(project()->components.size(), kBomParts);
        EXPECT_EQ(project()->sheets.at(0).components.size(), 2);
        expectEveryPartExported();
    }
}

// The BOM and the KiCad schematic imports of the File menu take one road: the staging dialog
// with the import's rows, then the destination dialog. Cancelling either leaves the project as
// it was, in memory and on disk; going through both lands the import as one undo step.
TEST_F(BomStagingWindowTest, BomAndKicadImportsPassStagingThenDestination)
{
    // The opened document is exported first to serve as the input of the KiCad road. It holds two
    // parts, which is the count given in the table below.
    openDocument();
    const QString kicadDir = isolated->root() + QStringLiteral("/kicad");
    ASSERT_TRUE(QDir().mkpath(kicadDir));
    QString error;
    ASSERT_TRUE(window->session().exportKicad(kicadDir, QStringLiteral("amp"), &error)) << error.toStdString();

    // The staging dialog is titled after the import it reviews.
    const struct
    {
        // One row per road: the menu label, the file to choose, the number of parts it adds, and
        // the staging dialog's entry as seen() reports it.
        const char* entry;
        QString file;
        int parts;
        const char* staging;
    } roads[] = {{"&BOM (CSV)...", bomPath, kBomParts, "Import BOM - review before placing: "},
                 {"KiCad &Schematic (.kicad_sch)...", kicadDir + QStringLiteral("/amp.kicad_sch"), 2,
                  "Import KiCad Schematic - review before placing: "}};
    enum Outcome { CancelStaging, CancelDestination, Land };
    const QString projectFile = isolated->root() + QStringLiteral("/board.scprj");
    // Reduces the shown sheet to comparable text: a part R1 at (10, 20) becomes "R1@10,20",
    // followed by the net names. Order counts too, so an undo has to restore the lists as they
    // were.
    const auto snapshot = [this] {
        QStringList state;
        for (const Component& c : std::as_const(project()->components))
            state << QStringLiteral("%1@%2,%3").arg(c.refdes).arg(c.xy.x()).arg(c.xy.y());
        for (const Net& n : std::as_const(project()->nets))
            state << n.name;
        return state;
    };
    // Reads the file anew on each call, so that the bytes before and after an import can be
    // compared.
    const auto fileBytes = [&] {
        QFile file(projectFile);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };

    for (const auto& road : roads) {
        // Two roads with three outcomes make six rounds, each starting from a newly opened
        // document.
        for (const Outcome outcome : {CancelStaging, CancelDestination, Land}) {
            SCOPED_TRACE(std::string(road.entry) + " outcome " + std::to_string(outcome));
            openDocument(projectFile);
            // Saving first gives a clean session and a file that matches memory. It also replaces
            // what a landed import of an earlier round left in the same file.
            ASSERT_TRUE(window->session().save(&error)) << error.toStdString();
            const QStringList before = snapshot();
            const QByteArray onDisk = fileBytes();

            // Stays 0 if the staging dialog never opens, which the check after the trigger then
            // reports.
            int stagedRows = 0;
            DialogAnswerer answers;
            answers.then(DialogAnswerer::chooseFile(road.file)).then([&](QWidget* w) {
                auto* dialog = qobject_cast<BomImporterDialog*>(w);
                ASSERT_NE(dialog, nullptr);
                // The rows have to be counted before the dialog is answered, while its table still
                // exists.
                stagedRows = dialog->findChild<QTableView*>("stagingTable")->model()->rowCount();
                if (outcome == CancelStaging)
                    QTest::mouseClick(dialog->findChild<QPushButton*>("cancelButton"), Qt::LeftButton);
                else
                    fetchAllAndImport()(w);
            });
            // After a cancelled staging no third answer is queued, because the destination dialog
            // must not open at all.
            if (outcome == CancelDestination)
                answers.then(DialogAnswerer::cancel());
            else if (outcome == Land)
                answers.then(landOn(0));
            menuEntry(QString::fromUtf8(road.entry))->trigger();
            EXPECT_EQ(answers.pending(), 0) << answers.seen().join('\n').toStdString();

            // The file dialog, the staging dialog, the destination dialog, and no message box.
            QStringList expected = {QString::fromUtf8(road.staging)};
            if (outcome != CancelStaging)
                expected << QStringLiteral("Import Destination: ");
            // The first entry belongs to the file chooser and is left out of the comparison. A
            // message box would add an entry and break the equality.
            EXPECT_EQ(answers.seen().mid(1), expected);
            EXPECT_GT(stagedRows, 0) << "the import's parts are staged";

            if (outcome == Land) {
                // The document's own two parts stay, so the BOM road ends with 32 parts and the
                // KiCad road with 4.
                EXPECT_EQ(project()->components.size(), road.parts + 2);
                EXPECT_EQ(window->session().undoStack()->count(), 1);
                EXPECT_NE(fileBytes(), onDisk) << "the project file holds the import";
                // The undo comes after the comparison of the file, which has to see the state the
                // import saved.
                window->session().undoStack()->undo();
                EXPECT_EQ(snapshot(), before);
            } else {
                EXPECT_EQ(snapshot(), before);
                EXPECT_EQ(window->session().undoStack()->count(), 0);
                EXPECT_FALSE(window->session().isDirty());
                EXPECT_EQ(fileBytes(), onDisk);
            }
        }
    }
}

TEST_F(BomStagingWindowTest, CancelledStagingPlacesNothingAndSaysNothing)
{
    openDocument();
    DialogAnswerer answers;
    answers.then(DialogAnswerer::chooseFile(bomPath)).then([](QWidget* w) {
        QTest::mouseClick(w->findChild<QPushButton*>("cancelButton"), Qt::LeftButton);
    });
    menuEntry("&BOM (CSV)...")->trigger();
    EXPECT_EQ(answers.pending(), 0);
    // The two entries are the file chooser and the staging dialog.
    EXPECT_EQ(answers.seen().size(), 2) << answers.seen().join('\n').toStdString(); // no message box
    EXPECT_EQ(project()->components.size(), 2);
    EXPECT_EQ(window->session().undoStack()->count(), 0);
}

// The rows that resolve as the dialog opens are where its history starts: undoing the user's
// first edit takes back that edit, not the statuses the user found the rows in.
TEST_F(BomStagingWindowTest, TheFirstUndoKeepsTheRowsResolvedAtOpening)
{
    openDocument();
    QString error;
    DialogAnswerer answers;
    answers.then([](QWidget* w) {
        auto* dialog = qobject_cast<BomImporterDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        // This is a copy by value, so later edits in the dialog can't change the rows it is
        // compared with.
        const QList<StagedBomRow> atOpening = dialog->currentRows();
        // Without a row that resolved at opening, the comparison after the undo couldn't tell
        // whether such statuses survive.
        ASSERT_TRUE(
            std::any_of(atOpening.cbegin(), atOpening.cend(), [](const StagedBomRow& r) { return r.statusOk; }));
        auto* import = dialog->findChild<QPushButton*>("importButton");
        const bool importable = import->isEnabled();
        QAbstractItemModel* table = dialog->findChild<QTableView*>(QStringLiteral("stagingTable"))->model();
        // Takes the last row: with 30 rows the index is 29.
        const int row = int(atOpening.size()) - 1;
        // Editing through the model is what the table does for a typed value. setData() returns
        // false for a refused edit, which ends the check here.
        ASSERT_TRUE(table->setData(table->index(row, BomImporterDialog::ValueColumn), QStringLiteral("47k")));
        EXPECT_EQ(dialog->undoCount(), 1);
        dialog->undoStagedEdit();
        // Whole rows are compared, so a lost status fails the test just as a leftover "47k" would.
        EXPECT_EQ(dialog->currentRows(), atOpening);
        EXPECT_EQ(import->isEnabled(), importable);
        // Closing the dialog lets importBomFile() return, with Cancelled as its result.
        dialog->reject();
    });
    EXPECT_EQ(window->bomStaging().importBomFile(bomPath, &error), ImportOutcome::Cancelled);
    EXPECT_EQ(answers.pending(), 0) << answers.seen().join('\n').toStdString();
}

TEST_F(BomStagingWindowTest, UnreadableCsvIsExplained)
{
    const QString junk = isolated->root() + QStringLiteral("/junk.csv");
    QFile file(junk);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("just,some\nwords\n");
    // The file object lives until the end of the test, so it has to be closed here for its
    // buffered bytes to reach the disk before the import reads them.
    file.close();

    window->session().newProject();
    DialogAnswerer answers;
    answers.then(DialogAnswerer::clickButton(QMessageBox::Ok));
    QString error;
    EXPECT_EQ(window->bomStaging().importBomFile(junk, &error), ImportOutcome::Failed);
    // Failed with an empty error tells the caller that the user has already seen the message, so
    // it isn't shown twice.
    EXPECT_TRUE(error.isEmpty()); // already explained
    ASSERT_EQ(answers.seen().size(), 1);
    EXPECT_TRUE(
        answers.seen().at(0).startsWith(QStringLiteral("Import BOM: No BOM rows could be parsed from:\n") + junk))
        << answers.seen().at(0).toStdString();
}

// The window shows "Project: Untitled" before any project is opened: every import of the File
// menu takes the user's file into a new untitled project then, and the first save asks where
// the project goes.
TEST_F(BomStagingWindowTest, ImportsWithoutAProjectLandInANewUntitledOne)
{
    // This document is needed just to export a KiCad file; the loop closes it before its first
    // import.
    openDocument();
    const QString kicadDir = isolated->root() + QStringLiteral("/kicad");
    ASSERT_TRUE(QDir().mkpath(kicadDir));
    QString error;
    ASSERT_TRUE(window->session().exportKicad(kicadDir, QStringLiteral("amp"), &error)) << error.toStdString();
    const struct
    {
        const char* entry;
        QString file; // empty: no file is asked for
        int parts;
        const char* staging;
    } roads[] = {{"&BOM (CSV)...", bomPath, kBomParts, "Import BOM - review before placing: "},
                 {"KiCad &Schematic (.kicad_sch)...", kicadDir + QStringLiteral("/amp.kicad_sch"), 2,
                  "Import KiCad Schematic - review before placing: "},
                 {"&New BOM (blank)...", QString(), 0, "Import BOM - review before placing: "}};
    for (const auto& road : roads) {
        SCOPED_TRACE(road.entry);
        // Closing in each round makes the import start without a project. Otherwise the parts of
        // the previous road would still be there and the counts would add up.
        window->session().close();
        ASSERT_EQ(project(), nullptr);
        DialogAnswerer answers;
        // The blank BOM has no file to choose, and cancelling its staging dialog is enough: the
        // untitled project exists by then and holds 0 parts.
        if (!road.file.isEmpty())
            answers.then(DialogAnswerer::chooseFile(road.file)).then(fetchAllAndImport()).then(landOn(0));
        else
            answers.then(DialogAnswerer::cancel());
        menuEntry(QString::fromUtf8(road.entry))->trigger();
        EXPECT_EQ(answers.pending(), 0) << answers.seen().join('\n').toStdString();
        // No message box on the way: the staging dialog came (and the destination dialog after it).
        ASSERT_GE(answers.seen().size(), road.file.isEmpty() ? 1 : 3) << answers.seen().join('\n').toStdString();
        // The staging dialog comes second after a file chooser, and first for the blank BOM.
        EXPECT_EQ(answers.seen().at(road.file.isEmpty() ? 0 : 1), QString::fromUtf8(road.staging));
        ASSERT_NE(project(), nullptr);
        EXPECT_TRUE(window->session().projectPath().isEmpty());
        // The new project starts empty, so the count is the road's own, without the 2 added in the
        // tests that use openDocument().
        EXPECT_EQ(project()->components.size(), road.parts);
    }

    // The landed BOM is saved where the user says, on the first save.
    window->session().close();
    {
        // The inner scope ends this answerer before the one for the save dialog is made.
        DialogAnswerer import;
        import.then(DialogAnswerer::chooseFile(bomPath)).then(fetchAllAndImport()).then(landOn(0));
        menuEntry("&BOM (CSV)...")->trigger();
        ASSERT_EQ(import.pending(), 0);
    }
    // With no project file to save to, the landed import leaves the session dirty, which is the
    // state the first save needs.
    ASSERT_TRUE(window->session().isDirty());
    const QString projectFile = isolated->root() + QStringLiteral("/landed.scprj");
    DialogAnswerer save;
    save.then(DialogAnswerer::chooseFile(projectFile));
    // The project has no path yet, so Save opens the file chooser that the queued answer fills in.
    window->actions().action(ActionId::SaveProject)->trigger();
    EXPECT_EQ(save.pending(), 0);
    EXPECT_EQ(window->session().projectPath(), projectFile);
    EXPECT_TRUE(QFile::exists(projectFile));
    EXPECT_FALSE(window->session().isDirty());
}

TEST_F(BomStagingWindowTest, NewBomStartsWithOneBlankRowTheUserFillsIn)
{
    window->session().newProject();
    DialogAnswerer answers;
    answers.then([this](QWidget* w) {
        auto* dialog = qobject_cast<BomImporterDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        QAbstractItemModel* table = dialog->findChild<QTableView*>("stagingTable")->model();
        ASSERT_EQ(table->rowCount(), 1);
        // The class column takes the name shown to the user, so the internal "resistor" goes
        // through displayClassName() first.
        ASSERT_TRUE(table->setData(table->index(0, BomImporterDialog::ClassColumn),
                                   displayClassName(QStringLiteral("resistor"))));
        ASSERT_TRUE(table->setData(table->index(0, BomImporterDialog::ReferenceColumn), QStringLiteral("R7")));
        ASSERT_TRUE(table->setData(table->index(0, BomImporterDialog::ValueColumn), QStringLiteral("4k7")));
        // The shared answer is called at once on the dialog that is already open, after the row
        // has been filled in.
        fetchAllAndImport()(w);
    });
    answers.then(landOn(0));
    menuEntry("&New BOM (blank)...")->trigger();
    EXPECT_EQ(answers.pending(), 0) << answers.seen().join('\n').toStdString();
    ASSERT_EQ(project()->components.size(), 1);
    // Refers into the project's list, so it is valid just as long as the components aren't
    // changed; an undo would end that.
    const Component& r7 = project()->components.first();
    EXPECT_EQ(r7.refdes, QStringLiteral("R7"));
    EXPECT_EQ(r7.value, QStringLiteral("4k7"));
    // The class alone leads to the symbol: the row names no symbol, and "resistor" becomes
    // Device:R with its two pins.
    EXPECT_EQ(r7.symbolRef, QStringLiteral("Device:R"));
    EXPECT_EQ(r7.pins.size(), 2);
    // There is no file to name the undo step after, so it has a fixed text where the CSV import
    // has "parts".
    EXPECT_EQ(window->session().undoStack()->text(0), QStringLiteral("New BOM"));
}

} // namespace
