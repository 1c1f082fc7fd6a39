#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <memory>

#include "bom/bomimporterdialog.h"
#include "helpers_bom.h"
#include "model/project.h"

namespace {

using Col = BomImporterDialog::Column;

// Rows as staged: #PWR1 (power), C1, U1 (opamp, fetched symbol: no library symbol carries its value), R1+R2 (merged).
class ImporterDialogTest : public BomTest
{
protected:
    void SetUp() override
    {
        BomTest::SetUp();
        set.components = {component("resistor", "R1", "10k"), component("resistor", "R2", "10k"),
                          component("capacitor", "C1", "100n"), component("opamp", "U1", "TL072"),
                          component("gnd", "#PWR1", "GND")};
        set.components[2].ocrCandidates = {"100n", "10n"};
        open();
    }

    void open()
    {
        dialog = std::make_unique<BomImporterDialog>(&set, &library, QStringList{"Device", "kelvora"});
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
        table = stagingTable(dialog.get());
        ASSERT_NE(table, nullptr);
    }

    int rowCount() const { return table->model()->rowCount(); }

    QPushButton* button(const char* name) const { return dialog->findChild<QPushButton*>(QString::fromLatin1(name)); }

    // Types into an item cell through its editor, as a user does.
    void typeIntoCell(int row, int column, const QString& text)
    {
        const QModelIndex index = table->model()->index(row, column);
        table->setCurrentIndex(index);
        if (!table->indexWidget(index))
            table->edit(index);
        auto* editor = qobject_cast<QLineEdit*>(table->indexWidget(index));
        ASSERT_NE(editor, nullptr);
        editor->selectAll();
        QTest::keyClick(editor, Qt::Key_Backspace);
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        QApplication::processEvents(); // the editor commits through a queued call
    }

    QString mpnAt(int row) const { return cellText(table, row, Col::MpnColumn); }

    // Through the keyboard shortcuts, which need the dialog to be the active window (again, after
    // a message box).
    void undo()
    {
        dialog->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
        QTest::keySequence(table, QKeySequence::Undo);
    }
    void redo()
    {
        dialog->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
        QTest::keySequence(table, QKeySequence::Redo);
    }

    Project set;
    SymbolLibrary library =
        libraryOf({"Device:C", "Device:GND", "Device:R", "Device:R_Small", "Device:Vpwr", "Kelvora:LM358"});
    std::unique_ptr<BomImporterDialog> dialog;
    QTableView* table = nullptr;
};

TEST_F(ImporterDialogTest, TableShowsTheStagedRows)
{
    ASSERT_EQ(rowCount(), 4);
    ASSERT_EQ(table->model()->columnCount(), 10);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Import BOM - review before placing"));
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("countLabel"))->text(),
              QStringLiteral("4 component group(s) staged."));

    // Power row: read-only reference, greyed MPN, no fetch, power_local offered.
    EXPECT_FALSE(cellFlags(table, 0, Col::ReferenceColumn) & Qt::ItemIsEditable);
    EXPECT_EQ(cellFlags(table, 0, Col::MpnColumn), Qt::ItemIsSelectable);
    EXPECT_FALSE(cellFlags(table, 0, Col::FetchColumn) & Qt::ItemIsEnabled);
    EXPECT_EQ(cellToolTip(table, 0, Col::FetchColumn),
              QStringLiteral("Power ports are nets, not purchasable parts -- no fetch."));
    EXPECT_EQ(comboAt(table, 0, Col::LibraryColumn)->currentText(), QStringLiteral("power_local"));
    EXPECT_EQ(comboAt(table, 0, Col::ClassColumn)->currentText(), QStringLiteral("GND"));

    // OCR candidates make the value a choice; a class outside the properties panel's list is
    // shown and offered as it is.
    QComboBox* value = comboAt(table, 1, Col::ValueColumn);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->count(), 3);
    EXPECT_EQ(value->currentText(), QStringLiteral("100n"));
    EXPECT_EQ(comboAt(table, 2, Col::ClassColumn)->currentText(), QStringLiteral("opamp"));
    EXPECT_FALSE(cellFlags(table, 2, Col::SymbolColumn) & Qt::ItemIsEnabled); // uses the fetched symbol

    // The merged row lists its designators and cannot be renamed.
    EXPECT_EQ(cellText(table, 3, Col::ReferenceColumn), QStringLiteral("R1, R2"));
    EXPECT_FALSE(cellFlags(table, 3, Col::ReferenceColumn) & Qt::ItemIsEditable);
    EXPECT_EQ(comboAt(table, 3, Col::SymbolColumn)->currentText(), QStringLiteral("R"));

    EXPECT_FALSE(button("importButton")->isEnabled());
    EXPECT_TRUE(button("fetchAllButton")->isEnabled());
}

