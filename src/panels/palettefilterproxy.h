#pragma once

#include <QSortFilterProxyModel>
#include <QString>

// Filters the symbol palette by a lower-case substring of each row's search text. A group
// stays when one of its rows matches or its own caption does.
class PaletteFilterProxy : public QSortFilterProxyModel
{
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

    // Trimmed and lower-cased by the caller.
    void setFilterText(const QString& text);
    QString filterText() const { return m_filterText; }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    QString m_filterText;
};
