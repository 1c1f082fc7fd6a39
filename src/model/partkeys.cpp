#include "model/partkeys.h"

#include "model/classtosymbol.h"
#include "model/componentclasses.h"
#include "model/libid.h"
#include "model/project.h"

#include <QRegularExpression>
#include <QSet>

const QString userLibraryNickname = QStringLiteral("kelvora");
const QString customLibraryNickname = QStringLiteral("Custom");
const QString genericSymbolLibrary = QStringLiteral("kelvora_generic");
const QString importedSymbolLibrary = QStringLiteral("kelvora_imported");
const QString rescuedSymbolLibrary = QStringLiteral("kelvora_rescue");

bool namesKindsOfParts(const QString& nickname)
{
    const QString n = nickname.trimmed();
    return !n.isEmpty() && (isStockKicadLibrary(n) || isProgramSymbolLibrary(n));
}

bool isProgramSymbolLibrary(const QString& nickname)
{
    const QString n = nickname.trimmed();
    return n == genericSymbolLibrary || n == importedSymbolLibrary || n == rescuedSymbolLibrary;
}

QString componentSymbolName(const Component& component)
{
    const LibId id = LibId::parse(component.symbolRef.trimmed());
    return id.hasNickname() ? id.name().trimmed() : QString();
}

QString componentMpn(const Component& component)
{
    const QString own = component.ownMpn.trimmed();
    return own.isEmpty() ? componentSymbolName(component) : own;
}

bool Component::hasOwnMpn() const
{
    const QStringView own = QStringView(ownMpn).trimmed();
    return !own.isEmpty() && own != componentSymbolName(*this);
}

bool usesStockLibrarySymbol(const Component& component)
{
    return namesKindsOfParts(LibId::parse(component.symbolRef.trimmed()).nickname());
}

QString stockPartKey(const QString& symbolName, const QString& reference)
{
    const QString name = symbolName.trimmed();
    if (name.isEmpty())
        return {};
    const QString ref = reference.trimmed();
    return name + QLatin1Char('-') + (ref.isEmpty() ? QStringLiteral("X") : ref);
}

QString instanceKeySymbolName(const Component& component)
{
    const QString own = component.symbolRef.trimmed();
    return libIdLastName(own.isEmpty() ? ClassToSymbol::symbolForClass(component.cls) : own).trimmed();
}

namespace {

// True when `t` (trimmed, not empty) is a per-instance key made of `symbol` for the component.
bool isInstanceKeyOf(const Component& component, const QString& symbol, const QString& t)
{
    if (symbol.isEmpty())
        return false;
    if (t == stockPartKey(symbol, component.refdes))
        return true;
    // The key stays when the part is renamed: "R-R108" on what is now R2, or "R-X" made before it
    // had a reference. The reference's letters must still be the part's, so that a part number
    // such as "OPA2365-Q1" on U1 is not taken for a key.
    static const QRegularExpression reference(QStringLiteral("^([A-Za-z#_]+)[0-9]+[A-Za-z]?$"));
    if (!t.startsWith(symbol + QLatin1Char('-')))
        return false;
    const QString rest = t.mid(symbol.size() + 1);
    if (rest == QLatin1String("X"))
        return true;
    const QRegularExpressionMatch was = reference.match(rest);
    const QRegularExpressionMatch now = reference.match(component.refdes.trimmed());
    return was.hasMatch() && now.hasMatch() && was.captured(1) == now.captured(1);
}

} // namespace

bool isMpnStandIn(const Component& component, const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    // The name the key was made of: the symbol's as the lib id gives it, or the binder's, which
    // also reads a part bound to no symbol by its class's symbol.
    const QString symbol = componentSymbolName(component);
    const QString bound = instanceKeySymbolName(component);
    return isInstanceKeyOf(component, symbol, t) || (bound != symbol && isInstanceKeyOf(component, bound, t));
}

QString realMpn(const Component& component, const QString& shown, const QMap<QString, BomMeta>& bomMeta)
{
    const QString own = shown.trimmed();
    const bool kindOfPart = own == componentSymbolName(component) && usesStockLibrarySymbol(component);
    if (!own.isEmpty() && !kindOfPart && !isMpnStandIn(component, own))
        return own;
    const QString entry = bomMeta.value(componentBomKey(component)).mpn.trimmed();
    return isMpnStandIn(component, entry) ? QString() : entry;
}

QString realComponentMpn(const Component& component, const QMap<QString, BomMeta>& bomMeta)
{
    return realMpn(component, component.ownMpn, bomMeta);
}

QString componentBomKey(const Component& component)
{
    if (component.hasOwnMpn())
        return component.ownMpn.trimmed();
    // Every instance of a stock symbol keeps its own BOM entry: "Device:R" says nothing about
    // which resistor it is.
    if (usesStockLibrarySymbol(component)) {
        const QString key = stockPartKey(componentSymbolName(component), component.refdes);
        if (!key.isEmpty())
            return key;
    }
    return componentGroupKey(component);
}

QString Project::deviceNameFor(const Component& component) const
{
    if (!component.deviceName.trimmed().isEmpty())
        return component.deviceName;

    // A lib id without a ":" is shown whole, as the library.
    const QString& ref = component.symbolRef;
    const QString library = ref.contains(QLatin1Char(':')) ? LibId::parse(ref).nickname() : ref;

    QString partNumber = component.ownMpn.trimmed();
    if (partNumber.isEmpty())
        partNumber = componentSymbolName(component);
    if (partNumber.isEmpty()) {
        const auto it = bomMeta.constFind(componentGroupKey(component));
        if (it != bomMeta.constEnd())
            partNumber = it->mpn.trimmed();
    }

    if (library.isEmpty())
        return partNumber;
    if (partNumber.isEmpty())
        return library;
    return library + QLatin1Char(':') + partNumber;
}