// A part on KiCad's "Device:R" showed "kelvora" under "Library", read as where its symbol comes
// from; and "->" said nothing. The headers name what the columns do, the terse ones in their
// tooltips.
TEST_F(ImporterDialogTest, HeadersSayWhatTheLibraryAndArrowColumnsDo)
{
    const QAbstractItemModel* model = table->model();
    const auto header = [model](int column, int role) {
        return model->headerData(column, Qt::Horizontal, role).toString();
    };
    EXPECT_EQ(header(Col::LibraryColumn, Qt::DisplayRole), QStringLiteral("Save to library"));
    EXPECT_TRUE(header(Col::LibraryColumn, Qt::ToolTipRole).contains(QStringLiteral("whichever library its symbol")));
    EXPECT_EQ(header(Col::CopyColumn, Qt::DisplayRole), QStringLiteral("->"));
    EXPECT_TRUE(
        header(Col::CopyColumn, Qt::ToolTipRole).startsWith(QStringLiteral("Copy the row's Value into its MPN")));
}

TEST_F(ImporterDialogTest, UndoAndRedoKeepAHundredSteps)
{
    for (int i = 1; i <= 101; ++i)
        typeIntoCell(1, Col::MpnColumn, QStringLiteral("M%1").arg(i));
    ASSERT_EQ(mpnAt(1), QStringLiteral("M101"));
    EXPECT_EQ(dialog->undoCount(), 100);

    for (int i = 0; i < 100; ++i)
        undo();
    EXPECT_EQ(mpnAt(1), QStringLiteral("M1")); // the oldest step was dropped
    EXPECT_EQ(dialog->undoCount(), 0);
    undo();
    EXPECT_EQ(mpnAt(1), QStringLiteral("M1"));
    EXPECT_EQ(dialog->redoCount(), 100);

    for (int i = 0; i < 100; ++i)
        redo();
    EXPECT_EQ(mpnAt(1), QStringLiteral("M101"));
    EXPECT_EQ(dialog->rows().at(1).mpn, QStringLiteral("M101"));

    undo();
    undo();
    EXPECT_EQ(mpnAt(1), QStringLiteral("M99"));
    typeIntoCell(1, Col::MpnColumn, QStringLiteral("NEW"));
    EXPECT_EQ(dialog->redoCount(), 0);
    redo();
    EXPECT_EQ(mpnAt(1), QStringLiteral("NEW"));
}

TEST_F(ImporterDialogTest, UndoRecordsAPendingChangeFirst)
{
    typeIntoCell(1, Col::MpnColumn, QStringLiteral("GRM155"));
    dialog->setRowValue(1, QStringLiteral("220n"), false); // a driver change is not a step of its own
    EXPECT_EQ(dialog->undoCount(), 1);
    undo();
    EXPECT_EQ(comboAt(table, 1, Col::ValueColumn)->currentText(), QStringLiteral("100n"));
    EXPECT_EQ(mpnAt(1), QStringLiteral("GRM155"));
    undo();
    EXPECT_EQ(mpnAt(1), QString());
}

