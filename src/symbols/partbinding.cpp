/*
 * Decides which key ties a placed component to its stored part and its BOM entry, and carries data
 * between the two. The lookups only read: they try the component's own MPN, its symbol name, its
 * BOM entry or its value, in an order that depends on the question asked.
 * bindComponentsToCustomParts writes: it sets or clears ownMpn and may copy or rename BOM entries
 * along with it. The two copy functions at the end move catalogue fields between a stored part and
 * a BOM entry.
 */
#include "symbols/partbinding.h"

#include <QRegularExpression>

#include "model/componentclasses.h"
#include "model/libid.h"
#include "model/partkeys.h"
#include "model/project.h"
#include "symbols/custompartstore.h"

namespace {

// An earlier generation of per-instance keys: some text, "-" and eight hexadecimal digits.
const QRegularExpression& hashedInstanceKey()
{
    // A real part number can have this shape too, so the binding pass asks the store first and
    // replaces such a key only when no part is held under it.
    static const QRegularExpression re(QStringLiteral("^.+-[0-9A-Fa-f]{8}$"));
    return re;
}

void copyEntryIfMissing(QMap<QString, BomMeta>& bomMeta, const QString& from, const QString& to)
{
    const auto it = bomMeta.constFind(from);
    if (it != bomMeta.constEnd() && !bomMeta.contains(to))
        bomMeta.insert(to, it.value());
}

} // namespace

QString libIdSymbolName(const QString& libId)
{
    // A view as long as the id is the whole id, so the string itself is returned and no copy of
    // its text is made.
    const QStringView name = libIdSymbolNameView(libId);
    return name.size() == libId.size() ? libId : name.toString();
}

QStringView libIdSymbolNameView(QStringView libId)
{
    const qsizetype colon = LibId::nicknameLength(libId);
    // As LibId::parse: the name after the nickname, else the whole id.
    return colon == 0 || colon + 1 == libId.size() ? libId : libId.mid(colon + 1);
}

// Where "_<digits>" ends the text, or stands just before a final line feed, as "_\d+$" finds
// it: [from, to), empty when there is none. Asked for every part of a large library at every
// start, so no expression is run.
static std::pair<qsizetype, qsizetype> numericSuffixSpan(QStringView text)
{
    qsizetype end = text.size();
    if (end > 0 && text.at(end - 1) == QLatin1Char('\n'))
        --end;
    // For "LM358_2" the scan stops at 6, finds "_" at 5 and gives [5, 7), which leaves "LM358"
    // once cut out.
    qsizetype start = end;
    while (start > 0 && text.at(start - 1).unicode() >= '0' && text.at(start - 1).unicode() <= '9')
        --start;
    // "1234" has nothing before its digits and "LM358" no underscore, so neither has a suffix.
    // "_5" is all suffix: stripping it leaves an empty text.
    if (start == end || start == 0 || text.at(start - 1) != QLatin1Char('_'))
        return {end, end};
    return {start - 1, end};
}

QString stripNumericSuffix(const QString& text)
{
    const auto [from, to] = numericSuffixSpan(text);
    return from == to ? text : text.left(from) + text.mid(to);
}

bool hasNumericSuffix(QStringView text)
{
    const auto [from, to] = numericSuffixSpan(text);
    return from != to;
}

// One sign is enough. The prefixes include the colon, so a library whose nickname merely begins
// with "power" does not match by its lib id.
bool isPowerLibraryPart(const CustomPart& part)
{
    const QString libId = part.symbolLibId.trimmed();
    return libId.startsWith(QLatin1String("power_local:")) || libId.startsWith(QLatin1String("power:")) ||
        part.storageLibrary.trimmed() == QLatin1String("power_local") || isPowerClass(part.cls);
}

QString partNumberOf(const Component& component, const QMap<QString, BomMeta>& bomMeta, const CustomPartStore* store)
{
    const QString own = component.ownMpn.trimmed();
    const QString symbol = componentSymbolName(component);
    // An own MPN that differs from the symbol name skips this and is left to realMpn, and so does
    // a call without a store.
    if ((own.isEmpty() || own == symbol) && !symbol.isEmpty() && store && !usesStockLibrarySymbol(component) &&
        store->contains(symbol))
        return symbol;
    return realMpn(component, own, bomMeta);
}

