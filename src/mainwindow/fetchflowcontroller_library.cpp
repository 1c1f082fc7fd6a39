// Fetching into the library and borrowing another part's symbol.
#include "bom/fetchsymbolchoicedialog.h"
#include "canvas/schematicscene.h"
#include "mainwindow/csefetchflow.h"
#include "mainwindow/fetchflowcontroller.h"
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
#include <QFileInfo>
#include <QMainWindow>
#include <QMessageBox>

namespace {

void setField(SymbolDef& symbol, const QString& name, const QString& text)
{
    if (!text.isEmpty())
        setSymbolField(symbol, name, text);
}

QString propertyText(const SymbolDef& symbol, const QString& name)
{
    return symbol.properties.value(name).value.trimmed();
}

} // namespace

void FetchFlowController::onFetchMpnToLibrary(const QString& mpn, const QString& storeAsMpn)
{
    if (!m_session.library())
        return;
    const QString m = mpn.trimmed();
    if (m.isEmpty())
        return;
    const QString s = storeAsMpn.trimmed();
    const bool borrow = !s.isEmpty() && s != m;
    const QString target = borrow ? s : m;
    if (m_scene && m_session.project()) {
        const QList<int> selected = m_scene->selectedComponentIndices();
        if (selected.size() == 1 && m_parts->validIndex(selected.first())) {
            if (borrow)
                fetchBorrowedSymbol(selected.first(), target, m);
            else
                onPropFetchMpnRequested(selected.first(), m);
            return;
        }
    }
    if (borrow) {
        LibraryWorkspace& ws = m_session.libraries();
        QString file;
        const QString libId = ws.findSymbolLibIdForMpn(m);
        const SymbolDef* symbol = libId.isEmpty() ? nullptr : m_session.library()->find(libId);
        if (symbol && !symbol->sourceFile.isEmpty() && QFileInfo::exists(symbol->sourceFile))
            file = symbol->sourceFile;
        if (file.isEmpty()) {
            ws.ensureCustomParts();
            const QString stored = ws.partStore().get(m).symbolFile.trimmed();
            if (ws.partStore().contains(m) && !stored.isEmpty() && QFileInfo::exists(stored))
                file = stored;
        }
        if (file.isEmpty()) {
            QMessageBox::information(
                m_window, tr("Symbol not available"),
                tr("No local symbol found for %1 to borrow. Fetch %1 first, then borrow it.").arg(m), QMessageBox::Ok);
            return;
        }
        registerBorrowedSymbol(target, m, file);
        return;
    }
    m_flow->launchCseFetch(
        m, -1, [this, m](const PartFetchResult& r, int) { applyLibraryFetchResult(m, m, r); }, {}, false, false);
}

