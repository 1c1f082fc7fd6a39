#include "io/importpreparation.h"
#include "io/kicadprojectlibraries.h"

#include "io/importplacement.h"

#include <QHash>
#include <QRectF>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <utility>

#include "io/kicadfilesegments.h"
#include "io/kicadpowerflag.h"
#include "model/classtosymbol.h"
#include "model/componentclasses.h"
#include "model/gridsnap.h"
#include "model/netjoin.h"
#include "model/netnaming.h"
#include "model/partkeys.h"
#include "model/project.h"
#include "model/valueparsers.h"
#include "symbols/custompartstore.h"
#include "symbols/generatedsymbol.h"
#include "symbols/libraryworkspace.h"
#include "symbols/symbolbinding.h"
#include "symbols/symbolclasses.h"
#include "symbols/symbolfields.h"
#include "symbols/symbolfit.h"
#include "symbols/symbollibrary.h"

namespace {

constexpr double kUnitGap = 127.0; // between two units of a part that stands where its BOM put it

QString libIdFor(const Component& c)
{
    const QString own = c.symbolRef.trimmed();
    return own.isEmpty() ? ClassToSymbol::symbolForClass(c.cls) : own;
}

// Renames (old -> new) the pin references of every net, for references in the table.
void renamePinReferences(QList<Net>& nets, const QHash<QString, QString>& renamed)
{
    if (renamed.isEmpty())
        return;
    for (Net& net : nets) {
        for (auto& [reference, number] : net.pins) {
            const auto it = renamed.constFind(reference);
            if (it != renamed.constEnd())
                reference = it.value();
        }
    }
}

// `base` with "_2", "_3" ... until `taken` lacks it.
QString suffixedFree(const QString& base, const QSet<QString>& taken)
{
    for (int n = 2;; ++n) {
        const QString candidate = base + QStringLiteral("_%1").arg(n);
        if (!taken.contains(candidate))
            return candidate;
    }
}

// Gives every part among `unplaced` (indexes of components just bound, in order) whose symbol
// has several units the units it lacks: a BOM names a part once, yet each unit is a symbol of
// its own on the sheet, under the part's reference, so that every pin of the part can be wired.
// A unit follows the part's last one in the list; one that has no place yet is packed beside it,
// one of a part that has a place stands right of the unit before it. Returns the indexes of the
// unplaced components, the added units among them, in list order.
QList<int> addMissingUnits(Project& importSet, const QList<int>& unplaced, const SymbolLibrary* library)
{
    if (!library || unplaced.isEmpty())
        return unplaced;
    // The units each part (reference and symbol) already has, wherever it stands in the list (a
    // handful at most: a list, not a set per part).
    const auto partKey = [](const Component& c) {
        return c.refdes.trimmed() + QLatin1Char('\n') + c.symbolRef.trimmed();
    };
    QHash<QString, QList<int>> unitsOf;
    QHash<QString, int> lastOf;
    for (int i = 0; i < importSet.components.size(); ++i) {
        const Component& c = importSet.components.at(i);
        if (QList<int>& units = unitsOf[partKey(c)]; !units.contains(c.unit))
            units.append(c.unit);
        lastOf.insert(partKey(c), i);
    }
    // Index of the last unit of a part -> the units to add after it.
    QHash<int, QList<Component>> addedAfter;
    for (const int i : unplaced) {
        const Component& c = importSet.components.at(i);
        if (c.refdes.trimmed().isEmpty() || isPowerClass(c.cls) || isFlagClass(c.cls) || c.pins.isEmpty())
            continue;
        const SymbolDef* symbol = library->find(c.symbolRef.trimmed());
        if (!symbol || symbol->unitCount < 2 || symbol->units.isEmpty())
            continue;
        QList<int>& have = unitsOf[partKey(c)];
        const int last = lastOf.value(partKey(c), i);
        QPointF at = importSet.components.at(last).xy;
        for (int unit = 1; unit <= symbol->unitCount; ++unit) {
            if (have.contains(unit))
                continue;
            have.append(unit);
            Component extra = c;
            extra.unit = unit;
            extra.pins.clear();
            extra.rawBbox = QRectF();
            applySymbol(extra, *symbol);
            if (c.xy != QPointF(0, 0)) {
                // Right of the unit before it, clear of its body and labels, on the grid.
                const QRectF before =
                    componentSceneBounds(addedAfter.value(last).isEmpty() ? importSet.components.at(last)
                                                                          : addedAfter.value(last).constLast(),
                                         library);
                extra.xy = at;
                const QRectF own = componentSceneBounds(extra, library);
                const double step = (before.isNull() ? 0.0 : before.right() - at.x()) +
                    (own.isNull() ? 0.0 : at.x() - own.left()) + kUnitGap;
                at.setX(at.x() + gridCeil(step));
                extra.xy = at;
                for (ComponentPin& pin : extra.pins)
                    pin.wireXy = extra.xy;
            }
            addedAfter[last].append(extra);
        }
    }
    if (addedAfter.isEmpty())
        return unplaced;
    const QSet<int> wasUnplaced(unplaced.cbegin(), unplaced.cend());
    QList<Component> components;
    QList<int> result;
    components.reserve(importSet.components.size());
    for (int i = 0; i < importSet.components.size(); ++i) {
        if (wasUnplaced.contains(i))
            result.append(int(components.size()));
        components.append(importSet.components.at(i));
        for (const Component& extra : addedAfter.value(i)) {
            result.append(int(components.size()));
            components.append(extra);
        }
    }
    importSet.components = components;
    return result;
}

} // namespace

