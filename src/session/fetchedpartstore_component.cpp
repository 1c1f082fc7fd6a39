// Storing a fetched part for a placed component: its BOM entry, its symbol choice, a new MPN that
// keeps the symbol, and the automatic fetch.
#include "canvas/changesymbolcmd.h"
#include "canvas/componenteditcmds.h"
#include "canvas/editbommetacmd.h"
#include "canvas/editcomponentvaluecmd.h"
#include "fetch/partfetchresult.h"
#include "fetch/pricesnapshots.h"
#include "model/componentclasses.h"
#include "model/libid.h"
#include "model/partkeys.h"
#include "model/project.h"
#include "session/fetchedparts.h"
#include "session/fetchedpartstore.h"
#include "session/projectsession.h"
#include "symbols/custompartstore.h"
#include "symbols/libraryworkspace.h"
#include "symbols/symbolbinding.h"
#include "symbols/symbolclasses.h"
#include "symbols/symbollibrary.h"
#include "symbols/symbolreader.h"

#include <QDebug>
#include <QUndoStack>

namespace {

// Trimmed and lowercased first, as the class may come from a component, a lib id or a symbol and
// isPassiveClass is given lowercase names throughout.
bool passive(const QString& cls)
{
    return isPassiveClass(cls.trimmed().toLower());
}

// Mouser's product page for an MPN, the datasheet link of last resort.
QString builtProductDetailUrl(const QString& mpn)
{
    return QStringLiteral("https://www.mouser.com/ProductDetail/") + mpn;
}

// Sets property `name`; a missing one is added (hidden unless `visible`) only for a non-empty
// text. `keepOnEmpty`: an empty text leaves an existing property alone.
void setSymbolProperty(SymbolDef& symbol, const QString& name, const QString& text, bool visible, bool keepOnEmpty)
{
    // An existing property changes its text and nothing else; `visible` matters just for a new
    // one. With keepOnEmpty false an empty text blanks the property, which a borrowed symbol needs
    // to lose its donor's value.
    if (symbol.properties.contains(name)) {
        if (text.isEmpty() && keepOnEmpty)
            return;
        symbol.properties[name].value = text;
        return;
    }
    if (text.isEmpty())
        return;
    SymbolProperty p;
    p.name = name;
    p.value = text;
    p.hidden = !visible;
    symbol.properties.insert(name, p);
    // The name may still be listed although the property was missing, and it must not appear
    // twice.
    if (!symbol.propertyOrder.contains(name))
        symbol.propertyOrder.append(name);
}

// The footprint among a result's parametrics: the package keys first, then any key about a package.
QString footprintFromParametrics(const QMap<QString, QString>& parametrics)
{
    // A list instead of a map, so that the loose search at the end goes through the entries in the
    // order they were read.
    QList<QPair<QString, QString>> normalised;
    for (auto it = parametrics.cbegin(); it != parametrics.cend(); ++it) {
        // This entry tells where the package came from. Its key contains "package", so the loose
        // search below could otherwise return it as a footprint.
        if (it.key() == QLatin1String("__package_case_source"))
            continue;
        // Spelling variants meet in one key: "Package / Case" and "Package/Case" both become
        // "package/case". The map is sorted and a space sorts before a slash, so the spaced
        // spelling is read first and its value is the one kept.
        const QString key = it.key().toLower().remove(QLatin1Char(' '));
        const QString value = it.value().trimmed();
        if (value.isEmpty())
            continue;
        bool seen = false;
        for (const auto& entry : std::as_const(normalised))
            seen = seen || entry.first == key;
        if (!seen)
            normalised.append({key, value});
    }
    const auto valueOf = [&](const QString& key) {
        for (const auto& entry : std::as_const(normalised)) {
            if (entry.first == key)
                return entry.second;
        }
        return QString();
    };
    for (const char* key :
         {"package/case", "packagecase", "package", "supplierdevicepackage", "footprint", "case/package"}) {
        const QString v = valueOf(QString::fromLatin1(key));
        if (!v.isEmpty())
            return v;
    }
    // Reached when none of the known keys matched; a key such as "Package Type", read as
    // "packagetype", is found here.
    for (const auto& entry : std::as_const(normalised)) {
        if (entry.first.contains(QLatin1String("package")))
            return entry.second;
    }
    return {};
}

// The MPN a result answers for: the one it resolved, else the one asked for.
QString resolvedMpn(const PartFetchResult& result, const QString& requestedMpn)
{
    const QString resolved = result.mpn.trimmed();
    return resolved.isEmpty() ? requestedMpn.trimmed() : resolved;
}

// The component's pins renamed after `symbol`'s, each keeping the net of its own number.
QList<ComponentPin> pinsAfter(const SymbolDef& symbol, const QList<ComponentPin>& own)
{
    QList<ComponentPin> pins;
    // The result follows the symbol's pins. With symbol pins 1, 2, 3 and own pins 1 on GND, 2 on
    // VCC and 4, it is 1 on GND, 2 on VCC and 3 without a net; pin 4 is gone. An empty `own` turns
    // symbol pins into component pins without nets.
    for (const SymbolPin& fp : symbol.pins) {
        ComponentPin pin;
        pin.number = fp.number;
        pin.name = fp.name;
        for (const ComponentPin& o : own) {
            if (o.number == fp.number) {
                pin.net = o.net;
                break;
            }
        }
        pins.append(pin);
    }
    return pins;
}

} // namespace