TEST_F(ImporterDialogTest, AddDeleteAndRegroup)
{
    QTest::mouseClick(button("addRowButton"), Qt::LeftButton);
    ASSERT_EQ(rowCount(), 5);
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("countLabel"))->text(),
              QStringLiteral("5 component group(s) staged."));
    // The new row's reference is being edited.
    auto* editor = qobject_cast<QLineEdit*>(table->indexWidget(table->model()->index(4, Col::ReferenceColumn)));
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, QStringLiteral("R7"));
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
    // Every Device symbol is an option of a user-added row: no Device group follows.
    clickCell(table, 4, Col::FetchedColumn); // a Device symbol instead of the fetched one
    QComboBox* symbols = comboAt(table, 4, Col::SymbolColumn);
    ASSERT_NE(symbols, nullptr);
    EXPECT_EQ(symbols->findText(QStringLiteral("--- Device ---")), -1);
    EXPECT_EQ(symbols->itemText(3), QStringLiteral("R"));

    // Give the new row the merged row's class and value, then regroup.
    pickChoice(comboAt(table, 4, Col::ClassColumn), QStringLiteral("resistor"));
    typeIntoCell(4, Col::ValueColumn, QStringLiteral("10k"));
    QTest::mouseClick(button("refreshGroupsButton"), Qt::LeftButton);
    EXPECT_EQ(rowCount(), 5); // user rows stay alone
    EXPECT_EQ(dialog->rows().at(4).groupKey, QStringLiteral("resistor|10k"));

    // Rows 2 and 5 (1 and 4 counted from 0) as two separate ranges, picked last one first.
    table->clearSelection();
    selectCells(table, 4, 2, 4, 2);
    selectCells(table, 1, 0, 1, 0);
    clickInNextMessageBox(QStringLiteral("No"));
    QTest::mouseClick(button("deleteRowButton"), Qt::LeftButton);
    EXPECT_EQ(rowCount(), 5);

    selectCells(table, 4, 2, 4, 2);
    selectCells(table, 1, 0, 1, 0);
    QString question;
    answerNextModal([&question](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        question = box->windowTitle() + QLatin1Char('|') + box->text();
        box->button(QMessageBox::Yes)->click();
    });
    QTest::mouseClick(button("deleteRowButton"), Qt::LeftButton);
    EXPECT_EQ(question,
              QStringLiteral("Delete row(s)?|Are you sure you want to delete 2 selected row(s)? The matching "
                             "component(s) will not be imported."));
    ASSERT_EQ(rowCount(), 3);
    EXPECT_EQ(cellText(table, 0, Col::ReferenceColumn), QStringLiteral("#PWR1"));
    EXPECT_EQ(cellText(table, 1, Col::ReferenceColumn), QStringLiteral("U1"));
    EXPECT_EQ(cellText(table, 2, Col::ReferenceColumn), QStringLiteral("R1, R2"));

    // Regrouping: a value edit that makes two rows alike merges them on Refresh Groups.
    undo(); // the deletion
    ASSERT_EQ(rowCount(), 5);
    pickChoice(comboAt(table, 1, Col::ClassColumn), QStringLiteral("resistor"));
    comboAt(table, 1, Col::ValueColumn)->setEditText(QStringLiteral("10k"));
    QTest::mouseClick(button("refreshGroupsButton"), Qt::LeftButton);
    ASSERT_EQ(rowCount(), 4);
    // The group takes the place of its first row.
    EXPECT_EQ(cellText(table, 1, Col::ReferenceColumn), QStringLiteral("C1, R1, R2"));
    EXPECT_EQ(dialog->rows().at(1).quantity, 3);
}

TEST_F(ImporterDialogTest, CopyWritesTheSelectionAsTabSeparatedLines)
{
    dialog->setRowStatus(1, QStringLiteral("OK (no MPN)"));
    table->clearSelection();
    selectCells(table, 1, Col::ReferenceColumn, 2, Col::ReferenceColumn);
    selectCells(table, 1, Col::StatusColumn, 2, Col::StatusColumn);
    QTest::keySequence(table, QKeySequence::Copy);
    EXPECT_EQ(QApplication::clipboard()->text(),
              QStringLiteral("C1\t\t\t\t\t\t\t\t\tOK (no MPN)\nU1\t\t\t\t\t\t\t\t\t"));

    table->clearSelection();
    selectCells(table, 3, 0, 3, Col::StatusColumn);
    QTest::keySequence(table, QKeySequence::Copy);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("R1, R2\tresistor\t10k\t\t\tR\tdevice\tDevice\t\t"));

    table->clearSelection();
    table->selectionModel()->setCurrentIndex(table->model()->index(2, Col::FetchedColumn),
                                             QItemSelectionModel::NoUpdate);
    QTest::keySequence(table, QKeySequence::Copy);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("fetched"));
}

