// The common steps of storing a fetched part, and the parts stored without a component: staged
// rows, fetches into the library, existing symbols and borrowed symbols.
#include "session/fetchedpartstore.h"
#include "session/storagelibraryname.h"

#include "fetch/configdir.h"
#include "fetch/partfetchresult.h"
#include "model/componentclasses.h"
#include "model/libid.h"
#include "model/partkeys.h"
#include "model/project.h"
#include "session/fetchedparts.h"
#include "session/projectsession.h"
#include "symbols/configfolder.h"
#include "symbols/custompartstore.h"
#include "symbols/libraryworkspace.h"
#include "symbols/symbolbinding.h"
#include "symbols/symbolclasses.h"
#include "symbols/symbolfields.h"
#include "symbols/symbollibrary.h"
#include "symbols/symbolreader.h"
#include "symbols/symbolwriter.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>

namespace {

// Empty texts are dropped here, so the callers can pass a settled footprint or a quoted datasheet
// straight in: a blank one leaves the symbol's existing property as it was.
void setField(SymbolDef& symbol, const QString& name, const QString& text)
{
    if (!text.isEmpty())
        setSymbolField(symbol, name, text);
}

// A missing property reads as a default one, so missing and blank both come out as an empty text,
// and the symbol is not changed by asking.
QString propertyText(const SymbolDef& symbol, const QString& name)
{
    return symbol.properties.value(name).value.trimmed();
}

// A part's symbol shows its MPN as the value; a passive's keeps its own.
void showMpnAsValue(SymbolDef& symbol, const QString& mpn)
{
    // Asked before ensureSymbolProperty runs: afterwards the property exists either way, and a new
    // one could no longer be told from one the symbol brought.
    const bool had = symbol.properties.contains(QStringLiteral("Value"));
    SymbolProperty& value = ensureSymbolProperty(symbol, QStringLiteral("Value"), mpn);
    // Set whatever the call above found, so a value the symbol already had also gives way to the
    // MPN.
    value.value = mpn;
    // A property added here is made visible and listed in the order once. One that was there keeps
    // its own visibility and place.
    if (!had) {
        value.hidden = false;
        if (!symbol.propertyOrder.contains(QStringLiteral("Value")))
            symbol.propertyOrder.append(QStringLiteral("Value"));
    }
}

// A part's symbol copy and data never go into a library named like one KiCad installs.
QString storageLibraryOrUser(const QString& library)
{
    // materialize, storeStagedChoice and storeLibraryFetch map the name before they build a lib
    // id, and writeSymbol maps it again. Mapping a mapped name must therefore give the same name,
    // or the id in the record would differ from the one in the file.
    return allowedStorageLibrary(library);
}

} // namespace

// Pins are copied one for one, so blank names and repeated numbers survive. CustomPartPin is
// filled by position, name first and number second, and its fields must stay in that order.
QList<CustomPartPin> partPinsOf(const SymbolDef& symbol)
{
    QList<CustomPartPin> pins;
    for (const SymbolPin& pin : symbol.pins)
        pins.append({pin.name, pin.number});
    return pins;
}

// The same copy for a component's pins. Their nets are left behind, as a stored part belongs to no
// circuit.
QList<CustomPartPin> partPinsOf(const QList<ComponentPin>& componentPins)
{
    QList<CustomPartPin> pins;
    for (const ComponentPin& pin : componentPins)
        pins.append({pin.name, pin.number});
    return pins;
}

// Keeps a reference, so the FetchedParts object must outlive this store.
FetchedPartStore::FetchedPartStore(FetchedParts& parts)
    : m_parts(parts)
{ }

// Reached through FetchedParts on each call, so there is no second pointer to the session to keep
// in step.
ProjectSession& FetchedPartStore::session() const
{
    return m_parts.session();
}

