/*
 * Runs the part-data fetches of the window and turns them into calls that give their caller a
 * plain answer. A launch on the shared CseFetchFlow reports through callbacks, so the methods here
 * that need its result start it and then wait in a local event loop until the closing callback has
 * run. Staged rows, donor lookups and quote lookups all work this way, after first trying what is
 * already stored. Events are handled during such a wait, so the document can change under a
 * caller. Choices are asked for in modal dialogs and then handed to m_store and m_parts, which do
 * the writing.
 */
#include "mainwindow/fetchflowcontroller.h"

#include "bom/fetchsymbolchoicedialog.h"
#include "fetch/secretsstore.h"
#include "mainwindow/csefetchflow.h"
#include "model/libid.h"
#include "model/partkeys.h"
#include "model/project.h"
#include "session/fetchedparts.h"
#include "session/fetchedpartstore.h"
#include "session/projectsession.h"
#include "symbols/custompartstore.h"
#include "symbols/libraryworkspace.h"
#include "symbols/symbollibrary.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>

// Members are initialised in the order the header declares them, and the store is built from
// *m_parts. Keep m_parts declared ahead of m_store, so that it is also destroyed after it.
FetchFlowController::FetchFlowController(QMainWindow* window, ProjectSession& session, SchematicScene* scene)
    : QObject(window)
    , m_window(window)
    , m_session(session)
    , m_scene(scene)
    , m_parts(std::make_unique<FetchedParts>(session))
    , m_store(std::make_unique<FetchedPartStore>(*m_parts))
{
    m_flow = new CseFetchFlow(window, *m_parts);
}

// Defined here because the header only forward-declares FetchedParts, and unique_ptr needs the
// complete type to delete it.
FetchFlowController::~FetchFlowController() = default;

void FetchFlowController::setSpinner(BusySpinner* spinner)
{
    m_flow->setSpinner(spinner);
}

void FetchFlowController::showStatus(const QString& text, int timeoutMs)
{
    if (m_window)
        m_window->statusBar()->showMessage(text, timeoutMs);
}

// Only dialog mode 1 counts as a library choice; every other mode is taken as the fetched symbol.
// No value means the dialog was not accepted, and undoing what was loaded for it is left to the
// caller.
std::optional<SymbolChoice> FetchFlowController::askSymbolChoice(QWidget* parent, const QString& mpn,
                                                                 const SymbolDef* fetched, const QString& partClass)
{
    FetchSymbolChoiceDialog dialog(mpn, fetched, m_session.library(), partClass, parent ? parent : m_window,
                                   LibraryWorkspace::onDiskLibraryNames(m_session.libraries().applicationFolder()));
    // The handler can run while the dialog is open and may itself start a fetch and wait for it,
    // which nests another event loop inside the dialog's own.
    dialog.setBorrowHandler([this](const QString& donor) { return resolveDonorSymbolLibId(donor); });
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    SymbolChoice choice;
    choice.kind = dialog.mode == 1 ? SymbolChoice::Kind::Library : SymbolChoice::Kind::Fetched;
    choice.libId = dialog.chosenLibId;
    choice.library = dialog.library.trimmed();
    choice.borrowed = dialog.borrowed;
    return choice;
}

// Each button exists only when its handler is set, so the null tests below keep an absent button
// from being compared with the clicked one. With neither handler set the box offers just Cancel.
void FetchFlowController::askWhatNext(const QString& text, const QString& libId)
{
    QMessageBox box(QMessageBox::Question, tr("Fetch complete"), text, QMessageBox::NoButton, m_window);
    QPushButton* open = openSymbolInEditor ? box.addButton(tr("Open Symbol Editor"), QMessageBox::AcceptRole) : nullptr;
    QPushButton* place = placeSymbol ? box.addButton(tr("Place Component"), QMessageBox::DestructiveRole) : nullptr;
    box.addButton(QMessageBox::Cancel);
    if (open)
        box.setDefaultButton(open);
    box.exec();
    if (open && box.clickedButton() == open)
        openSymbolInEditor(libId);
    else if (place && box.clickedButton() == place)
        placeSymbol(libId);
}

void FetchFlowController::saveAfterFetch()
{
    // A project without a path has no file to write to yet, so it is passed over without a
    // message.
    if (!m_session.project() || m_session.projectPath().isEmpty())
        return;
    QString error;
    if (m_session.save(&error))
        qInfo("[fetch-save] project archive written after fetch: %s", qPrintable(m_session.projectPath()));
    else
        showStatus(tr("Post-fetch save failed: %1").arg(error), 4000);
}