TEST_F(ImporterDialogTest, CopyValueToMpnAndTheContextMenu)
{
    dialog->setRowStatus(3, QStringLiteral("OK (no MPN)"));
    clickCell(table, 3, Col::CopyColumn);
    EXPECT_EQ(mpnAt(3), QStringLiteral("10k"));
    EXPECT_EQ(dialog->currentRows().at(3).mpn, QStringLiteral("10k"));
    EXPECT_TRUE(dialog->currentRows().at(3).status.isEmpty());
    EXPECT_EQ(dialog->undoCount(), 1);
    clickCell(table, 0, Col::CopyColumn);
    EXPECT_TRUE(mpnAt(0).isEmpty()); // a power port has no MPN
    EXPECT_EQ(dialog->undoCount(), 1);

    // Right-clicking an unselected cell makes it current; Copy copies it.
    table->clearSelection();
    QApplication::clipboard()->clear();
    const QRect cell = table->visualRect(table->model()->index(2, Col::ReferenceColumn));
    QTimer::singleShot(0, [] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        ASSERT_EQ(menu->actions().size(), 1);
        EXPECT_TRUE(menu->actions().first()->isEnabled());
        menu->actions().first()->trigger();
        menu->close();
    });
    dialog->onTableContextMenu(cell.center());
    EXPECT_EQ(table->currentIndex().row(), 2);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("U1"));
}

TEST_F(ImporterDialogTest, ImportGateFollowsTheStatuses)
{
    for (int r = 0; r < 4; ++r)
        dialog->setRowStatus(r, r % 2 ? QStringLiteral("ok") : QStringLiteral("OK (no MPN)"));
    EXPECT_TRUE(button("importButton")->isEnabled());
    EXPECT_FALSE(button("fetchAllButton")->isEnabled());

    QSignalSpy imports(dialog.get(), &BomImporterDialog::importRequested);
    typeIntoCell(3, Col::MpnColumn, QStringLiteral("  ")); // the same (blank) MPN again
    EXPECT_TRUE(button("importButton")->isEnabled());
    // Return commits an edit and nothing more; on a cell that is not being edited it opens that
    // cell, and never reaches Import, the default button.
    EXPECT_TRUE(imports.isEmpty());
    table->setFocus();
    QTest::keyClick(table, Qt::Key_Return);
    EXPECT_TRUE(imports.isEmpty());
    ASSERT_NE(table->indexWidget(table->currentIndex()), nullptr);
    QTest::keyClick(table->indexWidget(table->currentIndex()), Qt::Key_Escape);
    EXPECT_TRUE(dialog->isVisible());
    typeIntoCell(3, Col::MpnColumn, QStringLiteral("RC0603"));
    EXPECT_EQ(mpnAt(3), QStringLiteral("RC0603"));
    EXPECT_EQ(dialog->currentRows().at(3).mpn, QStringLiteral("RC0603"));
    EXPECT_EQ(dialog->currentRows().at(3).status, QString());
    EXPECT_FALSE(button("importButton")->isEnabled());
    EXPECT_TRUE(cellText(table, 3, Col::StatusColumn).isEmpty());
    dialog->setRowStatus(3, QStringLiteral("OK"));
    typeIntoCell(3, Col::MpnColumn, QStringLiteral(" RC0603 "));
    EXPECT_TRUE(button("importButton")->isEnabled());
    typeIntoCell(3, Col::MpnColumn, QString());
    EXPECT_FALSE(button("importButton")->isEnabled());

    QSignalSpy fetches(dialog.get(), &BomImporterDialog::fetchRowRequested);
    clickCell(table, 1, Col::FetchColumn);
    ASSERT_EQ(fetches.size(), 1);
    EXPECT_EQ(fetches.at(0).at(0).toInt(), 1);
    dialog->setRowStatus(3, QStringLiteral("OK"));
    QTest::mouseClick(button("importButton"), Qt::LeftButton);
    EXPECT_EQ(imports.size(), 1);
    EXPECT_TRUE(dialog->isVisible()); // the driver accepts, not the dialog
}

