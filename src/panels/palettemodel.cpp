/*
 * Builds the palette's tree lazily: groups first, then a group's symbols and a symbol's units when
 * a view fetches them. A pending group is a key in m_pending with its library ids, a symbol row
 * knows itself whether its units are still to come, and hasChildren(), canFetchMore() and
 * fetchMore() turn both into Qt's fetch protocol. Names and tooltips are worked out in data() on
 * request. Column 1 gets no items of its own for symbols; its answers come from the item in column
 * 0.
 */
#include "palettemodel.h"

#include "panels/paletteorder.h"
#include "panels/symbolpalettedock.h"

#include <algorithm>

PaletteSymbolItem::PaletteSymbolItem(const PaletteRowSource* source, const QString& libId, const QString& libraryName,
                                     const QString& value, int units)
    : m_source(source)
    , m_libId(libId)
    , m_libraryName(libraryName)
    , m_value(value)
    , m_units(std::max(units, 1))
{
    setEditable(false);
}

// A unit row under the symbol row: it shares the symbol's source and library id, has no units of
// its own and is told apart by an m_unit above 0.
PaletteSymbolItem::PaletteSymbolItem(const PaletteSymbolItem& symbolRow, int unit)
    : m_source(symbolRow.m_source)
    , m_libId(symbolRow.m_libId)
    , m_libraryName(symbolRow.m_libraryName)
    , m_units(0)
    , m_unit(unit)
{
    setEditable(false);
}

// A symbol of 3 units yields rows numbered 1, 2 and 3. They belong to the caller until inserted
// under the symbol.
QList<QStandardItem*> PaletteSymbolItem::takeUnitRows()
{
    QList<QStandardItem*> rows;
    if (!unitsPending())
        return rows;
    m_unitsMade = true;
    rows.reserve(m_units);
    for (int unit = 1; unit <= m_units; ++unit)
        rows.append(new PaletteSymbolItem(*this, unit));
    return rows;
}

QString PaletteSymbolItem::toolTip() const
{
    if (m_unit > 0)
        return QStringLiteral("%1  -  %2").arg(m_libId, paletteUnitLabel(m_unit));
    const QString description = m_source->descriptionOf(m_libId);
    return description.isEmpty() ? m_libId : QStringLiteral("%1\n%2").arg(m_libId, description);
}

QVariant PaletteSymbolItem::data(int role) const
{
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return m_unit > 0 ? paletteUnitLabel(m_unit) : paletteShortName(m_libId);
    case Qt::ToolTipRole:
        return toolTip();
    case SymbolPaletteDock::LibIdRole:
        return m_libId;
    case SymbolPaletteDock::SearchTextRole:
        // Built on first request and kept, as filtering asks for it again with each new text.
        if (!m_searchTextMade) {
            m_searchText = m_source->searchTextOf(m_libId, m_libraryName);
            m_searchTextMade = true;
        }
        return m_searchText;
    case SymbolPaletteDock::PickableRole:
        return true;
    case SymbolPaletteDock::UnitRole:
        // A symbol of several units picks none of them in particular.
        return m_unit > 0 ? m_unit : (m_units > 1 ? 0 : 1);
    case SymbolPaletteDock::LibraryRole:
        // Unit rows carry no library: they cannot be dragged.
        return m_unit > 0 ? QVariant() : QVariant(m_libraryName);
    default:
        return QStandardItem::data(role);
    }
}

PaletteModel::PaletteModel(MakeRows makeRows, QObject* parent)
    : QStandardItemModel(0, 2, parent)
    , m_makeRows(std::move(makeRows))
{
    // A reset deletes the group items, whose addresses are the keys of m_pending; keys left behind
    // would dangle.
    connect(this, &QAbstractItemModel::modelAboutToBeReset, this, [this] { m_pending.clear(); });
}

void PaletteModel::appendGroup(QStandardItem* group, QStringList libIds)
{
    // Two columns from the start, so that its rows go in with one insertion.
    group->setColumnCount(2);
    // Registered before the group joins the model, so a view told of the new row already finds
    // that it has children.
    if (!libIds.isEmpty())
        m_pending.insert(group, std::move(libIds));
    appendRow(group);
}