void FetchFlowController::fetchQuotesFor(const QString& mpn)
{
    const QString m = mpn.trimmed();
    if (m.isEmpty() || m_parts->hasQuotesFor(m) || !fetchProviderConfigured(true))
        return;
    QEventLoop loop;
    // The callback may run before launchCseFetch returns. Quitting a loop that has not started has
    // no effect, so without this flag the later exec would wait for a signal that has already gone
    // by. The lambdas may refer to locals because the method does not leave before the closing
    // callback.
    bool done = false;
    m_flow->launchCseFetch(
        m, -1, {},
        [&](bool, int, const QString&) {
            done = true;
            loop.quit();
        },
        CseFetchFlow::FetchScope::DistributorDataOnly);
    if (!done)
        loop.exec();
}

// ---- Donors ----

QString FetchFlowController::resolveDonorSymbolLibId(const QString& mpn)
{
    const QString d = mpn.trimmed();
    if (d.isEmpty() || !m_session.library())
        return {};
    // The cheapest source wins: a symbol already in the libraries, then a local donor file, and
    // only then a fetch.
    const QString known = m_session.libraries().findSymbolLibIdForMpn(d);
    if (!known.isEmpty())
        return known;
    QString file = m_store->donorSymbolFile(d);
    if (file.isEmpty()) {
        QEventLoop loop;
        bool done = false;
        QString fetchedPath;
        // The donor's fetch must not leave its quotes behind as the last ones, since later writes
        // fill the receiving part from them. They are saved here and put back once the wait is
        // over.
        const PartQuotes lastQuotes = m_parts->lastQuotes();
        m_flow->launchCseFetch(
            d, -1, [&](const PartFetchResult& r, int) { fetchedPath = r.localSymbolPath; },
            [&](bool, int, const QString&) {
                done = true;
                loop.quit();
            },
            CseFetchFlow::FetchScope::SymbolOnly);
        if (!done)
            loop.exec();
        m_parts->restoreLastQuotes(lastQuotes);
        // A reported path counts only when the file exists; otherwise the store is searched once
        // more. The result can still be empty, and loadDonorSymbol gets it as it is.
        file = (!fetchedPath.trimmed().isEmpty() && QFileInfo::exists(fetchedPath)) ? fetchedPath
                                                                                    : m_store->donorSymbolFile(d);
    }
    return m_store->loadDonorSymbol(d, file);
}

// ---- Staged BOM rows ----

bool FetchFlowController::fetchProviderConfigured(bool distributorDataOnly)
{
    // DigiKey counts only with both its id and its secret. With those two set and no Mouser key,
    // distributor data can be fetched but a full fetch cannot.
    const auto set = [](const char* name) { return !secretValue(QLatin1String(name)).trimmed().isEmpty(); };
    return set("mouser_api_key") || (distributorDataOnly && set("digikey_client_id") && set("digikey_client_secret"));
}

void FetchFlowController::installStagedRowHooks(StagedRowResolver::Hooks& hooks)
{
    // The hooks capture this controller, so they must not be called after it is gone.
    hooks.fetchStagedRow = [this](const QString& mpn, const QString& symbolLibId, const QString& library,
                                  StagedRowResolver::Fetch* fetch) {
        return fetchStagedRow(mpn, symbolLibId, library, fetch);
    };
    hooks.providerConfigured = [](bool distributorDataOnly) { return fetchProviderConfigured(distributorDataOnly); };
    hooks.resolveSymbolChoice = [this](QWidget* parent, const QString& mpn, const QString& symbolPath,
                                       const QString& library, const QString& cls) {
        return resolveStagedRowSymbolChoice(parent, mpn, symbolPath, library, cls);
    };
    hooks.resolvePackageAndDescription = [this](const QString& mpn, const QString& fallbackPackage,
                                                const QString& fallbackDescription, QString* package,
                                                QString* description) {
        const PackageAndDescription settled =
            m_parts->resolvePackageAndDescription(mpn, fallbackPackage, fallbackDescription);
        if (package)
            *package = settled.package;
        if (description)
            *description = settled.description;
    };
}

