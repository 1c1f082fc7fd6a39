#pragma once

#include <QDialog>
#include <QHash>
#include <QList>
#include <QStringList>

#include "bom/stagingtablemodel.h"
#include "bom/symbolchoices.h"
#include "bom/symbolvalueorder.h"
#include "session/stagedbom.h"
#include "session/stagedbomrow.h"
#include "session/stagingsymbols.h"

#include <memory>

class Project;
class QAbstractItemModel;
class QLabel;
class QModelIndex;
class QPoint;
class QPushButton;
class StagingDelegate;
class StagingTableView;
class SymbolLibrary;

// The review step between reading a BOM into an import set and placing it: one table row per
// staged row, in which class, value, MPN, display symbol and storage library are corrected, rows
// are added, deleted, regrouped and copied, and staged edits are undone and redone (100 steps).
//
// The dialog fetches nothing. Its driver (the main window) connects the three request signals,
// writes each row's outcome back through setRowStatus, setRowSymbol and setRowValue, accepts
// the dialog once every row resolves, and then calls applyToImportSet on the import set.
// StagedRowResolver is that driver's row logic. GUI thread only.
class BomImporterDialog : public QDialog
{
    Q_OBJECT
public:
    using Column = StagingTableModel::Column;
    using enum StagingTableModel::Column;

    // Stages the import set's components (the pointer is not kept). `library` is not owned and
    // may be null; `diskLibraryNames` are the library files offered in the Library column.
    // `installed` adds KiCad's installed libraries to the symbol choices and defaults.
    BomImporterDialog(const Project* importSet, SymbolLibrary* library, const QStringList& diskLibraryNames,
                      QWidget* parent = nullptr, InstalledSymbols installed = {});
    ~BomImporterDialog() override;

    // ---- Operations of the driver ----
    // Reads the table back and returns a copy of the staged rows, in table order.
    QList<StagedBomRow> rows();
    // The staged rows as they stand, without reading the table back.
    const QList<StagedBomRow>& currentRows() const { return stagedRows; }
    // Lib id of a stored part's symbol -> its value, shown beside the symbol choices and used
    // for their order. Rebuilds the table; the undo history stays.
    void setSymbolValues(const SymbolValueMap& values);
    // A row's status text; a text beginning with "OK" (any letter case) resolves the row.
    void setRowStatus(int row, const QString& text);
    // A row's display symbol; a blank lib id means the fetched part's own symbol.
    void setRowSymbol(int row, const QString& libId);
    // A row's value (trimmed); with `onlyIfEmpty` a row that has a value keeps it.
    void setRowValue(int row, const QString& value, bool onlyIfEmpty);
    // What the BOM reader noticed and would not guess at (a Qty that disagrees with the
    // references); shown above the table with the rows that share an MPN but disagree.
    void setReaderNotes(const QStringList& notes);
    // Selects the row and brings its MPN cell into view.
    void selectRow(int row);
    // Writes the staged rows, as they stand, into the import set.
    void applyToImportSet(Project* importSet) const;
    // While rows resolve, a fetch may run a nested event loop: the rows must then keep their
    // places, so editing, adding, deleting, regrouping, undo and redo wait until it ends.
    void setResolving(bool on);
    bool isResolving() const { return resolving; }

    // The rows as they stand become where the staged-edit history starts, and the history is
    // emptied: rows the driver resolved before the user saw them stay resolved when the user's
    // first edit is undone.
    void restartStagedHistory();

    // Closing without importing asks first when the rows hold edits (statuses aside).
    void reject() override;

    // Steps of the staged-edit history that can be undone and redone.
    int undoCount() const { return int(undoStack.size()); }
    int redoCount() const { return int(redoStack.size()); }

signals:
    void fetchRowRequested(int rowIndex);
    void fetchAllRequested();
    // The user pressed Import: the receiver fetches what is missing and accepts the dialog
    // when every row resolves; the dialog does not close itself.
    void importRequested();

public slots:
    // The row's Fetch and "->" cells.
    void onCellButtonClicked(int row);
    void onCopyValueToMpnClicked(int row);
    void onImportClicked();
    void onFetchAllClicked();
    void onTableContextMenu(const QPoint& pos);
    void onAddRowClicked();
    void onDeleteRowClicked();
    void onRefreshGroupsClicked();
    void undoStagedEdit();
    void redoStagedEdit();

private:
    void buildUi();
    void keepOpeningRows();
    void populateTable();
    void syncRowsFromTable();
    void recordStagedEdit();
    void updateImportGate();
    void updateCountLabel();
    void updateNotes();
    QString cellText(int row, int column) const;
    void copySelectionToClipboard();
    void onButtonCell(const QModelIndex& index);
    void onCellRefused(int row, int column, const QString& reason);
    void showRefusal();
    // A shared, never-changing list of symbol choices for rows of this kind.
    QAbstractItemModel* symbolChoices(const QString& cls, bool fullList, const QString& currentLibId);
    void dropSymbolChoiceCache();

    SymbolLibrary* library = nullptr;
    StagedBom staging;
    const QList<StagedBomRow>& stagedRows = staging.rows();
    SymbolValueMap symbolValues;
    QStringList diskLibraryNames;
    QList<QList<StagedBomRow>> undoStack; // oldest first, at most 100
    QList<QList<StagedBomRow>> redoStack; // most recent last
    QList<StagedBomRow> baselineRows;
    // The rows as the user found them, statuses aside: what a cancel would drop is measured
    // against them.
    QList<StagedBomRow> openingRows;
    bool resolving = false;
    QStringList catalogue; // every lib id offered, built with the lists
    std::unique_ptr<SymbolChoiceLists> choiceLists;
    QStringList readerNotes;
    // A refused symbol or library name waits until its editor has closed; the row keeps what it
    // had.
    int refusedRow = -1;
    int refusedColumn = -1;
    QString refusalReason;

    StagingTableModel* model = nullptr;
    StagingDelegate* delegate = nullptr;
    StagingTableView* table = nullptr;
    QPushButton* importButton = nullptr;
    QPushButton* cancelButton = nullptr;
    QPushButton* fetchAllButton = nullptr;
    QPushButton* addRowButton = nullptr;
    QPushButton* deleteRowButton = nullptr;
    QPushButton* refreshGroupsButton = nullptr;
    QLabel* countLabel = nullptr;
    QLabel* notesLabel = nullptr;
};