void FetchFlowController::applyLibraryFetchResult(const QString& fetchedMpn, const QString& target,
                                                  const PartFetchResult& result)
{
    Q_UNUSED(fetchedMpn);
    SymbolLibrary* symbols = m_session.library();
    if (!symbols)
        return;
    LibraryWorkspace& ws = m_session.libraries();
    const QString marker = result.parametrics.value(QStringLiteral("kvr_used_existing"));
    if (!marker.isEmpty()) {
        QString libId =
            (marker.contains(QLatin1Char(':')) && symbols->find(marker)) ? marker : ws.findSymbolLibIdForMpn(target);
        ws.ensureCustomParts();
        CustomPart part = ws.partStore().get(target);
        if (part.mpn.trimmed().isEmpty())
            part.mpn = target;
        if (part.symbolLibId.trimmed().isEmpty() && !libId.isEmpty())
            part.symbolLibId = libId;
        if (part.cls.trimmed().isEmpty() && !libId.isEmpty() && symbols->find(libId)) {
            QString cls = classFromLibId(libId);
            if (cls.isEmpty())
                cls = classFromSymbolDef(*symbols->find(libId));
            if (!cls.isEmpty())
                part.cls = cls;
        }
        if (!m_parts->quoteDatasheet(target).isEmpty() && part.datasheet.trimmed().isEmpty())
            part.datasheet = m_parts->quoteDatasheet(target);
        QString footprint;
        QString description;
        m_parts->resolvePackageAndDescription(target, QString(), QString(), &footprint, &description);
        if (part.footprint.trimmed().isEmpty() && !footprint.isEmpty())
            part.footprint = footprint;
        if (part.description.trimmed().isEmpty() && !description.isEmpty())
            part.description = description;
        if (part.priceSource.trimmed().isEmpty()) {
            const QList<PriceSnapshot> keep = part.priceSnapshot;
            m_parts->fillSupplierData(part);
            part.priceSnapshot = keep;
        }
        ws.partStore().put(part);
        ws.partStore().save();
        ws.reloadCustomParts();
        showStatus(tr("Using existing symbol for %1.").arg(target), 5000);
        if (!libId.isEmpty())
            askWhatNext(tr("%1 is using its existing symbol. What next?").arg(target), libId);
        return;
    }

    SymbolDef fetched;
    bool haveFetched = false;
    if (!result.localSymbolPath.isEmpty()) {
        SymbolMap map;
        QString error;
        if (parseSymbolLibraryFile(result.localSymbolPath, map, &error) && !map.isEmpty()) {
            fetched = map.first();
            haveFetched = true;
        }
    }
    FetchSymbolChoiceDialog dialog(target, haveFetched ? &fetched : nullptr, symbols,
                                   haveFetched ? classFromSymbolDef(fetched) : QString(), m_window,
                                   LibraryWorkspace::onDiskLibraryNames(ws.applicationFolder()));
    dialog.setBorrowHandler([this](const QString& donor) { return resolveDonorSymbolLibId(donor); });
    if (dialog.exec() != QDialog::Accepted) {
        m_parts->dropPendingSymbolRemovals();
        showStatus(tr("Fetch cancelled."), 3000);
        return;
    }
    QString library = dialog.library.trimmed();
    if (library.isEmpty())
        library = userLibraryNickname;
    const QString newId = library + QLatin1Char(':') + target;
    const QString chosenId = dialog.chosenLibId;
    SymbolDef symbol;
    if (dialog.mode == 1 && !chosenId.isEmpty() && symbols->find(chosenId)) {
        const SymbolDef* chosen = symbols->find(chosenId);
        if (!dialog.borrowed && haveFetched && !fetched.pins.isEmpty()) {
            QList<ComponentPin> pins;
            for (const SymbolPin& fp : std::as_const(fetched.pins)) {
                ComponentPin pin;
                pin.number = fp.number;
                pin.name = fp.name;
                pins.append(pin);
            }
            symbol = adaptSymbolForComponent(*chosen, pins, classFromLibId(chosenId));
        } else {
            symbol = *chosen;
        }
    } else if (haveFetched) {
        symbol = fetched;
    } else {
        m_parts->dropPendingSymbolRemovals();
        showStatus(tr("Fetch returned no usable symbol."), 5000);
        return;
    }
    symbol.name = target;
    symbol.libId = newId;
    const QString cls = classFromLibId(chosenId).trimmed().toLower();
    if (!isPassiveClass(cls)) {
        const bool had = symbol.properties.contains(QStringLiteral("Value"));
        SymbolProperty& value = ensureSymbolProperty(symbol, QStringLiteral("Value"), target);
        value.value = target;
        if (!had) {
            value.hidden = false;
            if (!symbol.propertyOrder.contains(QStringLiteral("Value")))
                symbol.propertyOrder.append(QStringLiteral("Value"));
        }
    }
    const PartQuotes quotes = m_parts->quotesFor(target);
    const SupplierQuote& dq = quotes.digikey;
    const SupplierQuote& mq = quotes.mouser;
    QString datasheet = dq.datasheetUrl.trimmed();
    if (datasheet.isEmpty())
        datasheet = mq.datasheetUrl.trimmed();
    if (datasheet.isEmpty())
        datasheet = result.datasheetUrl.toString().trimmed();
    const QString footprint0 = propertyText(symbol, QStringLiteral("Footprint"));
    QString description0 = result.parametrics.value(QStringLiteral("Description")).trimmed();
    if (description0.isEmpty())
        description0 = propertyText(symbol, QStringLiteral("Description"));
    if (description0.isEmpty())
        description0 = symbol.description.trimmed();
    QString footprint;
    QString description;
    m_parts->resolvePackageAndDescription(target, footprint0, description0, &footprint, &description);
    setField(symbol, QStringLiteral("Footprint"), footprint);
    setField(symbol, QStringLiteral("Description"), description);
    if (!description.isEmpty())
        symbol.description = description;
    setField(symbol, QStringLiteral("Datasheet"), datasheet);
    qDebug().noquote() << "[fetch-nolib] footprint =" << footprint << "description =" << description;

    QString path;
    mergeReported(target, symbol, &path, library);
    if (!path.isEmpty())
        symbol.sourceFile = path;
    symbols->insert(newId, symbol);
    if (!path.isEmpty()) {
        QString ignored;
        symbols->reloadFile(path, &ignored);
    }
    if (ws.hooks.refreshPalette)
        ws.hooks.refreshPalette();

    ws.ensureCustomParts();
    CustomPart part = ws.partStore().get(target);
    part.mpn = target;
    part.symbolLibId = newId;
    part.symbolFile = path;
    part.usedSiteSymbol = dialog.mode != 1;
    if (!propertyText(symbol, QStringLiteral("Footprint")).isEmpty())
        part.footprint = propertyText(symbol, QStringLiteral("Footprint"));
    if (!symbol.description.trimmed().isEmpty())
        part.description = symbol.description.trimmed();
    FetchedParts::seedPartValue(part, cls);
    if (!datasheet.isEmpty())
        part.datasheet = datasheet;
    if (!result.manufacturer.trimmed().isEmpty())
        part.manufacturer = result.manufacturer.trimmed();
    m_parts->fillSupplierData(part);
    if (part.cls.trimmed().isEmpty()) {
        QString c = classFromLibId(chosenId);
        if (c.isEmpty())
            c = classFromSymbolDef(symbol);
        if (!c.isEmpty())
            part.cls = c;
    }
    part.pins.clear();
    for (const SymbolPin& pin : std::as_const(symbol.pins))
        part.pins.append({pin.name, pin.number});
    ws.partStore().put(part);
    ws.partStore().save();
    if (dialog.borrowed) {
        m_parts->dropPendingSymbolRemovals();
        ws.pruneCrossKeyedCustomParts();
    }
    m_parts->dropPendingSymbolRemovals();
    showStatus(tr("Fetched %1 into library '%2'.").arg(target, library), 5000);
    askWhatNext(tr("Fetched %1 into library '%2'. What next?").arg(target, library), newId);
}