// Pushing a command onto a QUndoStack carries it out at once, so later steps read the project as
// already changed. Each field has its own rule: MPN and description are replaced when they differ,
// a footprint is filled when blank, and a datasheet when blank or when the component has an
// override link.
void FetchedPartStore::writeFetchedBomData(int index, const QString& requestedMpn, const PartFetchResult& result)
{
    Project* p = session().project();
    QUndoStack* undo = session().undoStack();
    if (!undo || !m_parts.validIndex(index))
        return;
    // The quotes of the MPN this result was fetched for, never another part's.
    const QString resolved = resolvedMpn(result, requestedMpn);
    const PartQuotes quotes = m_parts.quotesFor(resolved);
    const SupplierQuote& mq = quotes.mouser;
    const SupplierQuote& dq = quotes.digikey;
    qDebug().noquote() << "[fetch] ===== PartFetchResult for MPN =" << requestedMpn << "=====";
    qDebug().noquote() << "[fetch] resolved mpn  =" << result.mpn;
    qDebug().noquote() << "[fetch] localSymbol   =" << result.localSymbolPath;

    // Follows the value edit below, because the BOM key is built from it.
    QString value = p->components.at(index).value;
    // The stem names a footprint, so it is no use as a value. With stem "SOIC8", part name "soic8"
    // and MPN "AB12" the name is cleared and the value becomes "AB12"; an MPN equal to the stem is
    // refused as well.
    const QString stem = result.parametrics.value(QStringLiteral("cse_footprint_stem")).trimmed();
    if (!passive(p->components.at(index).cls)) {
        QString v = result.partName.trimmed();
        if (!v.isEmpty() && !stem.isEmpty() && v.compare(stem, Qt::CaseInsensitive) == 0)
            v.clear();
        if (v.isEmpty())
            v = result.mpn.trimmed();
        const Component& c = p->components.at(index);
        if (!v.isEmpty() && !(!stem.isEmpty() && v.compare(stem, Qt::CaseInsensitive) == 0) &&
            (c.valueNull || c.value != v)) {
            undo->push(new EditComponentValueCmd(p, index, v));
            value = v;
        }
    }
    // Class and value make up the BOM group, so the key is formed after the value edit; the old
    // key would write to the group the component has just left. `bm` is a copy of the entry before
    // the edits that follow.
    const QString key = bomGroupKey(p->components.at(index).cls, value);
    const BomMeta bm = p->bomMeta.value(key);
    if (!resolved.isEmpty() && resolved != bm.mpn.trimmed())
        undo->push(new EditBomMetaCmd(p, key, BomMpn, resolved));

    const QString override = p->components.at(index).mouserUrlOverride.trimmed();
    QString chosen;
    // The first non-empty link wins: the component's own override, DigiKey, Mouser, the result's
    // datasheet, then its product page. A link built from the MPN comes last, and not without an
    // MPN.
    for (const QString& candidate : {override, dq.datasheetUrl.trimmed(), mq.datasheetUrl.trimmed(),
                                     result.datasheetUrl.toString().trimmed(), result.productDetailUrl.trimmed()}) {
        if (chosen.isEmpty())
            chosen = candidate;
    }
    if (chosen.isEmpty() && !resolved.isEmpty())
        chosen = builtProductDetailUrl(resolved);
    // An override replaces a datasheet already entered. The other links are used just where the
    // entry is blank or "~".
    if (!chosen.isEmpty() && chosen != bm.datasheet && (!override.isEmpty() || isBlankOrTilde(bm.datasheet)))
        undo->push(new EditBomMetaCmd(p, key, BomDatasheet, chosen));

    // Remembered before the first edit. Once the parametrics have filled the footprint, the
    // distributor step below could not tell it from one the user entered.
    const bool footprintWasBlank = bm.footprint.trimmed().isEmpty();
    if (footprintWasBlank) {
        QString footprint = footprintFromParametrics(result.parametrics);
        if (footprint.isEmpty())
            footprint = stem;
        qDebug().noquote() << "[fetch] footprint source ->" << footprint;
        if (!footprint.isEmpty())
            undo->push(new EditBomMetaCmd(p, key, BomFootprint, footprint));
    }

    QString description;
    for (const QString& candidate : {dq.description.trimmed(), mq.description.trimmed(),
                                     result.parametrics.value(QStringLiteral("Description")).trimmed()}) {
        if (description.isEmpty())
            description = candidate;
    }
    // The symbol file is read for a description after both quotes and the parametrics had none.
    if (description.isEmpty()) {
        SymbolDef symbol;
        if (FetchedParts::fetchedSymbolOf(result.localSymbolPath, QString(), &symbol))
            description = symbol.description.trimmed();
    }
    if (!description.isEmpty() && description != bm.description)
        undo->push(new EditBomMetaCmd(p, key, BomDescription, description));

    // A distributor package fills a blank footprint; one the user entered is kept.
    QString package;
    for (const QString& candidate :
         {dq.supplierDevicePackage.trimmed(), dq.packageCase.trimmed(), mq.packageCase.trimmed()}) {
        if (package.isEmpty())
            package = candidate;
    }
    // Compared with the project's current entry, since `bm` is out of date by now. For a blank
    // footprint, parametrics may first write "SOIC8" and DigiKey's "8-SOIC" then replace it; a
    // footprint that was there at the start is not touched.
    if (!package.isEmpty() && footprintWasBlank && package != p->bomMeta.value(key).footprint)
        undo->push(new EditBomMetaCmd(p, key, BomFootprint, package));

    // This also reaches a passive, which the value step above skips: a blank value becomes the
    // MPN.
    if (value.trimmed().isEmpty() && !resolved.isEmpty())
        undo->push(new EditComponentValueCmd(p, index, resolved));

    const QString refdes = p->components.at(index).refdes;
    QList<PriceSnapshot> snapshots;
    appendPriceSnapshot(snapshots, mq);
    appendPriceSnapshot(snapshots, dq);
    const std::optional<PriceSource> source = pickPriceSource(mq, dq);
    // Without a snapshot the price source is left alone too. The group key is asked for again
    // because the value may have changed above, and a supplier already named in the entry is kept.
    if (!snapshots.isEmpty()) {
        m_parts.applyBomPriceSnapshots(refdes, snapshots);
        if (p->bomMeta.value(componentGroupKey(p->components.at(index))).priceSource.trimmed().isEmpty() && source)
            m_parts.applyBomPriceSource(refdes, source->supplier, source->url);
    }
}

