#include "symbols/libraryworkspace.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QScopedValueRollback>
#include <QSet>

#include "model/componentclasses.h"
#include "model/filenames.h"
#include "model/libid.h"
#include "model/partkeys.h"
#include "model/project.h"
#include "model/valueparsers.h"
#include "symbols/configfolder.h"
#include "symbols/partbinding.h"
#include "symbols/symbolclasses.h"
#include "symbols/symbolfields.h"
#include "symbols/symbolreader.h"
#include "symbols/symbolwriter.h"

namespace {

QString propertyText(const SymbolDef& symbol, const QString& name)
{
    const auto it = symbol.properties.constFind(name);
    return it == symbol.properties.constEnd() ? QString() : it->value.trimmed();
}

void fillIfBlank(QString& field, const QString& value)
{
    if (field.trimmed().isEmpty() && !value.isEmpty())
        field = value;
}

// What a symbol's field says, as a part was seeded from it: a description may be the symbol's own
// (a KiCad 6 file keeps it as "ki_description").
QString symbolSays(const SymbolDef& symbol, const QString& field)
{
    QString text = propertyText(symbol, field);
    if (text.isEmpty() && field == QLatin1String("Description"))
        text = symbol.description.trimmed();
    return text;
}

// The same with the symbol's property of that name, looked up only for a blank field.
void fillIfBlank(QString& field, const SymbolDef& symbol, const QString& property)
{
    if (field.trimmed().isEmpty())
        fillIfBlank(field, propertyText(symbol, property));
}

} // namespace

void LibraryWorkspace::ensureCustomParts()
{
    if (m_project)
        m_project->partStore = &m_store;
    if (m_customPartsReady)
        return;
    const QString folder = userPartsFolder();
    qDebug("[custompart-path] custom_parts dir = %s", qPrintable(QFileInfo(folder).absoluteFilePath()));
    if (m_storeReading.valid()) {
        auto contents = m_storeReading.get();
        m_store.setDirectory(folder, std::move(contents));
    } else {
        adoptEarlierPartStore(m_applicationFolder);
        m_store.setDirectory(folder);
    }
    // Installed after the first load, so that load does not start a sync.
    m_store.setOnSaved([this](const QStringList& libraries) { syncChangedJsonSymbolPairs(libraries); });
    m_customPartsReady = true;
}

