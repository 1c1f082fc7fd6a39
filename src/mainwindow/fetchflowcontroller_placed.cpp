// Fetch for a placed component, its symbol choice, and the MPN update of a bound component.
#include "bom/fetchsymbolchoicedialog.h"
#include "canvas/changesymbolcmd.h"
#include "canvas/componenteditcmds.h"
#include "canvas/editbommetacmd.h"
#include "canvas/editcomponentvaluecmd.h"
#include "fetch/pricesnapshots.h"
#include "mainwindow/csefetchflow.h"
#include "mainwindow/fetchflowcontroller.h"
#include "model/classtosymbol.h"
#include "model/componentclasses.h"
#include "model/libid.h"
#include "model/partkeys.h"
#include "model/project.h"
#include "session/fetchedparts.h"
#include "session/projectsession.h"
#include "symbols/custompartstore.h"
#include "symbols/libraryworkspace.h"
#include "symbols/symbolbinding.h"
#include "symbols/symbolclasses.h"
#include "symbols/symbolfields.h"
#include "symbols/symbollibrary.h"
#include "symbols/symbolreader.h"

#include <QDebug>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QUndoStack>

namespace {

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
    if (!symbol.propertyOrder.contains(name))
        symbol.propertyOrder.append(name);
}

// The footprint among a result's parametrics: the package keys first, then any key about a package.
QString footprintFromParametrics(const QMap<QString, QString>& parametrics)
{
    QList<QPair<QString, QString>> normalised;
    for (auto it = parametrics.cbegin(); it != parametrics.cend(); ++it) {
        if (it.key() == QLatin1String("__package_case_source"))
            continue;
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
    for (const auto& entry : std::as_const(normalised)) {
        if (entry.first.contains(QLatin1String("package")))
            return entry.second;
    }
    return {};
}

} // namespace

void FetchFlowController::onPropFetchMpnRequested(int componentIndex, const QString& mpn)
{
    if (!m_session.undoStack() || !m_parts->validIndex(componentIndex))
        return;
    const QString requested = mpn;
    m_flow->launchCseFetch(
        mpn, componentIndex,
        [this, requested](const PartFetchResult& r, int idx) { applyPropFetchResult(requested, r, idx); }, {}, false,
        false);
}

