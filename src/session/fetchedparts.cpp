/*
 * Turns fetched supplier quotes into edits of BOM entries, components and stored parts.
 * setLastQuotes() keeps the newest quotes and a bounded table of answered ones, and quotesFor() is
 * the lookup the later steps share, so the quotes must be set before applyScrapedPartData() or
 * backfillFromFetch() can draw on them. Descriptive fields and symbol changes go through undo
 * commands, while price data is written straight into the BOM entry. Views are told through hooks
 * that may be unset.
 */
#include "session/fetchedparts.h"

#include "canvas/changesymbolcmd.h"
#include "canvas/editbommetacmd.h"
#include "canvas/editcomponentvaluecmd.h"
#include "fetch/pricesnapshots.h"
#include "model/componentclasses.h"
#include "model/libid.h"
#include "model/partkeys.h"
#include "model/project.h"
#include "session/projectsession.h"
#include "symbols/custompartstore.h"
#include "symbols/libraryworkspace.h"
#include "symbols/symbollibrary.h"
#include "symbols/symbolreader.h"

#include <QDateTime>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUndoStack>

namespace {

// How long, and for how many MPNs, answered quotes are reused instead of asking again.
constexpr qint64 kQuotesKeptMs = 60 * 60 * 1000;
constexpr int kQuotesKeptMax = 64;

// A supplier name without an error counts as an answer, even when the quote holds no prices.
bool answered(const SupplierQuote& quote)
{
    return !quote.supplier.isEmpty() && quote.error.isEmpty();
}

// Reads a field by the same number EditBomMetaCmd takes. Numbers not listed give an empty string,
// so a field added to the table in backfillFromFetch() needs a case here too, or its check for an
// unchanged value never matches.
QString bomField(const BomMeta& meta, int field)
{
    switch (field) {
    case BomFootprint:
        return meta.footprint;
    case BomDatasheet:
        return meta.datasheet;
    case BomDescription:
        return meta.description;
    case BomManufacturerId:
        return meta.manufacturerId;
    default:
        return QString();
    }
}

} // namespace

bool isBlankOrTilde(const QString& text)
{
    const QString t = text.trimmed();
    return t.isEmpty() || t == QLatin1String("~");
}

FetchedParts::FetchedParts(ProjectSession& session)
    : m_session(session)
{ }

// Also false without a project, so callers may use the project pointer once this has passed.
bool FetchedParts::validIndex(int index) const
{
    const Project* p = m_session.project();
    return p && index >= 0 && index < p->components.size();
}

QString FetchedParts::configFolder() const
{
    return m_session.libraries().configFolder();
}

QString FetchedParts::symbolsFolder() const
{
    return configFolder() + QStringLiteral("/symbols");
}

void FetchedParts::refreshPanels() const
{
    const LibraryWorkspace::Hooks& hooks = m_session.libraries().hooks;
    if (hooks.refreshPropertyDock)
        hooks.refreshPropertyDock();
    if (hooks.refreshBomDock)
        hooks.refreshBomDock();
}

// ---- Supplier quotes ----

void FetchedParts::setLastQuotes(const QString& mpn, const SupplierQuote& mouser, const SupplierQuote& digikey)
{
    // The last quotes are replaced even by a failed fetch. Only answered quotes go on to the
    // table, so a failure does not overwrite an older answer kept there.
    m_last = PartQuotes{mpn.trimmed(), mouser, digikey};
    if (m_last.mpn.isEmpty() || !(answered(mouser) || answered(digikey)))
        return;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    m_kept.insert(m_last.mpn, KeptQuotes{m_last, now});
    // Fetching a known MPN again replaces its entry, so the table grows only with new MPNs. A 65th
    // one pushes out the entry with the smallest fetch time, found by a plain scan of the small
    // table.
    while (m_kept.size() > kQuotesKeptMax) {
        auto oldest = m_kept.begin();
        for (auto it = m_kept.begin(); it != m_kept.end(); ++it) {
            if (it->fetchedMs < oldest->fetchedMs)
                oldest = it;
        }
        m_kept.erase(oldest);
    }
}

PartQuotes FetchedParts::quotesFor(const QString& mpn) const
{
    const QString m = mpn.trimmed();
    // The last quotes win without an age check and with their errors, which
    // resolvePackageAndDescription() needs to see to decide whether to ask again.
    if (!m.isEmpty() && m_last.mpn == m)
        return m_last;
    const auto kept = m_kept.constFind(m);
    // An entry counts while it is younger than 3,600,000 ms; at exactly one hour it is passed
    // over. It stays in the table until it is replaced or pushed out.
    if (kept != m_kept.cend() && QDateTime::currentMSecsSinceEpoch() - kept->fetchedMs < kQuotesKeptMs)
        return kept->quotes;
    PartQuotes none;
    none.mpn = m;
    return none;
}

