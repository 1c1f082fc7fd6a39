/*
 * Lays an editable table over the rows of a StagedBom and keeps Import disabled until staging
 * reports them all OK. The constructor loads the rows first, then builds the model, delegate and
 * view that show them. The driver's setters change a row through staging and then tell the model
 * which row to redraw; stagedRows is a reference to staging's own list, so it shows such a change
 * at once. Two snapshots serve different questions: baselineRows is the state the staged-edit
 * history last recorded, openingRows is what closing without an import compares against.
 */
#include "bom/bomimporterdialog.h"

#include "bom/stagingtableview.h"
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include "bom/stagingdelegate.h"
#include "bom/stagingtableview.h"
#include "bom/symbolchoices.h"
#include "session/importsetwriteback.h"

namespace {

// Wide enough for "OK (no fetch provider configured)".
constexpr int kStatusColumnWidth = 220;

// The rows as the user shaped them, without the statuses that fetching and resolving write.
QList<StagedBomRow> withoutStatuses(QList<StagedBomRow> rows)
{
    // The list came in by value, so clearing the statuses here leaves the caller's rows as they
    // were.
    for (StagedBomRow& row : rows) {
        row.status.clear();
        row.statusOk = false;
    }
    return rows;
}

} // namespace

// The rows are loaded before buildUi runs, because buildUi fills the table from them and ends by
// taking both snapshots of them. Loading later would make the loaded rows look like edits of the
// user.
BomImporterDialog::BomImporterDialog(const Project* importSet, SymbolLibrary* library,
                                     const QStringList& diskLibraryNames, QWidget* parent, InstalledSymbols installed)
    : QDialog(parent)
    , library(library)
    , staging(library, std::move(installed))
    , diskLibraryNames(diskLibraryNames)
{
    setWindowTitle(tr("Import BOM - review before placing"));
    setModal(true);
    resize(1350, 600);
    staging.loadRows(importSet);
    buildUi();
}

BomImporterDialog::~BomImporterDialog()
{
    // The model works on the staged rows, a member that dies before the dialog's children: the
    // view (whose open editor commits as it loses the focus) and the model go first.
    delete table;
    delete model;
}