// Import opens exactly when every row's status begins with "OK", whatever brought the rows
// there: statuses set by the driver, edits, added rows, undo and redo of whole row lists.
TEST_F(ImporterDialogTest, ImportGateStaysInStepThroughEditsUndoAndRedo)
{
    const auto expectGate = [this](const char* step) {
        const QList<StagedBomRow>& rows = dialog->currentRows();
        const bool allOk = !rows.isEmpty() && std::all_of(rows.cbegin(), rows.cend(), [](const StagedBomRow& r) {
            return r.status.startsWith(QLatin1String("OK"), Qt::CaseInsensitive);
        });
        EXPECT_EQ(button("importButton")->isEnabled(), allOk) << step;
        EXPECT_EQ(button("fetchAllButton")->isEnabled(), !allOk) << step;
        return allOk;
    };
    for (int r = 0; r < rowCount(); ++r)
        dialog->setRowStatus(r, QStringLiteral("ok"));
    EXPECT_TRUE(expectGate("every row resolved"));
    typeIntoCell(3, Col::MpnColumn, QStringLiteral("RC0603"));
    EXPECT_FALSE(expectGate("an MPN edit"));
    undo();
    EXPECT_FALSE(expectGate("undo: the statuses were pending in that step"));
    redo();
    EXPECT_FALSE(expectGate("redo"));
    dialog->setRowStatus(3, QStringLiteral("OK"));
    EXPECT_TRUE(expectGate("the row resolved again"));
    QTest::mouseClick(button("addRowButton"), Qt::LeftButton);
    QTest::keyClick(table->indexWidget(table->currentIndex()), Qt::Key_Escape);
    EXPECT_FALSE(expectGate("a blank row added"));
    dialog->setRowStatus(rowCount() - 1, QStringLiteral("OK (no MPN)"));
    EXPECT_TRUE(expectGate("the added row resolved"));
    // Undo records the pending status first: each step restores a whole row list.
    for (const char* step : {"undo", "undo", "undo", "undo", "redo", "redo", "redo"}) {
        if (QLatin1String(step) == QLatin1String("undo"))
            undo();
        else
            redo();
        expectGate(step);
    }
    QTest::mouseClick(button("refreshGroupsButton"), Qt::LeftButton);
    expectGate("regrouped");
}

// A failed fetch's long status leaves the table usable: the status is cut in its cell and read
// whole in its tooltip, the columns that are edited keep their room, and a drop-down's list is
// wide enough to read.
TEST_F(ImporterDialogTest, ALongStatusLeavesTheTableUsable)
{
    const QString failure = QStringLiteral(
        "Failed: Mouser could not be reached (Host api.mouser.com not found); DigiKey could not be reached (Host "
        "api.digikey.com not found); CSE could not be reached (Host componentsearchengine.com not found)");
    dialog->resize(1350, 600);
    dialog->setRowStatus(2, failure);
    QApplication::processEvents();
    EXPECT_EQ(cellToolTip(table, 2, Col::StatusColumn), failure);
    const int statusWidth = table->columnWidth(Col::StatusColumn);
    EXPECT_LT(statusWidth, table->fontMetrics().horizontalAdvance(failure) / 2);
    for (const int column :
         {int(Col::ValueColumn), int(Col::MpnColumn), int(Col::SymbolColumn), int(Col::LibraryColumn)})
        EXPECT_GE(table->columnWidth(column), 100) << column;

    const QModelIndex symbol = table->model()->index(3, Col::SymbolColumn); // the resistors'
    table->setFocus();
    table->setCurrentIndex(symbol);
    QTest::keyClick(table, Qt::Key_F2);
    QWidget* list = QApplication::activePopupWidget();
    ASSERT_NE(list, nullptr);
    EXPECT_GE(list->width(), 280);
    QTest::keyClick(list->focusWidget() ? list->focusWidget() : list, Qt::Key_Escape);
}