bool FetchedParts::hasQuotesFor(const QString& mpn) const
{
    const PartQuotes quotes = quotesFor(mpn);
    return answered(quotes.mouser) || answered(quotes.digikey);
}

// ---- BOM price data ----

void FetchedParts::editBomMetaOf(const QString& refdes, const std::function<void(BomMeta&)>& edit)
{
    Project* p = m_session.project();
    if (!p || refdes.trimmed().isEmpty())
        return;
    for (const Component& c : std::as_const(p->components)) {
        if (c.refdes != refdes)
            continue;
        // Components with the same group key share one entry, so an edit made through one
        // reference applies to the whole group.
        const QString key = componentGroupKey(c);
        // A missing entry starts as a default one, and the insert below then creates it.
        BomMeta meta = p->bomMeta.value(key);
        edit(meta);
        p->bomMeta.insert(key, meta);
        // No undo command is pushed for this edit, so the session has to be told of the change
        // here.
        m_session.markDirectEdit();
        if (m_session.libraries().hooks.refreshBomDock)
            m_session.libraries().hooks.refreshBomDock();
        return;
    }
}

void FetchedParts::applyBomPriceSnapshots(const QString& refdes, const QList<PriceSnapshot>& snapshots)
{
    editBomMetaOf(refdes, [&](BomMeta& meta) { meta.priceSnapshots = snapshots; });
}

void FetchedParts::applyBomPriceSource(const QString& refdes, const QString& priceSource, const QString& website)
{
    editBomMetaOf(refdes, [&](BomMeta& meta) {
        meta.priceSource = priceSource;
        meta.website = website;
    });
}

PackageAndDescription FetchedParts::resolvePackageAndDescription(const QString& mpn, const QString& fallbackPackage,
                                                                 const QString& fallbackDescription) const
{
    const QString m = mpn.trimmed();
    const PartQuotes quotes = quotesFor(m);
    SupplierQuote dk = quotes.digikey;
    SupplierQuote mo = quotes.mouser;
    // Both suppliers must have failed and left neither prices nor package text. One supplier
    // without an error, or a single package name, is enough to keep the quotes at hand.
    const bool emptyHanded = !dk.error.isEmpty() && !mo.error.isEmpty() && dk.priceBreaks.isEmpty() &&
        mo.priceBreaks.isEmpty() && dk.supplierDevicePackage.isEmpty() && dk.packageCase.isEmpty() &&
        mo.packageCase.isEmpty();
    if (emptyHanded && !m.isEmpty()) {
        // The new quotes stay local to this call. Snapshots and the datasheet still come from what
        // quotesFor() returns.
        dk = digikey(m, 0);
        mo = mouser(m, 0);
    }
    // Gives the first text that is not blank, trimmed: from "  ", "0603 " and "SMD" it returns
    // "0603".
    const auto first = [](std::initializer_list<QString> texts) {
        for (const QString& t : texts) {
            if (!t.trimmed().isEmpty())
                return t.trimmed();
        }
        return QString();
    };
    // DigiKey's device package goes before its case name, then Mouser's case name, and the
    // caller's fallback comes last.
    return {first({dk.supplierDevicePackage, dk.packageCase, mo.packageCase, fallbackPackage}),
            first({dk.description, mo.description, fallbackDescription})};
}

QList<PriceSnapshot> FetchedParts::quoteSnapshots(const QString& mpn) const
{
    // Callers take an empty list as nothing to store and leave the earlier snapshots alone.
    const PartQuotes quotes = quotesFor(mpn);
    QList<PriceSnapshot> snapshots;
    appendPriceSnapshot(snapshots, quotes.mouser);
    appendPriceSnapshot(snapshots, quotes.digikey);
    return snapshots;
}

QString FetchedParts::quoteDatasheet(const QString& mpn) const
{
    const PartQuotes quotes = quotesFor(mpn);
    const QString dk = quotes.digikey.datasheetUrl.trimmed();
    return dk.isEmpty() ? quotes.mouser.datasheetUrl.trimmed() : dk;
}

void FetchedParts::fillSupplierData(CustomPart& part) const
{
    const QList<PriceSnapshot> snapshots = quoteSnapshots(part.mpn);
    if (!snapshots.isEmpty())
        part.priceSnapshot = snapshots;
    // Snapshots are renewed whenever there are new ones, but a source already chosen stays. The
    // website is set only together with the source, so the two name the same supplier.
    if (part.priceSource.trimmed().isEmpty()) {
        const PartQuotes quotes = quotesFor(part.mpn);
        if (const std::optional<PriceSource> source = pickPriceSource(quotes.mouser, quotes.digikey)) {
            part.priceSource = source->supplier;
            part.website = source->url;
        }
    }
}