void FetchFlowController::fetchBorrowedSymbol(int componentIndex, const QString& storeAsMpn, const QString& donorMpn)
{
    const QString d = donorMpn.trimmed();
    if (!m_parts->validIndex(componentIndex) || d.isEmpty())
        return;
    const QString s = storeAsMpn.trimmed();
    LibraryWorkspace& ws = m_session.libraries();
    QString file;
    const QString libId = ws.findSymbolLibIdForMpn(d);
    const SymbolDef* symbol = (libId.isEmpty() || !m_session.library()) ? nullptr : m_session.library()->find(libId);
    if (symbol && !symbol->sourceFile.isEmpty() && QFileInfo::exists(symbol->sourceFile))
        file = symbol->sourceFile;
    if (file.isEmpty()) {
        ws.ensureCustomParts();
        const QString stored = ws.partStore().get(d).symbolFile.trimmed();
        if (ws.partStore().contains(d) && !stored.isEmpty() && QFileInfo::exists(stored))
            file = stored;
    }
    if (file.isEmpty()) {
        QMessageBox::information(m_window, tr("Symbol not available"),
                                 tr("No local symbol found for %1 to borrow. Fetch %1 first (so its symbol is in the "
                                    "library), then borrow it.")
                                     .arg(d),
                                 QMessageBox::Ok);
        return;
    }
    // The part gets its own distributor data, never the donor's nor the last fetch's.
    fetchQuotesFor(s);
    if (!m_parts->validIndex(componentIndex))
        return;
    PartFetchResult result;
    result.mpn = d;
    result.localSymbolPath = file;
    applyFetchedSymbolChoice(componentIndex, result, s);
    if (m_parts->validIndex(componentIndex) && !s.isEmpty())
        m_parts->applyScrapedPartData(componentIndex, s);
    ws.reloadCustomParts();
}