QHash<QString, QString> giveFreeReferences(QList<Component>& incoming, QSet<QString>& taken, Project& scratch)
{
    struct Part
    {
        QString reference; // as given
        QString symbolRef;
        QList<int> units; // a handful at most: a list, not a set per part
    };
    QHash<QString, Part> parts; // by the reference read
    QHash<QString, QString> renamed;
    NextFreeReferences freeReferences(scratch.components);
    for (Component& c : incoming) {
        if (c.refdes.trimmed().isEmpty())
            continue;
        const auto part = parts.find(c.refdes);
        if (part != parts.end() && part->symbolRef == c.symbolRef && !part->units.contains(c.unit)) {
            // Another unit of a part already given its reference.
            part->units.append(c.unit);
            c.refdes = part->reference;
            scratch.components.append(c);
            freeReferences.added(c.refdes);
            continue;
        }
        const QString read = c.refdes;
        if (taken.contains(c.refdes)) {
            QString fresh = freeReferences.next(c.cls);
            if (fresh.isEmpty() || taken.contains(fresh))
                fresh = suffixedFree(c.refdes, taken);
            renamed.insert(c.refdes, fresh);
            c.refdes = fresh;
        }
        if (part == parts.end())
            parts.insert(read, {c.refdes, c.symbolRef, {c.unit}});
        taken.insert(c.refdes);
        scratch.components.append(c);
        freeReferences.added(c.refdes);
    }
    return renamed;
}