// Writes into the document directly, without undo commands, and fills blanks only. The part from
// the workspace on concerns the whole project, so it runs for an invalid index as well.
void FetchedPartStore::fillFetchedBlanks(int index, const QString& requestedMpn, const PartFetchResult& result)
{
    Project* p = session().project();
    if (m_parts.validIndex(index)) {
        const QString resolved = resolvedMpn(result, requestedMpn);
        const PartQuotes quotes = m_parts.quotesFor(resolved);
        const SupplierQuote& mq = quotes.mouser;
        const SupplierQuote& dq = quotes.digikey;
        const QString key = componentGroupKey(p->components.at(index));
        BomMeta b = p->bomMeta.value(key);
        // Compared at the end, so that a fetch with nothing new does not mark the document as
        // changed.
        const BomMeta before = b;
        const PackageAndDescription settled =
            m_parts.resolvePackageAndDescription(resolved, b.footprint, b.description);
        if (b.mpn.trimmed().isEmpty() && !resolved.isEmpty())
            b.mpn = resolved;
        if (b.footprint.trimmed().isEmpty() && !settled.package.isEmpty())
            b.footprint = settled.package;
        if (b.description.trimmed().isEmpty() && !settled.description.isEmpty())
            b.description = settled.description;
        if (b.datasheet.trimmed().isEmpty()) {
            // There is no break, but the first non-empty link wins, as each turn checks again
            // whether the field is blank. With nothing from DigiKey and links from Mouser and the
            // result, Mouser's stays.
            for (const QString& candidate :
                 {dq.datasheetUrl.trimmed(), mq.datasheetUrl.trimmed(), result.datasheetUrl.toString().trimmed()}) {
                if (b.datasheet.trimmed().isEmpty())
                    b.datasheet = candidate;
            }
        }
        // Link and supplier are filled as a pair and only when both are blank; otherwise the link
        // could belong to another supplier than the one named.
        if (b.website.trimmed().isEmpty() && b.priceSource.trimmed().isEmpty()) {
            if (const std::optional<PriceSource> source = pickPriceSource(mq, dq)) {
                b.website = source->url;
                b.priceSource = source->supplier;
            }
        }
        if (!(b == before)) {
            // The entry must be in the project before writeBomMetaToCustomPart runs, since that
            // call is handed the key and not the entry.
            p->bomMeta.insert(key, b);
            session().markDirectEdit();
            session().libraries().writeBomMetaToCustomPart(key);
        }
    }

    LibraryWorkspace& ws = session().libraries();
    if (!p)
        return;
    ws.ensureCustomParts();
    // The part store is loaded again before the components are relinked, so that the links are
    // made against the stored records.
    ws.partStore().load();
    ws.relinkComponentsToCustomParts();
    // Each hook is optional. The scene is brought up to date before the docks and the palette
    // filter.
    for (const std::function<void()>& hook : {ws.hooks.syncSceneGeometry, ws.hooks.refreshBomDock,
                                              ws.hooks.refreshPropertyDock, ws.hooks.applyPaletteSymbolFilter}) {
        if (hook)
            hook();
    }
    session().writeSheetBomSidecar();
}