// The hook is optional. Without one the text is dropped, so code that must know of a failed symbol
// write looks at StoredSymbol's error instead.
void FetchedPartStore::report(const QString& text, int timeoutMs) const
{
    const LibraryWorkspace::Hooks& hooks = session().libraries().hooks;
    if (hooks.showStatusMessage)
        hooks.showStatusMessage(text, timeoutMs);
}

// Called after the loaded library has changed, as in storeSymbol and loadDonorSymbol; does nothing
// when no palette has set the hook.
void FetchedPartStore::refreshPalette() const
{
    const LibraryWorkspace::Hooks& hooks = session().libraries().hooks;
    if (hooks.refreshPalette)
        hooks.refreshPalette();
}

// ---- The common steps ----

StoredSymbol FetchedPartStore::writeSymbol(const QString& name, const SymbolDef& symbol, const QString& library)
{
    StoredSymbol stored;
    const QString n = name.trimmed();
    // Library and lib id are filled in before the checks, so that a failed result still names its
    // target. storeSymbol needs both for its message and for loading a symbol that could not be
    // written.
    stored.library = storageLibraryOrUser(library);
    stored.libId = stored.library + QLatin1Char(':') + n;
    // Without a name the lib id would end at its colon. The error text must be set on each failing
    // way out, because written() goes by it alone.
    if (n.isEmpty()) {
        stored.error = QStringLiteral("no symbol name");
        return stored;
    }
    const QString& lib = stored.library;
    QString why;
    // The library name becomes part of a file name, so it is checked before the folder is made or
    // a path is built from it.
    if (!CustomPartStore::isSafeLibraryName(lib, &why)) {
        qWarning("merge fetched symbol %s into consolidated lib failed: %s", qPrintable(n), qPrintable(why));
        stored.error = why;
        return stored;
    }
    const QString folder = m_parts.symbolsFolder();
    QDir().mkpath(folder);
    qDebug("[custompart-path] chosen-library dir (merge target) = %s",
           qPrintable(QFileInfo(folder).absoluteFilePath()));
    // The file is named after the library, not the part. Parts stored in one library share a file,
    // which is why the symbol is merged into it rather than written over it.
    const QString file =
        folder + QLatin1Char('/') + CustomPartStore::libraryFileStem(lib) + QStringLiteral(".kicad_sym");
    // The caller's symbol stays as it is; the copy carries the name and lib id it is filed under.
    SymbolDef copy = symbol;
    copy.name = n;
    copy.libId = stored.libId;
    if (!SymbolWriter::mergeSymbol(copy, lib, file, &why)) {
        qWarning("merge fetched symbol %s into consolidated lib failed: %s", qPrintable(n), qPrintable(why));
        stored.error = why;
        return stored;
    }
    // Filled in after the merge has succeeded, so an empty path means nothing was written.
    // storeSymbol and the records made from its result rely on that.
    stored.path = QFileInfo(file).absoluteFilePath();
    qInfo("merged fetched symbol %s into %s", qPrintable(n), qPrintable(file));
    LibraryWorkspace& ws = session().libraries();
    // The part store has to be set up before its directory can be asked for; the other methods
    // keep the same order.
    ws.ensureCustomParts();
    CustomPartStore::ensureLibraryFile(ws.partStore().directory(), lib);
    return stored;
}

// Writes the symbol first, then loads it under the same lib id. When the write fails, InMemory and
// ReadBack still insert it, so the part can be used in this session, while OnlyWhenWritten returns
// before the library is touched. Without a loaded library the file is still written.
StoredSymbol FetchedPartStore::storeSymbol(const QString& mpn, SymbolDef symbol, const QString& library,
                                           SymbolLoad load)
{
    const StoredSymbol stored = writeSymbol(mpn, symbol, library);
    if (!stored.written())
        report(QStringLiteral("Could not write symbol %1 into library '%2': %3")
                   .arg(mpn.trimmed(), stored.library, stored.error),
               8000);
    SymbolLibrary* symbols = session().library();
    if (!symbols || (!stored.written() && load == SymbolLoad::OnlyWhenWritten))
        return stored;
    // writeSymbol renamed its own copy, not this one, so name and lib id are set again to match
    // the key used for the insert.
    symbol.name = mpn.trimmed();
    symbol.libId = stored.libId;
    if (!stored.path.isEmpty())
        symbol.sourceFile = stored.path;
    symbols->insert(stored.libId, symbol);
    // Inserted first and read back second, so the symbol is present even if the file cannot be
    // read; that is why the read error can be ignored.
    if (load == SymbolLoad::ReadBack && !stored.path.isEmpty()) {
        QString ignored;
        symbols->reloadFile(stored.path, &ignored);
    }
    refreshPalette();
    return stored;
}