// ---- Symbols and stored parts ----

bool FetchedParts::customPartSymbolForMpn(const QString& mpn, QString* libId)
{
    // Cleared first, so the caller never sees an old id. It also stays empty when the answer is
    // true only because a symbol file exists.
    if (libId)
        libId->clear();
    const QString m = mpn.trimmed();
    if (m.isEmpty())
        return false;
    LibraryWorkspace& ws = m_session.libraries();
    ws.ensureCustomParts();
    const CustomPart part = ws.partStore().get(m);
    if (part.mpn.trimmed().isEmpty())
        return false;
    const SymbolLibrary* symbols = m_session.library();
    const QString id = part.symbolLibId.trimmed();
    const LibId parsed = LibId::parse(id);
    // An id that repeats the MPN as both nickname and name, such as "ABC:ABC" for "ABC", counts as
    // no symbol while the library does not hold it. This returns before the search by MPN and the
    // symbol file get a chance.
    if (parsed.hasNickname() && parsed.nickname() == parsed.name() && parsed.name() == m &&
        (!symbols || !symbols->find(id)))
        return false;
    // The stored id is used only while it is loaded; otherwise the workspace is searched for a
    // symbol of this MPN.
    QString found = (!id.isEmpty() && symbols && symbols->find(id)) ? id : ws.findSymbolLibIdForMpn(m);
    if (!found.isEmpty()) {
        if (libId)
            *libId = found;
        return true;
    }
    const QString file = part.symbolFile.trimmed();
    // With no loaded symbol, a file on disk still counts as usable, and the caller gets true with
    // an empty id.
    return !file.isEmpty() && QFileInfo::exists(file);
}

void FetchedParts::dropPendingSymbolRemovals()
{
    SymbolLibrary* symbols = m_session.library();
    if (!pendingSymbolRemovals.isEmpty() && symbols) {
        for (const QString& id : std::as_const(pendingSymbolRemovals))
            symbols->remove(id);
        pendingSymbolRemovals.clear();
        if (m_session.libraries().hooks.refreshPalette)
            m_session.libraries().hooks.refreshPalette();
        return;
    }
    // Without a library there is nothing to remove from, so the ids are just forgotten.
    pendingSymbolRemovals.clear();
}

// The output symbol is written only when the result is true.
bool FetchedParts::fetchedSymbolOf(const QString& path, const QString& mpn, SymbolDef* symbol)
{
    if (path.isEmpty())
        return false;
    SymbolMap symbols;
    QString error;
    if (!parseSymbolLibraryFile(path, symbols, &error) || symbols.isEmpty())
        return false;
    const QString wanted = mpn.trimmed();
    static const QRegularExpression suffix(QStringLiteral("_\\d+$"));
    for (auto it = symbols.cbegin(); it != symbols.cend(); ++it) {
        const QString name = LibId::parse(it.key()).name();
        // The full name is tried before the shortened one, so an MPN that itself ends in "_1"
        // still matches. Only one suffix is cut: "ABC_1" gives "ABC", but "ABC_1_2" gives "ABC_1".
        // The copy is needed because remove() changes the string it is called on.
        if (name == wanted || QString(name).remove(suffix) == wanted) {
            *symbol = it.value();
            return true;
        }
    }
    *symbol = symbols.first();
    return true;
}

void FetchedParts::seedPartValue(CustomPart& part, const QString& classHint)
{
    LibraryWorkspace::seedPartValue(part, classHint);
}

// ---- Components ----

