#include "symbols/libraryworkspace.h"

#include <QMap>
#include <QSet>

#include <functional>
#include <optional>

#include "model/bomcsv.h"
#include "model/componentclasses.h"
#include "model/libid.h"
#include "model/partkeys.h"
#include "model/project.h"
#include "symbols/partbinding.h"
#include "symbols/symbolfields.h"
#include "symbols/symbollibrary.h"

namespace {

// Every sheet's components with the BOM entries they are read against: the working set for the
// active sheet, each stored entry for the others.
template <typename Visit> void forEachSheet(const Project& project, Visit visit)
{
    visit(project.components, project.bomMeta);
    for (int s = 0; s < project.sheets.size(); ++s) {
        if (s != project.currentSheet)
            visit(project.sheets.at(s).components, project.sheets.at(s).bomMeta);
    }
}

bool acceptStorageLibrary(const QString& library)
{
    QString reason;
    if (CustomPartStore::isSafeLibraryName(library, &reason))
        return true;
    qWarning("[custompart-path] %s", qPrintable(reason));
    return false;
}

} // namespace

bool LibraryWorkspace::syncCustomPartsFromComponents()
{
    if (!m_project)
        return false;
    ensureCustomParts();
    // Every component of the sheet that stands for a stored part, by that part: a part several
    // components share takes only what they all say, never one component's value or data.
    QMap<QString, QList<const Component*>> byPart;
    for (const Component& c : std::as_const(m_project->components)) {
        const QString mpn = resolveComponentMpn(m_project, c);
        if (!mpn.isEmpty() && m_store.contains(mpn))
            byPart[mpn].append(&c);
    }
    bool changed = false;
    for (auto it = byPart.cbegin(); it != byPart.cend(); ++it) {
        const QString& mpn = it.key();
        // What the components say of one field: its one non-blank text, or nothing when they
        // say nothing or differ.
        const auto agreed = [&](const std::function<QString(const Component&)>& field) {
            QString one;
            for (const Component* c : it.value()) {
                const QString text = field(*c);
                if (text.trimmed().isEmpty())
                    continue;
                if (!one.isEmpty() && text != one)
                    return QString();
                one = text;
            }
            return one;
        };
        const auto metaOf = [this](const Component& c) { return m_project->bomMeta.value(componentGroupKey(c)); };
        BomMeta meta;
        meta.footprint = agreed([&](const Component& c) { return metaOf(c).footprint; });
        meta.datasheet = agreed([&](const Component& c) { return metaOf(c).datasheet; });
        meta.description = agreed([&](const Component& c) { return metaOf(c).description; });
        meta.manufacturerId = agreed([&](const Component& c) { return metaOf(c).manufacturerId; });
        meta.website = agreed([&](const Component& c) { return metaOf(c).website; });
        meta.priceSource = agreed([&](const Component& c) { return metaOf(c).priceSource; });
        const QString snapshots =
            agreed([&](const Component& c) { return priceSnapshotsToCompactJson(metaOf(c).priceSnapshots); });
        if (!snapshots.isEmpty())
            meta.priceSnapshots = metaOf(*it.value().first()).priceSnapshots;
        const QString value = agreed([](const Component& c) {
            return c.valueNull || isGenericPassiveName(c.cls, c.value) ? QString() : c.value;
        });

        const CustomPart before = m_store.get(mpn);
        CustomPart part = before;
        copyMetaFieldsToStored(meta, part);
        if (!value.isEmpty())
            part.value = value;
        if (part.mpn.trimmed().isEmpty())
            part.mpn = mpn;

        // Snapshot contents are not compared: a price refresh alone is not worth a save.
        if (part.footprint != before.footprint || part.datasheet != before.datasheet ||
            part.description != before.description || part.manufacturerId != before.manufacturerId ||
            part.website != before.website || part.priceSource != before.priceSource || part.value != before.value ||
            part.priceSnapshot.size() != before.priceSnapshot.size()) {
            m_store.put(part);
            changed = true;
        }
    }
    return changed;
}