// Reads the record, lets the callback change it, puts it back and saves. Fields the callback
// leaves alone keep their stored values. The callback runs before this method returns, so the
// callers' lambdas may capture their locals by reference.
void FetchedPartStore::storeRecord(const QString& mpn, const std::function<void(CustomPart&)>& edit)
{
    LibraryWorkspace& ws = session().libraries();
    ws.ensureCustomParts();
    CustomPart part = ws.partStore().get(mpn);
    // Set before the callback runs, because a record just created for an unknown MPN does not
    // carry it yet.
    part.mpn = mpn;
    edit(part);
    ws.partStore().put(part);
    // A failed save is reported but not undone: the changed record has already been put into the
    // store in memory.
    QString error;
    if (!ws.partStore().save(&error))
        report(QStringLiteral("Could not save the part store: %1").arg(error), 5000);
}

// The loaded symbol's file is tried first, then the one in the part's record. A path counts when
// its file still exists, so a stale one falls through to the next source instead of being
// returned.
QString FetchedPartStore::localSymbolFile(const QString& mpn) const
{
    LibraryWorkspace& ws = session().libraries();
    const SymbolLibrary* symbols = session().library();
    const QString libId = ws.findSymbolLibIdForMpn(mpn);
    const SymbolDef* symbol = (libId.isEmpty() || !symbols) ? nullptr : symbols->find(libId);
    if (symbol && !symbol->sourceFile.isEmpty() && QFileInfo::exists(symbol->sourceFile))
        return symbol->sourceFile;
    ws.ensureCustomParts();
    const QString stored = ws.partStore().get(mpn).symbolFile.trimmed();
    if (ws.partStore().contains(mpn) && !stored.isEmpty() && QFileInfo::exists(stored))
        return stored;
    return {};
}

// ---- Donors ----

QString FetchedPartStore::donorSymbolFile(const QString& mpn) const
{
    LibraryWorkspace& ws = session().libraries();
    ws.ensureCustomParts();
    // A record whose symbol file is blank or gone does not end the search; it goes on in the
    // fetched folders.
    if (ws.partStore().contains(mpn)) {
        const QString stored = ws.partStore().get(mpn).symbolFile.trimmed();
        if (!stored.isEmpty() && QFileInfo::exists(stored))
            return stored;
    }
    const QString app =
        ws.applicationFolder().isEmpty() ? QCoreApplication::applicationDirPath() : ws.applicationFolder();
    // Named as the fetch names it, and only a file that lies in a fetched folder: the MPN is typed.
    const QString name = fetchedSymbolFileName(mpn);
    // The first hit wins: the user's folder, then the config folder beside the program, then the
    // one a level up. With the program in /opt/app/bin the last two are
    // /opt/app/bin/config/symbols/fetched and /opt/app/config/symbols/fetched.
    for (const QString& folder :
         {userSymbolsFolder(), app + QStringLiteral("/config/symbols"), app + QStringLiteral("/../config/symbols")}) {
        const QString file = fileInsideFolder(folder + QStringLiteral("/fetched"), name);
        if (!file.isEmpty())
            return file;
    }
    return {};
}