bool FetchedParts::changeSymbol(int index, const QString& libIdOrPath, const QString& classHint)
{
    SymbolLibrary* symbols = m_session.library();
    if (!validIndex(index) || !symbols || !m_session.undoStack() || libIdOrPath.trimmed().isEmpty())
        return false;
    QString libId = libIdOrPath;
    // A loaded lib id takes precedence; the text is read as a path only when the library does not
    // know it.
    if (!symbols->find(libId) && libIdOrPath.endsWith(QStringLiteral(".kicad_sym")) && QFileInfo::exists(libIdOrPath)) {
        QString error;
        if (!symbols->reloadFile(libIdOrPath, &error)) {
            if (m_session.libraries().hooks.showStatusMessage)
                m_session.libraries().hooks.showStatusMessage(QStringLiteral("Could not load symbol: %1").arg(error),
                                                              5000);
            return false;
        }
        SymbolDef symbol;
        // The file may hold several symbols, so the component's own MPN picks the one to bind.
        if (!fetchedSymbolOf(libIdOrPath, m_session.project()->components.at(index).ownMpn, &symbol))
            return false;
        // The nickname is the file name without its last extension: "AB1.2.kicad_sym" with symbol
        // "AB1.2_1" gives "AB1.2:AB1.2_1". The lookup below confirms that the library holds this
        // id.
        libId = QFileInfo(libIdOrPath).completeBaseName() + QLatin1Char(':') + LibId::parse(symbol.libId).name();
        if (m_session.libraries().hooks.refreshPalette)
            m_session.libraries().hooks.refreshPalette();
    }
    // A lib id the library does not hold changes nothing.
    if (!symbols->find(libId))
        return false;
    // The stack takes ownership of the command and runs it at once, so every check has to come
    // before this. The file load above is not part of the undo step.
    m_session.undoStack()->push(new ChangeSymbolCmd(m_session.project(), symbols, index, libId, classHint));
    return true;
}

void FetchedParts::applyScrapedPartData(int index, const QString& mpn)
{
    const QString m = mpn.trimmed();
    QUndoStack* undo = m_session.undoStack();
    if (!validIndex(index) || !undo || m.isEmpty())
        return;
    Project* p = m_session.project();
    const QString key = componentGroupKey(p->components.at(index));
    // A copy, so the comparisons below use the values from before the macro.
    const BomMeta meta = p->bomMeta.value(key);
    // The present values serve as fallbacks. When the quotes offer nothing, the result equals the
    // trimmed present text and no command is needed for a field without stray spaces.
    const PackageAndDescription settled = resolvePackageAndDescription(m, meta.footprint, meta.description);
    const QString& footprint = settled.package;
    const QString& description = settled.description;
    const QString datasheet = quoteDatasheet(m);
    const PartQuotes quotes = quotesFor(m);

    undo->beginMacro(QStringLiteral("Apply scraped part data"));
    if (meta.mpn.trimmed() != m)
        undo->push(new EditBomMetaCmd(p, key, BomMpn, m));
    if (!footprint.isEmpty() && footprint != meta.footprint)
        undo->push(new EditBomMetaCmd(p, key, BomFootprint, footprint));
    if (!description.isEmpty() && description != meta.description)
        undo->push(new EditBomMetaCmd(p, key, BomDescription, description));
    if (!datasheet.isEmpty() && datasheet != meta.datasheet)
        undo->push(new EditBomMetaCmd(p, key, BomDatasheet, datasheet));
    // The MPN becomes the value only when the component has none; a value already entered is kept.
    if (p->components.at(index).value.trimmed().isEmpty())
        undo->push(new EditComponentValueCmd(p, index, m));
    undo->endMacro();

    const Component& c = p->components.at(index);
    const QList<PriceSnapshot> snapshots = quoteSnapshots(m);
    // Price data follows after the macro is closed because it has no undo command; undoing the
    // macro leaves it in place.
    if (!snapshots.isEmpty())
        applyBomPriceSnapshots(c.refdes, snapshots);
    // Filling a blank value can change the group key, so it is worked out again before the entry
    // is read and passed on to the stored part.
    const QString key2 = componentGroupKey(c);
    if (p->bomMeta.value(key2).priceSource.trimmed().isEmpty()) {
        if (const std::optional<PriceSource> source = pickPriceSource(quotes.mouser, quotes.digikey))
            applyBomPriceSource(c.refdes, source->supplier, source->url);
    }
    m_session.libraries().writeBomMetaToCustomPart(key2);
    refreshPanels();
}