// Works in steps: the site symbol is stored and bound, a chosen library symbol takes its place,
// the part's record is written, and last the value and MPN are stamped on component and BOM entry.
// The BOM key is asked for anew between steps, because it depends on class and value, which a new
// symbol or a value edit can change.
void FetchedPartStore::storeForComponent(int index, const PartFetchResult& result, const QString& partMpn,
                                         const SymbolDef* fetched, const SymbolChoice& choice, bool borrowing)
{
    Project* p = session().project();
    SymbolLibrary* symbols = session().library();
    QUndoStack* undo = session().undoStack();
    if (!symbols || !undo || !m_parts.validIndex(index))
        return;
    // Read before the first change of symbol: that may alter the class, and with it the group the
    // footprint is looked up under.
    const QString bomFootprint = p->bomMeta.value(componentGroupKey(p->components.at(index))).footprint.trimmed();
    const QString lib = choice.library.trimmed().isEmpty() ? userLibraryNickname : choice.library.trimmed();
    const QString siteId = lib + QLatin1Char(':') + partMpn;
    // With `borrowing`, the donor's symbol is stored as the part's own, so it counts as a site
    // symbol whatever the choice says. `choice.borrowed` is another case: there a library symbol
    // is copied unchanged.
    const bool standard = !borrowing && choice.kind == SymbolChoice::Kind::Library && !choice.libId.isEmpty();

    // The site symbol is stored and bound first, also when a standard symbol then replaces it.
    if (!fetched || partMpn.isEmpty()) {
        // Without a symbol in hand or an MPN to file it under nothing can be stored, so the
        // component is bound from the fetched file itself.
        if (!result.localSymbolPath.isEmpty())
            m_parts.changeSymbol(index, result.localSymbolPath);
    } else {
        SymbolDef copy = *fetched;
        // A blank BOM footprint leaves the one the symbol brought.
        setSymbolProperty(copy, QStringLiteral("Footprint"), bomFootprint, false, true);
        if (!passive(classFromSymbolDef(copy)))
            setSymbolProperty(copy, QStringLiteral("Value"), partMpn, true, true);
        // Stored before the component is bound, since the binding names the symbol by its lib id
        // and it has to be loaded by then. InMemory loads it even when the file could not be
        // written.
        storeSymbol(partMpn, copy, lib, SymbolLoad::InMemory);
        copy.name = partMpn;
        copy.libId = siteId;
        m_parts.changeSymbol(index, siteId, classFromSymbolDef(copy));
    }
    // Read back from the component rather than assumed, so the record names the symbol that is
    // really bound.
    QString boundId = p->components.at(index).symbolRef;

    // Collects the texts a component's value may have taken over from the library symbol. The last
    // step uses them to tell such a value from one the user typed.
    QStringList genericNames;
    if (standard) {
        const QString chosenId = choice.libId;
        const SymbolDef* a = symbols->find(chosenId);
        genericNames.append(libIdLastName(chosenId).trimmed());
        if (a && !a->name.trimmed().isEmpty())
            genericNames.append(a->name.trimmed());
        if (a && !a->properties.value(QStringLiteral("Value")).value.trimmed().isEmpty())
            genericNames.append(a->properties.value(QStringLiteral("Value")).value.trimmed());
        const QString classHint = classFromLibId(chosenId);
        // Without the loaded symbol or an MPN no copy can be filed for the part, so the component
        // is bound to the chosen lib id itself.
        if (!a || partMpn.isEmpty()) {
            m_parts.changeSymbol(index, chosenId, classHint);
            boundId = chosenId;
        } else {
            const Component& comp = p->components.at(index);
            // The fetched pins are preferred when there are some, and each keeps the net the
            // component has on that number. Otherwise the component's own pins are used.
            const QList<ComponentPin> pins =
                (fetched && !fetched->pins.isEmpty()) ? pinsAfter(*fetched, comp.pins) : comp.pins;
            SymbolDef adapted = choice.borrowed ? *a : adaptSymbolForComponent(*a, pins, classHint);
            // A borrowed symbol comes with its donor's texts, so value, datasheet and description
            // are replaced by this part's own. A passive that was not borrowed gets no new value.
            if (choice.borrowed) {
                const QString gk = componentGroupKey(comp);
                const BomMeta b = p->bomMeta.value(gk);
                setSymbolProperty(adapted, QStringLiteral("Value"), comp.valueNull ? partMpn : comp.value, false,
                                  false);
                QString ds = b.datasheet.trimmed();
                if (ds.isEmpty())
                    ds = m_parts.quoteDatasheet(partMpn);
                if (!ds.isEmpty()) {
                    setSymbolProperty(adapted, QStringLiteral("Datasheet"), ds, false, false);
                    // A datasheet that came from the quotes is written into the BOM entry as well,
                    // so that entry and symbol agree.
                    if (b.datasheet.trimmed() != ds) {
                        p->bomMeta[gk].datasheet = ds;
                        session().markDirectEdit();
                    }
                }
                if (!b.description.trimmed().isEmpty()) {
                    setSymbolProperty(adapted, QStringLiteral("Description"), b.description, false, false);
                    adapted.description = b.description;
                }
            } else if (!passive(classHint)) {
                setSymbolProperty(adapted, QStringLiteral("Value"), partMpn, true, true);
            }
            setSymbolProperty(adapted, QStringLiteral("Footprint"), bomFootprint, false, true);
            storeSymbol(partMpn, adapted, lib, SymbolLoad::InMemory);
            // The component is bound to the copy only if it is loaded under that id. Otherwise
            // boundId keeps the earlier binding, and the record below follows it.
            if (symbols->find(siteId) && m_parts.validIndex(index)) {
                undo->push(new ChangeSymbolCmd(p, symbols, index, siteId, classHint));
                boundId = siteId;
            }
        }
    }

    LibraryWorkspace& ws = session().libraries();
    if (!partMpn.isEmpty() && m_parts.validIndex(index)) {
        const Component& comp = p->components.at(index);
        const QString key = componentGroupKey(comp);
        if (p->bomMeta.value(key).mpn.trimmed() != partMpn) {
            p->bomMeta[key].mpn = partMpn;
            session().markDirectEdit();
        }
        // Taken after the MPN has been stamped, so the record is built from the entry as it now
        // stands.
        const BomMeta g = p->bomMeta.value(key);
        const PartQuotes quotes = m_parts.quotesFor(partMpn);
        storeRecord(partMpn, [&](CustomPart& part) {
            part.symbolLibId = boundId;
            // A site symbol is recorded with the fetched file it came from; for a library symbol
            // the file is cleared, so an earlier fetch leaves no path behind.
            if (!standard) {
                part.symbolFile = result.localSymbolPath;
                part.usedSiteSymbol = true;
            } else {
                part.symbolFile.clear();
                part.usedSiteSymbol = false;
            }
            part.refDesPrefix = refdesPrefixForClass(comp.cls);
            if (part.cls.trimmed().isEmpty() && !comp.cls.trimmed().isEmpty())
                part.cls = comp.cls.trimmed();
            // Stored fields are never overwritten with empty texts.
            if (!g.footprint.trimmed().isEmpty())
                part.footprint = g.footprint;
            // The BOM entry's datasheet comes before both quotes. If all three are blank, the
            // stored one stays.
            for (const QString& ds :
                 {g.datasheet.trimmed(), quotes.digikey.datasheetUrl.trimmed(), quotes.mouser.datasheetUrl.trimmed()}) {
                if (!ds.isEmpty()) {
                    part.datasheet = ds;
                    break;
                }
            }
            if (!g.description.trimmed().isEmpty())
                part.description = g.description;
            const QString v = comp.valueNull ? QString() : comp.value.trimmed();
            // A generic name is no real value for a passive, so it is not recorded; seedPartValue
            // then takes over, as it does for a blank or null value.
            if (!v.isEmpty() && !isGenericPassiveName(comp.cls, v))
                part.value = v;
            else
                FetchedParts::seedPartValue(part, comp.cls);
            // When borrowing, the manufacturer in the result is not taken over for this part.
            if (!borrowing && !result.manufacturer.trimmed().isEmpty())
                part.manufacturer = result.manufacturer;
            if (!g.manufacturerId.trimmed().isEmpty())
                part.manufacturerId = g.manufacturerId;
            if (!g.website.trimmed().isEmpty())
                part.website = g.website;
            if (!g.priceSource.trimmed().isEmpty())
                part.priceSource = g.priceSource;
            if (!g.priceSnapshots.isEmpty())
                part.priceSnapshot = g.priceSnapshots;
            part.pins = partPinsOf(comp.pins);
        });
    }

    if (!partMpn.isEmpty() && m_parts.validIndex(index)) {
        const Component& comp = p->components.at(index);
        // For a chosen "Device:Q_NPN" a value of "Q_NPN" was taken from the symbol and becomes the
        // MPN, as does a blank one, while a typed "Driver" stays. Passives keep their value.
        if (!passive(comp.cls) && comp.value.trimmed() != partMpn &&
            (comp.valueNull || comp.value.trimmed().isEmpty() || genericNames.contains(comp.value)))
            undo->push(new EditComponentValueCmd(p, index, partMpn));
        // The value edit may have moved the component to another group, whose entry need not carry
        // the MPN yet, so the key is formed again and the MPN checked a second time.
        const QString key = componentGroupKey(p->components.at(index));
        const BomMeta g = p->bomMeta.value(key);
        qDebug("[mpn-trace] applyFetchedSymbolChoice final re-stamp: curKey=\"%s\" cm.mpn=\"%s\" -> mpn=\"%s\" "
               "borrowedDonor=%d",
               qPrintable(key), qPrintable(g.mpn), qPrintable(partMpn), choice.borrowed ? 1 : 0);
        if (g.mpn.trimmed() != partMpn) {
            p->bomMeta[key].mpn = partMpn;
            session().markDirectEdit();
        }
        // Runs after the MPN has been stamped, so that the entry copied to the part's record
        // already names this part.
        ws.writeBomMetaToCustomPart(key);
        if (ws.hooks.refreshPropertyDock)
            ws.hooks.refreshPropertyDock();
        if (ws.hooks.refreshBomDock)
            ws.hooks.refreshBomDock();
        if (p->components.at(index).ownMpn.trimmed() != partMpn) {
            p->components[index].ownMpn = partMpn;
            session().markDirectEdit();
        }
        if (choice.borrowed || borrowing) {
            m_parts.dropPendingSymbolRemovals();
            ws.pruneCrossKeyedCustomParts();
        }
    }
    // Done last, because the chosen symbol may be a donor loaded just for the choice and is looked
    // up above. It also runs when there is no MPN.
    m_parts.dropPendingSymbolRemovals();
}

