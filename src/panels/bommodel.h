#pragma once

#include <QAbstractItemModel>
#include <QList>
#include <QString>
#include <QStringList>

struct Component;
class CustomPartStore;
class Project;
struct CustomPart;

// One group row of the BOM: the components that share a part.
struct BomGroup
{
    QString cls;             // as stored on the group's first component
    QString value;           // first component's value, untrimmed
    QString voltage;         // first component's voltage, untrimmed
    QStringList designators; // each reference once, in designator order after a rebuild
    int quantity = 0;
    QString mpnOrMetaKey; // stock groups: the first member's BOM-meta key; else the effective MPN
    bool hasMpn = false;
    QString symbolName;
    bool isStock = false;
    QStringList metaKeys; // stock groups: each member's BOM-meta key once, in order of appearance
    // Stock groups: the part number every member shows (realComponentMpn), empty when they differ.
    QString memberMpn;
};

// The BOM of the active sheet as a two-level tree: one row per group and, under a group of
// several components, one row per designator. It reads the Project and its part store and never
// writes either: a typed cell leaves as one of the three request signals, which the main window
// turns into undo commands, and shows once the model is rebuilt.
class BomModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    enum Column {
        IdColumn = 0,
        ReferenceColumn,
        ValueColumn,
        VoltageColumn,
        FootprintColumn,
        MpnColumn,
        MfrIdColumn,
        WebsiteColumn,
        DatasheetColumn,
        DescriptionColumn,
        ColumnCount
    };
    // The column that bomComponentEditRequested carries for a reference change.
    static constexpr int ReferenceEditColumn = 100;

    explicit BomModel(QObject* parent = nullptr);
    ~BomModel() override;

    // Not owned; may be null. Resets and rebuilds.
    void setDocument(Project* document);
    Project* document() const { return doc; }
    // 0 lists every group; 1 only groups that have neither a footprint nor an MPN.
    void setFilterMode(int mode);
    int filterMode() const { return mode; }
    // Regroups the document's components.
    void rebuild();
    // Row of the first group listing the reference; -1 when none does or it is empty.
    int groupRowOf(const QString& refdes) const;
    const QList<BomGroup>& groupList() const { return groups; }

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    void bomMetaEditRequested(QString key, int column, QString newValue);
    // Column 2 for a value, ReferenceEditColumn for a reference.
    void bomComponentEditRequested(QStringList refdeses, int column, QString newValue);
    void bomPartFieldEditRequested(QString mpn, int column, QString newValue);

private:
    // Groups the document's components into `groups`; the caller resets the views around it.
    void fillGroups();
    // The group of a row index (group or designator row), or null.
    const BomGroup* groupOf(const QModelIndex& index) const;
    bool isDesignatorRow(const QModelIndex& index) const { return index.internalId() != 0; }
    CustomPartStore* store() const;
    const Component* componentFor(const QString& refdes) const;
    QString classValueKey(const BomGroup& group) const;

    // Cell rules (bommodelcells.cpp).
    QVariant groupCell(int row, const BomGroup& group, int column, int role) const;
    QVariant designatorCell(const BomGroup& group, const QString& designator, int column, int role) const;
    QString valueText(const BomGroup& group) const;
    QString mpnText(const BomGroup& group) const;
    QString mpnForClassValue(const QString& cls, const QString& value) const;
    QString metaKeyFor(const BomGroup& group) const;
    bool storedPartOf(const BomGroup& group, CustomPart* part) const;
    QString groupPartField(const BomGroup& group, int column) const;
    QString designatorPartField(const BomGroup& group, const QString& designator, int column) const;
    QString datasheetForEdit(const BomGroup& group) const;
    void routeFieldEdit(const BomGroup& group, int column, const QString& newValue);

    Project* doc = nullptr;
    QList<BomGroup> groups;
    int mode = 0;
};