QStringList annotateReferences(Project& importSet)
{
    QList<Component>& components = importSet.components;
    const auto unannotated = [](const QString& reference) { return reference.trimmed().endsWith(QLatin1Char('?')); };
    QSet<QString> taken;
    for (const Component& c : std::as_const(components)) {
        if (!unannotated(c.refdes))
            taken.insert(c.refdes.trimmed());
    }
    // Per reference kept: the lib id of its part and the units it has (a handful at most: a list,
    // not a set per part).
    QHash<QString, std::pair<QString, QList<int>>> parts;
    parts.reserve(components.size());
    // Each pin of a part stood in its net's list under the old reference once: the entries of
    // each net by reference and pin number, in list order, are handed out first to last. An
    // unannotated sheet lists thousands of "R?" pins on one net, which a scan per pin made
    // quadratic. Listed at the first part renamed, before any entry changes: a sheet whose
    // parts all keep their references (the common case) never lists them.
    using EntryKey = std::pair<int, QString>; // the net, then reference and pin number
    const auto entryKey = [](int net, const QString& reference, const QString& pin) {
        return EntryKey{net, reference + QChar(0) + pin};
    };
    QHash<QString, int> netByName;
    QHash<EntryKey, QList<qsizetype>> entriesOf;
    QHash<EntryKey, qsizetype> entriesUsed;
    bool listed = false;
    const auto listEntries = [&] {
        if (std::exchange(listed, true))
            return;
        for (int n = 0; n < importSet.nets.size(); ++n) {
            const Net& net = importSet.nets.at(n);
            netByName.insert(net.name, netByName.value(net.name, n));
            for (qsizetype i = 0; i < net.pins.size(); ++i)
                entriesOf[entryKey(n, net.pins.at(i).first, net.pins.at(i).second)].append(i);
        }
    };
    // The lowest number each prefix may still have free; numbers below it are all taken.
    QHash<QString, int> lowestFree;
    QStringList changes;
    for (Component& c : components) {
        const QString reference = c.refdes.trimmed();
        if (reference.isEmpty() || isPowerClass(c.cls) || isFlagClass(c.cls))
            continue;
        if (!unannotated(reference)) {
            const auto part = parts.find(reference);
            if (part == parts.end()) {
                parts.insert(reference, {c.symbolRef, {c.unit}});
                continue;
            }
            if (part->first == c.symbolRef && !part->second.contains(c.unit)) {
                part->second.append(c.unit);
                continue;
            }
        }
        qsizetype letters = reference.startsWith(QLatin1Char('#')) ? 1 : 0;
        while (letters < reference.size() && reference.at(letters).isLetter())
            ++letters;
        QString prefix = reference.left(letters);
        if (prefix.isEmpty() || prefix == QLatin1String("#"))
            prefix = refdesPrefixForClass(c.cls);
        if (prefix.isEmpty())
            prefix = QStringLiteral("U");
        int& number = lowestFree[prefix];
        number = std::max(number, 1);
        QString fresh;
        for (; fresh.isEmpty() || taken.contains(fresh); ++number)
            fresh = prefix + QString::number(number);
        taken.insert(fresh);
        parts.insert(fresh, {c.symbolRef, {c.unit}});
        listEntries();
        for (const ComponentPin& pin : std::as_const(c.pins)) {
            const int n = netByName.value(pin.net, -1);
            if (pin.net.isEmpty() || n < 0)
                continue;
            const EntryKey key = entryKey(n, c.refdes, pin.number);
            const auto entries = entriesOf.constFind(key);
            qsizetype& used = entriesUsed[key];
            if (entries == entriesOf.constEnd() || used >= entries->size())
                continue;
            importSet.nets[n].pins[entries->at(used++)].first = fresh;
        }
        changes.append(c.refdes + QStringLiteral(" \u2192 ") + fresh);
        c.refdes = fresh;
    }
    return changes;
}

bool isPowerNetName(const QString& name)
{
    const QString n = name.trimmed().toUpper();
    if (n.isEmpty())
        return false;
    return n == QLatin1String("GND") || n.endsWith(QLatin1String("GND")) || n == QLatin1String("VCC") ||
        n == QLatin1String("VDD") || n == QLatin1String("VSS") || n == QLatin1String("VEE") ||
        n.startsWith(QLatin1Char('+')) || n.startsWith(QLatin1Char('-'));
}

int bindImportedSymbols(Project& importSet, LibraryWorkspace& workspace)
{
    SymbolLibrary* library = workspace.library();
    if (!library)
        return 0;
    int changed = 0;
    // The symbols kept or made below go into the user's library files once, after the loop.
    GeneratedSymbolWrites writes(workspace);
    for (Component& c : importSet.components) {
        if (isFlagClass(c.cls)) {
            if (!library->find(kKicadPowerFlagLibId))
                library->insert(kKicadPowerFlagLibId, kicadPowerFlagSymbol());
            if (c.symbolRef != kKicadPowerFlagLibId) {
                c.symbolRef = kKicadPowerFlagLibId;
                ++changed;
            }
            continue;
        }
        if (isPowerClass(c.cls))
            continue;
        makeGenericSymbol(c, workspace, &writes);
        if (keepSymbolOnlyTheFileHeld(c, workspace, &writes) || bindGeneratedSymbolIfUnfit(c, workspace, &writes))
            ++changed;
    }
    writes.write();
    return changed;
}