// The lib id inside the file is not known beforehand, so the file is loaded first and the symbol
// then looked up by MPN. The id is queued in pendingSymbolRemovals, which the storing methods
// empty once the choice has been carried out.
QString FetchedPartStore::loadDonorSymbol(const QString& mpn, const QString& file)
{
    SymbolLibrary* symbols = session().library();
    if (file.isEmpty() || !symbols)
        return {};
    QString error;
    symbols->reloadFile(file, &error);
    refreshPalette();
    const QString libId = session().libraries().findSymbolLibIdForMpn(mpn);
    // Loading the same donor twice must not queue its id twice.
    if (!libId.isEmpty() && !m_parts.pendingSymbolRemovals.contains(libId))
        m_parts.pendingSymbolRemovals.append(libId);
    return libId;
}

// ---- Library symbols under an MPN ----

QString FetchedPartStore::materialize(const QString& mpn, const QString& sourceLibId, const QString& library)
{
    SymbolLibrary* symbols = session().library();
    const QString m = mpn.trimmed();
    // The source has to be loaded already; otherwise an empty id is returned before anything has
    // been written.
    if (!symbols || m.isEmpty() || !symbols->find(sourceLibId))
        return {};
    const QString lib = storageLibraryOrUser(library);
    const QString newId = lib + QLatin1Char(':') + m;
    // A symbol already stored under the new id is reused untouched, and no record is written. For
    // " AB12 " in library "parts" the id is "parts:AB12", so a second call with the same MPN ends
    // here.
    if (symbols->find(newId))
        return newId;
    // The class is taken from the source's lib id, because the new id is made of the storage
    // library and the MPN and no longer names the kind of part.
    const QString cls = classFromLibId(sourceLibId).trimmed().toLower();
    // Copied by value, since storeSymbol inserts into the same library and a pointer from find
    // should not be used across that.
    SymbolDef copy = *symbols->find(sourceLibId);
    if (!isPassiveClass(cls))
        showMpnAsValue(copy, m);
    storeSymbol(m, copy, lib, SymbolLoad::InMemory);

    const QList<CustomPartPin> pins = partPinsOf(copy);
    // The record is written even when the symbol file could not be, since InMemory has loaded the
    // symbol anyway. A cleared symbolFile and usedSiteSymbol false mark a symbol that came from a
    // library rather than from a fetched file.
    storeRecord(m, [&](CustomPart& part) {
        part.symbolLibId = newId;
        part.symbolFile.clear();
        part.usedSiteSymbol = false;
        part.refDesPrefix = refdesPrefixForClass(classFromLibId(sourceLibId));
        // The user's library is the default and is not written into the record.
        if (lib != userLibraryNickname)
            part.storageLibrary = lib;
        if (!m_parts.quoteDatasheet(m).isEmpty())
            part.datasheet = m_parts.quoteDatasheet(m);
        m_parts.fillSupplierData(part);
        // Checked after fillSupplierData, so quotes are asked for a description only while the
        // record still has none; DigiKey's comes before Mouser's.
        if (part.description.trimmed().isEmpty()) {
            const PartQuotes quotes = m_parts.quotesFor(m);
            const QString dk = quotes.digikey.description.trimmed();
            const QString desc = dk.isEmpty() ? quotes.mouser.description.trimmed() : dk;
            if (!desc.isEmpty())
                part.description = desc;
        }
        if (isPassiveClass(cls))
            FetchedParts::seedPartValue(part, classFromLibId(sourceLibId));
        else
            part.value = m;
        part.pins = pins;
    });
    return newId;
}