bool keepsInstanceEntry(const Component& component, const QMap<QString, BomMeta>& bomMeta)
{
    const QStringView own = QStringView(component.ownMpn).trimmed();
    if (own.isEmpty() || usesStockLibrarySymbol(component) ||
        own != stockPartKey(componentSymbolName(component), component.refdes))
        return false;
    // A copy of its group's entry (given while its symbol was no stored part yet) says nothing of
    // its own.
    const auto entry = bomMeta.constFind(own.toString());
    return entry != bomMeta.constEnd() && entry.value() != bomMeta.value(componentGroupKey(component));
}

QString bomGroupKey(const QString& cls, const QString& value)
{
    return cls + QLatin1Char('|') + value;
}

QString componentGroupKey(const Component& component)
{
    return bomGroupKey(component.cls, component.value);
}

QString importRowKey(int detIndex)
{
    return QStringLiteral("import-row:%1").arg(detIndex);
}

bool isImportRowKey(const QString& key)
{
    return key.startsWith(QLatin1String("import-row:"));
}

BomMeta importEntryOf(const Project& importSet, const Component& component)
{
    if (component.detIndex >= 0) {
        const auto row = importSet.bomMeta.constFind(importRowKey(component.detIndex));
        if (row != importSet.bomMeta.constEnd())
            return row.value();
    }
    return importSet.bomMeta.value(componentGroupKey(component));
}

void setImportEntry(Project& importSet, const Component& component, const BomMeta& meta)
{
    const QString group = component.cls + QLatin1Char('|') + component.value;
    const auto entry = importSet.bomMeta.constFind(group);
    const bool groupFits = entry == importSet.bomMeta.constEnd() || entry.value() == meta;
    if (component.detIndex < 0 || groupFits) {
        importSet.bomMeta.insert(group, meta);
        if (component.detIndex >= 0)
            importSet.bomMeta.remove(importRowKey(component.detIndex));
        return;
    }
    importSet.bomMeta.insert(importRowKey(component.detIndex), meta);
}

bool isPlaceholderMpn(const QString& text)
{
    static const QRegularExpression placeholder(
        QStringLiteral("^(n/?a|none|tbd|tbc|dnp|dnf|nc|not fitted|-+|~|\\?+|\\.+|\\x{2013}|\\x{2014})$"),
        QRegularExpression::CaseInsensitiveOption);
    const QString t = text.trimmed();
    return !t.isEmpty() && placeholder.match(t).hasMatch();
}

void copyGroupEntriesToComponentKeys(Project& project)
{
    // Groups whose rows disagree: once each component's data sits under its own key, their
    // shared entry would only let binding hand one row's part number to all of them.
    QSet<QString> contested;
    for (const Component& c : std::as_const(project.components)) {
        if (c.detIndex >= 0 && project.bomMeta.contains(importRowKey(c.detIndex)))
            contested.insert(componentGroupKey(c));
    }
    // The part numbers whose parts bring data that differs from one another's.
    QSet<QString> split;
    {
        QHash<QString, BomMeta> first;
        for (const Component& c : std::as_const(project.components)) {
            const QString key = componentBomKey(c);
            if (key == componentGroupKey(c))
                continue;
            const BomMeta entry = importEntryOf(project, c);
            const auto seen = first.constFind(key);
            if (seen == first.constEnd())
                first.insert(key, entry);
            else if (seen.value() != entry)
                split.insert(key);
        }
    }
    for (Component& c : project.components) {
        const QString key = componentBomKey(c);
        const QString group = componentGroupKey(c);
        auto source =
            c.detIndex >= 0 ? project.bomMeta.constFind(importRowKey(c.detIndex)) : project.bomMeta.constEnd();
        const bool ownRow = source != project.bomMeta.constEnd();
        if (!ownRow)
            source = project.bomMeta.constFind(group);
        if (source == project.bomMeta.constEnd())
            continue;
        // A part without an MPN of its own whose group is shared by other data gets the
        // per-instance key binding gives it.
        QString target = key;
        if (key == group) {
            if (!ownRow && !contested.contains(group))
                continue;
            target = stockPartKey(instanceKeySymbolName(c), c.refdes);
            // A part of the user's own symbol is found under that key only when it names it:
            // parts of one symbol that differ are not one stored part.
            if (!target.isEmpty() && c.ownMpn.trimmed().isEmpty() && !c.symbolRef.trimmed().isEmpty() &&
                !usesStockLibrarySymbol(c))
                c.ownMpn = target;
        }
        // Parts that share a part number (or a placeholder such as "DNP") yet bring data of their
        // own (a footprint each) are no one part: each keeps its own under its per-instance key,
        // its part number in it, instead of taking another's or the stored part's.
        if (target == key && key != group && split.contains(key)) {
            const QString instance = stockPartKey(instanceKeySymbolName(c), c.refdes);
            if (!instance.isEmpty()) {
                BomMeta own = source.value();
                if (own.mpn.trimmed().isEmpty())
                    own.mpn = c.ownMpn.trimmed();
                c.ownMpn = instance;
                project.bomMeta.insert(instance, own);
                continue;
            }
        }
        if (!target.isEmpty() && !project.bomMeta.contains(target))
            project.bomMeta.insert(target, source.value());
    }
    for (auto it = project.bomMeta.begin(); it != project.bomMeta.end();) {
        if (isImportRowKey(it.key()) || contested.contains(it.key()))
            it = project.bomMeta.erase(it);
        else
            ++it;
    }
}