int seedPartsFromImport(const Project& importSet, CustomPartStore& store)
{
    int seeded = 0;
    // A value or field that the components of one MPN disagree on is not the part's: each keeps
    // its own (two connectors of one symbol with two footprints), and the part gets none of them,
    // or binding would hand one component's to the others.
    struct Said
    {
        QSet<QString> values, footprints, datasheets, descriptions, manufacturerIds;
    };
    QHash<QString, Said> saidByMpn;
    for (const Component& c : importSet.components) {
        if (isPowerClass(c.cls) || isFlagClass(c.cls))
            continue;
        const QString mpn = c.ownMpn.trimmed();
        if (mpn.isEmpty())
            continue;
        const BomMeta meta = importEntryOf(importSet, c);
        Said& said = saidByMpn[mpn];
        said.values.insert(c.valueNull ? QString() : c.value.trimmed());
        said.footprints.insert(meta.footprint.trimmed());
        said.datasheets.insert(meta.datasheet.trimmed());
        said.descriptions.insert(meta.description.trimmed());
        said.manufacturerIds.insert(meta.manufacturerId.trimmed());
    }
    const auto agreed = [](const QSet<QString>& said, const QString& text) {
        return said.size() > 1 ? QString() : text;
    };
    // The first component of an MPN gives its part the import's data; later components that
    // disagree must not overwrite it (staging shows them).
    QSet<QString> seen;
    for (const Component& c : importSet.components) {
        if (isPowerClass(c.cls) || isFlagClass(c.cls))
            continue;
        const BomMeta meta = importEntryOf(importSet, c);
        if (meta.footprint.trimmed().isEmpty() && c.value.trimmed().isEmpty() && meta.datasheet.trimmed().isEmpty() &&
            meta.manufacturerId.trimmed().isEmpty() && meta.description.trimmed().isEmpty())
            continue;
        // Only a part number the import brought (the file's MPN field, a BOM row's) names a
        // stored part: a symbol's name ("TL074", "MountingHole_Pad") names a kind of part.
        const QString mpn = c.ownMpn.trimmed();
        if (mpn.isEmpty() || isPlaceholderMpn(mpn) || seen.contains(mpn) || isMpnStandIn(c, mpn))
            continue;
        seen.insert(mpn);
        const QString symbolName = componentSymbolName(c);
        if (usesStockLibrarySymbol(c) && (mpn == symbolName || mpn == stockPartKey(symbolName, c.refdes)))
            continue;
        QString library = meta.storageLibrary.trimmed();
        // A staged part on a stock symbol names KiCad's "Device": its data is the user's.
        if (library.isEmpty() || isKicadStockLibrary(library))
            library = userLibraryNickname;
        CustomPart part = store.get(mpn);
        if (part.mpn.trimmed().isEmpty()) {
            part.mpn = mpn;
            part.symbolLibId = c.symbolRef;
            part.refDesPrefix = refdesPrefixForClass(c.cls);
        }
        if (part.storageLibrary.trimmed() != library)
            part.storageLibrary = library;
        // A passive that staging stored under its bare number takes the value its BOM
        // description gives ("0.1uF" in a distributor's line), as a fetched part's would.
        const bool valueIsNumber = c.value.trimmed().isEmpty() || c.value.trimmed() == mpn;
        bool described = false;
        if (isPassiveClass(c.cls) && valueIsNumber && part.value.trimmed() == mpn) {
            const QString value = normalizePassiveValue(c.cls, meta.description);
            if (!value.isEmpty()) {
                part.value = value;
                described = true;
            }
        }
        store.put(part);
        const Said& said = saidByMpn[mpn];
        store.updateFields(mpn, agreed(said.footprints, meta.footprint), agreed(said.datasheets, meta.datasheet),
                           agreed(said.descriptions, meta.description),
                           c.valueNull || described ? QString() : agreed(said.values, c.value),
                           agreed(said.manufacturerIds, meta.manufacturerId), QString(), QString(), {}, QString());
        ++seeded;
    }
    if (seeded > 0)
        store.save();
    return seeded;
}