// Takes one of two roads: a chosen library symbol goes through materialize, anything else stores
// the fetched symbol. A Library choice without a lib id also takes the second road.
QString FetchedPartStore::storeStagedChoice(const QString& mpn, const SymbolDef* fetched, const SymbolChoice& choice,
                                            const QString& library)
{
    SymbolLibrary* symbols = session().library();
    const QString m = mpn.trimmed();
    if (!symbols || m.isEmpty())
        return {};
    const QString lib = storageLibraryOrUser(choice.library.trimmed().isEmpty() ? library : choice.library);
    if (choice.kind == SymbolChoice::Kind::Library && !choice.libId.isEmpty()) {
        // materialize must run before the pending removals are dropped: the chosen symbol may be a
        // donor loaded just for this choice, and it could no longer be found afterwards.
        const QString id = materialize(m, choice.libId, lib);
        m_parts.dropPendingSymbolRemovals();
        return id;
    }
    m_parts.dropPendingSymbolRemovals();
    if (!fetched)
        return {};
    const QString newId = lib + QLatin1Char(':') + m;
    if (symbols->find(newId))
        return newId;
    // Unlike materialize, a failed write ends it here: nothing is loaded, no record is made and
    // the caller gets an empty id.
    const StoredSymbol stored = storeSymbol(m, *fetched, lib, SymbolLoad::OnlyWhenWritten);
    if (!stored.written())
        return {};
    const QList<CustomPartPin> pins = partPinsOf(*fetched);
    storeRecord(m, [&](CustomPart& part) {
        part.symbolLibId = newId;
        part.symbolFile.clear();
        part.usedSiteSymbol = true;
        if (lib != userLibraryNickname)
            part.storageLibrary = lib;
        if (!m_parts.quoteDatasheet(m).isEmpty())
            part.datasheet = m_parts.quoteDatasheet(m);
        part.pins = pins;
    });
    return newId;
}

// Saves only when something changes. The user's library and a library already recorded both return
// early, so repeated calls do not rewrite the part store.
void FetchedPartStore::recordStorageLibrary(const QString& mpn, const QString& library)
{
    const QString lib = storageLibraryOrUser(library);
    if (lib == userLibraryNickname)
        return;
    LibraryWorkspace& ws = session().libraries();
    ws.ensureCustomParts();
    CustomPart part = ws.partStore().get(mpn);
    if (part.mpn.trimmed().isEmpty())
        part.mpn = mpn;
    if (part.storageLibrary.trimmed() == lib)
        return;
    part.storageLibrary = lib;
    ws.partStore().put(part);
    QString error;
    if (!ws.partStore().save(&error))
        report(QStringLiteral("Could not save the part store: %1").arg(error), 5000);
}