void FetchFlowController::applyPropFetchResult(const QString& requestedMpn, const PartFetchResult& result,
                                               int componentIndex)
{
    Project* p = m_session.project();
    QUndoStack* undo = m_session.undoStack();
    if (!undo || !m_parts->validIndex(componentIndex))
        return;
    // The quotes of the MPN this result was fetched for, never another part's.
    const QString fetchedMpn = result.mpn.trimmed().isEmpty() ? requestedMpn.trimmed() : result.mpn.trimmed();
    const PartQuotes quotes = m_parts->quotesFor(fetchedMpn);
    const SupplierQuote& mq = quotes.mouser;
    const SupplierQuote& dq = quotes.digikey;
    qDebug().noquote() << "[fetch] ===== PartFetchResult for MPN =" << requestedMpn << "=====";
    qDebug().noquote() << "[fetch] resolved mpn  =" << result.mpn;
    qDebug().noquote() << "[fetch] localSymbol   =" << result.localSymbolPath;

    undo->beginMacro(QStringLiteral("Apply CSE fetch result"));
    QString value = p->components.at(componentIndex).value;
    const QString stem = result.parametrics.value(QStringLiteral("cse_footprint_stem")).trimmed();
    if (!passive(p->components.at(componentIndex).cls)) {
        QString v = result.partName.trimmed();
        if (!v.isEmpty() && !stem.isEmpty() && v.compare(stem, Qt::CaseInsensitive) == 0)
            v.clear();
        if (v.isEmpty())
            v = result.mpn.trimmed();
        const Component& c = p->components.at(componentIndex);
        if (!v.isEmpty() && !(!stem.isEmpty() && v.compare(stem, Qt::CaseInsensitive) == 0) &&
            (c.valueNull || c.value != v)) {
            undo->push(new EditComponentValueCmd(p, componentIndex, v));
            value = v;
        }
    }
    const QString key = bomGroupKey(p->components.at(componentIndex).cls, value);
    const BomMeta bm = p->bomMeta.value(key);
    QString resolved = result.mpn.trimmed();
    if (resolved.isEmpty())
        resolved = requestedMpn.trimmed();
    if (!resolved.isEmpty() && resolved != bm.mpn.trimmed())
        undo->push(new EditBomMetaCmd(p, key, BomMpn, resolved));

    const QString override = p->components.at(componentIndex).mouserUrlOverride.trimmed();
    QString chosen;
    for (const QString& candidate : {override, dq.datasheetUrl.trimmed(), mq.datasheetUrl.trimmed(),
                                     result.datasheetUrl.toString().trimmed(), result.productDetailUrl.trimmed()}) {
        if (chosen.isEmpty())
            chosen = candidate;
    }
    if (chosen.isEmpty() && !resolved.isEmpty())
        chosen = builtProductDetailUrl(resolved);
    if (!chosen.isEmpty() && chosen != bm.datasheet && (!override.isEmpty() || isBlankOrTilde(bm.datasheet)))
        undo->push(new EditBomMetaCmd(p, key, BomDatasheet, chosen));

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
    if (!package.isEmpty() && footprintWasBlank && package != p->bomMeta.value(key).footprint)
        undo->push(new EditBomMetaCmd(p, key, BomFootprint, package));

    if (value.trimmed().isEmpty() && !resolved.isEmpty())
        undo->push(new EditComponentValueCmd(p, componentIndex, resolved));

    const QString refdes = p->components.at(componentIndex).refdes;
    QList<PriceSnapshot> snapshots;
    appendPriceSnapshot(snapshots, mq);
    appendPriceSnapshot(snapshots, dq);
    QString source;
    QString url;
    const bool haveSource = pickPriceSource(mq, dq, &source, &url);
    if (!snapshots.isEmpty()) {
        m_parts->applyBomPriceSnapshots(refdes, snapshots);
        if (p->bomMeta.value(componentGroupKey(p->components.at(componentIndex))).priceSource.trimmed().isEmpty() &&
            haveSource)
            m_parts->applyBomPriceSource(refdes, source, url);
    }

    // The symbol choice joins the macro, so that one undo takes the whole fetch back.
    const bool symbolChosen = applyFetchedSymbolChoice(componentIndex, result, QString(), false);
    undo->endMacro();

    if (m_parts->validIndex(componentIndex)) {
        const QString key2 = componentGroupKey(p->components.at(componentIndex));
        BomMeta b = p->bomMeta.value(key2);
        const BomMeta before = b;
        QString resolved2 = result.mpn.trimmed();
        if (resolved2.isEmpty())
            resolved2 = requestedMpn.trimmed();
        QString pkg;
        QString desc;
        m_parts->resolvePackageAndDescription(resolved2, b.footprint, b.description, &pkg, &desc);
        if (b.mpn.trimmed().isEmpty() && !resolved2.isEmpty())
            b.mpn = resolved2;
        if (b.footprint.trimmed().isEmpty() && !pkg.isEmpty())
            b.footprint = pkg;
        if (b.description.trimmed().isEmpty() && !desc.isEmpty())
            b.description = desc;
        if (b.datasheet.trimmed().isEmpty()) {
            for (const QString& candidate :
                 {dq.datasheetUrl.trimmed(), mq.datasheetUrl.trimmed(), result.datasheetUrl.toString().trimmed()}) {
                if (b.datasheet.trimmed().isEmpty())
                    b.datasheet = candidate;
            }
        }
        if (b.website.trimmed().isEmpty() && b.priceSource.trimmed().isEmpty() && haveSource) {
            b.website = url;
            b.priceSource = source;
        }
        if (!(b == before)) {
            p->bomMeta.insert(key2, b);
            m_session.markDirectEdit();
            m_session.libraries().writeBomMetaToCustomPart(key2);
        }
    }

    LibraryWorkspace& ws = m_session.libraries();
    if (m_session.project()) {
        ws.ensureCustomParts();
        ws.partStore().load();
        ws.relinkComponentsToCustomParts();
        if (ws.hooks.syncSceneGeometry)
            ws.hooks.syncSceneGeometry();
        if (ws.hooks.refreshBomDock)
            ws.hooks.refreshBomDock();
        if (ws.hooks.refreshPropertyDock)
            ws.hooks.refreshPropertyDock();
        if (ws.hooks.applyPaletteSymbolFilter)
            ws.hooks.applyPaletteSymbolFilter();
        m_session.writeSheetBomSidecar();
    }
    if (!symbolChosen)
        return;
    saveAfterFetch();
    promptOpenOrPlaceAfterFetch(componentIndex);
}