QList<int> layoutUnplacedComponents(Project& importSet, const SymbolLibrary* library, const QRectF& area)
{
    QList<int> unplaced;
    for (int i = 0; i < importSet.components.size(); ++i) {
        if (importSet.components.at(i).pins.isEmpty())
            unplaced.append(i);
    }
    if (unplaced.isEmpty())
        return {};
    const auto symbolOf = [&](const Component& c) -> const SymbolDef* {
        const QString libId = libIdFor(c);
        return library && !libId.isEmpty() ? library->find(libId) : nullptr;
    };
    for (const int i : std::as_const(unplaced)) {
        Component& c = importSet.components[i];
        if (const SymbolDef* symbol = symbolOf(c)) {
            if (c.symbolRef.trimmed().isEmpty())
                c.symbolRef = libIdFor(c);
            applySymbol(c, *symbol);
            // A part without a value of its own shows its symbol's, in the sheet as in the export.
            const auto value = symbol->properties.constFind(QStringLiteral("Value"));
            if (c.value.trimmed().isEmpty() && !isPowerClass(c.cls) && value != symbol->properties.constEnd() &&
                !value->value.trimmed().isEmpty() && value->value.trimmed() != QLatin1String("~")) {
                const QString before = componentGroupKey(c);
                c.value = value->value.trimmed();
                c.valueNull = false;
                // Its BOM entry follows it to the group of its new value.
                const QString after = componentGroupKey(c);
                if (importSet.bomMeta.contains(before) && !importSet.bomMeta.contains(after))
                    importSet.bomMeta.insert(after, importSet.bomMeta.value(before));
            }
        }
    }
    unplaced = addMissingUnits(importSet, unplaced, library);
    QList<int> atOrigin;
    for (const int i : std::as_const(unplaced)) {
        if (importSet.components.at(i).xy == QPointF(0, 0))
            atOrigin.append(i);
    }
    packComponents(importSet, atOrigin, library, area);
    for (const int i : std::as_const(unplaced)) {
        Component& c = importSet.components[i];
        const SymbolDef* symbol = c.pins.isEmpty() ? nullptr : symbolOf(c);
        if (!symbol)
            continue;
        const QList<SymbolPin> symbolPins =
            symbol->pinsForUnit(std::max(1, c.unit), symbol->hasAlternateBodyStyle ? std::max(1, c.bodyStyle) : 1);
        for (ComponentPin& pin : c.pins) {
            const SymbolPin* match = nullptr;
            for (const SymbolPin& sp : symbolPins) {
                if (!pin.number.trimmed().isEmpty() && sp.number == pin.number) {
                    match = &sp;
                    break;
                }
            }
            for (const SymbolPin& sp : symbolPins) {
                if (match)
                    break;
                if (!pin.name.trimmed().isEmpty() && sp.name == pin.name)
                    match = &sp;
            }
            if (!match)
                continue;
            pin.wireXy = symbolPinScenePos(c.xy, c.rotation, c.mirrored, QPointF(match->x, match->y));
            pin.edge = PinEdge::None;
            pin.hasDetectedWireXy = false;
            pin.detectedWireXy = QPointF();
        }
    }
    return atOrigin;
}

void prepareImportedProject(const Project& open, Project& importSet, const SymbolLibrary* library)
{
    if (!library)
        return;
    QSet<QString> inUse;
    const auto addAll = [&](const QList<Component>& components) {
        for (const Component& c : components) {
            const QString r = c.refdes.trimmed();
            if (!r.isEmpty())
                inUse.insert(r);
        }
    };
    for (const SheetEntry& sheet : open.sheets)
        addAll(sheet.components);
    addAll(open.components);
    for (const Component& c : importSet.components) {
        const QString r = c.refdes.trimmed();
        if (!r.isEmpty() && !isPowerClass(c.cls))
            inUse.insert(r);
    }

    for (Component& c : importSet.components) {
        const QString libId = libIdFor(c);
        const SymbolDef* symbol = libId.isEmpty() ? nullptr : library->find(libId);
        if (!symbol)
            continue;
        if (c.symbolRef.trimmed().isEmpty())
            c.symbolRef = libId;
        const bool power = isPowerClass(c.cls);
        if (power) {
            const QString prefix = referencePrefixOfSymbol(*symbol);
            if (!prefix.isEmpty()) {
                QString fresh;
                for (int n = 1;; ++n) {
                    fresh = prefix + QString::number(n);
                    if (!inUse.contains(fresh))
                        break;
                }
                const QString old = c.refdes.trimmed();
                // Taken even when it is the one the component had, or the next port gets it too.
                inUse.insert(fresh);
                if (fresh != old) {
                    // Only this component's own entries follow it: another power symbol may
                    // carry the same old reference on another net.
                    for (const ComponentPin& pin : std::as_const(c.pins)) {
                        const int n = importSet.indexOfNet(pin.net);
                        if (n < 0)
                            continue;
                        for (auto& entry : importSet.nets[n].pins) {
                            if (entry.first == c.refdes && entry.second == pin.number) {
                                entry.first = fresh;
                                break;
                            }
                        }
                    }
                    c.refdes = fresh;
                }
            }
            c.ownMpn.clear();
        }
        if (!c.showRefdesSet)
            c.showRefdes = !power && !isFlagClass(c.cls);
        if (!c.showValueSet)
            c.showValue = true;
    }
    applySymbolLabelLayout(importSet.components, library);
}

