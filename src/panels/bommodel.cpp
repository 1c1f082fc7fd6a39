#include "panels/bommodel.h"

#include "model/componentclasses.h"
#include "model/libid.h"
#include "model/partkeys.h"
#include "model/project.h"
#include "panels/designatorcompare.h"
#include "symbols/custompartstore.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace {

// Separates the parts of a group key; no typed text holds it.
constexpr QChar kUnitSeparator(0x1F);

// What one component contributes to the grouping.
struct Membership
{
    QString sym;
    QString mpn;
    bool hasMpn = false;
    bool isStock = false;
    QString metaKey;
    QString groupKey;
};

Membership membershipOf(const Component& c, const Project& doc)
{
    const CustomPartStore* store = doc.partStore;
    Membership m;
    m.sym = componentSymbolName(c);
    m.mpn = c.ownMpn.trimmed();
    if (m.mpn.isEmpty())
        m.mpn = m.sym;
    m.hasMpn = !m.mpn.isEmpty();

    // A stock-library symbol is never a stored part, whatever the store holds under its name.
    const QString ref = c.symbolRef.trimmed();
    const LibId id = LibId::parse(ref);
    const bool stockLibrary = id.hasNickname() && isStockKicadLibrary(id.nickname().trimmed());
    bool symbolIsStored = false;
    if (!stockLibrary && store && store->contains(m.sym)) {
        symbolIsStored = true;
        if (!m.mpn.isEmpty() && m.mpn != m.sym && !store->contains(m.mpn))
            m.mpn = m.sym;
    }
    const bool inStore = store && (store->contains(m.mpn) || symbolIsStored);

    const bool stockBySymbol = m.hasMpn && m.mpn == m.sym && !m.sym.isEmpty() && !symbolIsStored;
    const bool stockByOwnMpn = m.hasMpn && m.mpn != m.sym && !inStore;
    m.isStock = stockBySymbol || stockByOwnMpn;
    // A part of its own keeps its BOM entry under its own MPN, as everywhere else; a stock symbol
    // part has one entry per placed instance.
    if (stockByOwnMpn || m.sym.isEmpty())
        m.metaKey = m.mpn;
    else
        m.metaKey = stockPartKey(m.sym, c.refdes);

    const QString classValue = componentGroupKey(c);
    // A part without a value says nothing that makes it like another: it is a group of its own,
    // or the next edit of the group would give one part's data to the others.
    const QString ownGroup = c.value.trimmed().isEmpty() ? c.refdes : QString();
    if (m.isStock) {
        BomMeta meta = doc.bomMeta.value(m.metaKey);
        if (stockBySymbol && !doc.bomMeta.contains(m.metaKey))
            meta = doc.bomMeta.value(classValue);
        m.groupKey =
            QStringList{QStringLiteral("stk"),      m.sym,   c.value, c.voltage.trimmed(), meta.footprint.trimmed(),
                        meta.description.trimmed(), ownGroup}
                .join(kUnitSeparator);
    } else if (m.hasMpn) {
        // Parts of one MPN whose values differ are lines of their own: one symbol's connectors
        // "IN" and "OUT" are not one line of whichever value came first.
        m.groupKey = QStringLiteral("mpn") + kUnitSeparator + m.mpn + kUnitSeparator + c.value.trimmed();
    } else {
        m.groupKey = QStringLiteral("cr") + kUnitSeparator + classValue + kUnitSeparator + c.voltage.trimmed() +
            kUnitSeparator + ownGroup;
    }
    return m;
}

bool designatorLess(const QString& a, const QString& b)
{
    return designatorCompare(a, b) < 0;
}

} // namespace

BomModel::BomModel(QObject* parent)
    : QAbstractItemModel(parent)
{ }

BomModel::~BomModel() = default;

void BomModel::setDocument(Project* document)
{
    // One reset: the view lays out its rows once for the new document.
    beginResetModel();
    doc = document;
    fillGroups();
    endResetModel();
}

void BomModel::setFilterMode(int newMode)
{
    if (newMode == mode)
        return;
    mode = newMode;
    rebuild();
}

void BomModel::rebuild()
{
    beginResetModel();
    fillGroups();
    endResetModel();
}

