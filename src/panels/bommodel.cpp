#include "bommodel.h"

BomModel::BomModel(QObject* parent)
    : QAbstractItemModel(parent)
{ }

BomModel::~BomModel() = default;

void BomModel::setDocument(Project* document)
{
    beginResetModel();
    doc = document;
    endResetModel();
}

void BomModel::refresh()
{
    beginResetModel();
    endResetModel();
}

QModelIndex BomModel::index(int row, int column, const QModelIndex& parent) const
{
    Q_UNUSED(row);
    Q_UNUSED(column);
    Q_UNUSED(parent);
    return {};
}

QModelIndex BomModel::parent(const QModelIndex& child) const
{
    Q_UNUSED(child);
    return {};
}

int BomModel::rowCount(const QModelIndex& parent) const
{
    Q_UNUSED(parent);
    return 0;
}

int BomModel::columnCount(const QModelIndex& parent) const
{
    Q_UNUSED(parent);
    return 0;
}

QVariant BomModel::data(const QModelIndex& index, int role) const
{
    Q_UNUSED(index);
    Q_UNUSED(role);
    return {};
}