void FetchFlowController::promptOpenOrPlaceAfterFetch(int componentIndex)
{
    if (!m_parts->validIndex(componentIndex))
        return;
    const QString libId = m_session.project()->components.at(componentIndex).symbolRef;
    QMessageBox box(QMessageBox::Question, tr("Fetch complete"),
                    tr("Fetched the part. What would you like to do next?"), QMessageBox::NoButton, m_window);
    QPushButton* open =
        openComponentSymbolEditor ? box.addButton(tr("Open Symbol Editor"), QMessageBox::AcceptRole) : nullptr;
    QPushButton* place = placeSymbol ? box.addButton(tr("Place Component"), QMessageBox::ActionRole) : nullptr;
    box.addButton(QMessageBox::Cancel);
    if (open)
        box.setDefaultButton(open);
    box.exec();
    if (open && box.clickedButton() == open)
        openComponentSymbolEditor(componentIndex);
    else if (place && box.clickedButton() == place && !libId.isEmpty())
        placeSymbol(libId);
}

bool FetchFlowController::applyFetchedSymbolChoice(int componentIndex, const PartFetchResult& result,
                                                   const QString& storeAsMpn, bool save)
{
    Project* p = m_session.project();
    SymbolLibrary* symbols = m_session.library();
    QUndoStack* undo = m_session.undoStack();
    if (!symbols || !undo || !m_parts->validIndex(componentIndex))
        return false;
    const QString r = result.mpn.trimmed();
    const QString s = storeAsMpn.trimmed();
    const bool borrowMode = !s.isEmpty() && s != r;
    const QString partMpn = borrowMode ? s : r;
    const QString bomFootprint =
        p->bomMeta.value(componentGroupKey(p->components.at(componentIndex))).footprint.trimmed();
    SymbolDef fetched;
    const bool haveFetched = FetchedParts::fetchedSymbolOf(result.localSymbolPath, r, &fetched);

    FetchSymbolChoiceDialog dialog(partMpn, haveFetched ? &fetched : nullptr, symbols,
                                   p->components.at(componentIndex).cls, m_window,
                                   LibraryWorkspace::onDiskLibraryNames(m_session.libraries().applicationFolder()));
    dialog.setBorrowHandler([this](const QString& donor) { return resolveDonorSymbolLibId(donor); });
    QString lib;
    if (!borrowMode) {
        if (dialog.exec() != QDialog::Accepted) {
            // A rejected choice stores and binds nothing.
            m_parts->dropPendingSymbolRemovals();
            showStatus(tr("Fetch cancelled."), 3000);
            return false;
        }
        lib = dialog.library.trimmed();
    }
    if (lib.isEmpty())
        lib = userLibraryNickname;
    const QString siteId = lib + QLatin1Char(':') + partMpn;
    const bool standard = !borrowMode && dialog.mode == 1 && !dialog.chosenLibId.isEmpty();

    // The site symbol, unless a standard symbol replaces it.
    if (!standard) {
        if (!haveFetched || partMpn.isEmpty()) {
            if (!result.localSymbolPath.isEmpty())
                m_parts->changeSymbol(componentIndex, result.localSymbolPath);
        } else {
            SymbolDef copy = fetched;
            setSymbolProperty(copy, QStringLiteral("Footprint"), bomFootprint, false, true);
            if (!passive(classFromSymbolDef(copy)))
                setSymbolProperty(copy, QStringLiteral("Value"), partMpn, true, true);
            QString sourcePath;
            mergeReported(partMpn, copy, &sourcePath, lib);
            copy.name = partMpn;
            copy.libId = siteId;
            if (!sourcePath.isEmpty())
                copy.sourceFile = sourcePath;
            symbols->insert(siteId, copy);
            if (m_session.libraries().hooks.refreshPalette)
                m_session.libraries().hooks.refreshPalette();
            m_parts->changeSymbol(componentIndex, siteId, classFromSymbolDef(copy));
        }
    }
    QString boundId = p->components.at(componentIndex).symbolRef;

    QStringList genericNames;
    if (standard) {
        const QString chosenId = dialog.chosenLibId;
        const SymbolDef* a = symbols->find(chosenId);
        genericNames.append(libIdLastName(chosenId).trimmed());
        if (a && !a->name.trimmed().isEmpty())
            genericNames.append(a->name.trimmed());
        if (a && !a->properties.value(QStringLiteral("Value")).value.trimmed().isEmpty())
            genericNames.append(a->properties.value(QStringLiteral("Value")).value.trimmed());
        const QString classHint = classFromLibId(chosenId);
        if (!a || partMpn.isEmpty()) {
            m_parts->changeSymbol(componentIndex, chosenId, classHint);
            boundId = chosenId;
        } else {
            const Component& comp = p->components.at(componentIndex);
            QList<ComponentPin> pins;
            if (haveFetched && !fetched.pins.isEmpty()) {
                for (const SymbolPin& fp : std::as_const(fetched.pins)) {
                    ComponentPin pin;
                    pin.number = fp.number;
                    pin.name = fp.name;
                    for (const ComponentPin& own : comp.pins) {
                        if (own.number == fp.number) {
                            pin.net = own.net;
                            break;
                        }
                    }
                    pins.append(pin);
                }
            } else {
                pins = comp.pins;
            }
            SymbolDef adapted = dialog.borrowed ? *a : adaptSymbolForComponent(*a, pins, classHint);
            adapted.name = partMpn;
            adapted.libId = siteId;
            if (dialog.borrowed) {
                const QString gk = componentGroupKey(comp);
                const BomMeta b = p->bomMeta.value(gk);
                setSymbolProperty(adapted, QStringLiteral("Value"), comp.valueNull ? partMpn : comp.value, false,
                                  false);
                QString ds = b.datasheet.trimmed();
                if (ds.isEmpty())
                    ds = m_parts->quoteDatasheet(partMpn);
                if (!ds.isEmpty()) {
                    setSymbolProperty(adapted, QStringLiteral("Datasheet"), ds, false, false);
                    if (b.datasheet.trimmed() != ds) {
                        p->bomMeta[gk].datasheet = ds;
                        m_session.markDirectEdit();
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
            QString sourcePath;
            mergeReported(partMpn, adapted, &sourcePath, lib);
            if (!sourcePath.isEmpty())
                adapted.sourceFile = sourcePath;
            symbols->insert(siteId, adapted);
            if (m_session.libraries().hooks.refreshPalette)
                m_session.libraries().hooks.refreshPalette();
            if (symbols->find(siteId) && m_parts->validIndex(componentIndex)) {
                undo->push(new ChangeSymbolCmd(p, symbols, componentIndex, siteId, classHint));
                boundId = siteId;
            }
        }
    }

    LibraryWorkspace& ws = m_session.libraries();
    if (!partMpn.isEmpty() && m_parts->validIndex(componentIndex)) {
        ws.ensureCustomParts();
        const Component& comp = p->components.at(componentIndex);
        const QString key = componentGroupKey(comp);
        if (p->bomMeta.value(key).mpn.trimmed() != partMpn) {
            p->bomMeta[key].mpn = partMpn;
            m_session.markDirectEdit();
        }
        const BomMeta g = p->bomMeta.value(key);
        CustomPart part = ws.partStore().get(partMpn);
        part.mpn = partMpn;
        part.symbolLibId = boundId;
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
        const PartQuotes quotes = m_parts->quotesFor(partMpn);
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
        if (!v.isEmpty() && !isGenericPassiveName(comp.cls, v))
            part.value = v;
        else
            FetchedParts::seedPartValue(part, comp.cls);
        if (!borrowMode && !result.manufacturer.trimmed().isEmpty())
            part.manufacturer = result.manufacturer;
        if (!g.manufacturerId.trimmed().isEmpty())
            part.manufacturerId = g.manufacturerId;
        if (!g.website.trimmed().isEmpty())
            part.website = g.website;
        if (!g.priceSource.trimmed().isEmpty())
            part.priceSource = g.priceSource;
        if (!g.priceSnapshots.isEmpty())
            part.priceSnapshot = g.priceSnapshots;
        part.pins.clear();
        for (const ComponentPin& pin : comp.pins)
            part.pins.append({pin.name, pin.number});
        ws.partStore().put(part);
        ws.partStore().save();
    }

    if (!partMpn.isEmpty() && m_parts->validIndex(componentIndex)) {
        const Component& comp = p->components.at(componentIndex);
        if (!passive(comp.cls) && comp.value.trimmed() != partMpn &&
            (comp.valueNull || comp.value.trimmed().isEmpty() || genericNames.contains(comp.value)))
            undo->push(new EditComponentValueCmd(p, componentIndex, partMpn));
        const QString key = componentGroupKey(p->components.at(componentIndex));
        const BomMeta g = p->bomMeta.value(key);
        qDebug("[mpn-trace] applyFetchedSymbolChoice final re-stamp: curKey=\"%s\" cm.mpn=\"%s\" -> mpn=\"%s\" "
               "borrowedDonor=%d",
               qPrintable(key), qPrintable(g.mpn), qPrintable(partMpn), dialog.borrowed ? 1 : 0);
        if (g.mpn.trimmed() != partMpn) {
            p->bomMeta[key].mpn = partMpn;
            m_session.markDirectEdit();
        }
        ws.writeBomMetaToCustomPart(key);
        if (ws.hooks.refreshPropertyDock)
            ws.hooks.refreshPropertyDock();
        if (ws.hooks.refreshBomDock)
            ws.hooks.refreshBomDock();
        if (p->components.at(componentIndex).ownMpn.trimmed() != partMpn) {
            p->components[componentIndex].ownMpn = partMpn;
            m_session.markDirectEdit();
        }
        if (dialog.borrowed || borrowMode) {
            m_parts->dropPendingSymbolRemovals();
            ws.pruneCrossKeyedCustomParts();
        }
    }
    m_parts->dropPendingSymbolRemovals();
    if (save)
        saveAfterFetch();
    return true;
}

void FetchFlowController::updateMpnForComponent(int componentIndex, const QString& newMpn)
{
    if (!m_session.undoStack() || !m_parts->validIndex(componentIndex))
        return;
    const QString mpn = newMpn.trimmed();
    if (mpn.isEmpty())
        return;
    const Component& comp = m_session.project()->components.at(componentIndex);
    QString libId = comp.symbolRef;
    if (libId.isEmpty())
        libId = ClassToSymbol::symbolForClass(comp.cls);
    SymbolLibrary* symbols = m_session.library();
    if (!libId.isEmpty() && symbols && symbols->find(libId)) {
        m_flow->launchCseFetch(
            mpn, componentIndex,
            [this, mpn, libId](const PartFetchResult& r, int idx) { applyUpdatedMpnResult(mpn, libId, r, idx); }, {},
            false, false);
        return;
    }
    QMessageBox::information(m_window, tr("Update MPN"),
                             tr("This component is not bound to a symbol, so there is no body to keep. Use Fetch to "
                                "assign a part and its own symbol instead."),
                             QMessageBox::Ok);
}

void FetchFlowController::applyUpdatedMpnResult(const QString& newMpn, const QString& libId,
                                                const PartFetchResult& result, int componentIndex)
{
    Project* p = m_session.project();
    if (!m_parts->validIndex(componentIndex) || !m_session.undoStack())
        return;
    QString mpn = result.mpn.trimmed();
    if (mpn.isEmpty())
        mpn = newMpn;
    SymbolLibrary* symbols = m_session.library();
    QList<ComponentPin> newPins;
    const SymbolDef* kept = symbols ? symbols->find(libId) : nullptr;
    if (kept && !result.localSymbolPath.isEmpty()) {
        SymbolMap map;
        QString error;
        if (parseSymbolLibraryFile(result.localSymbolPath, map, &error) && !map.isEmpty() &&
            !map.first().pins.isEmpty()) {
            QList<ComponentPin> pins;
            for (const SymbolPin& fp : std::as_const(map.first().pins)) {
                ComponentPin pin;
                pin.number = fp.number;
                pin.name = fp.name;
                pins.append(pin);
            }
            const SymbolDef adapted = adaptSymbolForComponent(*kept, pins, classFromLibId(libId));
            Component copy = p->components.at(componentIndex);
            applySymbol(copy, adapted);
            newPins = copy.pins;
        }
    }
    m_session.undoStack()->push(new UpdateMpnCmd(p, componentIndex, mpn, newPins));

    const Component& comp = p->components.at(componentIndex);
    LibraryWorkspace& ws = m_session.libraries();
    ws.ensureCustomParts();
    CustomPart part = ws.partStore().get(mpn);
    part.mpn = mpn;
    part.symbolLibId = libId;
    part.usedSiteSymbol = false;
    const QString nick = LibId::parse(libId).nickname().trimmed();
    if (!nick.isEmpty() && isStockKicadLibrary(nick))
        part.storageLibrary = userLibraryNickname;
    part.refDesPrefix = refdesPrefixForClass(comp.cls);
    QString package0 = result.parametrics.value(QStringLiteral("Package / Case")).trimmed();
    if (package0.isEmpty())
        package0 = result.parametrics.value(QStringLiteral("cse_footprint_stem")).trimmed();
    const QString description0 = result.parametrics.value(QStringLiteral("Description")).trimmed();
    QString package;
    QString description;
    m_parts->resolvePackageAndDescription(mpn, package0, description0, &package, &description);
    if (!package.trimmed().isEmpty())
        part.footprint = package.trimmed();
    if (!description.trimmed().isEmpty())
        part.description = description.trimmed();
    for (const QString& ds :
         {m_parts->quotesFor(mpn).digikey.datasheetUrl.trimmed(), m_parts->quotesFor(mpn).mouser.datasheetUrl.trimmed(),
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
    m_parts->fillSupplierData(part);
    if (!newPins.isEmpty()) {
        part.pins.clear();
        for (const ComponentPin& pin : std::as_const(newPins))
            part.pins.append({pin.name, pin.number});
    }
    ws.partStore().put(part);
    ws.partStore().save();
    ws.pruneCrossKeyedCustomParts();
    showStatus(tr("Updated %1 to MPN %2 (symbol kept).")
                   .arg(comp.refdes.isEmpty() ? QStringLiteral("component") : comp.refdes, mpn),
               5000);
    if (ws.hooks.refreshScene)
        ws.hooks.refreshScene();
    if (ws.hooks.refreshPropertyDock)
        ws.hooks.refreshPropertyDock();
    if (ws.hooks.refreshBomDock)
        ws.hooks.refreshBomDock();
}
