// The cell texts, editability and edit routing of BomModel.
#include "panels/bommodel.h"

#include "model/partkeys.h"
#include "model/project.h"
#include "symbols/custompartstore.h"
#include "symbols/partbinding.h"

namespace {

// A group's cell lists its designators up to a length no cell shows (the group's rows list every
// one): the view lays out the whole text at each paint to elide it, and a group of thousands of
// parts took most of the panel's paint.
constexpr qsizetype kShownDesignatorChars = 512;

QString shownDesignators(const QStringList& designators)
{
    QString text;
    for (const QString& d : designators) {
        if (!text.isEmpty()) {
            if (text.size() + 1 + d.size() > kShownDesignatorChars) {
                text += QStringLiteral(";\u2026");
                break;
            }
            text += QLatin1Char(';');
        }
        text += d;
    }
    return text;
}

bool isTilde(const QString& text)
{
    return text.trimmed() == QLatin1String("~");
}

bool isBlankOrTilde(const QString& text)
{
    const QString t = text.trimmed();
    return t.isEmpty() || t == QLatin1String("~");
}

// KiCad writes "~" for an empty field.
QString blankIfTilde(const QString& text)
{
    return isTilde(text) ? QString() : text;
}

// The part data a cell shows, from a stored part or from a BOM-meta entry.
struct PartFields
{
    QString footprint;
    QString manufacturerId;
    QString website;
    QString datasheet;
    QString description;
};

PartFields fieldsOf(const CustomPart& part)
{
    return {part.footprint, part.manufacturerId, part.website, part.datasheet, part.description};
}

PartFields fieldsOf(const BomMeta& meta)
{
    return {meta.footprint, meta.manufacturerId, meta.website, meta.datasheet, meta.description};
}

QString fieldText(const PartFields& f, int column)
{
    switch (column) {
    case BomModel::FootprintColumn:
        return f.footprint;
    case BomModel::MfrIdColumn:
        return f.manufacturerId;
    case BomModel::WebsiteColumn:
        return f.website;
    case BomModel::DescriptionColumn:
        return f.description;
    case BomModel::DatasheetColumn: {
        // A part without a datasheet link still points somewhere useful through its website.
        const QString datasheet = blankIfTilde(f.datasheet);
        return datasheet.isEmpty() ? f.website.trimmed() : datasheet;
    }
    default:
        return {};
    }
}

bool isPartFieldColumn(int column)
{
    return column == BomModel::FootprintColumn || column == BomModel::MfrIdColumn ||
        column == BomModel::DatasheetColumn || column == BomModel::DescriptionColumn;
}

} // namespace

QVariant BomModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::ToolTipRole)
        return {};
    const BomGroup* g = groupOf(index);
    if (!g)
        return {};
    // Tooltips repeat the display text, so a clipped cell can still be read whole.
    const int cellRole = role == Qt::ToolTipRole ? int(Qt::DisplayRole) : role;
    if (!isDesignatorRow(index))
        return groupCell(index.row(), *g, index.column(), cellRole);
    if (index.row() >= g->designators.size())
        return {};
    return designatorCell(*g, g->designators.at(index.row()), index.column(), cellRole);
}

QVariant BomModel::groupCell(int row, const BomGroup& g, int column, int role) const
{
    const bool edit = role == Qt::EditRole;
    switch (column) {
    case IdColumn:
        return row + 1;
    case ReferenceColumn:
        if (g.quantity > 1)
            return QStringLiteral("%1  x%2").arg(shownDesignators(g.designators)).arg(g.quantity);
        return g.designators.value(0);
    case ValueColumn:
        return edit ? g.value : valueText(g);
    case VoltageColumn:
        return g.voltage;
    case MpnColumn:
        return mpnText(g);
    case DatasheetColumn:
        return edit ? datasheetForEdit(g) : groupPartField(g, column);
    default:
        return groupPartField(g, column);
    }
}

QVariant BomModel::designatorCell(const BomGroup& g, const QString& d, int column, int role) const
{
    const bool edit = role == Qt::EditRole;
    const Component* c = componentFor(d);
    switch (column) {
    case IdColumn:
        return {};
    case ReferenceColumn:
        return d;
    case ValueColumn:
        if (edit)
            return c ? c->value : g.value;
        return c && !isBlankOrTilde(c->value) ? c->value : valueText(g);
    case VoltageColumn:
        return c ? c->voltage : g.voltage;
    case MpnColumn:
        return g.isStock && c ? realComponentMpn(*c, doc->bomMeta) : mpnText(g);
    case DatasheetColumn:
        return edit ? datasheetForEdit(g) : designatorPartField(g, d, column);
    default:
        return designatorPartField(g, d, column);
    }
}

QString BomModel::valueText(const BomGroup& g) const
{
    if (!isBlankOrTilde(g.value))
        return g.value;
    if (g.isStock)
        return {};
    const QString m = g.mpnOrMetaKey.trimmed();
    const CustomPartStore* s = store();
    if (!m.isEmpty() && (m == g.symbolName.trimmed() || (s && s->contains(m))))
        return m;
    return g.cls;
}