void dropTakenUuids(Project& incoming, const QSet<QString>& taken)
{
    for (Component& c : incoming.components) {
        if (taken.contains(c.uuid))
            c.uuid.clear();
    }
    if (taken.contains(incoming.uuid))
        incoming.uuid.clear();
}

QSet<QString> uuidsOfSheets(const Project& project, int except)
{
    QSet<QString> uuids;
    const auto take = [&uuids](const QList<Component>& components, const QString& sheet) {
        for (const Component& c : components) {
            if (!c.uuid.isEmpty())
                uuids.insert(c.uuid);
        }
        if (!sheet.isEmpty())
            uuids.insert(sheet);
    };
    for (int i = 0; i < project.sheets.size(); ++i) {
        if (i != except && i != project.currentSheet)
            take(project.sheets.at(i).components, project.sheets.at(i).uuid);
    }
    if (project.currentSheet != except)
        take(project.components, project.uuid);
    return uuids;
}

NetMergeOutcome mergeProjectInto(const Project& target, Project& incoming)
{
    QSet<QString> uuids;
    for (const Component& c : target.components) {
        if (!c.uuid.isEmpty())
            uuids.insert(c.uuid);
    }
    dropTakenUuids(incoming, uuids);

    QSet<QString> taken;
    Project scratch;
    for (const Component& c : target.components) {
        if (!c.refdes.trimmed().isEmpty())
            taken.insert(c.refdes);
        scratch.components.append(c);
    }
    renamePinReferences(incoming.nets, giveFreeReferences(incoming.components, taken, scratch));

    NetMergeOutcome outcome;
    QSet<QString> targetNames;
    for (const Net& net : target.nets)
        targetNames.insert(net.name);
    QSet<QString> names = targetNames;
    QHash<QString, QString> netRenamed;
    // The nets power ports name, on either side: gathered at the first name both sides use.
    std::optional<QSet<QString>> portNamed;
    for (Net& net : incoming.nets) {
        if (!names.contains(net.name)) {
            names.insert(net.name);
            continue;
        }
        if (!portNamed)
            portNamed = netsNamedByPowerPorts(target) + netsNamedByPowerPorts(incoming);
        // Power nets of one name are one net, as KiCad joins their ports by name.
        if (isPowerNetName(net.name) || portNamed->contains(net.name)) {
            if (targetNames.contains(net.name) && !outcome.joined.contains(net.name))
                outcome.joined.append(net.name);
            continue;
        }
        QString fresh = net.name + QStringLiteral("_imp");
        for (int n = 2; names.contains(fresh); ++n)
            fresh = net.name + QStringLiteral("_imp") + QString::number(n);
        netRenamed.insert(net.name, fresh);
        // A name automatic naming gave is given afresh anyway: only the user's names are news.
        if (!isAutoNetName(net.name))
            outcome.renamed.append(net.name + QStringLiteral(" \u2192 ") + fresh);
        net.name = fresh;
        names.insert(fresh);
    }
    // A further label of a text of its own that the target's nets carry too would join the two
    // nets by name: it takes its net's name, as every label of a renamed net does.
    QSet<QString> targetTexts = targetNames;
    for (const Net& net : target.nets) {
        for (const NetLabel& label : net.moreLabels)
            targetTexts.insert(label.text);
    }
    const QSet<QString> freshNames(netRenamed.cbegin(), netRenamed.cend());
    for (Net& net : incoming.nets) {
        const bool renamed = freshNames.contains(net.name);
        for (NetLabel& label : net.moreLabels) {
            if (renamed || targetTexts.contains(label.text))
                label.text.clear();
        }
    }
    if (netRenamed.isEmpty())
        return outcome;
    for (Component& c : incoming.components) {
        for (ComponentPin& pin : c.pins) {
            const auto it = netRenamed.constFind(pin.net);
            if (it != netRenamed.constEnd())
                pin.net = it.value();
        }
    }
    return outcome;
}

