// The staging table of BomImporterDialog: building its rows from the staged rows and reading
// them back.

#include <QBrush>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QWheelEvent>

#include "bom/bomimporterdialog.h"
#include "bom/plaintooltip.h"
#include "bom/symbolchoices.h"
#include "model/componentclasses.h"
#include "model/partkeys.h"
#include "symbols/classlibrarysettings.h"
#include "symbols/custompartstore.h"

namespace {

// Turning the wheel over the table scrolls it; only a box that has the focus takes the wheel.
class NoWheelComboBox : public QComboBox
{
public:
    explicit NoWheelComboBox(QWidget* parent = nullptr)
        : QComboBox(parent)
    {
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void wheelEvent(QWheelEvent* event) override
    {
        if (hasFocus())
            QComboBox::wheelEvent(event);
        else
            event->ignore();
    }
};

QTableWidgetItem* readOnlyItem(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return item;
}

bool isPowerStaged(const StagedBomRow& row)
{
    return row.isPowerRow || isPowerPortClass(row.cls);
}

// The text of a Value cell: the combo's current text, else the item's; null when neither.
QString valueCellText(QTableWidget* table, int row)
{
    if (auto* combo = qobject_cast<QComboBox*>(table->cellWidget(row, BomImporterDialog::ValueColumn)))
        return combo->currentText().trimmed();
    if (QTableWidgetItem* item = table->item(row, BomImporterDialog::ValueColumn))
        return item->text().trimmed();
    return QString();
}

bool hasValueCell(QTableWidget* table, int row)
{
    return table->cellWidget(row, BomImporterDialog::ValueColumn) || table->item(row, BomImporterDialog::ValueColumn);
}

} // namespace

void BomImporterDialog::populateTable()
{
    populating = true;
    dropSymbolChoiceCache();
    table->setUpdatesEnabled(false);
    table->setRowCount(0);
    table->setRowCount(int(stagedRows.size()));
    for (int r = 0; r < stagedRows.size(); ++r)
        fillRow(r);
    table->setUpdatesEnabled(true);
    populating = false;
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
    if (!table)
        return;
    const QSet<QString> disagreeing = staging.disagreeingMpns();
    for (int r = 0; r < table->rowCount() && r < stagedRows.size(); ++r) {
        QTableWidgetItem* mpn = table->item(r, MpnColumn);
        if (!mpn)
            continue;
        const bool flagged = disagreeing.contains(stagedRows.at(r).mpn.trimmed());
        mpn->setToolTip(flagged ? tr("Other rows with this MPN say something else about the part.") : QString());
        mpn->setForeground(flagged ? QBrush(Qt::darkRed) : QBrush());
    }
}

void BomImporterDialog::fillRow(int r)
{
    const StagedBomRow& row = stagedRows.at(r);
    const bool power = isPowerStaged(row);

    // Reference
    QTableWidgetItem* reference = nullptr;
    if (row.userAdded) {
        reference = new QTableWidgetItem(row.reference);
    } else if (row.designators.size() < 2) {
        reference = power ? readOnlyItem(row.reference) : new QTableWidgetItem(row.reference);
    } else {
        reference = readOnlyItem(row.designators.join(QStringLiteral(", ")));
    }
    // A long list is elided in the cell; the row's own part data is not a column of its own.
    QStringList tip = {reference->text()};
    if (!row.partData.footprint.trimmed().isEmpty())
        tip.append(tr("Footprint: %1").arg(row.partData.footprint.trimmed()));
    if (!row.partData.description.trimmed().isEmpty())
        tip.append(tr("Description: %1").arg(row.partData.description.trimmed()));
    if (tip.size() > 1 || row.designators.size() >= 2)
        reference->setToolTip(plainToolTip(tip.join(QLatin1Char('\n'))));
    table->setItem(r, ReferenceColumn, reference);

    // Class
    auto* classCombo = new NoWheelComboBox;
    classCombo->addItems(builtinClassNames());
    const QString cls = row.cls.trimmed();
    classCombo->setCurrentIndex(cls.isEmpty() ? -1 : classCombo->findText(displayClassName(cls), Qt::MatchExactly));
    connect(classCombo, &QComboBox::currentIndexChanged, this, [this, classCombo] { onClassComboChanged(classCombo); });
    table->setCellWidget(r, ClassColumn, classCombo);

    // Value
    if (row.ocrCandidates.isEmpty()) {
        table->setItem(r, ValueColumn, new QTableWidgetItem(row.value));
    } else {
        auto* valueCombo = new NoWheelComboBox;
        valueCombo->setEditable(true);
        valueCombo->setInsertPolicy(QComboBox::NoInsert);
        valueCombo->addItem(QString());
        valueCombo->addItems(row.ocrCandidates);
        const int index = valueCombo->findText(row.value, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (index >= 0)
            valueCombo->setCurrentIndex(index);
        else
            valueCombo->setEditText(row.value);
        connect(valueCombo, &QComboBox::activated, this, &BomImporterDialog::recordStagedEdit);
        connect(valueCombo->lineEdit(), &QLineEdit::editingFinished, this, &BomImporterDialog::recordStagedEdit);
        table->setCellWidget(r, ValueColumn, valueCombo);
    }

    // Copy Value to MPN
    auto* copyButton = new QPushButton(tr("->"));
    copyButton->setToolTip(tr("Copy Value to MPN"));
    // Push buttons ask for a wide minimum; an arrow needs little of it.
    copyButton->setMaximumWidth(copyButton->fontMetrics().horizontalAdvance(copyButton->text()) + 24);
    connect(copyButton, &QPushButton::clicked, this, &BomImporterDialog::onCopyValueToMpnClicked);
    table->setCellWidget(r, CopyColumn, copyButton);

    // MPN
    auto* mpn = new QTableWidgetItem(row.mpn);
    if (power)
        mpn->setFlags(Qt::ItemIsSelectable);
    table->setItem(r, MpnColumn, mpn);

    // Symbol
    auto* symbolCombo = new NoWheelComboBox;
    symbolCombo->setEditable(true);
    // The list is shared with other rows, so typing must never add to it.
    symbolCombo->setInsertPolicy(QComboBox::NoInsert);
    symbolCombo->setModel(symbolChoices(row.cls, row.userAdded, row.symbolLibId));
    selectSymbolChoice(symbolCombo, row.symbolLibId);
    symbolCombo->setEnabled(!row.useFetchedSymbol);
    connect(symbolCombo, &QComboBox::activated, this, [this, symbolCombo] { onSymbolActivated(symbolCombo); });
    connect(symbolCombo->lineEdit(), &QLineEdit::editingFinished, this, &BomImporterDialog::recordStagedEdit);
    table->setCellWidget(r, SymbolColumn, symbolCombo);

    // Fetched sym
    auto* fetchedCell = new QWidget;
    auto* fetchedLayout = new QHBoxLayout(fetchedCell);
    fetchedLayout->setContentsMargins(0, 0, 0, 0);
    fetchedLayout->setAlignment(Qt::AlignCenter);
    auto* fetchedBox = new QCheckBox;
    fetchedBox->setChecked(row.useFetchedSymbol);
    fetchedBox->setToolTip(tr("Use the fetched part's own symbol instead of the Device symbol in the Symbol column. "
                              "When checked, the Symbol dropdown is ignored and disabled for this row."));
    fetchedLayout->addWidget(fetchedBox);
    connect(fetchedBox, &QCheckBox::toggled, this, [this, fetchedCell](bool checked) {
        setSymbolComboEnabled(rowOfCellWidget(fetchedCell, FetchedColumn), checked);
        recordStagedEdit();
    });
    table->setCellWidget(r, FetchedColumn, fetchedCell);

    // Library
    auto* libraryCombo = new NoWheelComboBox;
    libraryCombo->setEditable(true);
    libraryCombo->setInsertPolicy(QComboBox::NoInsert);
    libraryCombo->setToolTip(tr("Library whose <lib>.json stores this part's fetched data. Independent of the display "
                                "symbol -- a part that keeps a standard Device symbol still stores its data here. "
                                "Type a new name to create a new library."));
    libraryCombo->addItems(diskLibraryNames);
    if (power && libraryCombo->findText(localPowerLibrary, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0)
        libraryCombo->addItem(localPowerLibrary);
    QString shown = row.library.trimmed();
    if (shown.isEmpty())
        shown = power ? localPowerLibrary : userLibraryNickname;
    const int libraryIndex = libraryCombo->findText(shown, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (libraryIndex >= 0)
        libraryCombo->setCurrentIndex(libraryIndex);
    else
        libraryCombo->setEditText(shown);
    connect(libraryCombo, &QComboBox::activated, this, [this, libraryCombo] { onLibraryEdited(libraryCombo); });
    connect(libraryCombo->lineEdit(), &QLineEdit::editingFinished, this,
            [this, libraryCombo] { onLibraryEdited(libraryCombo); });
    table->setCellWidget(r, LibraryColumn, libraryCombo);

    // Fetch
    auto* fetchButton = new QPushButton(tr("Fetch"));
    if (power) {
        fetchButton->setEnabled(false);
        fetchButton->setToolTip(tr("Power ports are nets, not purchasable parts -- no fetch."));
    } else {
        connect(fetchButton, &QPushButton::clicked, this, &BomImporterDialog::onCellButtonClicked);
    }
    table->setCellWidget(r, FetchColumn, fetchButton);

    // Status
    QTableWidgetItem* status = readOnlyItem(row.status);
    status->setToolTip(plainToolTip(row.status));
    table->setItem(r, StatusColumn, status);
}

void BomImporterDialog::syncRowsFromTable()
{
    if (!table)
        return;
    const int count = std::min(table->rowCount(), int(stagedRows.size()));
    for (int i = 0; i < count; ++i) {
        StagedBomRow& row = stagedRows[i];

        if (auto* combo = qobject_cast<QComboBox*>(table->cellWidget(i, ClassColumn))) {
            if (combo->currentIndex() >= 0)
                row.cls = canonicalClassName(combo->currentText().trimmed());
        }

        QTableWidgetItem* reference = table->item(i, ReferenceColumn);
        if (row.userAdded) {
            if (reference)
                row.reference = reference->text().trimmed();
            if (hasValueCell(table, i))
                row.value = valueCellText(table, i);
            row.groupKey = bomGroupKey(row.cls, row.value);
            if (isPowerPortClass(row.cls)) {
                row.isPowerRow = true;
                if (row.symbolLibId.trimmed().isEmpty()) {
                    row.symbolLibId = powerSymbolForClass(row.cls);
                    row.useFetchedSymbol = false;
                }
                if (row.library.trimmed().isEmpty())
                    row.library = localPowerLibrary;
            } else {
                row.isPowerRow = false;
            }
        } else {
            if (!row.isPowerRow && !isPowerPortClass(row.cls) && row.designators.size() <= 1 && reference)
                row.reference = reference->text().trimmed();
            if (hasValueCell(table, i))
                row.value = valueCellText(table, i);
        }

        if (QTableWidgetItem* mpn = table->item(i, MpnColumn)) {
            const QString text = mpn->text().trimmed();
            if (text != row.mpn) {
                row.statusOk = false;
                row.status.clear();
                if (QTableWidgetItem* status = table->item(i, StatusColumn)) {
                    const QSignalBlocker block(table);
                    status->setText(QString());
                }
            }
            row.mpn = text;
        }

        bool fetched = false;
        if (QWidget* cell = table->cellWidget(i, FetchedColumn)) {
            if (auto* box = cell->findChild<QCheckBox*>())
                fetched = box->isChecked();
        }
        row.useFetchedSymbol = fetched;

        if (auto* combo = qobject_cast<QComboBox*>(table->cellWidget(i, LibraryColumn))) {
            QString library = combo->currentText().trimmed();
            if (library.isEmpty())
                library = classDefaultLibrary(row.cls);
            if (library.isEmpty())
                library = row.isPowerRow ? localPowerLibrary : userLibraryNickname;
            // A name that would leave the library folders is refused where it is typed.
            if (CustomPartStore::isSafeLibraryName(library))
                row.library = library;
        }

        if (row.useFetchedSymbol) {
            row.symbolLibId.clear();
        } else if (auto* combo = qobject_cast<QComboBox*>(table->cellWidget(i, SymbolColumn))) {
            const int index = combo->currentIndex();
            const QString text = combo->currentText().trimmed();
            if (index > 0) {
                const QVariant data = combo->itemData(index, Qt::UserRole);
                row.symbolLibId = data.isValid() ? data.toString() : text;
            } else {
                row.symbolLibId = text == fetchPartSymbolChoice ? QString() : text;
            }
        }
    }
    updateImportGate();
}

void BomImporterDialog::setSymbolComboEnabled(int row, bool fetchedSymbol)
{
    if (!table || row < 0 || row >= table->rowCount())
        return;
    if (QWidget* combo = table->cellWidget(row, SymbolColumn))
        combo->setEnabled(!fetchedSymbol);
}

int BomImporterDialog::rowOfCellWidget(const QWidget* widget, int column) const
{
    if (!table || !widget)
        return -1;
    for (int r = 0; r < table->rowCount(); ++r) {
        const QWidget* cell = table->cellWidget(r, column);
        if (cell && (cell == widget || cell->isAncestorOf(widget)))
            return r;
    }
    return -1;
}

QString BomImporterDialog::cellText(int row, int column) const
{
    switch (column) {
    case ClassColumn:
    case ValueColumn:
    case SymbolColumn:
    case LibraryColumn:
        if (auto* combo = qobject_cast<QComboBox*>(table->cellWidget(row, column)))
            return combo->currentText();
        break;
    case CopyColumn:
    case FetchColumn:
        return QString();
    case FetchedColumn:
        if (QWidget* cell = table->cellWidget(row, column)) {
            if (auto* box = cell->findChild<QCheckBox*>())
                return box->isChecked() ? QStringLiteral("fetched") : QStringLiteral("device");
        }
        return QString();
    default:
        break;
    }
    const QTableWidgetItem* item = table->item(row, column);
    return item ? item->text() : QString();
}