// Keeps the bound symbol and writes no symbol file; MPN and pins go into a single undo command and
// the rest into the part's record. The MPN the fetch resolved wins over the typed one, and it is
// the one returned.
QString FetchedPartStore::storeUpdatedMpn(int index, const QString& newMpn, const QString& libId,
                                          const PartFetchResult& result)
{
    Project* p = session().project();
    if (!m_parts.validIndex(index) || !session().undoStack())
        return {};
    QString mpn = result.mpn.trimmed();
    if (mpn.isEmpty())
        mpn = newMpn;
    SymbolLibrary* symbols = session().library();
    // Stays empty unless the kept symbol is loaded and the first symbol in the fetched file has
    // pins. The record then keeps the pins it had.
    QList<ComponentPin> newPins;
    const SymbolDef* kept = symbols ? symbols->find(libId) : nullptr;
    if (kept && !result.localSymbolPath.isEmpty()) {
        SymbolMap map;
        QString error;
        if (parseSymbolLibraryFile(result.localSymbolPath, map, &error) && !map.isEmpty() &&
            !map.first().pins.isEmpty()) {
            const SymbolDef adapted = adaptSymbolForComponent(*kept, pinsAfter(map.first(), {}), classFromLibId(libId));
            // The adapted symbol is applied to a copy of the component to learn its new pins. The
            // real component is changed by the undo command, so that one undo takes back MPN and
            // pins together.
            Component copy = p->components.at(index);
            applySymbol(copy, adapted);
            newPins = copy.pins;
        }
    }
    session().undoStack()->push(new UpdateMpnCmd(p, index, mpn, newPins));

    const Component& comp = p->components.at(index);
    LibraryWorkspace& ws = session().libraries();
    QString package0 = result.parametrics.value(QStringLiteral("Package / Case")).trimmed();
    if (package0.isEmpty())
        package0 = result.parametrics.value(QStringLiteral("cse_footprint_stem")).trimmed();
    const QString description0 = result.parametrics.value(QStringLiteral("Description")).trimmed();
    const PackageAndDescription settled = m_parts.resolvePackageAndDescription(mpn, package0, description0);
    storeRecord(mpn, [&](CustomPart& part) {
        part.symbolLibId = libId;
        part.usedSiteSymbol = false;
        // The symbol may stay in a library KiCad installs, but part data is not stored under such
        // a name, so the record points to the user's library instead.
        const QString nick = LibId::parse(libId).nickname().trimmed();
        if (!nick.isEmpty() && isStockKicadLibrary(nick))
            part.storageLibrary = userLibraryNickname;
        part.refDesPrefix = refdesPrefixForClass(comp.cls);
        if (!settled.package.trimmed().isEmpty())
            part.footprint = settled.package.trimmed();
        if (!settled.description.trimmed().isEmpty())
            part.description = settled.description.trimmed();
        const PartQuotes quotes = m_parts.quotesFor(mpn);
        // The first non-empty datasheet wins: DigiKey, Mouser, then the result. With none, the
        // stored one stays.
        for (const QString& ds : {quotes.digikey.datasheetUrl.trimmed(), quotes.mouser.datasheetUrl.trimmed(),
                                  result.datasheetUrl.toString().trimmed()}) {
            if (!ds.isEmpty()) {
                part.datasheet = ds;
                break;
            }
        }
        if (!result.manufacturer.trimmed().isEmpty())
            part.manufacturer = result.manufacturer.trimmed();
        const QString mfrId = result.parametrics.value(QStringLiteral("Manufacturer Part Number")).trimmed();
        if (!mfrId.isEmpty())
            part.manufacturerId = mfrId;
        FetchedParts::seedPartValue(part, comp.cls);
        m_parts.fillSupplierData(part);
        if (!newPins.isEmpty())
            part.pins = partPinsOf(newPins);
    });
    // Runs after the new record has been saved and before the views are refreshed, so they show
    // the store as it is left.
    ws.pruneCrossKeyedCustomParts();
    for (const std::function<void()>& hook :
         {ws.hooks.refreshScene, ws.hooks.refreshPropertyDock, ws.hooks.refreshBomDock}) {
        if (hook)
            hook();
    }
    return mpn;
}