QString storedPartKeyOf(const Component& component, const CustomPartStore& store)
{
    const QString own = component.ownMpn.trimmed();
    if (!own.isEmpty() && store.contains(own))
        return own;
    const QString symbol = componentSymbolName(component);
    if (!symbol.isEmpty() && !usesStockLibrarySymbol(component) && store.contains(symbol))
        return symbol;
    return {};
}

bool bomEntryHoldsPartNumber(const Component& component, const CustomPartStore* store)
{
    // Without entries only a number of the component's own is left.
    return partNumberOf(component, {}, store).isEmpty();
}

QString resolveComponentMpn(const Project* project, const Component& component)
{
    if (!project)
        return {};
    return resolveComponentMpn(project->bomMeta, component);
}

QString resolveComponentMpn(const QMap<QString, BomMeta>& bomMeta, const Component& component)
{
    const QString own = component.ownMpn.trimmed();
    if (!own.isEmpty())
        return own;
    // A group without an entry yields a default one here, so the search simply goes on to the
    // value.
    const QString metaMpn = bomMeta.value(componentGroupKey(component)).mpn.trimmed();
    if (!metaMpn.isEmpty())
        return metaMpn;
    if (!component.valueNull) {
        const QString value = component.value.trimmed();
        if (!value.isEmpty())
            return value;
    }
    return instanceKeySymbolName(component);
}

void bindComponentsToCustomParts(QList<Component>& components, const CustomPartStore& store,
                                 QMap<QString, BomMeta>& bomMeta)
{
    for (Component& c : components) {
        if (isPowerClass(c.cls))
            continue;
        const QString name = instanceKeySymbolName(c);
        if (name.isEmpty())
            continue;
        const QString own = c.ownMpn.trimmed();
        if (store.contains(name)) {
            // The symbol name already leads to a stored part, so an own key the store does not
            // know is dropped, unless keepsInstanceEntry says the component's entry depends on it.
            if (!own.isEmpty() && !store.contains(own) && !keepsInstanceEntry(c, bomMeta))
                c.ownMpn.clear();
            continue;
        }

        const QString key = stockPartKey(name, c.refdes);
        // Taken before ownMpn is changed below, so it is the key the component was grouped under
        // until now.
        const QString groupKey = componentGroupKey(c);
        if (own.isEmpty() || own == name) {
            c.ownMpn = key;
            // Copied, not moved: other components of the group may still read the entry under the
            // old key.
            copyEntryIfMissing(bomMeta, groupKey, key);
        } else if (own == key || store.contains(own)) {
            // Already bound, by an earlier run or to a stored part; this makes a repeated pass
            // harmless.
            continue;
        } else if (hashedInstanceKey().match(own).hasMatch()) {
            // The old key gives way to the new one and its entry moves along, unless the new key
            // has an entry already. An own MPN that fits none of these cases stays as it is.
            c.ownMpn = key;
            if (bomMeta.contains(own) && !bomMeta.contains(key))
                bomMeta.insert(key, bomMeta.take(own));
        }
    }
}

namespace {

void takeUnlessBlank(QString& field, const QString& from)
{
    if (!from.trimmed().isEmpty())
        field = from;
}

} // namespace

// The price list is replaced as a whole, not merged. Run before copyMetaFieldsToStored, this makes
// the stored part win where both sides hold a text; the other order favours the BOM entry.
void copyStoredFieldsToMeta(const CustomPart& part, BomMeta& meta)
{
    takeUnlessBlank(meta.footprint, part.footprint);
    takeUnlessBlank(meta.datasheet, part.datasheet);
    takeUnlessBlank(meta.description, part.description);
    takeUnlessBlank(meta.manufacturerId, part.manufacturerId);
    takeUnlessBlank(meta.website, part.website);
    takeUnlessBlank(meta.priceSource, part.priceSource);
    if (!part.priceSnapshot.isEmpty())
        meta.priceSnapshots = part.priceSnapshot;
}

void copyMetaFieldsToStored(const BomMeta& meta, CustomPart& part)
{
    takeUnlessBlank(part.footprint, meta.footprint);
    takeUnlessBlank(part.datasheet, meta.datasheet);
    takeUnlessBlank(part.description, meta.description);
    takeUnlessBlank(part.manufacturerId, meta.manufacturerId);
    takeUnlessBlank(part.website, meta.website);
    takeUnlessBlank(part.priceSource, meta.priceSource);
    if (!meta.priceSnapshots.isEmpty())
        part.priceSnapshot = meta.priceSnapshots;
}