void LibraryWorkspace::backfillCustomParts()
{
    if (!m_library)
        return;
    ensureCustomParts();
    if (m_backfilledLibrary != 0 && m_backfilledLibrary == m_library->revision() &&
        m_backfilledStore == m_store.revision()) {
        call(hooks.applyPaletteSymbolFilter);
        return;
    }
    bool changed = false;
    const QString ownFolder = resolveSymbolsDir(m_applicationFolder);
    // Asked once per file and per library, not per symbol: a user library of 50,000 symbols
    // would otherwise resolve its folder 200,000 times at every start.
    QHash<QString, bool> ownFile;
    // The symbols of one file share its path's text: the last answer is kept by that text.
    QStringView lastFile;
    bool lastOwn = false;
    const auto isOwn = [&](QStringView sourceFile) {
        if (!lastFile.isEmpty() && sourceFile.data() == lastFile.data() && sourceFile.size() == lastFile.size())
            return lastOwn;
        const QString file = sourceFile.toString();
        auto it = ownFile.constFind(file);
        if (it == ownFile.constEnd())
            it = ownFile.insert(file, isOwnSourceFile(file, ownFolder));
        lastFile = sourceFile;
        lastOwn = it.value();
        return lastOwn;
    };
    QHash<QString, bool> libraryFiles;
    // Lib ids sort by nickname, so one library's symbols come together: what a nickname decides
    // is worked out when it changes, not for each symbol.
    QString nickname;
    bool nicknameTakesParts = false;

    // The walk asks lib ids and what a symbol says of itself (SymbolFacts), which makes no record:
    // only the symbols that get a part are read whole, once the walk is over. `added` answers for
    // the parts to come meanwhile, so a name two libraries share still gets one part.
    struct Wanted
    {
        QString libId;
        QString mpn;
    };
    QList<Wanted> wanted;
    QSet<QString> added;
    PartRecords::Lookup storedParts(m_store.records());
    const auto isStored = [&](QStringView name) {
        return storedParts.find(name) || added.contains(lazyrecords::rawKey(name));
    };

    m_library->forEachSymbol([&](QStringView libId, const SymbolFacts& symbol) {
        const qsizetype colon = LibId::nicknameLength(libId);
        if (colon == 0)
            return;
        if (nickname.isEmpty() || libId.left(colon) != nickname) {
            nickname = libId.left(colon).toString();
            nicknameTakesParts = !namesKindsOfParts(nickname);
        }
        if (!nicknameTakesParts)
            return;
        // Libraries read from a KiCad installation are not the user's: they get no stored parts,
        // and neither does the copy of one of their symbols that one part was given, nor a symbol
        // made from a part's pins (named after a value such as "DC 5").
        if (!isOwn(symbol.sourceFile) || symbol.has(SymbolFacts::Copy) || symbol.has(SymbolFacts::MadeFromPins))
            return;
        auto file = libraryFiles.constFind(nickname);
        if (file == libraryFiles.constEnd()) {
            QString error;
            const bool made = CustomPartStore::ensureLibraryFile(m_store.directory(), nickname, &error);
            if (!made)
                qWarning("[custompart-path] %s", qPrintable(error));
            file = libraryFiles.insert(nickname, made);
        }
        if (!file.value())
            return;
        const QStringView name = libId.mid(colon + 1);
        if (name.trimmed().isEmpty())
            return;
        // A symbol that carries its part number is stored under it; one whose number another
        // symbol's part holds, or that has none, under its name as before.
        const QStringView number = symbol.partNumber;
        PartFacts numbered;
        const bool isNumbered = !number.isEmpty() && storedParts.find(number, &numbered);
        if (isNumbered && numbered.symbolLibId == libId)
            return;
        if (isStored(name) || (hasNumericSuffix(name) && isStored(stripNumericSuffix(name.toString()))))
            return;
        const bool byNumber = !number.isEmpty() && !isNumbered && !added.contains(lazyrecords::rawKey(number));
        const QString mpn = (byNumber ? number : name).toString();
        added.insert(mpn);
        wanted.append({libId.toString(), mpn});
    });
    for (const Wanted& want : std::as_const(wanted)) {
        const SymbolDef* found = m_library->find(want.libId);
        if (!found)
            continue;
        const SymbolDef& symbol = *found;
        CustomPart part;
        part.mpn = want.mpn;
        part.symbolFile = symbol.sourceFile;
        part.symbolLibId = want.libId;
        if (symbol.properties.contains(QStringLiteral("Reference")))
            part.refDesPrefix = propertyText(symbol, QStringLiteral("Reference"));
        if (symbol.properties.contains(QStringLiteral("Footprint")))
            part.footprint = propertyText(symbol, QStringLiteral("Footprint"));
        // The part takes the value its symbol shows, so that the pair agrees as the library is.
        if (const QString value = propertyText(symbol, QStringLiteral("Value"));
            !value.isEmpty() && value != QLatin1String("~"))
            part.value = value;
        if (!symbol.description.trimmed().isEmpty())
            part.description = symbol.description.trimmed();
        for (const SymbolPin& pin : symbol.pins) {
            const QString pinName = pin.name.trimmed() == QLatin1String("~") ? QString() : pin.name;
            part.pins.append({pinName, pin.number});
        }
        m_store.put(part);
        changed = true;
    }

    // Only a blank can be filled: a part with a value and a description, and no blank its symbol
    // has a field for, is as the walk below would leave it (most parts at most starts). Which
    // those are is told by the facts of the part and its symbol, without making either record.
    QStringList fillable;
    SymbolRecords::Lookup librarySymbols(m_library->records());
    m_store.records().forEach([&](QStringView mpn, const PartFacts& stored) {
        SymbolFacts symbol;
        const bool hasSymbol = !stored.symbolLibId.isEmpty() && librarySymbols.find(stored.symbolLibId, &symbol);
        const auto canFill = [&](PartFacts::Flag blank, SymbolFacts::Flag field) {
            return stored.has(blank) && hasSymbol && symbol.has(field);
        };
        if (!stored.has(PartFacts::ValueBlank) && !stored.has(PartFacts::DescriptionBlank) &&
            !canFill(PartFacts::FootprintBlank, SymbolFacts::Footprint) &&
            !canFill(PartFacts::DatasheetBlank, SymbolFacts::Datasheet) &&
            !canFill(PartFacts::ManufacturerIdBlank, SymbolFacts::MfrId) &&
            !canFill(PartFacts::WebsiteBlank, SymbolFacts::Website))
            return;
        fillable.append(mpn.toString());
    });
    QList<CustomPart> filled;
    for (const QString& mpn : std::as_const(fillable)) {
        const CustomPart stored = m_store.get(mpn);
        const QString libId = stored.symbolLibId.trimmed();
        const SymbolDef* symbol = libId.isEmpty() ? nullptr : m_library->find(libId);
        CustomPart part = stored;
        const QString nickname = LibId::parse(libId).nickname();
        QString cls = part.cls.trimmed().toLower();
        // The symbol's class matters only for a power symbol, which is passed over, and for a
        // part without a value, which it may give one: only those are classified (a power class
        // needs the power flag or a "#" reference).
        if (cls.isEmpty() && symbol &&
            (symbol->power || part.value.trimmed().isEmpty() ||
             propertyText(*symbol, QStringLiteral("Reference")).startsWith(QLatin1Char('#'))))
            cls = classFromSymbolDef(*symbol).toLower();
        if (isPowerClass(cls))
            continue;

        // A symbol that names a kind of part (a stock, generic, imported or rescued one) says
        // nothing of the footprint or datasheet of a part drawn with it.
        if (symbol && !nickname.isEmpty() && !namesKindsOfParts(nickname) && isOwn(symbol->sourceFile)) {
            fillIfBlank(part.footprint, *symbol, QStringLiteral("Footprint"));
            fillIfBlank(part.datasheet, *symbol, QStringLiteral("Datasheet"));
            fillIfBlank(part.manufacturerId, *symbol, QStringLiteral("Mfr ID"));
            fillIfBlank(part.website, *symbol, QStringLiteral("Website"));
            if (part.description.trimmed().isEmpty()) {
                QString description = propertyText(*symbol, QStringLiteral("Description"));
                if (description.isEmpty())
                    description = symbol->description.trimmed();
                fillIfBlank(part.description, description);
            }
            if (part.value.trimmed().isEmpty() && isPassiveClass(cls)) {
                const QString value = propertyText(*symbol, QStringLiteral("Value"));
                double parsed = 0.0;
                if (!value.isEmpty() && value != part.mpn.trimmed() && parseSiValue(value, &parsed))
                    part.value = value;
            }
        }
        seedPartValue(part, cls);

        if (part.footprint != stored.footprint || part.datasheet != stored.datasheet ||
            part.description != stored.description || part.manufacturerId != stored.manufacturerId ||
            part.website != stored.website || part.value != stored.value) {
            filled.append(std::move(part));
        }
    }
    for (const CustomPart& part : std::as_const(filled)) {
        m_store.put(part);
        changed = true;
    }

    // Taken before the save, whose symbol sync may change the library: then the next call looks again.
    m_backfilledLibrary = m_library->revision();
    m_backfilledStore = m_store.revision();
    if (changed)
        saveStore("[custompart-path]");
    call(hooks.applyPaletteSymbolFilter);
}

