// The user's edits in BomImporterDialog: the row buttons, the cell handlers, copying and the
// staged-edit history.

#include "bom/stagingtableview.h"
#include <QApplication>
#include <QClipboard>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMessageBox>
#include <QSet>

#include <algorithm>

#include "bom/bomimporterdialog.h"
#include "bom/symbolchoices.h"
#include "model/componentclasses.h"
#include "symbols/custompartstore.h"

namespace {

// One step is a full list of rows, so the limit bounds memory as well: the 101st recorded edit
// drops the oldest state.
constexpr qsizetype kMaxUndoSteps = 100;

} // namespace

// The delegate reports a button by its cell, and the column tells which action is meant; other
// columns do nothing.
void BomImporterDialog::onButtonCell(const QModelIndex& index)
{
    if (index.column() == CopyColumn)
        onCopyValueToMpnClicked(index.row());
    else if (index.column() == FetchColumn)
        onCellButtonClicked(index.row());
}

// Holds one refusal at a time: a second one arriving before the box is shown replaces the first.
void BomImporterDialog::onCellRefused(int row, int column, const QString& reason)
{
    refusedRow = row;
    refusedColumn = column;
    refusalReason = reason;
    // A message box over an open editor would leave the view editing: it waits for the close.
    if (!table->indexWidget(model->index(row, column)))
        showRefusal();
}

// Also runs whenever an editor closes, mostly with nothing to report; a refusedRow of -1 means
// just that.
void BomImporterDialog::showRefusal()
{
    if (refusedRow < 0)
        return;
    // The fields are emptied before the box opens. Its exec runs an event loop, and another
    // closing editor would otherwise show the same refusal again.
    const int row = std::exchange(refusedRow, -1);
    const int column = std::exchange(refusedColumn, -1);
    const QString reason = std::exchange(refusalReason, QString());
    // The row may have gone since the refusal was stored, in which case the message names no kept
    // symbol or library.
    const StagedBomRow* staged = row < stagedRows.size() ? &stagedRows.at(row) : nullptr;
    QString title;
    QString text;
    if (column == SymbolColumn) {
        const QString kept = staged ? model->index(row, SymbolColumn).data(Qt::DisplayRole).toString() : QString();
        title = tr("Symbol not changed");
        text = tr("%1\n\nThe row keeps its symbol \"%2\". Pick a symbol from the list, or type its name (or "
                  "library:name) and press Return.")
                   .arg(reason, kept);
    } else {
        title = tr("Library name refused");
        text = tr("%1\n\nThe library keeps its name \"%2\".").arg(reason, staged ? staged->library : QString());
    }
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok, this);
    // The text quotes names and a reason that may hold characters such as "<", which the box could
    // otherwise take for markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

// The table is read back before the row is appended, so pending input is not lost when the table
// is filled again. Recording afterwards makes the new row an undo step, and its Reference cell
// opens for typing.
void BomImporterDialog::onAddRowClicked()
{
    if (resolving)
        return;
    syncRowsFromTable();
    staging.appendRow(newBlankStagedRow());
    populateTable();
    recordStagedEdit();
    updateCountLabel();
    if (model->rowCount() > 0) {
        const QModelIndex reference = model->index(model->rowCount() - 1, ReferenceColumn);
        table->setCurrentIndex(reference);
        table->scrollTo(reference);
        // Becoming current may have opened it already.
        if (!table->indexWidget(reference))
            table->edit(reference);
    }
}