void LibraryWorkspace::writeBomMetaToCustomPart(const QString& groupKey)
{
    if (!m_project)
        return;
    ensureCustomParts();
    const BomMeta meta = m_project->bomMeta.value(groupKey);
    const QString mpn = meta.mpn.trimmed();
    if (mpn.isEmpty())
        return;

    QString value;
    QString voltage;
    QString symbolRef;
    QString prefix;
    // A key with a bar in its value names no single class and value.
    if (groupKey.count(QLatin1Char('|')) == 1) {
        for (const Component& c : std::as_const(m_project->components)) {
            if (componentGroupKey(c) != groupKey)
                continue;
            value = c.valueNull ? QString() : c.value;
            voltage = c.voltage;
            symbolRef = c.symbolRef;
            prefix = refdesPrefixForClass(c.cls);
            if (isGenericPassiveName(c.cls, value))
                value.clear();
            break;
        }
    }

    // A shared stock symbol is no evidence of a real part of that MPN.
    const LibId id = LibId::parse(symbolRef);
    if (id.hasNickname() && isStockKicadLibrary(id.nickname().trimmed()) && !m_store.contains(mpn))
        return;
    if (!m_store.contains(mpn)) {
        CustomPart part;
        part.mpn = mpn;
        part.symbolLibId = symbolRef;
        part.refDesPrefix = prefix;
        m_store.put(part);
    }

    const QString library = meta.storageLibrary.trimmed();
    if (!library.isEmpty() && library != userLibraryNickname && acceptStorageLibrary(library)) {
        CustomPart part = m_store.get(mpn);
        if (!part.mpn.trimmed().isEmpty() && part.storageLibrary.trimmed() != library) {
            part.storageLibrary = library;
            m_store.put(part);
        }
    }

    m_store.updateFields(mpn, meta.footprint, meta.datasheet, meta.description, value, meta.manufacturerId,
                         meta.website, meta.priceSource, meta.priceSnapshots, voltage);
    saveStore("[custompart-path]");
}

void LibraryWorkspace::writePowerCustomPart(const QString& name, const QString& libId, const QString& library)
{
    const QString key = name.trimmed();
    if (key.isEmpty())
        return;
    ensureCustomParts();
    CustomPart part = m_store.get(key);
    bool changed = false;
    if (part.mpn.trimmed().isEmpty()) {
        part.mpn = key;
        changed = true;
    }
    if (part.symbolLibId != libId) {
        part.symbolLibId = libId;
        changed = true;
    }
    if (part.value != key) {
        part.value = key;
        changed = true;
    }
    const QString lib = library.trimmed();
    if (!lib.isEmpty() && lib != userLibraryNickname && lib != part.storageLibrary && acceptStorageLibrary(lib)) {
        part.storageLibrary = lib;
        changed = true;
    }
    if (part.refDesPrefix.isEmpty()) {
        part.refDesPrefix = refdesPrefixForClass(QStringLiteral("pwr"));
        changed = true;
    }
    if (!changed)
        return;
    m_store.put(part);
    saveStore("[custompart-path]");
}

int LibraryWorkspace::pruneStockLeafCustomParts()
{
    if (!m_library)
        return 0;
    ensureCustomParts();
    QSet<QString> leaves;
    // Lib ids sort by nickname: whether one names a stock library is asked once per library.
    QString nickname;
    bool stock = false;
    m_library->forEachSymbol([&](QStringView libId, const SymbolFacts&) {
        const qsizetype colon = LibId::nicknameLength(libId);
        if (colon == 0)
            return;
        if (nickname.isEmpty() || libId.left(colon) != nickname) {
            nickname = libId.left(colon).toString();
            stock = isStockKicadLibrary(nickname) && nickname != QLatin1String("power") &&
                nickname != QLatin1String("power_local");
        }
        if (!stock)
            return;
        const QStringView leaf = libId.mid(colon + 1).trimmed();
        if (!leaf.isEmpty())
            leaves.insert(leaf.toString());
    });
    if (leaves.isEmpty())
        return 0;

    QStringList leafParts;
    m_store.records().forEach([&](QStringView mpn, const PartFacts& part) {
        // A part of the user's own under a name a stock symbol also has ("BSS138") stays.
        if (!part.has(PartFacts::OwnData) && leaves.contains(lazyrecords::rawKey(mpn.trimmed())))
            leafParts.append(mpn.toString());
    });
    int removed = 0;
    for (const QString& mpn : std::as_const(leafParts)) {
        if (isPowerLibraryPart(m_store.get(mpn)))
            continue;
        if (m_store.remove(mpn)) {
            ++removed;
            qInfo("[invariant] pruned stock-leaf custom part '%s' (a shared stock symbol leaf is "
                  "never a real MPN)",
                  qPrintable(mpn));
        }
    }
    if (removed > 0)
        saveStore("[invariant]");
    return removed;
}