void FetchedParts::backfillFromFetch(int index, const QString& mpn, bool overwrite)
{
    const QString m = mpn.trimmed();
    QUndoStack* undo = m_session.undoStack();
    if (!validIndex(index) || !undo || m.isEmpty())
        return;
    Project* p = m_session.project();
    LibraryWorkspace& ws = m_session.libraries();
    ws.ensureCustomParts();
    // A copy, so the key and the reference used below stay as they were while commands edit the
    // component.
    const Component comp = p->components.at(index);
    // The component's own MPN names the stored part; without one, its symbol name is tried.
    QString key = comp.ownMpn.trimmed();
    if (key.isEmpty())
        key = componentSymbolName(comp);
    // The component's data lives in its stored part when it is bound to one, else in its BOM
    // entry; what is blank there is filled in both.
    const bool fromPart = !key.isEmpty() && ws.partStore().contains(key) && !usesStockLibrarySymbol(comp);
    CustomPart part = fromPart ? ws.partStore().get(key) : CustomPart();
    const BomMeta meta = p->bomMeta.value(componentBomKey(comp));
    const QString curFootprint = fromPart ? part.footprint : meta.footprint;
    const QString curDatasheet = fromPart ? part.datasheet : meta.datasheet;
    const QString curDescription = fromPart ? part.description : meta.description;
    const QString curMfrId = fromPart ? part.manufacturerId : meta.manufacturerId;
    const QString curWebsite = fromPart ? part.website : meta.website;
    const QString curSource = fromPart ? part.priceSource : meta.priceSource;

    const PartQuotes quotes = quotesFor(m);
    // As the current texts are the fallbacks, a field the quotes do not cover comes back unchanged
    // and the loop skips it.
    const PackageAndDescription settled =
        resolvePackageAndDescription(m, curFootprint.trimmed(), curDescription.trimmed());
    const QString& package = settled.package;
    const QString& description = settled.description;
    const QString datasheet = quoteDatasheet(m);
    // Mouser's manufacturer goes first here, while the datasheet and the package prefer DigiKey.
    QString mfrId = quotes.mouser.manufacturer.trimmed();
    if (mfrId.isEmpty())
        mfrId = quotes.digikey.manufacturer.trimmed();

    struct Fill
    {
        int field;
        QString current;
        QString value;
        // Points into the local part, which must therefore stay in place until the loop ends.
        // Without a stored part it is only a scratch copy that is dropped at the end.
        QString* stored;
        const char* macro;
    };
    const Fill fills[] = {
        {BomFootprint, curFootprint, package, &part.footprint, "Backfill footprint"},
        {BomDatasheet, curDatasheet, datasheet, &part.datasheet, "Backfill datasheet"},
        {BomDescription, curDescription, description, &part.description, "Backfill description"},
        {BomManufacturerId, curMfrId, mfrId, &part.manufacturerId, "Backfill Mfr ID"},
    };
    // Kept to tell after the edits whether the stored part changed and has to be saved.
    const CustomPart before = part;
    for (const Fill& f : fills) {
        // With "0603" present and "0805" fetched, the field is skipped unless overwrite is set. An
        // empty fetched value never clears a field, even with overwrite.
        if (f.value.isEmpty() || f.value == f.current.trimmed() || (!overwrite && !f.current.trimmed().isEmpty()))
            continue;
        *f.stored = f.value;
        const QString groupKeyNow = componentBomKey(p->components.at(index));
        // The current text may have come from the stored part while the BOM entry already holds
        // the fetched one. The part is updated by then, and an undo step that changes nothing is
        // avoided.
        if (bomField(p->bomMeta.value(groupKeyNow), f.field) == f.value)
            continue;
        // Each field gets its own undo step, so one filled value can be taken back without the
        // others.
        undo->beginMacro(QString::fromLatin1(f.macro));
        undo->push(new EditBomMetaCmd(p, groupKeyNow, f.field, f.value));
        undo->endMacro();
    }
    // Without overwrite, prices are touched only when website and source are both blank; either
    // one alone keeps the existing price data.
    if (overwrite || (curWebsite.trimmed().isEmpty() && curSource.trimmed().isEmpty())) {
        const QList<PriceSnapshot> snapshots = quoteSnapshots(m);
        if (!snapshots.isEmpty()) {
            applyBomPriceSnapshots(comp.refdes, snapshots);
            part.priceSnapshot = snapshots;
        }
        if (const std::optional<PriceSource> source = pickPriceSource(quotes.mouser, quotes.digikey)) {
            applyBomPriceSource(comp.refdes, source->supplier, source->url);
            part.priceSource = source->supplier;
            part.website = source->url;
        }
    }
    // Parts that end up equal to their earlier state are not written again.
    if (fromPart && !(part == before)) {
        ws.partStore().put(part);
        QString error;
        // A failed save is only reported. The part already put into the store and the BOM edits
        // remain.
        if (!ws.partStore().save(&error) && ws.hooks.showStatusMessage)
            ws.hooks.showStatusMessage(QStringLiteral("Could not save the part store: %1").arg(error), 5000);
    }
    refreshPanels();
}

void FetchedParts::setComponentFetchStatus(int index, const QString& text)
{
    if (!validIndex(index))
        return;
    // Written directly, without an undo command or an edit mark, and only the property panel is
    // refreshed.
    m_session.project()->components[index].fetchStatus = text;
    if (m_session.libraries().hooks.refreshPropertyDock)
        m_session.libraries().hooks.refreshPropertyDock();
}
