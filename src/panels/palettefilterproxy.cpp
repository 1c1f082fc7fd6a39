/*
 * Decides row by row what the symbol palette shows under the filter text. Each source row is
 * tested by a recursive match, and a new text makes the proxy test its rows again.
 */
#include "palettefilterproxy.h"

#include "panels/symbolpalettedock.h"

namespace {

bool rowMatches(const QAbstractItemModel* model, const QModelIndex& index, const QString& filter)
{
    if (filter.isEmpty() || !index.isValid())
        return true;
    // A pickable row answers for itself; the rows under it are not looked at.
    if (index.data(SymbolPaletteDock::PickableRole).toBool())
        return index.data(SymbolPaletteDock::SearchTextRole).toString().contains(filter);
    for (int row = 0; row < model->rowCount(index); ++row) {
        if (rowMatches(model, model->index(row, 0, index), filter))
            return true;
    }
    return index.data(Qt::DisplayRole).toString().toLower().contains(filter);
}

} // namespace

void PaletteFilterProxy::setFilterText(const QString& text)
{
    m_filterText = text;
    invalidateRowsFilter();
}

bool PaletteFilterProxy::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    const QModelIndex index = sourceModel()->index(sourceRow, 0, sourceParent);
    return rowMatches(sourceModel(), index, m_filterText);
}
