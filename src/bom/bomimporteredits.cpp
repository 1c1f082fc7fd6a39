// The user's edits in BomImporterDialog: the row buttons, the cell handlers, copying and the
// staged-edit history.

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QTableWidget>

#include <algorithm>

#include "bom/bomimporterdialog.h"
#include "bom/symbolchoices.h"
#include "model/componentclasses.h"
#include "symbols/custompartstore.h"

namespace {

constexpr qsizetype kMaxUndoSteps = 100;

} // namespace

void BomImporterDialog::onItemChanged(QTableWidgetItem* item)
{
    if (populating || !item)
        return;
    const int r = item->row();
    if (item->column() == MpnColumn && r >= 0 && r < stagedRows.size()) {
        const QString text = item->text().trimmed();
        if (text == stagedRows.at(r).mpn.trimmed())
            return;
        stagedRows[r].mpn = text;
        stagedRows[r].statusOk = false;
        setRowStatus(r, QString());
        recordStagedEdit();
        return;
    }
    if (item->column() == StatusColumn)
        return;
    recordStagedEdit();
}

void BomImporterDialog::onClassComboChanged(QComboBox* combo)
{
    if (populating)
        return;
    const int r = rowOfCellWidget(combo, ClassColumn);
    if (r < 0 || r >= stagedRows.size())
        return;
    const QString cls = canonicalClassName(combo->currentText().trimmed());
    if (cls == stagedRows.at(r).cls)
        return;
    syncRowsFromTable();
    staging.changeRowClass(r, cls);
    populateTable();
    recordStagedEdit();
}

void BomImporterDialog::onSymbolActivated(QComboBox* combo)
{
    const int r = rowOfCellWidget(combo, SymbolColumn);
    if (r >= 0 && r < stagedRows.size() && !stagedRows.at(r).isPowerRow) {
        // A part's own symbol names the part: it fills a blank MPN.
        const QString name = mpnSuggestedBySymbol(combo->currentData(Qt::UserRole).toString());
        QTableWidgetItem* mpn = table->item(r, MpnColumn);
        if (!name.isEmpty() && (!mpn || mpn->text().trimmed().isEmpty())) {
            if (mpn)
                mpn->setText(name); // the cell handler stores it, clears the status and records it
            else
                table->setItem(r, MpnColumn, new QTableWidgetItem(name));
        }
    }
    recordStagedEdit();
}

void BomImporterDialog::onLibraryEdited(QComboBox* combo)
{
    const int r = rowOfCellWidget(combo, LibraryColumn);
    if (r < 0 || r >= stagedRows.size())
        return;
    QString reason;
    if (!CustomPartStore::isSafeLibraryName(combo->currentText(), &reason)) {
        // The library names a file in the symbols and part folders; it must stay inside them.
        const QString previous = stagedRows.at(r).library;
        {
            const QSignalBlocker block(combo);
            const int index = combo->findText(previous, Qt::MatchExactly | Qt::MatchCaseSensitive);
            if (index >= 0)
                combo->setCurrentIndex(index);
            else
                combo->setEditText(previous);
        }
        QMessageBox box(QMessageBox::Warning, tr("Library name refused"),
                        tr("%1\n\nThe library keeps its name \"%2\". A library is a file in the symbols folder, so "
                           "its name cannot hold a path.")
                            .arg(reason, previous),
                        QMessageBox::Ok, this);
        box.setTextFormat(Qt::PlainText);
        box.exec();
        return;
    }
    recordStagedEdit();
}

void BomImporterDialog::onAddRowClicked()
{
    if (resolving)
        return;
    syncRowsFromTable();
    stagedRows.append(newBlankStagedRow());
    populateTable();
    recordStagedEdit();
    updateCountLabel();
    if (table->rowCount() > 0) {
        const int last = table->rowCount() - 1;
        table->setCurrentCell(last, ReferenceColumn);
        if (QTableWidgetItem* item = table->item(last, ReferenceColumn))
            table->editItem(item);
    }
}