void LibraryWorkspace::syncJsonSymbolPairs(const QStringList& libraries)
{
    syncPairs(libraries, false);
}

void LibraryWorkspace::syncChangedJsonSymbolPairs(const QStringList& libraries)
{
    syncPairs(libraries, true);
}

void LibraryWorkspace::syncPairs(const QStringList& libraries, bool changedOnly)
{
    // Left for a later save when it cannot run now: the changed parts stay marked.
    if (m_jsonPairSyncRunning || !m_library)
        return;
    const QScopedValueRollback<bool> running(m_jsonPairSyncRunning, true);

    const QString shippedFolder = resolveSymbolsDir(m_applicationFolder);
    QHash<QString, bool> ownFile; // by source file, asked once each
    const auto isOwn = [&](const SymbolDef& symbol) {
        auto it = ownFile.constFind(symbol.sourceFile);
        if (it == ownFile.constEnd())
            it = ownFile.insert(symbol.sourceFile, isOwnSymbol(symbol, shippedFolder));
        return it.value();
    };
    QStringList mpns;
    if (changedOnly) {
        mpns = QStringList(m_store.changedParts().cbegin(), m_store.changedParts().cend());
        mpns.sort();
    } else {
        mpns = m_store.mpns();
    }
    for (const QString& name : libraries) {
        const QString library = name.trimmed();
        if (library.isEmpty() || isStockKicadLibrary(library))
            continue;
        QString unsafe;
        if (!CustomPartStore::isSafeLibraryName(library, &unsafe)) {
            qWarning("[json-pair-sync] %s", qPrintable(unsafe));
            continue;
        }
        // Written to the user's library of that name; for a shipped library that is the user's copy
        // of its symbols, which overrides them, as the shipped folder is never written.
        const QString file =
            QDir(userSymbolsFolder()).filePath(sanitizeFileStem(library) + QStringLiteral(".kicad_sym"));

        SymbolMap parsed;
        if (QFileInfo::exists(file)) {
            QString error;
            if (!parseSymbolLibraryFile(file, parsed, &error)) {
                // Rewriting it from the stored parts alone would drop every other symbol.
                qWarning("[json-pair-sync] load %s failed: %s", qPrintable(file), qPrintable(error));
                continue;
            }
            // The reader keys by file stem; a library whose name the stem had to change (a space,
            // say) would otherwise never find its own symbols, and a part's symbol would be
            // written a second time under the same name.
            const QString stem = QFileInfo(file).completeBaseName();
            if (stem != library) {
                SymbolMap rekeyed;
                for (auto it = parsed.cbegin(); it != parsed.cend(); ++it) {
                    QString key = it.key();
                    if (const LibId id = LibId::parse(key); id.nickname() == stem)
                        key = LibId(library, id.name()).format();
                    SymbolDef symbol = it.value();
                    symbol.libId = key;
                    rekeyed.insert(key, symbol);
                }
                parsed = rekeyed;
            }
        }

        bool changed = false;
        for (const QString& mpn : mpns) {
            if (!m_store.contains(mpn)) {
                m_store.forgetChanged(mpn);
                continue;
            }
            const CustomPart part = m_store.get(mpn);
            if (CustomPartStore::storageLibraryFor(part) != library)
                continue;
            m_store.forgetChanged(mpn);
            const QString partLibId = part.symbolLibId.trimmed();
            const SymbolDef* own = nullptr;
            QString key;
            if (LibId::parse(partLibId).nickname() == library)
                key = partLibId;
            else
                key = LibId(library, part.mpn).format();
            if (const SymbolDef* found = m_library->find(key); found && isOwn(*found))
                own = found;
            if (!own && !parsed.contains(key))
                continue;

            SymbolDef record = own ? *own : parsed.value(key);
            QString datasheet = part.datasheet.trimmed();
            if (datasheet.isEmpty())
                datasheet = part.website.trimmed();
            // A shipped symbol gets a copy in the user's library only for a field the part says
            // otherwise; the fields a part was seeded with from the symbol make no copy.
            if (own && !parsed.contains(key) && isShippedSymbolFile(m_applicationFolder, own->sourceFile)) {
                const auto differs = [&](const QString& field, const QString& value) {
                    QString current = symbolSays(*own, field);
                    // A part's value defaults to its name.
                    if (current.isEmpty() && field == QLatin1String("Value"))
                        current = own->name.trimmed();
                    return !value.trimmed().isEmpty() && current != value.trimmed();
                };
                if (!differs(QStringLiteral("Value"), part.value) &&
                    !differs(QStringLiteral("Footprint"), part.footprint) &&
                    !differs(QStringLiteral("Mfr ID"), part.manufacturerId) &&
                    !differs(QStringLiteral("Website"), part.website) &&
                    !differs(QStringLiteral("Datasheet"), datasheet) &&
                    !differs(QStringLiteral("Description"), part.description))
                    continue;
            }
            // A symbol is written again only for a field the part says otherwise: a library the
            // store was just filled from (every symbol of a large user library at its first start)
            // stays the file it was.
            bool differs = false;
            const auto setField = [&record, &differs](const QString& name, const QString& value) {
                if (value.trimmed().isEmpty())
                    return;
                // A field that says the same but for the blanks around it keeps the user's text; a
                // description the symbol holds as its own (not as a field) is the same text.
                if (symbolSays(record, name) == value.trimmed())
                    return;
                differs = true;
                setSymbolField(record, name, value);
            };
            setField(QStringLiteral("Value"), part.value);
            setField(QStringLiteral("Footprint"), part.footprint);
            // The symbol's own part number is the user's, never written over. A part keyed by the
            // symbol's name has no number of its own: a name is no MPN.
            if (part.mpn.trimmed() != record.name.trimmed() && symbolPartNumber(record).isEmpty() &&
                propertyText(record, QStringLiteral("MPN")).isEmpty())
                setField(QStringLiteral("MPN"), part.mpn);
            setField(QStringLiteral("Mfr ID"), part.manufacturerId);
            setField(QStringLiteral("Website"), part.website);
            setField(QStringLiteral("Datasheet"), datasheet);
            setField(QStringLiteral("Description"), part.description);
            if (isPowerClass(part.cls) || record.power) {
                const QString net = part.value.trimmed().isEmpty() ? part.mpn.trimmed() : part.value.trimmed();
                setupPowerSymbol(record, net);
                differs = true;
            }
            if (!differs && parsed.contains(key))
                continue;
            record.libId = key;
            parsed.insert(key, record);
            changed = true;
        }
        if (!changed)
            continue;

        QDir().mkpath(userSymbolsFolder());
        QString error;
        if (!SymbolWriter::writeLibrary(parsed, library, file, &error)) {
            qWarning("[json-pair-sync] write %s failed: %s", qPrintable(file), qPrintable(error));
            continue;
        }
        QString reloadError;
        if (!m_library->reloadFile(file, &reloadError) && !reloadError.isEmpty())
            qWarning("[json-pair-sync] reload %s failed: %s", qPrintable(file), qPrintable(reloadError));
        qInfo("[json-pair-sync] %s.kicad_sym re-emitted from %s.json", qPrintable(library), qPrintable(library));
    }
}