TEST_F(ImporterDialogTest, TheWheelScrollsInsteadOfChangingAChoice)
{
    const QString before = cellText(table, 3, Col::SymbolColumn);
    table->setFocus();
    const QPoint at = table->visualRect(table->model()->index(3, Col::SymbolColumn)).center();
    QWheelEvent wheel(at, table->viewport()->mapToGlobal(QPointF(at)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(table->viewport(), &wheel);
    EXPECT_EQ(cellText(table, 3, Col::SymbolColumn), before);
    EXPECT_EQ(dialog->undoCount(), 0);
}

TEST_F(ImporterDialogTest, ClassSymbolAndFetchedChoicesChangeTheRow)
{
    // A class change to GND makes a power row at once.
    pickChoice(comboAt(table, 1, Col::ClassColumn), QStringLiteral("GND"));
    StagedBomRow row = dialog->rows().at(1);
    EXPECT_TRUE(row.isPowerRow);
    EXPECT_EQ(row.symbolLibId, QStringLiteral("Device:GND"));
    EXPECT_FALSE(cellFlags(table, 1, Col::FetchColumn) & Qt::ItemIsEnabled);
    EXPECT_EQ(dialog->undoCount(), 1);

    // A symbol's name is not a part number: picking one, a Device symbol or a part's own, leaves
    // a blank MPN blank and a resolved row resolved.
    dialog->setRowStatus(3, QStringLiteral("OK (no MPN)"));
    QComboBox* symbol = comboAt(table, 3, Col::SymbolColumn);
    ASSERT_NE(symbol, nullptr);
    symbol->setCurrentIndex(symbol->findData(QStringLiteral("Device:R_Small")));
    emit symbol->activated(symbol->currentIndex());
    EXPECT_TRUE(mpnAt(3).isEmpty());
    EXPECT_EQ(dialog->currentRows().at(3).symbolLibId, QStringLiteral("Device:R_Small"));
    symbol = comboAt(table, 3, Col::SymbolColumn); // the pick closed the last one
    ASSERT_NE(symbol, nullptr);
    symbol->setCurrentIndex(symbol->findData(QStringLiteral("Kelvora:LM358")));
    emit symbol->activated(symbol->currentIndex());
    EXPECT_TRUE(mpnAt(3).isEmpty());
    EXPECT_EQ(dialog->rows().at(3).symbolLibId, QStringLiteral("Kelvora:LM358"));
    EXPECT_TRUE(dialog->currentRows().at(3).statusOk);

    // The "Fetched sym" tick disables the Symbol choice and drops the symbol.
    const auto ticked = [this] {
        return table->model()->index(3, Col::FetchedColumn).data(Qt::CheckStateRole).toInt() == Qt::Checked;
    };
    clickCell(table, 3, Col::FetchedColumn);
    EXPECT_TRUE(ticked());
    EXPECT_FALSE(cellFlags(table, 3, Col::SymbolColumn) & Qt::ItemIsEnabled);
    EXPECT_TRUE(dialog->rows().at(3).symbolLibId.isEmpty());
    EXPECT_TRUE(dialog->rows().at(3).useFetchedSymbol);
    // Untick: the symbol chosen before comes back.
    clickCell(table, 3, Col::FetchedColumn);
    EXPECT_EQ(dialog->rows().at(3).symbolLibId, QStringLiteral("Kelvora:LM358"));
    clickCell(table, 3, Col::FetchedColumn);
    EXPECT_EQ(dialog->undoCount(), 6); // each tick is a step of its own

    dialog->setRowSymbol(3, QStringLiteral("Fetched:OPA1"));
    EXPECT_FALSE(ticked());
    EXPECT_TRUE(cellFlags(table, 3, Col::SymbolColumn) & Qt::ItemIsEnabled);
    ASSERT_NE(comboAt(table, 3, Col::SymbolColumn), nullptr);
    EXPECT_EQ(comboAt(table, 3, Col::SymbolColumn)->currentText(), QStringLiteral("OPA1"));
    EXPECT_EQ(dialog->rows().at(3).symbolLibId, QStringLiteral("Fetched:OPA1"));
}

TEST_F(ImporterDialogTest, StoredValuesShowBesideTheSymbolsWithoutTouchingTheHistory)
{
    typeIntoCell(1, Col::MpnColumn, QStringLiteral("GRM155"));
    dialog->setSymbolValues({{QStringLiteral("Device:R"), QStringLiteral("10k")},
                             {QStringLiteral("Device:R_Small"), QStringLiteral("4k7")}});
    QComboBox* symbol = comboAt(table, 3, Col::SymbolColumn);
    EXPECT_EQ(symbol->currentText(), QStringLiteral("R  (10k)"));
    EXPECT_EQ(symbol->itemText(2), QStringLiteral("R_Small  (4k7)"));
    EXPECT_EQ(mpnAt(1), QStringLiteral("GRM155"));
    EXPECT_EQ(dialog->undoCount(), 1);
    undo();
    EXPECT_EQ(mpnAt(1), QString());
}

TEST_F(ImporterDialogTest, SetRowValueOnlyIfEmptyKeepsAValue)
{
    dialog->setRowValue(3, QStringLiteral("22k"), true);
    EXPECT_EQ(dialog->rows().at(3).value, QStringLiteral("10k"));
    dialog->setRowValue(3, QStringLiteral(" 22k "), false);
    EXPECT_EQ(cellText(table, 3, Col::ValueColumn), QStringLiteral("22k"));
    dialog->setRowValue(1, QStringLiteral("47n"), false); // a new choice in the OCR combo
    EXPECT_EQ(comboAt(table, 1, Col::ValueColumn)->currentText(), QStringLiteral("47n"));
    EXPECT_EQ(comboAt(table, 1, Col::ValueColumn)->count(), 4);
    dialog->setRowValue(7, QStringLiteral("1k"), false); // out of range: ignored
    EXPECT_EQ(dialog->undoCount(), 0);
}

TEST_F(ImporterDialogTest, ALibraryNameThatWouldLeaveTheFolderIsRefused)
{
    QComboBox* library = comboAt(table, 3, Col::LibraryColumn);
    ASSERT_NE(library, nullptr);
    QString refusal;
    acceptNextMessageBox(&refusal);
    library->lineEdit()->selectAll();
    QTest::keyClicks(library->lineEdit(), QStringLiteral("../../etc/passwd"));
    QTest::keyClick(library->lineEdit(), Qt::Key_Return);
    EXPECT_TRUE(refusal.startsWith(QStringLiteral("Storage library name \"../../etc/passwd\" is not allowed")))
        << refusal.toStdString();
    EXPECT_EQ(cellText(table, 3, Col::LibraryColumn), QStringLiteral("Device"));
    EXPECT_EQ(dialog->rows().at(3).library, QStringLiteral("Device"));
    EXPECT_EQ(dialog->undoCount(), 0);

    // The refusal left the cell as it was: it opens again for the next name.
    library = comboAt(table, 3, Col::LibraryColumn);
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(library->currentText(), QStringLiteral("Device"));
    library->lineEdit()->selectAll();
    QTest::keyClicks(library->lineEdit(), QStringLiteral("Passives"));
    QTest::keyClick(library->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(dialog->rows().at(3).library, QStringLiteral("Passives"));
    EXPECT_EQ(dialog->undoCount(), 1);
}

} // namespace

namespace {

// A user without a mouse: Return on a cell reaches Import (never a row's Fetch button), Return
// in an open editor only commits it, Tab leaves the table from a cell or an editor, and every
// button of the row answers to Alt and its letter.
TEST_F(ImporterDialogTest, TheStagingIsFinishedWithTheKeyboardAlone)
{
    for (int r = 0; r < rowCount(); ++r)
        dialog->setRowStatus(r, QStringLiteral("OK"));
    ASSERT_TRUE(button("importButton")->isEnabled());
    EXPECT_TRUE(button("importButton")->isDefault());
    QSignalSpy imports(dialog.get(), &BomImporterDialog::importRequested);
    QSignalSpy fetches(dialog.get(), &BomImporterDialog::fetchRowRequested);

    // An edit committed with Return imports nothing.
    typeIntoCell(2, Col::ValueColumn, QStringLiteral("TL074"));
    EXPECT_EQ(dialog->currentRows().at(2).value, QStringLiteral("TL074"));
    EXPECT_EQ(imports.count(), 0);

    // Return on a cell is about that cell: on the Fetch button it fetches the row.
    table->setFocus();
    table->setCurrentIndex(table->model()->index(3, Col::FetchColumn));
    QApplication::processEvents();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(fetches.count(), 1);
    EXPECT_EQ(imports.count(), 0);

    // Tab from an open editor commits it and leaves the table for the buttons.
    const QModelIndex value = table->model()->index(2, Col::ValueColumn);
    table->setCurrentIndex(value);
    if (!table->indexWidget(value))
        table->edit(value);
    auto* editor = qobject_cast<QLineEdit*>(table->indexWidget(value));
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("LM324"));
    QTest::keyClick(editor, Qt::Key_Tab);
    QApplication::processEvents();
    EXPECT_EQ(dialog->currentRows().at(2).value, QStringLiteral("LM324"));
    EXPECT_NE(qobject_cast<QPushButton*>(QApplication::focusWidget()), nullptr)
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "no focus");
    // And from a cell that is not being edited, both ways.
    table->setFocus();
    QTest::keyClick(table, Qt::Key_Backtab);
    EXPECT_FALSE(table->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == table);

    // Mnemonics, each letter once.
    QSet<QChar> letters;
    for (const char* name :
         {"addRowButton", "deleteRowButton", "fetchAllButton", "refreshGroupsButton", "importButton"}) {
        const QString text = button(name)->text();
        const qsizetype amp = text.indexOf(QLatin1Char('&'));
        ASSERT_GE(amp, 0) << name;
        const QChar letter = text.at(amp + 1).toLower();
        EXPECT_FALSE(letters.contains(letter)) << name;
        letters.insert(letter);
    }
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    ASSERT_TRUE(button("importButton")->isEnabled());
    QTest::keyClick(dialog.get(), Qt::Key_I, Qt::AltModifier);
    // A mnemonic clicks the button as a short animation.
    EXPECT_TRUE(QTest::qWaitFor([&imports] { return imports.count() == 1; }, 2000));
}

// Cancel, Escape and closing the window drop edits only when the user says so; a staging
// without edits (or whose edits were undone) closes at once.
TEST_F(ImporterDialogTest, ClosingAsksBeforeDroppingEdits)
{
    QSignalSpy rejected(dialog.get(), &QDialog::rejected);
    dialog->setRowStatus(1, QStringLiteral("OK")); // a status is no edit
    QTest::mouseClick(button("cancelButton"), Qt::LeftButton);
    EXPECT_EQ(rejected.count(), 1);

    open();
    QSignalSpy rejectedAgain(dialog.get(), &QDialog::rejected);
    typeIntoCell(2, Col::ValueColumn, QStringLiteral("TL074"));
    QString question;
    QString title;
    answerNextModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        question = box->text();
        title = box->windowTitle();
        box->escapeButton()->click(); // keeps editing
    });
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    EXPECT_EQ(title, QStringLiteral("Discard staged edits?"));
    EXPECT_FALSE(question.isEmpty());
    EXPECT_EQ(rejectedAgain.count(), 0);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->currentRows().at(2).value, QStringLiteral("TL074"));

    clickInNextMessageBox(QStringLiteral("Discard Edits"));
    dialog->close();
    EXPECT_EQ(rejectedAgain.count(), 1);

    // Undone edits leave nothing to lose.
    open();
    QSignalSpy rejectedUndone(dialog.get(), &QDialog::rejected);
    typeIntoCell(2, Col::ValueColumn, QStringLiteral("TL074"));
    undo();
    QTest::mouseClick(button("cancelButton"), Qt::LeftButton);
    EXPECT_EQ(rejectedUndone.count(), 1);
}

} // namespace