int LibraryWorkspace::pruneCrossKeyedCustomParts()
{
    ensureCustomParts();
    // A part named on purpose by a component (on a symbol of another name) stays, on any sheet.
    QSet<QString> protectedKeys;
    if (m_project) {
        forEachSheet(*m_project, [&](const QList<Component>& components, const QMap<QString, BomMeta>&) {
            for (const Component& c : components) {
                const QString own = c.ownMpn.trimmed();
                if (own.isEmpty())
                    continue;
                if (own != componentSymbolName(c)) {
                    protectedKeys.insert(own);
                    protectedKeys.insert(stripNumericSuffix(own));
                }
            }
        });
    }

    QStringList crossKeyed;
    std::optional<SymbolRecords::Lookup> symbols;
    if (m_library)
        symbols.emplace(m_library->records());
    m_store.records().forEach([&](QStringView key, const PartFacts& part) {
        const QString mpn = lazyrecords::rawKey(key);
        const QStringView libId = part.symbolLibId;
        // What a part holds of its own (a promoted part drawn with "Device:R") is the user's.
        if (libId.isEmpty() || part.has(PartFacts::OwnData) || protectedKeys.contains(mpn) ||
            protectedKeys.contains(stripNumericSuffix(mpn)))
            return;
        const QString name = lazyrecords::rawKey(libIdSymbolNameView(libId));
        if (name == mpn || stripNumericSuffix(name) == stripNumericSuffix(mpn))
            return;
        // A symbol that gives this number as its own part number is this part's.
        SymbolFacts symbol;
        if (symbols && symbols->find(libId, &symbol) && symbol.partNumber == key.trimmed())
            return;
        crossKeyed.append(key.toString());
    });
    int removed = 0;
    for (const QString& mpn : std::as_const(crossKeyed)) {
        const QString libId = m_store.get(mpn).symbolLibId.trimmed();
        if (m_store.remove(mpn)) {
            ++removed;
            qInfo("[invariant] pruned cross-keyed custom part %s (symbolLibId=%s points at another part)",
                  qPrintable(mpn), qPrintable(libId));
        }
    }
    if (removed > 0)
        saveStore("[invariant]");
    return removed;
}

int LibraryWorkspace::pruneOrphanCustomParts()
{
    // Without the user's own library loaded (nothing at all, or only a KiCad installation as
    // fallback) every part would look orphaned.
    if (!m_library || m_library->isEmpty() || m_systemFallback)
        return 0;
    // A library left out at this start (a file that did not parse today) still holds its parts'
    // symbols; pruning them would lose their maker, footprint and prices for good.
    if (!m_skippedLibraries.isEmpty()) {
        qInfo("[invariant] orphan pruning skipped: %d symbol library file(s) left out at start",
              int(m_skippedLibraries.size()));
        return 0;
    }
    ensureCustomParts();
    // A part whose symbol is there stays whatever else holds: asked first, so that a start at
    // which every stored part has its symbol (most) gathers no names.
    QStringList candidates;
    SymbolRecords::Lookup symbols(m_library->records());
    m_store.records().forEach([&](QStringView mpn, const PartFacts& part) {
        // The store is the user's library of parts, not the open document's: only a stub that
        // holds nothing of its own goes, and not while its symbol is there.
        if (part.has(PartFacts::OwnData) || (!part.symbolLibId.isEmpty() && symbols.find(part.symbolLibId)))
            return;
        candidates.append(mpn.toString());
    });
    if (candidates.isEmpty())
        return 0;

    // Views into the library's own keys (and into `held` for names made here): a large user
    // library would otherwise copy every symbol name at every start.
    QSet<QStringView> known;
    QStringList held;
    known.reserve(m_library->size() + 64);
    const auto keep = [&](const QString& name) {
        held.append(name);
        known.insert(held.constLast());
    };
    m_library->forEachSymbol([&](QStringView libId, const SymbolFacts&) {
        const QStringView name = libIdSymbolNameView(libId);
        known.insert(name);
        if (hasNumericSuffix(name))
            keep(stripNumericSuffix(name.toString()));
    });
    if (m_project) {
        forEachSheet(*m_project, [&](const QList<Component>& components, const QMap<QString, BomMeta>& bomMeta) {
            for (const Component& c : components) {
                const QString mpn = resolveComponentMpn(bomMeta, c);
                if (!mpn.isEmpty())
                    keep(mpn);
            }
        });
    }

    QStringList orphans;
    for (const QString& mpn : std::as_const(candidates)) {
        if (!known.contains(mpn) && !known.contains(stripNumericSuffix(mpn)))
            orphans.append(mpn);
    }
    int removed = 0;
    for (const QString& mpn : std::as_const(orphans)) {
        if (m_store.remove(mpn))
            ++removed;
    }
    return removed;
}
