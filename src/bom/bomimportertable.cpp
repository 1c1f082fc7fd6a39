// The staging table of BomImporterDialog: showing the staged rows again after they were
// replaced, and bringing them up to date with an editor that is still open.

#include "bom/stagingtableview.h"
#include <QLabel>

#include "bom/bomimporterdialog.h"
#include "bom/stagingdelegate.h"

void BomImporterDialog::populateTable()
{
    dropSymbolChoiceCache();
    model->reload();
    updateImportGate();
    updateNotes();
}

void BomImporterDialog::updateNotes()
{
    if (!notesLabel)
        return;
    const QStringList notes = readerNotes + staging.mpnDisagreements();
    notesLabel->setText(notes.join(QLatin1Char('\n')));
    notesLabel->setVisible(!notes.isEmpty());
    if (model)
        model->setDisagreeingMpns(staging.disagreeingMpns());
}

void BomImporterDialog::syncRowsFromTable()
{
    // The rows are the table's own data; only text typed into an open editor is not in them yet.
    if (table && delegate) {
        if (QWidget* editor = table->indexWidget(table->currentIndex()))
            delegate->commit(editor);
    }
    updateImportGate();
}

QString BomImporterDialog::cellText(int row, int column) const
{
    switch (column) {
    case CopyColumn:
    case FetchColumn:
        return QString();
    case FetchedColumn:
        return model->index(row, column).data(Qt::CheckStateRole).toInt() == Qt::Checked ? QStringLiteral("fetched")
                                                                                         : QStringLiteral("device");
    default:
        return model->index(row, column).data(Qt::DisplayRole).toString();
    }
}