void BomImporterDialog::onDeleteRowClicked()
{
    if (resolving)
        return;
    syncRowsFromTable();
    // Single cells can be selected, so one row may turn up several times; the set counts it once,
    // both in the question and in the removal.
    QSet<int> picked;
    const QItemSelection ranges = table->selectionModel()->selection();
    for (const QItemSelectionRange& range : ranges) {
        for (int r = range.top(); r <= range.bottom(); ++r)
            picked.insert(r);
    }
    // With nothing selected, the row of the current cell is meant.
    if (ranges.isEmpty() && table->currentIndex().isValid())
        picked.insert(table->currentIndex().row());
    if (picked.isEmpty())
        return;

    const int n = int(picked.size());
    const auto answer = QMessageBox::question(this, tr("Delete row(s)?"),
                                              tr("Are you sure you want to delete %n selected row(s)? The matching "
                                                 "component(s) will not be imported.",
                                                 nullptr, n),
                                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    QList<int> order(picked.cbegin(), picked.cend());
    // Rows go from the highest number down, because a removal shifts those below it. For rows 2
    // and 5, taking 5 first leaves 2 in place; taking 2 first would turn 5 into 4 and delete the
    // wrong row.
    std::sort(order.begin(), order.end(), std::greater<int>());
    for (int r : std::as_const(order)) {
        staging.removeRow(r);
    }
    populateTable();
    recordStagedEdit();
    updateCountLabel();
}

// Power rows are left alone. The value is trimmed on its way to the MPN, and a blank value
// therefore empties the MPN.
void BomImporterDialog::onCopyValueToMpnClicked(int r)
{
    if (r < 0 || r >= stagedRows.size())
        return;
    syncRowsFromTable();
    const StagedBomRow& staged = stagedRows.at(r);
    if (staged.isPowerRow || isPowerPortClass(staged.cls))
        return;
    staging.editRow(r, [](StagedBomRow& row) {
        const QString value = row.value.trimmed();
        // Compared before the MPN is overwritten: a status was earned by the old MPN and falls
        // with it. Value " LM358 " beside MPN "LM358" changes nothing, so that row stays resolved.
        if (value != row.mpn) {
            row.statusOk = false;
            row.status.clear();
        }
        row.mpn = value;
    });
    model->rowChanged(r);
    recordStagedEdit();
}

// The whole regrouping is one undo step, however many rows merge; if the rows still equal the
// baseline, recordStagedEdit adds no step.
void BomImporterDialog::onRefreshGroupsClicked()
{
    if (resolving)
        return;
    syncRowsFromTable();
    staging.regroupRows();
    populateTable();
    recordStagedEdit();
    updateCountLabel();
}

// The table is read back before the signal goes out, so the receiver finds the latest MPN in the
// rows. Power rows send no request.
void BomImporterDialog::onCellButtonClicked(int r)
{
    if (r < 0 || r >= stagedRows.size() || StagingTableModel::isPowerRow(stagedRows.at(r)))
        return;
    syncRowsFromTable();
    emit fetchRowRequested(r);
}

void BomImporterDialog::onFetchAllClicked()
{
    syncRowsFromTable();
    emit fetchAllRequested();
}

void BomImporterDialog::onImportClicked()
{
    syncRowsFromTable();
    emit importRequested();
}

void BomImporterDialog::onTableContextMenu(const QPoint& pos)
{
    const QModelIndex index = table->indexAt(pos);
    // A right click outside the selection moves to that cell, so Copy takes what was clicked;
    // inside the selection it keeps the whole selection for copying.
    if (index.isValid() && !table->selectionModel()->isSelected(index))
        table->setCurrentIndex(index);
    QMenu menu(this);
    QAction* copy = menu.addAction(tr("Copy"));
    copy->setShortcut(QKeySequence::Copy);
    copy->setEnabled(table->selectionModel()->hasSelection() || table->currentIndex().isValid());
    connect(copy, &QAction::triggered, this, &BomImporterDialog::copySelectionToClipboard);
    menu.exec(table->viewport()->mapToGlobal(pos));
}

// Copies the smallest rectangle around the selection, as tab-separated lines, with unselected
// cells left empty so that columns still line up when pasted. Cells (1,2) and (3,4) give three
// lines of three fields, with text only in the first and the last field.
void BomImporterDialog::copySelectionToClipboard()
{
    syncRowsFromTable();
    const QItemSelection ranges = table->selectionModel()->selection();
    QString text;
    if (!ranges.isEmpty()) {
        QSet<QPair<int, int>> cells;
        int top = ranges.first().top();
        int bottom = ranges.first().bottom();
        int left = ranges.first().left();
        int right = ranges.first().right();
        for (const QItemSelectionRange& range : ranges) {
            top = std::min(top, range.top());
            bottom = std::max(bottom, range.bottom());
            left = std::min(left, range.left());
            right = std::max(right, range.right());
            for (int r = range.top(); r <= range.bottom(); ++r) {
                for (int c = range.left(); c <= range.right(); ++c)
                    cells.insert({r, c});
            }
        }
        QStringList lines;
        for (int r = top; r <= bottom; ++r) {
            QStringList fields;
            for (int c = left; c <= right; ++c)
                fields.append(cells.contains({r, c}) ? cellText(r, c) : QString());
            lines.append(fields.join(QLatin1Char('\t')));
        }
        text = lines.join(QLatin1Char('\n'));
    } else {
        const QModelIndex current = table->currentIndex();
        if (!current.isValid())
            return;
        text = cellText(current.row(), current.column());
    }
    QApplication::clipboard()->setText(text);
}

// Compares the rows with the baseline and, if they differ, puts the old baseline on the undo
// stack: going from A to B stores A and makes B the baseline. A call without a change returns
// early, so it leaves the redo steps intact.
void BomImporterDialog::recordStagedEdit()
{
    syncRowsFromTable();
    if (stagedRows == baselineRows)
        return;
    undoStack.append(baselineRows);
    while (undoStack.size() > kMaxUndoSteps)
        undoStack.removeFirst();
    redoStack.clear();
    baselineRows = stagedRows;
    updateNotes();
}

// The opening rows move along with the baseline, so what was filled in before this call does not
// make closing ask about discarded edits.
void BomImporterDialog::restartStagedHistory()
{
    syncRowsFromTable();
    undoStack.clear();
    redoStack.clear();
    baselineRows = stagedRows;
    keepOpeningRows();
}

void BomImporterDialog::undoStagedEdit()
{
    if (resolving)
        return;
    syncRowsFromTable();
    // A change not yet recorded becomes a step first, so this undo takes back that change and not
    // the one before it.
    if (stagedRows != baselineRows)
        recordStagedEdit();
    if (undoStack.isEmpty())
        return;
    redoStack.append(stagedRows);
    staging.setRows(undoStack.takeLast());
    // With baseline B and A on the undo stack, B goes to redo and A becomes both rows and
    // baseline. Without this line the next recordStagedEdit would take the undo itself for an edit
    // and clear the redo stack.
    baselineRows = stagedRows;
    populateTable();
    updateCountLabel();
}

void BomImporterDialog::redoStagedEdit()
{
    if (resolving)
        return;
    syncRowsFromTable();
    if (stagedRows != baselineRows) {
        // Recording a pending change clears the redo stack, so there is nothing left to redo.
        recordStagedEdit();
        return;
    }
    if (redoStack.isEmpty())
        return;
    // No trimming is needed here: a redo step exists only because an undo took one off this stack,
    // so the two together stay within the limit.
    undoStack.append(stagedRows);
    staging.setRows(redoStack.takeLast());
    baselineRows = stagedRows;
    populateTable();
    updateCountLabel();
}