// Runs once, from the constructor. The model comes before the view that shows it, the table is
// filled before the count and the import gate are worked out, and the snapshots are taken last,
// when the rows have their opening state.
void BomImporterDialog::buildUi()
{
    auto* layout = new QVBoxLayout(this);

    auto* intro = new QLabel(
        tr("Review the detected components below. Assign or edit the MPN per row and pick the symbol you want. "
           "Resistors, capacitors, inductors and similar parts default to the standard KiCad symbols. Tick the "
           "\"Fetched sym\" box on a row to use the fetched part's own symbol instead (this disables that row's "
           "Symbol dropdown); untick it to use the Device symbol selected in the Symbol column. Use the per-row "
           "Fetch button to fetch a single part now. Nothing reaches the sheet until you click Import."),
        this);
    intro->setWordWrap(true);
    intro->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    layout->addWidget(intro);

    notesLabel = new QLabel(this);
    notesLabel->setObjectName(QStringLiteral("notesLabel"));
    notesLabel->setWordWrap(true);
    notesLabel->setTextFormat(Qt::PlainText);
    notesLabel->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    notesLabel->setStyleSheet(QStringLiteral("color: #a04000;"));
    notesLabel->hide();
    layout->addWidget(notesLabel);

    model = new StagingTableModel(staging, this);
    model->setLibraryNames(diskLibraryNames);
    // A cell edit reaches the staged-edit history through this signal; the setters of the driver
    // do not call recordStagedEdit themselves.
    connect(model, &StagingTableModel::edited, this, &BomImporterDialog::recordStagedEdit);
    connect(model, &StagingTableModel::cellRefused, this, &BomImporterDialog::onCellRefused);
    delegate = new StagingDelegate(this);
    // The delegate asks for the choices by row number, so the class and symbol are read from the
    // row as it stands at that moment. A row number outside the list gets no choices instead of
    // reading past its end.
    delegate->symbolChoices = [this](int row) -> QAbstractItemModel* {
        if (row < 0 || row >= stagedRows.size())
            return nullptr;
        const StagedBomRow& staged = stagedRows.at(row);
        return symbolChoices(staged.cls, staged.userAdded, staged.symbolLibId);
    };
    connect(delegate, &StagingDelegate::buttonClicked, this, &BomImporterDialog::onButtonCell);

    table = new StagingTableView(this);
    table->setObjectName(QStringLiteral("stagingTable"));
    table->setModel(model);
    table->setItemDelegate(delegate);
    // After the view's own handler: the editor is closed by then.
    connect(delegate, &QAbstractItemDelegate::closeEditor, this, &BomImporterDialog::showRefusal);
    table->verticalHeader()->hide();
    table->setSelectionBehavior(QAbstractItemView::SelectItems);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(table, &QWidget::customContextMenuRequested, this, &BomImporterDialog::onTableContextMenu);
    // Tab leaves the table for the buttons (the arrow keys move between cells), so that the
    // staging can be finished without a mouse; Return stays with the cell it is pressed on.
    table->setTabKeyNavigation(false);
    layout->addWidget(table, 1);

    // The copy shortcut belongs to the table, the undo and redo shortcuts to the whole dialog:
    // undo also works while a button has the focus, copy needs the focus in the table or a child
    // of it.
    auto* copy = new QShortcut(QKeySequence::Copy, table);
    copy->setContext(Qt::WidgetWithChildrenShortcut);
    connect(copy, &QShortcut::activated, this, &BomImporterDialog::copySelectionToClipboard);
    auto* undo = new QShortcut(QKeySequence::Undo, this);
    undo->setContext(Qt::WidgetWithChildrenShortcut);
    connect(undo, &QShortcut::activated, this, &BomImporterDialog::undoStagedEdit);
    auto* redo = new QShortcut(QKeySequence::Redo, this);
    redo->setContext(Qt::WidgetWithChildrenShortcut);
    connect(redo, &QShortcut::activated, this, &BomImporterDialog::redoStagedEdit);
    const QKeySequence ctrlY(Qt::CTRL | Qt::Key_Y);
    // Ctrl+Y is added only where the platform's redo keys lack it. Two shortcuts on the same keys
    // in one context are ambiguous to Qt, which then activates neither.
    if (!QKeySequence::keyBindings(QKeySequence::Redo).contains(ctrlY)) {
        auto* redoY = new QShortcut(ctrlY, this);
        redoY->setContext(Qt::WidgetWithChildrenShortcut);
        connect(redoY, &QShortcut::activated, this, &BomImporterDialog::redoStagedEdit);
    }

    populateTable();

    QHeaderView* header = table->horizontalHeader();
    header->setSectionResizeMode(ReferenceColumn, QHeaderView::Interactive);
    header->setSectionResizeMode(ClassColumn, QHeaderView::Interactive);
    header->setSectionResizeMode(ValueColumn, QHeaderView::Stretch);
    header->setSectionResizeMode(CopyColumn, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(MpnColumn, QHeaderView::Stretch);
    header->setSectionResizeMode(SymbolColumn, QHeaderView::Stretch);
    header->setSectionResizeMode(FetchedColumn, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(LibraryColumn, QHeaderView::Stretch);
    header->setSectionResizeMode(FetchColumn, QHeaderView::ResizeToContents);
    // A long status (a failed fetch's reasons) is cut in its cell and read whole in its tooltip:
    // sized to its contents, it would squeeze the columns that are edited to a sliver.
    header->setSectionResizeMode(StatusColumn, QHeaderView::Interactive);
    table->setColumnWidth(ReferenceColumn, 110);
    table->setColumnWidth(ClassColumn, 100);
    table->setColumnWidth(StatusColumn, kStatusColumnWidth);
    table->setTextElideMode(Qt::ElideRight);

    countLabel = new QLabel(this);
    countLabel->setObjectName(QStringLiteral("countLabel"));
    countLabel->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    layout->addWidget(countLabel);
    updateCountLabel();

    auto* buttons = new QHBoxLayout;
    // Buttons appear in the order of these calls, and the stretch added between them pushes Cancel
    // and Import to the far end. The object name is a fixed identifier, independent of the
    // translated text.
    const auto addButton = [&](const QString& text, const char* name, const QString& tip) {
        auto* button = new QPushButton(text, this);
        button->setObjectName(QString::fromLatin1(name));
        button->setToolTip(tip);
        buttons->addWidget(button);
        return button;
    };
    addRowButton = addButton(tr("&Add Row"), "addRowButton",
                             tr("Add a new editable BOM row. Fill in its Reference / Class / Value / MPN and pick a "
                                "symbol from the full Device library."));
    deleteRowButton = addButton(tr("&Delete Row"), "deleteRowButton", tr("Delete the selected row(s) from the table."));
    fetchAllButton = addButton(tr("&Fetch All"), "fetchAllButton",
                               tr("Fetch every row that is not yet OK, resolving each through the symbol-choice "
                                  "picker, so the import gate can open."));
    refreshGroupsButton = addButton(tr("Refresh &Groups"), "refreshGroupsButton",
                                    tr("Re-group the rows: like components sharing the same class and the same "
                                       "non-blank Value merge into one row whose Reference cell lists every "
                                       "designator."));
    buttons->addStretch();
    cancelButton = addButton(tr("Cancel"), "cancelButton", QString());
    importButton = addButton(tr("&Import"), "importButton",
                             tr("Enabled only when every row's Status is OK. Use Fetch All / the per-row Fetch (or "
                                "fix the MPN / pick a symbol) to resolve the rest."));
    // Return presses Import from places in the dialog that do not take the key themselves, as long
    // as the gate has it enabled.
    importButton->setDefault(true);
    layout->addLayout(buttons);

    connect(addRowButton, &QPushButton::clicked, this, &BomImporterDialog::onAddRowClicked);
    connect(deleteRowButton, &QPushButton::clicked, this, &BomImporterDialog::onDeleteRowClicked);
    connect(fetchAllButton, &QPushButton::clicked, this, &BomImporterDialog::onFetchAllClicked);
    connect(refreshGroupsButton, &QPushButton::clicked, this, &BomImporterDialog::onRefreshGroupsClicked);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(importButton, &QPushButton::clicked, this, &BomImporterDialog::onImportClicked);

    // From here on, a difference between stagedRows and baselineRows counts as a change not yet
    // recorded, so the baseline is taken after everything above has finished with the rows.
    updateImportGate();
    baselineRows = stagedRows;
    keepOpeningRows();
}

void BomImporterDialog::keepOpeningRows()
{
    // Statuses are stripped here and again in reject, so a row that went from blank to "OK" by a
    // fetch alone does not count as an edit, while a changed MPN does.
    openingRows = withoutStatuses(stagedRows);
}

// While rows resolve, closing asks nothing. Otherwise both sides are compared without statuses, so
// an edit that was undone again closes without a question too.
void BomImporterDialog::reject()
{
    // Cancel, Escape and the window's close all come here: work the user did is not dropped
    // without a word.
    if (!resolving && withoutStatuses(stagedRows) != openingRows) {
        QMessageBox box(QMessageBox::Question, tr("Discard staged edits?"),
                        tr("Close the staging without importing? The edits made to its rows are lost; the next "
                           "import of this BOM starts again from the file."),
                        QMessageBox::NoButton, this);
        QPushButton* discard = box.addButton(tr("&Discard Edits"), QMessageBox::DestructiveRole);
        QPushButton* keep = box.addButton(tr("&Keep Editing"), QMessageBox::RejectRole);
        box.setDefaultButton(keep);
        // Escape in the question has the same effect as Keep Editing, and so has Return by
        // default: losing the edits takes a deliberate press of the other button.
        box.setEscapeButton(keep);
        box.exec();
        if (box.clickedButton() != discard)
            return;
    }
    QDialog::reject();
}

// Unlike currentRows, this first reads the table back, so it is not const and the copy it returns
// includes what the table held.
QList<StagedBomRow> BomImporterDialog::rows()
{
    syncRowsFromTable();
    return stagedRows;
}

// The choice lists are built with the symbol values, so the old lists are dropped before the table
// is filled again; otherwise it would go on offering them in the former order. The baseline is
// moved along afterwards, so that the rebuild does not turn into an undo step.
void BomImporterDialog::setSymbolValues(const SymbolValueMap& values)
{
    symbolValues = values;
    if (model)
        model->setSymbolValues(values);
    dropSymbolChoiceCache();
    if (table)
        populateTable();
    baselineRows = stagedRows;
}

// The notes are kept as well as shown, because recordStagedEdit calls updateNotes again after a
// change to the rows.
void BomImporterDialog::setReaderNotes(const QStringList& notes)
{
    readerNotes = notes;
    updateNotes();
}

// A status can open or close the import gate, which is why this setter refreshes the gate while
// those for symbol and value do not. A row number outside the list is ignored.
void BomImporterDialog::setRowStatus(int row, const QString& text)
{
    if (row < 0 || row >= stagedRows.size())
        return;
    staging.setRowStatus(row, text);
    if (model)
        model->rowChanged(row);
    updateImportGate();
}

// This adds no history step. The baseline still holds the earlier symbol, so the change goes into
// whichever step is recorded next, unless restartStagedHistory takes it into a new baseline first.
void BomImporterDialog::setRowSymbol(int row, const QString& libId)
{
    if (row < 0 || row >= stagedRows.size())
        return;
    // The lib id and the flag change in one edit so that they cannot disagree: "Device:R" clears
    // useFetchedSymbol, while an empty or all-space id sets it.
    staging.editRow(row, [&libId](StagedBomRow& staged) {
        staged.symbolLibId = libId;
        staged.useFetchedSymbol = libId.trimmed().isEmpty();
    });
    if (model) {
        model->forgetKeptSymbol(row);
        model->rowChanged(row);
    }
}

// A blank value is ignored, so this call cannot erase what a row has. With onlyIfEmpty, " 10k "
// becomes "10k" in a row whose value is empty or just spaces, and is dropped in a row that already
// says "4k7".
void BomImporterDialog::setRowValue(int row, const QString& value, bool onlyIfEmpty)
{
    const QString v = value.trimmed();
    if (v.isEmpty() || row < 0 || row >= stagedRows.size())
        return;
    if (onlyIfEmpty && !stagedRows.at(row).value.trimmed().isEmpty())
        return;
    staging.editRow(row, [&v](StagedBomRow& staged) { staged.value = v; });
    if (model)
        model->rowChanged(row);
}

// The row is checked against the model's count, since the indexes below come from the model.
void BomImporterDialog::selectRow(int row)
{
    if (!table || row < 0 || row >= model->rowCount())
        return;
    table->clearSelection();
    table->selectRow(row);
    const QModelIndex mpn = model->index(row, MpnColumn);
    // NoUpdate moves the current cell without touching the selection; the usual way of setting it
    // would shrink the selected row to this one cell.
    table->selectionModel()->setCurrentIndex(mpn, QItemSelectionModel::NoUpdate);
    table->scrollTo(mpn, QAbstractItemView::PositionAtCenter);
}

// The method is const and does not read the table back: a caller that needs the table's latest
// content calls rows first. A null import set is ignored.
void BomImporterDialog::applyToImportSet(Project* importSet) const
{
    if (importSet)
        applyStagedRows(stagedRows, *importSet);
}

// Calls do not nest: a second call with true changes nothing, and a single false ends the state
// however many times it was set.
void BomImporterDialog::setResolving(bool on)
{
    if (resolving == on)
        return;
    resolving = on;
    if (table) {
        // An open editor lives in the viewport; the scroll bars stay usable.
        table->viewport()->setEnabled(!on);
        // Key presses go to the table itself, not to its viewport, so a disabled viewport alone
        // would still let a key open an editor. Switching the triggers off closes that way, and
        // the view's own set comes back afterwards.
        table->setEditTriggers(on ? QAbstractItemView::NoEditTriggers : StagingTableView::kEditTriggers);
    }
    // Fetch All and Import are missing here because updateImportGate decides them from both the
    // statuses and this flag. Cancel stays usable throughout.
    for (QPushButton* button : {addRowButton, deleteRowButton, refreshGroupsButton}) {
        if (button)
            button->setEnabled(!on);
    }
    updateImportGate();
}

// At most one of the two buttons is enabled: with all rows OK it is Import, with a row still open
// it is Fetch All, and while rows resolve it is neither.
void BomImporterDialog::updateImportGate()
{
    const bool ok = staging.allRowsOk();
    if (importButton)
        importButton->setEnabled(ok && !resolving);
    if (fetchAllButton)
        fetchAllButton->setEnabled(!ok && !resolving);
}

void BomImporterDialog::updateCountLabel()
{
    if (countLabel)
        countLabel->setText(tr("%n component group(s) staged.", nullptr, int(stagedRows.size())));
}

// Built on first use and then shared by the rows. The lists take the symbol values and the
// catalogue as they are at that moment, so a change to either shows up only after
// dropSymbolChoiceCache.
QAbstractItemModel* BomImporterDialog::symbolChoices(const QString& cls, bool fullList, const QString& currentLibId)
{
    if (!choiceLists) {
        if (catalogue.isEmpty())
            catalogue = symbolCatalogue(library, staging.installed.libIds);
        choiceLists = std::make_unique<SymbolChoiceLists>(library, symbolValues, catalogue, this);
    }
    return choiceLists->modelFor(cls, fullList, currentLibId);
}

void BomImporterDialog::dropSymbolChoiceCache()
{
    // A symbol may have entered the library (a power symbol, a fetched part) since the lists
    // were built.
    choiceLists.reset();
    // An empty catalogue is the mark that makes the next symbolChoices call collect the lib ids
    // again; resetting the lists alone would rebuild them from the old ids.
    catalogue.clear();
}