QList<NetTouch> touchingNets(const Project& project)
{
    using KicadFileGeometry::SegmentIndex;
    const auto key = [](const QPointF& p) { return pointKey(p, kFileGrid); };
    SegmentIndex wires;
    QList<NetTouch::Polyline> wireOf; // the polyline of each indexed wire
    wireOf.reserve(wires.reserveFor(project.nets));
    for (int n = 0; n < project.nets.size(); ++n) {
        const QList<QList<QPointF>>& segments = project.nets.at(n).segments;
        for (int s = 0; s < segments.size(); ++s) {
            for (qsizetype i = 0; i + 1 < segments.at(s).size(); ++i) {
                wires.add(key(segments.at(s).at(i)), key(segments.at(s).at(i + 1)), n);
                wireOf.append({n, s});
            }
        }
    }
    QHash<QString, int> netByName;
    for (int n = 0; n < project.nets.size(); ++n)
        netByName.insert(project.nets.at(n).name, n);

    QList<NetTouch> touches;
    QSet<std::pair<int, int>> seen; // (touched wire, point) per touching element, once each
    const auto touch = [&](const QPointF& p, NetTouch::Polyline by) {
        seen.clear();
        wires.forEachOn(key(p), [&](int id, const auto& wire) {
            if (wire.owner != by.net && !seen.contains({wireOf.at(id).net, wireOf.at(id).segment})) {
                seen.insert({wireOf.at(id).net, wireOf.at(id).segment});
                touches.append({wireOf.at(id), by, p});
            }
        });
    };
    for (int n = 0; n < project.nets.size(); ++n) {
        const QList<QList<QPointF>>& segments = project.nets.at(n).segments;
        for (int s = 0; s < segments.size(); ++s) {
            if (!segments.at(s).isEmpty()) {
                touch(segments.at(s).first(), {n, s});
                touch(segments.at(s).last(), {n, s});
            }
        }
    }
    for (const Component& c : std::as_const(project.components)) {
        for (const ComponentPin& pin : c.pins)
            touch(pin.wireXy, {netByName.value(pin.net, -1), -1});
    }
    return touches;
}

int separateTouchingNets(Project& project)
{
    QSet<std::pair<int, int>> dropped;
    for (const NetTouch& t : touchingNets(project))
        dropped.insert({t.touched.net, t.touched.segment});
    if (dropped.isEmpty())
        return 0;
    QList<std::pair<int, int>> order(dropped.cbegin(), dropped.cend());
    std::sort(order.begin(), order.end(), std::greater<>());
    for (const auto& [n, s] : std::as_const(order)) {
        Net& net = project.nets[n];
        net.segments.removeAt(s);
        net.showLabel = true;
    }
    return int(order.size());
}

QPointF freeSpotBelow(const Project& target)
{
    QRectF bounds;
    const auto take = [&](const QPointF& p) { bounds = bounds.united(QRectF(p, QSizeF(1e-9, 1e-9))); };
    for (const Component& c : target.components) {
        take(c.xy);
        for (const ComponentPin& pin : c.pins)
            take(pin.wireXy);
    }
    for (const Net& net : target.nets)
        for (const QList<QPointF>& line : net.segments)
            for (const QPointF& p : line)
                take(p);
    if (bounds.isNull())
        return QPointF();
    return QPointF(bounds.left(), bounds.bottom() + 254.0);
}

void moveDrawingTo(Project& project, const QPointF& topLeft)
{
    QRectF bounds;
    const auto take = [&](const QPointF& p) { bounds = bounds.united(QRectF(p, QSizeF(1e-9, 1e-9))); };
    for (const Component& c : std::as_const(project.components)) {
        take(c.xy);
        for (const ComponentPin& pin : c.pins)
            take(pin.wireXy);
    }
    for (const Net& net : std::as_const(project.nets))
        for (const QList<QPointF>& line : net.segments)
            for (const QPointF& p : line)
                take(p);
    if (bounds.isNull())
        return;
    const QPointF shift = gridRound(topLeft - bounds.topLeft());
    if (shift.isNull())
        return;
    for (Component& c : project.components) {
        c.xy += shift;
        for (ComponentPin& pin : c.pins) {
            pin.x += shift.x();
            pin.y += shift.y();
            pin.wireXy += shift;
            if (pin.hasDetectedWireXy)
                pin.detectedWireXy += shift;
        }
    }
    for (Net& net : project.nets) {
        for (QList<QPointF>& line : net.segments)
            for (QPointF& p : line)
                p += shift;
        if (!net.labelPos.isNull())
            net.labelPos += shift;
        for (NetLabel& more : net.moreLabels)
            more.pos += shift;
        for (QPointF& marker : net.noConnects)
            marker += shift;
    }
    for (TextAnnotation& text : project.textAnnotations) {
        text.x += shift.x();
        text.y += shift.y();
    }
}