// Collects the changes in a copy of the BOM entry and writes it back once. Blank fields are filled
// and entered texts kept, except that the component's override link replaces a datasheet.
void FetchedPartStore::storeAutoFetched(int index, const PartFetchResult& result)
{
    Project* p = session().project();
    if (!m_parts.validIndex(index))
        return;
    const Component& c = p->components.at(index);
    const QString key = componentGroupKey(c);
    BomMeta meta = p->bomMeta.value(key);
    const BomMeta before = meta;

    const QString override = c.mouserUrlOverride.trimmed();
    QString chosen = override;
    QString tag = QStringLiteral("override");
    // Without an override the product page is tried, then a link built from the result's MPN or,
    // failing that, the entry's. With neither MPN, nothing is built and the datasheet stays as it
    // was.
    if (chosen.isEmpty()) {
        chosen = result.productDetailUrl.trimmed();
        tag = QStringLiteral("productDetailUrl");
    }
    if (chosen.isEmpty()) {
        QString mpn = result.mpn.trimmed();
        if (mpn.isEmpty())
            mpn = meta.mpn.trimmed();
        if (!mpn.isEmpty()) {
            chosen = builtProductDetailUrl(mpn);
            tag = QStringLiteral("built");
        }
    }
    qDebug().noquote() << "[fetch] datasheet: existing=[" << meta.datasheet << "] chosen=[" << chosen
                       << "] source=" << tag;
    if (!chosen.isEmpty() && (!override.isEmpty() || isBlankOrTilde(meta.datasheet)))
        meta.datasheet = chosen;

    const QMap<QString, QString>& par = result.parametrics;
    QString candidate = par.value(QStringLiteral("Package / Case"));
    if (candidate.trimmed().isEmpty())
        candidate = par.value(QStringLiteral("Package/Case"));
    if (candidate.trimmed().isEmpty())
        candidate = par.contains(QStringLiteral("Footprint")) ? par.value(QStringLiteral("Footprint"))
                                                              : par.value(QStringLiteral("Package"));
    QString footprintTag = QStringLiteral("none");
    if (!candidate.trimmed().isEmpty()) {
        // The tag is there for the log line and has no effect on the footprint chosen.
        footprintTag = par.value(QStringLiteral("__package_case_source")).trimmed();
        if (footprintTag.isEmpty())
            footprintTag = QStringLiteral("mouser-packagecase");
    } else {
        // The footprint stem is the last resort, when the parametrics gave no package.
        candidate = par.value(QStringLiteral("cse_footprint_stem")).trimmed();
        if (!candidate.isEmpty())
            footprintTag = QStringLiteral("cse-stem");
    }
    qDebug().noquote() << "[fetch] footprint source =" << footprintTag;
    if (meta.footprint.trimmed().isEmpty() && !candidate.trimmed().isEmpty())
        meta.footprint = candidate.trimmed();

    if (meta.description.trimmed().isEmpty()) {
        QString description = par.value(QStringLiteral("Description"));
        QString descTag = description.trimmed().isEmpty() ? QStringLiteral("none") : QStringLiteral("mouser");
        // The symbol file is parsed just when a description is needed and the parametrics have
        // none; the first symbol in it provides the text.
        if (description.trimmed().isEmpty() && !result.localSymbolPath.isEmpty()) {
            SymbolMap map;
            QString error;
            if (parseSymbolLibraryFile(result.localSymbolPath, map, &error) && !map.isEmpty()) {
                description = map.first().description;
                if (!description.trimmed().isEmpty())
                    descTag = QStringLiteral("cse-fallback");
            }
        }
        qDebug().noquote() << "[fetch] description source =" << descTag << "-> [" << description << "]";
        if (!description.trimmed().isEmpty())
            meta.description = description;
    }
    // An unchanged entry is not written back, so an automatic fetch without news leaves the
    // document unmodified.
    if (!(meta == before)) {
        p->bomMeta.insert(key, meta);
        // Written straight into the document: it must still be saved.
        session().markDirectEdit();
    }
    // Comes after the BOM entry has been written: a new symbol can change the component's class,
    // and the key formed above would then belong to another group.
    if (!result.localSymbolPath.isEmpty())
        m_parts.changeSymbol(index, result.localSymbolPath);
    if (session().libraries().hooks.refreshBomDock)
        session().libraries().hooks.refreshBomDock();
}