void BomImporterDialog::onDeleteRowClicked()
{
    if (resolving)
        return;
    syncRowsFromTable();
    QSet<int> picked;
    const QList<QTableWidgetSelectionRange> ranges = table->selectedRanges();
    for (const QTableWidgetSelectionRange& range : ranges) {
        for (int r = range.topRow(); r <= range.bottomRow(); ++r)
            picked.insert(r);
    }
    if (ranges.isEmpty() && table->currentRow() >= 0)
        picked.insert(table->currentRow());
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
    std::sort(order.begin(), order.end(), std::greater<int>());
    for (int r : std::as_const(order)) {
        if (r >= 0 && r < stagedRows.size())
            stagedRows.removeAt(r);
    }
    populateTable();
    recordStagedEdit();
    updateCountLabel();
}

void BomImporterDialog::onCopyValueToMpnClicked()
{
    const int r = rowOfCellWidget(qobject_cast<QWidget*>(sender()), CopyColumn);
    if (r < 0 || r >= stagedRows.size())
        return;
    StagedBomRow& row = stagedRows[r];
    if (row.isPowerRow || isPowerPortClass(row.cls))
        return;
    QString value;
    if (auto* combo = qobject_cast<QComboBox*>(table->cellWidget(r, ValueColumn)))
        value = combo->currentText().trimmed();
    else if (QTableWidgetItem* item = table->item(r, ValueColumn))
        value = item->text().trimmed();
    else
        value = row.value.trimmed();
    {
        const QSignalBlocker block(table);
        if (QTableWidgetItem* mpn = table->item(r, MpnColumn))
            mpn->setText(value);
        else
            table->setItem(r, MpnColumn, new QTableWidgetItem(value));
    }
    if (value != row.mpn) {
        row.statusOk = false;
        row.status.clear();
        if (QTableWidgetItem* status = table->item(r, StatusColumn)) {
            const QSignalBlocker block(table);
            status->setText(QString());
        }
    }
    row.mpn = value;
    recordStagedEdit();
}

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

void BomImporterDialog::onCellButtonClicked()
{
    const int r = rowOfCellWidget(qobject_cast<QWidget*>(sender()), FetchColumn);
    if (r < 0)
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
    if (index.isValid() && !table->selectionModel()->isSelected(index))
        table->setCurrentIndex(index);
    QMenu menu(this);
    QAction* copy = menu.addAction(tr("Copy"));
    copy->setShortcut(QKeySequence::Copy);
    copy->setEnabled(!table->selectedRanges().isEmpty() || table->currentIndex().isValid());
    connect(copy, &QAction::triggered, this, &BomImporterDialog::copySelectionToClipboard);
    menu.exec(table->viewport()->mapToGlobal(pos));
}

void BomImporterDialog::copySelectionToClipboard()
{
    const QList<QTableWidgetSelectionRange> ranges = table->selectedRanges();
    QString text;
    if (!ranges.isEmpty()) {
        QSet<QPair<int, int>> cells;
        int top = ranges.first().topRow();
        int bottom = ranges.first().bottomRow();
        int left = ranges.first().leftColumn();
        int right = ranges.first().rightColumn();
        for (const QTableWidgetSelectionRange& range : ranges) {
            top = std::min(top, range.topRow());
            bottom = std::max(bottom, range.bottomRow());
            left = std::min(left, range.leftColumn());
            right = std::max(right, range.rightColumn());
            for (int r = range.topRow(); r <= range.bottomRow(); ++r) {
                for (int c = range.leftColumn(); c <= range.rightColumn(); ++c)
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

void BomImporterDialog::recordStagedEdit()
{
    if (populating)
        return;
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

void BomImporterDialog::undoStagedEdit()
{
    if (populating || resolving)
        return;
    syncRowsFromTable();
    if (stagedRows != baselineRows)
        recordStagedEdit();
    if (undoStack.isEmpty())
        return;
    redoStack.append(stagedRows);
    stagedRows = undoStack.takeLast();
    baselineRows = stagedRows;
    populateTable();
    updateCountLabel();
}

void BomImporterDialog::redoStagedEdit()
{
    if (populating || resolving)
        return;
    syncRowsFromTable();
    if (stagedRows != baselineRows) {
        recordStagedEdit();
        return;
    }
    if (redoStack.isEmpty())
        return;
    undoStack.append(stagedRows);
    stagedRows = redoStack.takeLast();
    baselineRows = stagedRows;
    populateTable();
    updateCountLabel();
}
