#pragma once

#include <QAbstractItemModel>
#include <QString>
#include <QStringList>

class Project;

// The BOM of the active sheet as an item model. It never writes the Project: edits leave as
// the three request signals, which the main window turns into undo commands.
class BomModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    explicit BomModel(QObject* parent = nullptr);
    ~BomModel() override;

    // Not owned; may be null.
    void setDocument(Project* document);
    Project* document() const { return doc; }
    // Rebuilds the rows from the document.
    void refresh();

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

signals:
    void bomMetaEditRequested(QString key, int column, QString newValue);
    void bomPartFieldEditRequested(QString mpn, int column, QString newValue);
    void bomComponentEditRequested(QStringList refdeses, int column, QString newValue);

private:
    Project* doc = nullptr;
};