void PaletteModel::fill(QStandardItem* group)
{
    const auto pending = m_pending.constFind(group);
    if (pending == m_pending.constEnd())
        return;
    // Copied and struck off before any row is made: the insertion notifies views, which may call
    // back, and the group must no longer count as pending by then.
    const QStringList libIds = pending.value();
    m_pending.erase(pending);
    const QList<QStandardItem*> rows = m_makeRows(libIds, group->data(SymbolPaletteDock::LibraryRole).toString());
    if (!rows.isEmpty())
        group->insertRows(0, rows);
}

void PaletteModel::fillAll()
{
    // A copy of the keys, since fill() erases from m_pending.
    const QList<const QStandardItem*> groups = m_pending.keys();
    for (const QStandardItem* group : groups)
        fill(const_cast<QStandardItem*>(group));
}

PaletteSymbolItem* PaletteModel::pendingUnits(const QModelIndex& index) const
{
    if (!index.isValid() || index.column() != 0)
        return nullptr;
    QStandardItem* row = itemFromIndex(index);
    if (!row || row->type() != PaletteSymbolItem::Type)
        return nullptr;
    auto* symbol = static_cast<PaletteSymbolItem*>(row);
    return symbol->unitsPending() ? symbol : nullptr;
}

QStandardItem* PaletteModel::pendingGroup(const QModelIndex& index) const
{
    // Groups are top-level rows only, so an index with a parent is turned away without a lookup.
    if (!index.isValid() || index.parent().isValid() || index.column() != 0)
        return nullptr;
    QStandardItem* group = item(index.row());
    return m_pending.contains(group) ? group : nullptr;
}

// Answers true for rows not made yet, so that a view offers to expand them; going by a rowCount()
// of 0 it would take them for leaves.
bool PaletteModel::hasChildren(const QModelIndex& parent) const
{
    return pendingGroup(parent) || pendingUnits(parent) || QStandardItemModel::hasChildren(parent);
}

bool PaletteModel::canFetchMore(const QModelIndex& parent) const
{
    return pendingGroup(parent) || pendingUnits(parent) || QStandardItemModel::canFetchMore(parent);
}

void PaletteModel::fetchMore(const QModelIndex& parent)
{
    if (QStandardItem* group = pendingGroup(parent)) {
        fill(group);
    } else if (PaletteSymbolItem* symbol = pendingUnits(parent)) {
        // Made once the symbol's row is in the model, so that they are too.
        const QList<QStandardItem*> units = symbol->takeUnitRows();
        if (!units.isEmpty())
            symbol->insertRows(0, units);
    }
}

QVariant PaletteModel::data(const QModelIndex& index, int role) const
{
    QVariant answer = QStandardItemModel::data(index, role);
    if (answer.isValid() || index.column() != 1)
        return answer;
    // A symbol's value, shown beside its name, with the name's tooltip.
    const QModelIndex name = index.siblingAtColumn(0);
    if (role == Qt::ToolTipRole)
        return name.data(role);
    if (role != Qt::DisplayRole)
        return answer;
    // A top-level index has an invalid parent, for which the invisible root stands in.
    const QStandardItem* parent = index.parent().isValid() ? itemFromIndex(index.parent()) : invisibleRootItem();
    const QStandardItem* row = parent ? parent->child(index.row(), 0) : nullptr;
    return row && row->type() == PaletteSymbolItem::Type ? static_cast<const PaletteSymbolItem*>(row)->value() : answer;
}

// For a cell without an item the base would answer with its default flags, which include editable.
Qt::ItemFlags PaletteModel::flags(const QModelIndex& index) const
{
    // The value beside a symbol is part of its row, no cell of its own.
    if (index.column() == 1 && !QStandardItemModel::data(index, Qt::DisplayRole).isValid())
        return index.siblingAtColumn(0).flags();
    return QStandardItemModel::flags(index);
}