// Tries the stored part first, then the row's own symbol with a stored part, then the provider
// check, and fetches last. Each step that settles the row returns at once.
bool FetchFlowController::fetchStagedRow(const QString& mpn, const QString& symbolLibId, const QString& library,
                                         StagedRowResolver::Fetch* fetch)
{
    StagedRowResolver::Fetch out;
    // Every return goes through here, so the caller gets the whole record on success and failure
    // alike, and may pass null when it needs only the answer.
    const auto finish = [&](bool resolved) {
        if (fetch)
            *fetch = out;
        return resolved;
    };
    const QString m = mpn.trimmed();
    if (m.isEmpty()) {
        out.error = QStringLiteral("no MPN assigned");
        return finish(false);
    }
    // The row's symbol copied under the MPN, as a fetched part's own, and the row's library kept.
    const auto keepRowSymbol = [&](const QString& given) {
        m_store->recordStorageLibrary(m, library);
        const QString id = given.trimmed();
        if (id.isEmpty())
            return;
        const LibId parsed = LibId::parse(id);
        // An id without a nickname yields an empty name, which never equals the MPN, so it is
        // copied. For MPN ABC123, a library symbol named ABC123 is left alone, while one named R
        // is copied under ABC123. When the copy fails, out.libId stays unset and the row still
        // counts as resolved.
        const QString name = parsed.hasNickname() ? parsed.name() : QString();
        if (name == m)
            return;
        const QString newId = m_store->materialize(m, id, library);
        if (!newId.isEmpty())
            out.libId = newId;
    };
    if (m_parts->customPartSymbolForMpn(m, nullptr)) {
        keepRowSymbol(symbolLibId);
        return finish(true);
    }
    const QString rowId = symbolLibId.trimmed();
    SymbolLibrary* symbols = m_session.library();
    LibraryWorkspace& ws = m_session.libraries();
    // Comes before partStore() is read for the stored part below.
    ws.ensureCustomParts();
    if (!rowId.isEmpty() && symbols && symbols->find(rowId) && !ws.partStore().get(m).mpn.trimmed().isEmpty()) {
        keepRowSymbol(rowId);
        return finish(true);
    }
    // Without a provider nothing is fetched, so nothing changes but the row's status: a row with a
    // symbol keeps it as it is (no copy under the MPN, no library written), one without waits
    // until it has one.
    if (!fetchProviderConfigured(!rowId.isEmpty())) {
        // The check asked for the same scope that the launch below would use. With DigiKey alone
        // configured, a row that has a symbol goes on to its fetch, while one without ends here
        // with NoKey.
        const QString why = QStringLiteral("no fetch provider configured");
        if (rowId.isEmpty()) {
            out.error = why;
            out.cause = QuoteFailure::NoKey;
            return finish(false);
        }
        out.note = why;
        out.nothingFetched = true;
        return finish(true);
    }
    QEventLoop loop;
    bool ok = false;
    bool hasSymbol = false;
    bool done = false;
    QString message;
    m_flow->launchCseFetch(
        m, -1,
        [&](const PartFetchResult& r, int) {
            // Success is judged by this callback having run; the flag passed to the closing
            // callback is ignored, and only its text is kept for the error.
            ok = true;
            hasSymbol = !r.localSymbolPath.trimmed().isEmpty() || !r.kicadSymUrl.isEmpty();
            out.result = r;
        },
        [&](bool, int, const QString& text) {
            message = text;
            done = true;
            loop.quit();
        },
        rowId.isEmpty() ? CseFetchFlow::FetchScope::Full : CseFetchFlow::FetchScope::DistributorDataOnly);
    if (!done)
        loop.exec();
    // Only a row without its own symbol can fail this way, because the other rows asked for
    // distributor data alone. The fetched result stays in the record.
    if (ok && rowId.isEmpty() && !hasSymbol) {
        out.noSymbol = true;
        out.error = QStringLiteral("no symbol found for this MPN");
        return finish(false);
    }
    if (ok) {
        keepRowSymbol(symbolLibId);
        return finish(true);
    }
    out.error = message.isEmpty() ? QStringLiteral("MPN not found") : message;
    // The cause is replaced only when the flow names one, so None does not overwrite what the
    // record already holds.
    if (m_flow->lastFailure() != QuoteFailure::None)
        out.cause = m_flow->lastFailure();
    return finish(false);
}

QString FetchFlowController::resolveStagedRowSymbolChoice(QWidget* parent, const QString& mpn,
                                                          const QString& localSymbolPath, const QString& library,
                                                          const QString& classHint)
{
    const QString m = mpn.trimmed();
    if (!m_session.library() || m.isEmpty())
        return {};
    SymbolDef fetched;
    const bool haveFetched = FetchedParts::fetchedSymbolOf(localSymbolPath, m, &fetched);
    const std::optional<SymbolChoice> choice = askSymbolChoice(parent, m, haveFetched ? &fetched : nullptr, classHint);
    if (!choice) {
        // Donor symbols loaded just to be offered in the dialog have no use once it is rejected.
        m_parts->dropPendingSymbolRemovals();
        return {};
    }
    return m_store->storeStagedChoice(m, haveFetched ? &fetched : nullptr, *choice, library);
}
