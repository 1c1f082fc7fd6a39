#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QSet>
#include <QStringList>

#include "bom/symbolvalueorder.h"
#include "session/stagedbom.h"

// The staging table over the staged rows themselves: a cell shows what its row says, and an edit
// through setData changes the row at once with the rules of that column (an MPN edit clears the
// status, a class change brings its symbol and library defaults, a user-added row keeps its group
// key in step). Nothing is copied per row, so a table of thousands of rows costs what is on
// screen. The driver's own changes (status, symbol, value) go into the rows and are announced
// with rowChanged; only the user's edits are announced with `edited`. GUI thread only.
class StagingTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column {
        ReferenceColumn,
        ClassColumn,
        ValueColumn,
        CopyColumn,
        MpnColumn,
        SymbolColumn,
        FetchedColumn,
        LibraryColumn,
        FetchColumn,
        StatusColumn,
        ColumnCount
    };

    // How a cell is edited and drawn; the delegate asks through EditorRole.
    enum class Editor { None, Text, Choice, EditableChoice, Button, Tick };
    Q_ENUM(Editor)
    enum Role {
        EditorRole = Qt::UserRole + 1, // Editor
        ChoicesRole,                   // QStringList of a Choice or EditableChoice cell
        LibIdRole,                     // the Symbol cell's lib id
        // A text typed into the Symbol cell and confirmed: the row takes the symbol it names
        // (a lib id, or a symbol's name), or keeps its own and says why.
        TypedSymbolRole,
    };

    StagingTableModel(StagedBom& staging, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // The rows were replaced or reordered.
    void reload();
    // One row changed outside setData.
    void rowChanged(int row);
    // A row's symbol was set from outside: a symbol kept aside under the "Fetched sym" tick is
    // forgotten.
    void forgetKeptSymbol(int row);

    void setSymbolValues(const SymbolValueMap& values);
    void setLibraryNames(const QStringList& names);
    // MPNs that several rows give with different part data; their cells are marked.
    void setDisagreeingMpns(const QSet<QString>& mpns);

    static bool isPowerRow(const StagedBomRow& row);

signals:
    // The user changed a row through a cell.
    void edited(int row);
    // A typed symbol or storage library name was refused; the row keeps what it had.
    void cellRefused(int row, int column, const QString& reason);

private:
    QString displayText(int r, int column) const;
    QString toolTip(int r, int column) const;
    bool setCell(int r, int column, const QVariant& value, int role);
    bool setRowCell(int r, StagedBomRow& row, int column, const QVariant& value, int role);
    void keepUserRowInStep(StagedBomRow& row) const;
    // The lib id a typed text names; empty with `why` when it names none.
    QString symbolTyped(const QString& text, QString* why) const;

    StagedBom& staging;
    const QList<StagedBomRow>& rows;
    SymbolValueMap symbolValues;
    QStringList libraryNames;
    QSet<QString> disagreeing;
    QStringList classNames;
    QSet<QString> classNameSet;
    // The symbol a row showed before its "Fetched sym" tick was set, back when it is cleared.
    QHash<int, QString> keptSymbols;
};