// Picks the symbol, settles its texts from quotes and result, writes it and then makes the record
// from the finished symbol. The returned libId stays empty until a symbol has been found, which is
// how the caller sees that there was none.
StoredSymbol FetchedPartStore::storeLibraryFetch(const QString& mpn, const PartFetchResult& result,
                                                 const SymbolDef* fetched, const SymbolChoice& choice)
{
    const QString target = mpn.trimmed();
    StoredSymbol stored;
    stored.library = storageLibraryOrUser(choice.library);
    SymbolLibrary* symbols = session().library();
    if (!symbols)
        return stored;
    LibraryWorkspace& ws = session().libraries();
    const QString newId = stored.library + QLatin1Char(':') + target;
    const QString chosenId = choice.kind == SymbolChoice::Kind::Library ? choice.libId : QString();
    SymbolDef symbol;
    // A chosen id that is not loaded counts as no choice, and the fetched symbol is used if there
    // is one.
    if (!chosenId.isEmpty() && symbols->find(chosenId)) {
        const SymbolDef* chosen = symbols->find(chosenId);
        // A library symbol keeps its drawing but takes the pins the fetch brought for this part. A
        // borrowed symbol is copied with its own pins, and so is one for which the fetch brought
        // no pins.
        if (!choice.borrowed && fetched && !fetched->pins.isEmpty()) {
            QList<ComponentPin> pins;
            for (const SymbolPin& fp : std::as_const(fetched->pins)) {
                ComponentPin pin;
                pin.number = fp.number;
                pin.name = fp.name;
                pins.append(pin);
            }
            symbol = adaptSymbolForComponent(*chosen, pins, classFromLibId(chosenId));
        } else {
            symbol = *chosen;
        }
    } else if (fetched) {
        symbol = *fetched;
    } else {
        m_parts.dropPendingSymbolRemovals();
        return stored;
    }
    symbol.name = target;
    symbol.libId = newId;
    const QString cls = classFromLibId(chosenId).trimmed().toLower();
    if (!isPassiveClass(cls))
        showMpnAsValue(symbol, target);
    const PartQuotes quotes = m_parts.quotesFor(target);
    QString datasheet = quotes.digikey.datasheetUrl.trimmed();
    if (datasheet.isEmpty())
        datasheet = quotes.mouser.datasheetUrl.trimmed();
    if (datasheet.isEmpty())
        datasheet = result.datasheetUrl.toString().trimmed();
    const QString footprint0 = propertyText(symbol, QStringLiteral("Footprint"));
    QString description0 = result.parametrics.value(QStringLiteral("Description")).trimmed();
    if (description0.isEmpty())
        description0 = propertyText(symbol, QStringLiteral("Description"));
    if (description0.isEmpty())
        description0 = symbol.description.trimmed();
    // The symbol's footprint and the first description found among parametrics, property and
    // symbol text are starting points; the outcome for this MPN is settled in FetchedParts.
    // Whatever comes back empty leaves the symbol's text alone.
    const PackageAndDescription settled = m_parts.resolvePackageAndDescription(target, footprint0, description0);
    setField(symbol, QStringLiteral("Footprint"), settled.package);
    setField(symbol, QStringLiteral("Description"), settled.description);
    // The description is held both as a property and in its own field, and the record below reads
    // the field, so both are set.
    if (!settled.description.isEmpty())
        symbol.description = settled.description;
    setField(symbol, QStringLiteral("Datasheet"), datasheet);
    qDebug().noquote() << "[fetch-nolib] footprint =" << settled.package << "description =" << settled.description;

    const StoredSymbol written = storeSymbol(target, symbol, stored.library, SymbolLoad::ReadBack);
    // Set even when the write failed. The caller then has a lib id together with an error and an
    // empty path.
    stored.libId = newId;
    stored.path = written.path;
    stored.error = written.error;
    if (!written.path.isEmpty())
        symbol.sourceFile = written.path;

    storeRecord(target, [&](CustomPart& part) {
        part.symbolLibId = newId;
        part.symbolFile = written.path;
        part.usedSiteSymbol = choice.kind != SymbolChoice::Kind::Library;
        // Stored texts give way only to non-empty ones, so a fetch without a footprint or
        // datasheet does not blank what the record already had.
        if (!propertyText(symbol, QStringLiteral("Footprint")).isEmpty())
            part.footprint = propertyText(symbol, QStringLiteral("Footprint"));
        if (!symbol.description.trimmed().isEmpty())
            part.description = symbol.description.trimmed();
        FetchedParts::seedPartValue(part, cls);
        if (!datasheet.isEmpty())
            part.datasheet = datasheet;
        if (!result.manufacturer.trimmed().isEmpty())
            part.manufacturer = result.manufacturer.trimmed();
        m_parts.fillSupplierData(part);
        if (part.cls.trimmed().isEmpty()) {
            QString c = classFromLibId(chosenId);
            if (c.isEmpty())
                c = classFromSymbolDef(symbol);
            if (!c.isEmpty())
                part.cls = c;
        }
        part.pins = partPinsOf(symbol);
    });
    if (choice.borrowed) {
        m_parts.dropPendingSymbolRemovals();
        ws.pruneCrossKeyedCustomParts();
    }
    m_parts.dropPendingSymbolRemovals();
    return stored;
}