void BomModel::fillGroups()
{
    groups.clear();
    if (doc) {
        QHash<QString, int> rowByKey;
        // Each group's designators and part keys as sets too: a group of thousands of parts asked
        // its lists.
        QList<QSet<QString>> designatorsOf;
        QList<QSet<QString>> metaKeysOf;
        for (const Component& c : std::as_const(doc->components)) {
            if (staysOutOfBom(c.cls) || c.refdes.isEmpty())
                continue;
            const Membership m = membershipOf(c, *doc);
            auto found = rowByKey.constFind(m.groupKey);
            int row = 0;
            if (found == rowByKey.constEnd()) {
                BomGroup g;
                g.cls = c.cls;
                g.value = c.value;
                g.voltage = c.voltage;
                g.mpnOrMetaKey = m.isStock ? m.metaKey : m.mpn;
                g.hasMpn = m.hasMpn;
                g.symbolName = m.sym;
                g.isStock = m.isStock;
                if (m.isStock)
                    g.memberMpn = realComponentMpn(c, doc->bomMeta);
                row = int(groups.size());
                groups.append(g);
                designatorsOf.append(QSet<QString>());
                metaKeysOf.append(QSet<QString>());
                rowByKey.insert(m.groupKey, row);
            } else {
                row = *found;
            }
            BomGroup& g = groups[row];
            if (m.isStock && !metaKeysOf[row].contains(m.metaKey)) {
                metaKeysOf[row].insert(m.metaKey);
                g.metaKeys.append(m.metaKey);
            }
            if (m.isStock && !g.memberMpn.isEmpty() && realComponentMpn(c, doc->bomMeta) != g.memberMpn)
                g.memberMpn.clear();
            if (!designatorsOf[row].contains(c.refdes)) {
                designatorsOf[row].insert(c.refdes);
                g.designators.append(c.refdes);
                ++g.quantity;
            }
        }
        if (mode == 1) {
            QList<BomGroup> unresolved;
            for (const BomGroup& g : std::as_const(groups)) {
                if (groupPartField(g, FootprintColumn).isEmpty() && mpnForClassValue(g.cls, g.value).isEmpty())
                    unresolved.append(g);
            }
            groups = unresolved;
        }
        // A stable sort: the comparison sees R01 and R1 as equal, and a stable order keeps the
        // view from reshuffling such rows between rebuilds.
        for (BomGroup& g : groups)
            std::stable_sort(g.designators.begin(), g.designators.end(), designatorLess);
        std::stable_sort(groups.begin(), groups.end(), [](const BomGroup& a, const BomGroup& b) {
            return designatorLess(a.designators.value(0), b.designators.value(0));
        });
    }
}

int BomModel::groupRowOf(const QString& refdes) const
{
    if (refdes.isEmpty())
        return -1;
    for (int row = 0; row < groups.size(); ++row) {
        if (groups.at(row).designators.contains(refdes))
            return row;
    }
    return -1;
}

// Group rows carry internal id 0; a designator row carries its group's row plus 1.
QModelIndex BomModel::index(int row, int column, const QModelIndex& parent) const
{
    if (row < 0 || column < 0 || column >= ColumnCount)
        return {};
    if (!parent.isValid())
        return row < groups.size() ? createIndex(row, column, quintptr(0)) : QModelIndex();
    if (isDesignatorRow(parent) || parent.row() >= groups.size())
        return {};
    const BomGroup& g = groups.at(parent.row());
    if (g.quantity > 1 && row < g.designators.size())
        return createIndex(row, column, quintptr(parent.row() + 1));
    return {};
}

QModelIndex BomModel::parent(const QModelIndex& child) const
{
    if (!child.isValid() || !isDesignatorRow(child))
        return {};
    return createIndex(int(child.internalId() - 1), 0, quintptr(0));
}

int BomModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return int(groups.size());
    if (isDesignatorRow(parent) || parent.row() < 0 || parent.row() >= groups.size())
        return 0;
    const BomGroup& g = groups.at(parent.row());
    return g.quantity > 1 ? int(g.designators.size()) : 0;
}

int BomModel::columnCount(const QModelIndex&) const
{
    return ColumnCount;
}

QVariant BomModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    static const char* const headers[ColumnCount] = {"ID",  "Reference", "Value",   "Voltage",   "Footprint",
                                                     "MPN", "Mfr ID",    "Website", "Datasheet", "Description"};
    if (section < 0 || section >= ColumnCount)
        return {};
    return QString::fromLatin1(headers[section]);
}

const BomGroup* BomModel::groupOf(const QModelIndex& index) const
{
    if (!index.isValid())
        return nullptr;
    const qsizetype row = isDesignatorRow(index) ? qsizetype(index.internalId() - 1) : index.row();
    return row >= 0 && row < groups.size() ? &groups.at(row) : nullptr;
}

CustomPartStore* BomModel::store() const
{
    return doc ? doc->partStore : nullptr;
}

const Component* BomModel::componentFor(const QString& refdes) const
{
    if (!doc)
        return nullptr;
    for (const Component& c : std::as_const(doc->components)) {
        if (c.refdes == refdes)
            return &c;
    }
    return nullptr;
}

QString BomModel::classValueKey(const BomGroup& group) const
{
    return bomGroupKey(group.cls, group.value);
}