QString BomModel::mpnText(const BomGroup& g) const
{
    // The keys a stock group's members are stored under name no part: show what their BOM
    // entries name.
    if (g.isStock)
        return g.memberMpn;
    if (g.hasMpn && !g.mpnOrMetaKey.isEmpty())
        return g.mpnOrMetaKey;
    return mpnForClassValue(g.cls, g.value);
}

QString BomModel::mpnForClassValue(const QString& cls, const QString& value) const
{
    if (!doc)
        return {};
    for (const Component& c : std::as_const(doc->components)) {
        if (c.cls != cls || c.value != value)
            continue;
        const QString mpn = partNumberOf(c, doc->bomMeta, store());
        if (!mpn.isEmpty())
            return mpn;
        break;
    }
    return doc->bomMeta.value(bomGroupKey(cls, value)).mpn;
}

QString BomModel::metaKeyFor(const BomGroup& g) const
{
    if (!g.isStock)
        return classValueKey(g);
    if (doc && doc->bomMeta.contains(g.mpnOrMetaKey))
        return g.mpnOrMetaKey;
    if (doc && doc->bomMeta.contains(classValueKey(g)))
        return classValueKey(g);
    return g.mpnOrMetaKey;
}

bool BomModel::storedPartOf(const BomGroup& g, CustomPart* part) const
{
    const CustomPartStore* s = store();
    if (!g.hasMpn || g.mpnOrMetaKey.isEmpty() || !s || !s->contains(g.mpnOrMetaKey))
        return false;
    *part = s->get(g.mpnOrMetaKey);
    return true;
}

QString BomModel::groupPartField(const BomGroup& g, int column) const
{
    if (!doc)
        return {};
    CustomPart part;
    if (storedPartOf(g, &part))
        return fieldText(fieldsOf(part), column);
    return fieldText(fieldsOf(doc->bomMeta.value(metaKeyFor(g))), column);
}

QString BomModel::designatorPartField(const BomGroup& g, const QString& d, int column) const
{
    if (g.isStock && doc && !d.isEmpty()) {
        if (const Component* c = componentFor(d)) {
            const auto it = doc->bomMeta.constFind(componentBomKey(*c));
            if (it != doc->bomMeta.constEnd())
                return fieldText(fieldsOf(*it), column);
        }
    }
    return groupPartField(g, column);
}

QString BomModel::datasheetForEdit(const BomGroup& g) const
{
    if (!doc)
        return {};
    CustomPart part;
    if (storedPartOf(g, &part))
        return blankIfTilde(part.datasheet);
    return blankIfTilde(doc->bomMeta.value(metaKeyFor(g)).datasheet);
}

Qt::ItemFlags BomModel::flags(const QModelIndex& index) const
{
    if (index.row() < 0 || index.column() < 0 || !index.model())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    const int column = index.column();
    // Website stays read-only: the window takes a website only for stored parts, so a typed
    // website on most rows would be dropped without a word.
    bool editable = column == ValueColumn || isPartFieldColumn(column);
    if (isDesignatorRow(index) && column == ReferenceColumn)
        editable = true;
    if (editable)
        f |= Qt::ItemIsEditable;
    return f;
}

bool BomModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole)
        return false;
    const BomGroup* g = groupOf(index);
    if (!g)
        return false;
    const QString text = value.toString();
    const int column = index.column();
    if (!isDesignatorRow(index)) {
        if (column == ValueColumn) {
            // A copy: the window's handler may rebuild this model while it reads the list.
            const QStringList designators = g->designators;
            emit bomComponentEditRequested(designators, ValueColumn, text);
            return true;
        }
        if (isPartFieldColumn(column)) {
            routeFieldEdit(*g, column, text);
            return true;
        }
        return false;
    }
    if (index.row() >= g->designators.size())
        return false;
    const QString d = g->designators.at(index.row());
    if (column == ReferenceColumn || column == ValueColumn) {
        emit bomComponentEditRequested({d}, column == ReferenceColumn ? ReferenceEditColumn : ValueColumn, text);
        return true;
    }
    if (isPartFieldColumn(column)) {
        // Part data belongs to the whole group, not to the one designator.
        routeFieldEdit(*g, column, text);
        return true;
    }
    return false;
}

void BomModel::routeFieldEdit(const BomGroup& group, int column, const QString& newValue)
{
    // The signals may rebuild this model, so work on a copy of the group.
    const BomGroup g = group;
    const CustomPartStore* s = store();
    if (g.hasMpn && !g.mpnOrMetaKey.isEmpty() && s && s->contains(g.mpnOrMetaKey)) {
        emit bomPartFieldEditRequested(g.mpnOrMetaKey, column, newValue);
    } else if (g.isStock) {
        const QStringList keys = g.metaKeys.isEmpty() ? QStringList{g.mpnOrMetaKey} : g.metaKeys;
        for (const QString& key : keys)
            emit bomMetaEditRequested(key, column, newValue);
    } else if (g.hasMpn && !g.symbolName.isEmpty()) {
        emit bomPartFieldEditRequested(g.symbolName, column, newValue);
    } else {
        emit bomMetaEditRequested(classValueKey(g), column, newValue);
    }
}