// Writes no symbol: it fills blanks in the part's record and leaves entered texts alone. An empty
// id means no symbol was found, but the record is still stored.
QString FetchedPartStore::storeExisting(const QString& mpn, const QString& marker)
{
    const QString target = mpn.trimmed();
    SymbolLibrary* symbols = session().library();
    if (!symbols)
        return {};
    LibraryWorkspace& ws = session().libraries();
    // The marker is used when it reads as a lib id and is loaded. A plain MPN has no colon, and a
    // path such as "C:/x" has one but names no loaded symbol, so both lead to the lookup by MPN.
    const QString libId =
        (marker.contains(QLatin1Char(':')) && symbols->find(marker)) ? marker : ws.findSymbolLibIdForMpn(target);
    const PackageAndDescription settled = m_parts.resolvePackageAndDescription(target, QString(), QString());
    storeRecord(target, [&](CustomPart& part) {
        if (part.symbolLibId.trimmed().isEmpty() && !libId.isEmpty())
            part.symbolLibId = libId;
        if (part.cls.trimmed().isEmpty() && !libId.isEmpty() && symbols->find(libId)) {
            QString cls = classFromLibId(libId);
            if (cls.isEmpty())
                cls = classFromSymbolDef(*symbols->find(libId));
            if (!cls.isEmpty())
                part.cls = cls;
        }
        if (!m_parts.quoteDatasheet(target).isEmpty() && part.datasheet.trimmed().isEmpty())
            part.datasheet = m_parts.quoteDatasheet(target);
        if (part.footprint.trimmed().isEmpty() && !settled.package.isEmpty())
            part.footprint = settled.package;
        if (part.description.trimmed().isEmpty() && !settled.description.isEmpty())
            part.description = settled.description;
        // Supplier data is filled in while no price source is recorded. The price snapshots are
        // set aside and put back, so that this step cannot replace them.
        if (part.priceSource.trimmed().isEmpty()) {
            const QList<PriceSnapshot> keep = part.priceSnapshot;
            m_parts.fillSupplierData(part);
            part.priceSnapshot = keep;
        }
    });
    ws.reloadCustomParts();
    return libId;
}

// Reads the donor's symbol from its file, so the donor need not be loaded, and files the copy in
// the user's library under the new MPN.
QString FetchedPartStore::storeBorrowed(const QString& mpn, const QString& donorMpn, const QString& donorFile)
{
    const QString n = mpn.trimmed();
    SymbolLibrary* symbols = session().library();
    if (n.isEmpty() || donorFile.isEmpty() || !symbols)
        return {};
    SymbolDef copy;
    FetchedParts::fetchedSymbolOf(donorFile, donorMpn.trimmed(), &copy);
    const QString newId = LibId(userLibraryNickname, n).format();
    copy.name = n;
    copy.libId = newId;
    // The donor's footprint and description serve as starting points; quotes are looked up under
    // the new MPN, not the donor's.
    const PackageAndDescription settled = m_parts.resolvePackageAndDescription(
        n, propertyText(copy, QStringLiteral("Footprint")), copy.description.trimmed());
    const QString datasheet = m_parts.quoteDatasheet(n);
    setField(copy, QStringLiteral("Footprint"), settled.package);
    setField(copy, QStringLiteral("Description"), settled.description);
    if (!settled.description.isEmpty())
        copy.description = settled.description;
    setField(copy, QStringLiteral("Datasheet"), datasheet);
    setField(copy, QStringLiteral("Value"), n);
    const StoredSymbol written = storeSymbol(n, copy, userLibraryNickname, SymbolLoad::ReadBack);
    if (!written.path.isEmpty())
        copy.sourceFile = written.path;
    storeRecord(n, [&](CustomPart& part) {
        part.symbolLibId = newId;
        part.symbolFile = written.path;
        part.usedSiteSymbol = true;
        // The prefix is a default for a record without one; a prefix already stored is kept.
        if (part.refDesPrefix.trimmed().isEmpty())
            part.refDesPrefix = QStringLiteral("U");
        if (!settled.package.isEmpty())
            part.footprint = settled.package;
        if (!datasheet.isEmpty())
            part.datasheet = datasheet;
        if (!settled.description.isEmpty())
            part.description = settled.description;
        FetchedParts::seedPartValue(part, classFromSymbolDef(copy));
        m_parts.fillSupplierData(part);
        if (part.cls.trimmed().isEmpty() && !classFromSymbolDef(copy).isEmpty())
            part.cls = classFromSymbolDef(copy);
        part.pins = partPinsOf(copy);
    });
    return newId;
}