QString FetchFlowController::registerBorrowedSymbol(const QString& storeAsMpn, const QString& donorMpn,
                                                    const QString& donorFile)
{
    const QString n = storeAsMpn.trimmed();
    const QString d = donorMpn.trimmed();
    SymbolLibrary* symbols = m_session.library();
    if (n.isEmpty() || donorFile.isEmpty() || !symbols)
        return {};
    SymbolMap map;
    QString error;
    if (!parseSymbolLibraryFile(donorFile, map, &error) || map.isEmpty()) {
        QMessageBox::warning(m_window, tr("Borrow symbol"),
                             tr("Could not load donor symbol %1: %2").arg(donorFile, error), QMessageBox::Ok);
        return {};
    }
    SymbolDef copy;
    FetchedParts::fetchedSymbolOf(donorFile, d, &copy);
    fetchQuotesFor(n);
    const QString newId = LibId(userLibraryNickname, n).format();
    copy.name = n;
    copy.libId = newId;
    QString footprint;
    QString description;
    m_parts->resolvePackageAndDescription(n, propertyText(copy, QStringLiteral("Footprint")),
                                          copy.description.trimmed(), &footprint, &description);
    const QString datasheet = m_parts->quoteDatasheet(n);
    setField(copy, QStringLiteral("Footprint"), footprint);
    setField(copy, QStringLiteral("Description"), description);
    if (!description.isEmpty())
        copy.description = description;
    setField(copy, QStringLiteral("Datasheet"), datasheet);
    setField(copy, QStringLiteral("Value"), n);
    QString path;
    mergeReported(n, copy, &path, userLibraryNickname);
    if (!path.isEmpty())
        copy.sourceFile = path;
    symbols->insert(newId, copy);
    if (!path.isEmpty()) {
        QString ignored;
        symbols->reloadFile(path, &ignored);
    }
    LibraryWorkspace& ws = m_session.libraries();
    if (ws.hooks.refreshPalette)
        ws.hooks.refreshPalette();
    ws.ensureCustomParts();
    CustomPart part = ws.partStore().get(n);
    part.mpn = n;
    part.symbolLibId = newId;
    part.symbolFile = path;
    part.usedSiteSymbol = true;
    if (part.refDesPrefix.trimmed().isEmpty())
        part.refDesPrefix = QStringLiteral("U");
    if (!footprint.isEmpty())
        part.footprint = footprint;
    if (!datasheet.isEmpty())
        part.datasheet = datasheet;
    if (!description.isEmpty())
        part.description = description;
    FetchedParts::seedPartValue(part, classFromSymbolDef(copy));
    m_parts->fillSupplierData(part);
    if (part.cls.trimmed().isEmpty() && !classFromSymbolDef(copy).isEmpty())
        part.cls = classFromSymbolDef(copy);
    part.pins.clear();
    for (const SymbolPin& pin : std::as_const(copy.pins))
        part.pins.append({pin.name, pin.number});
    ws.partStore().put(part);
    ws.partStore().save();
    showStatus(tr("Borrowed %1's symbol for %2 into '%3'.").arg(d, n, userLibraryNickname), 5000);
    return newId;
}
