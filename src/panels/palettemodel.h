#pragma once

#include <QHash>
#include <QStandardItemModel>
#include <QString>
#include <QStringList>

#include <functional>

// What a symbol row of the palette says beyond its name, worked out when first asked for.
class PaletteRowSource
{
public:
    virtual ~PaletteRowSource() = default;
    // The lower-case text the filter searches.
    virtual QString searchTextOf(const QString& libId, const QString& libraryName) const = 0;
    virtual QString descriptionOf(const QString& libId) const = 0;
};

// A symbol's row of the palette (its column 0), or one of its unit rows. The search text and the
// tooltip are made when a filter or a view first asks: a library of tens of thousands of symbols
// then costs a name and a lib id per row, and a paint asks only for the rows it shows.
class PaletteSymbolItem : public QStandardItem
{
public:
    static constexpr int Type = UserType + 1;

    // A symbol's own row, with `units` unit rows below it when it has more than one (made when
    // first opened: takeUnitRows).
    PaletteSymbolItem(const PaletteRowSource* source, const QString& libId, const QString& libraryName,
                      const QString& value, int units);

    QVariant data(int role) const override;
    int type() const override { return Type; }

    // The value shown beside the symbol (the model's column 1).
    const QString& value() const { return m_value; }
    // Whether it has unit rows not made yet.
    bool unitsPending() const { return m_units > 1 && !m_unitsMade; }
    // Its unit rows, once.
    QList<QStandardItem*> takeUnitRows();

private:
    // The row of `unit` of the symbol of `symbolRow`.
    PaletteSymbolItem(const PaletteSymbolItem& symbolRow, int unit);
    QString toolTip() const;

    const PaletteRowSource* m_source;
    QString m_libId;
    QString m_libraryName;
    QString m_value;
    int m_units = 1; // of a symbol's row; 0 on a unit row
    int m_unit = 0;  // of a unit row; 0 on a symbol's row
    bool m_unitsMade = false;
    mutable QString m_searchText;
    mutable bool m_searchTextMade = false;
};

// The palette's model. A library group's rows are made the first time the group is opened or
// every row must be there (a filter is typed), and a symbol's unit rows when it is opened: a
// start with a large library makes its groups only. Each is put in with one insertion. A
// symbol's value (column 1) is answered from its row, which holds no item there.
class PaletteModel : public QStandardItemModel
{
public:
    // Makes the rows of a group in the order they show: `libIds` as the group was laid out.
    using MakeRows = std::function<QList<QStandardItem*>(const QStringList& libIds, const QString& libraryName)>;

    PaletteModel(MakeRows makeRows, QObject* parent);

    // Appends `group` (an item of its own, caption and roles set) below the root, its rows made
    // from `libIds` when first needed.
    void appendGroup(QStandardItem* group, QStringList libIds);
    // Makes the rows of every group that has not got them.
    void fillAll();
    // Makes the rows of `group` when it has not got them yet.
    void fill(QStandardItem* group);
    bool isFilled(const QStandardItem* group) const { return !m_pending.contains(group); }

    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    QStandardItem* pendingGroup(const QModelIndex& index) const;
    PaletteSymbolItem* pendingUnits(const QModelIndex& index) const;

    MakeRows m_makeRows;
    QHash<const QStandardItem*, QStringList> m_pending;
};
