/*
 * Fetches a part by its MPN: first the maker, package and datasheet from the distributors, then
 * the symbol from Component Search Engine. launchCseFetch runs the stages in order; the
 * distributor queries go to worker threads while a nested event loop keeps the window responsive,
 * and the last stage comes back through handleCseFetchResult. Because events are handled during a
 * fetch, m_fetchRunning keeps a second one out, and m_fetchCancelled and m_dialog can change while
 * a stage waits. A path that ends a fetch has to clear m_fetchRunning, or later launches are
 * refused.
 */
#include "mainwindow/csefetchflow.h"

#include "bom/fetchprogressdialog.h"
#include "canvas/busyspinner.h"
#include "fetch/configdir.h"
#include "fetch/csempnscraper.h"
#include "fetch/csepartidcache.h"
#include "fetch/cseprovider.h"
#include "fetch/supplierquote.h"
#include "model/outofmemory.h"
#include "session/fetchedparts.h"
#include "session/projectsession.h"
#include "symbols/libraryworkspace.h"
#include "symbols/symbollibrary.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QInputDialog>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <memory>

// What the CSE stage hands on to its result handler.
struct CseFetchFlow::CseContext
{
    QString mpn;
    ResultCallback onResult;
    StatusCallback onStatus;
    QString productDetailUrl;
    QString package;
    // Names which distributor field the package was taken from; it travels with the result beside
    // the package.
    QString packageSource;
    // Mouser's own wording of the maker, or `manufacturer` when Mouser gave none. It goes into the
    // result, whereas `manufacturer` is what the provider and the part id cache are given.
    QString manufacturerText;
    QString description;
    QString datasheet;
    QString manufacturer;
    // Decides what the result handler does with the part id cache: a new id is stored after a
    // success, a cached one is dropped after a failure.
    bool usedCachedPartId = false;
};

CseFetchFlow::CseFetchFlow(QMainWindow* window, FetchedParts& parts)
    : QObject(window)
    , m_window(window)
    , m_parts(parts)
{ }

CseFetchFlow::~CseFetchFlow() = default;

void CseFetchFlow::setSpinner(BusySpinner* spinner)
{
    m_spinner = spinner;
}

void CseFetchFlow::showStatus(const QString& text, int timeoutMs)
{
    if (m_window)
        m_window->statusBar()->showMessage(text, timeoutMs);
}

void CseFetchFlow::showProgress(const QString& text)
{
    // Remembered so that endProgress can tell this text from a message shown by something else.
    m_progress = text;
    showStatus(text);
}

void CseFetchFlow::endProgress()
{
    // Only our own progress goes: a message something else showed since stays.
    if (m_window && !m_progress.isEmpty() && m_window->statusBar()->currentMessage() == m_progress)
        m_window->statusBar()->clearMessage();
    m_progress.clear();
}

void CseFetchFlow::addStep(const QString& text)
{
    if (m_dialog) {
        // The launch runs on the GUI thread, so without handling events here the new step would
        // not be painted until the next wait. A click on cancel can be handled in the same call,
        // so m_dialog may be null when addStep returns.
        m_dialog->addStep(text);
        QCoreApplication::processEvents();
    }
}

void CseFetchFlow::failWith(const QString& text)
{
    endProgress();
    if (m_dialog) {
        // The dialog is let go, not finished, so the cause can stay on screen. With m_dialog null,
        // neither a later finishDialog nor a cancel from that old dialog affects the next fetch.
        m_dialog->failStep(text);
        m_dialog = nullptr;
    }
    m_fetchRunning = false;
}

void CseFetchFlow::finishDialog()
{
    endProgress();
    if (m_dialog) {
        FetchProgressDialog* dialog = m_dialog;
        // Cleared before finish(), so that a cancel request sent while the dialog closes no longer
        // matches m_dialog and is ignored by onCancelRequested.
        m_dialog = nullptr;
        dialog->finish();
    }
    m_fetchRunning = false;
}

bool CseFetchFlow::cancelledAfterStage(int idx, const StatusCallback& onStatus)
{
    // Called after a wait in launchCseFetch, which returns at once on true. The flag is set by a
    // cancel and by the watchdog alike, so a timeout is also reported as "cancelled". It stays set
    // until the next launch clears it.
    if (!m_fetchCancelled)
        return false;
    endProgress();
    m_dialog = nullptr;
    m_fetchRunning = false;
    m_fetchComponentIndex = -1;
    if (onStatus)
        onStatus(false, idx, QStringLiteral("cancelled"));
    return true;
}

void CseFetchFlow::onCancelRequested(FetchProgressDialog* dialog)
{
    // A dialog left open by an earlier, failed fetch must not cancel the one now running.
    if (!dialog || dialog != m_dialog)
        return;
    m_fetchCancelled = true;
    // This wakes the nested loop but does not end the wait: runBlockingWorkersOffThread goes back
    // into the loop until its jobs end or its time is up, and the launch then finds the flag in
    // cancelledAfterStage.
    if (m_blockingRunLoop)
        m_blockingRunLoop->quit();
    if (m_spinner)
        m_spinner->stop();
    if (m_provider) {
        CseProvider* provider = m_provider;
        // Cuts the phase and result signals, so a cancelled fetch cannot reach
        // handleCseFetchResult. Clearing m_provider is how launchCseFetch learns of the cancel
        // once fetch() returns.
        provider->disconnect(this);
        m_provider = nullptr;
        if (provider->isFetching()) {
            // Its fetch is still on the stack: it returns once it sees the request, and the
            // launch reports the cancellation and lets the provider go then.
            provider->cancel();
        } else {
            provider->deleteLater();
            reportCseCancelled();
        }
    } else if (!m_blockingRunLoop) {
        // Neither a worker wait nor a provider is active, so the fetch is released here. During a
        // worker wait m_fetchRunning stays set instead, which refuses a new launch until
        // cancelledAfterStage has ended this one.
        m_fetchRunning = false;
        m_fetchComponentIndex = -1;
    }
    m_dialog = nullptr;
    endProgress();
    showStatus(tr("Fetch cancelled."), 4000);
}

void CseFetchFlow::reportCseCancelled()
{
    endProgress();
    const int idx = m_fetchComponentIndex;
    // The callback is taken out and the state reset before it is called. It therefore fires once
    // at most, and it may itself launch another fetch without having that one's state wiped
    // afterwards.
    const StatusCallback status = std::exchange(m_cseStatus, StatusCallback());
    m_fetchRunning = false;
    m_fetchComponentIndex = -1;
    if (status)
        status(false, idx, QStringLiteral("cancelled"));
}

bool CseFetchFlow::runBlockingOffThread(const Job& job)
{
    return runBlockingWorkersOffThread({job});
}

bool CseFetchFlow::runBlockingWorkersOffThread(const QList<Job>& jobs)
{
    // After a cancel no further work is started, so a later stage fails at once.
    if (m_fetchCancelled)
        return false;
    if (jobs.isEmpty())
        return true;
    QEventLoop loop;
    // Points at a local object, so it has to be cleared before this method returns;
    // onCancelRequested also reads it to see whether a worker wait is active.
    m_blockingRunLoop = &loop;
    int finished = 0;
    bool timedOut = false;
    QList<QThread*> threads;
    QList<bool> ended;
    // Shared with the threads, which an abandoned wait leaves running.
    auto outOfMemory = std::make_shared<std::atomic_bool>(false);
    for (int i = 0; i < jobs.size(); ++i) {
        // The job and the flag are copied into the thread, since an abandoned thread can outlive
        // this call and its locals.
        QThread* thread = QThread::create([job = jobs.at(i), outOfMemory] {
            if (ranOutOfMemory(job))
                *outOfMemory = true;
        });
        threads.append(thread);
        ended.append(false);
        // With the loop as context object the handler runs in this thread, so `ended` and
        // `finished` need no lock. `i` is captured by value because the loop variable has moved on
        // by then.
        connect(thread, &QThread::finished, &loop, [&, i] {
            ended[i] = true;
            ++finished;
            loop.quit();
        });
    }
    QTimer watchdog;
    watchdog.setSingleShot(true);
    connect(&watchdog, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        // Callers ignore the return value and look at this flag, so a timeout stops the launch in
        // the same way as a cancel.
        m_fetchCancelled = true;
        loop.quit();
    });
    watchdog.start(m_watchdogMs);
    // The threads start after the last connection is made, so no finish is missed, however short
    // the job.
    for (QThread* thread : std::as_const(threads))
        thread->start(QThread::InheritPriority);
    // A cancel only quits the loop; the wait ends with the jobs or the watchdog.
    while (finished < jobs.size() && !timedOut)
        loop.exec();
    watchdog.stop();
    m_blockingRunLoop = nullptr;
    bool allEnded = true;
    for (int i = 0; i < threads.size(); ++i) {
        QThread* thread = threads.at(i);
        // The handlers refer to locals of this call, so they are cut off before it returns.
        thread->disconnect(&loop);
        // isFinished covers a thread that has ended but whose signal has not been handled yet.
        // wait() comes before delete because destroying a QThread that is still running aborts the
        // program.
        if (ended.at(i) || thread->isFinished()) {
            thread->wait();
            delete thread;
        } else {
            // Abandoned: it finishes on its own and is deleted then; what it writes is discarded.
            allEnded = false;
            connect(thread, &QThread::finished, thread, &QObject::deleteLater);
        }
    }
    if (*outOfMemory)
        showStatus(outOfMemoryMessage(), 8000);
    return allEnded && !timedOut && !m_fetchCancelled && !*outOfMemory;
}

CseFetchFlow::ExistingSymbol CseFetchFlow::askSymbolOverwrite(const QString& symbolsDir, const QString& mpn)
{
    // Either is enough: a file under the fetched name, or a symbol for this MPN anywhere in the
    // loaded libraries.
    const bool exists = QFileInfo::exists(QDir(symbolsDir).filePath(fetchedSymbolFileName(mpn))) ||
        !m_parts.session().libraries().findSymbolLibIdForMpn(mpn).isEmpty();
    if (!exists)
        return ExistingSymbol::None;
    QMessageBox box(QMessageBox::Warning, tr("Symbol already exists"), tr("A symbol named %1 already exists.").arg(mpn),
                    QMessageBox::NoButton, m_window);
    box.setInformativeText(tr("Use the existing symbol or overwrite it?"));
    QPushButton* use = box.addButton(tr("Use"), QMessageBox::AcceptRole);
    QPushButton* fresh = box.addButton(tr("Overwrite (fresh)"), QMessageBox::DestructiveRole);
    QPushButton* dataOnly = box.addButton(tr("Overwrite data only"), QMessageBox::DestructiveRole);
    box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(use);
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    if (clicked == use)
        return ExistingSymbol::Use;
    if (clicked == dataOnly)
        return ExistingSymbol::OverwriteDataOnly;
    if (clicked == fresh) {
        // Answering No here does not lead back to the first question: it falls through to
        // Cancelled, as do Cancel and closing the box.
        const auto answer = QMessageBox::question(
            m_window, tr("Confirm overwrite"),
            tr("Are you sure you want to overwrite the existing symbol '%1'? This cannot be undone.").arg(mpn),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer == QMessageBox::Yes)
            return ExistingSymbol::OverwriteFresh;
    }
    return ExistingSymbol::Cancelled;
}

void CseFetchFlow::launchCseFetch(const QString& mpn, int idx, ResultCallback onResult, StatusCallback onStatus,
                                  FetchScope scope)
{
    const bool borrowOnly = scope == FetchScope::SymbolOnly;
    const bool keepSymbol = scope == FetchScope::DistributorDataOnly;
    const QString m = mpn.trimmed();
    m_lastFailure = QuoteFailure::None;
    if (m.isEmpty()) {
        if (onStatus)
            onStatus(false, idx, QStringLiteral("empty MPN"));
        return;
    }
    if (m_fetchRunning) {
        showStatus(tr("A CSE fetch is already running; please wait."), 4000);
        if (onStatus)
            onStatus(false, idx, QStringLiteral("fetch already running"));
        return;
    }
    // No fetch is running at this point, so a dialog still held belongs to an earlier one and is
    // finished before m_dialog is reused.
    if (m_dialog)
        finishDialog();
    // Taken before any event is processed, so that a launch from a timer meanwhile is refused.
    m_fetchCancelled = false;
    m_fetchRunning = true;
    m_fetchComponentIndex = idx;

    auto* dialog = new FetchProgressDialog(m, m_window, borrowOnly);
    // The dialog deletes itself when closed, which is why it is later hidden rather than closed
    // while another question is open.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_dialog = dialog;
    connect(dialog, &FetchProgressDialog::cancelRequested, this, [this, dialog] { onCancelRequested(dialog); });
    dialog->addStep(borrowOnly ? tr("Borrowing symbol only (no part data)\u2026")
                               : tr("Resolving manufacturer via Mouser\u2026"));
    dialog->show();
    dialog->raise();
    QCoreApplication::processEvents();

    showProgress(borrowOnly ? tr("Resolving %1 via Mouser...").arg(m)
                            : tr("Resolving %1 via Mouser + DigiKey...").arg(m));
    // The step that asks runs until the answers are in: only then is it ticked, or marked failed.
    // A full fetch's first step is that step already.
    if (borrowOnly)
        addStep(tr("Querying Mouser (manufacturer / price / datasheet)\u2026"));

    // The jobs own their quotes with this call, so an abandoned job never writes into freed memory.
    auto mouserQuote = std::make_shared<SupplierQuote>();
    auto digikeyQuote = std::make_shared<SupplierQuote>();
    // Both distributors are asked at the same time, so the wait lasts as long as the slower one.
    // Borrowing a symbol leaves DigiKey out, and its quote stays as constructed.
    QList<Job> jobs{[mouserQuote, m] { *mouserQuote = mouser(m, 0, QString()); }};
    if (!borrowOnly)
        jobs.append([digikeyQuote, m] { *digikeyQuote = digikey(m, 0); });
    runBlockingWorkersOffThread(jobs);
    // This check has to come before the quotes are read: after a timeout an abandoned job may
    // still be writing to them.
    if (cancelledAfterStage(idx, onStatus))
        return;

    SupplierQuote mq = *mouserQuote;
    const SupplierQuote dq = *digikeyQuote;
    // The log says what each distributor did: the Mouser step is ticked only when Mouser named
    // the maker, and a distributor that failed is named with its cause.
    int n = mq.manufacturers.size();
    if (m_dialog) {
        if (n > 0)
            m_dialog->completeRunningStep();
        else
            m_dialog->failRunningStep(mq.error.isEmpty() ? tr("Mouser named no manufacturer") : quoteFailureText(mq));
        if (!borrowOnly && !dq.error.isEmpty())
            m_dialog->failRunningStep(quoteFailureText(dq));
    }
    // Neither distributor answered: "not found" only when both said so, else each one's cause.
    const auto neitherAnswered = [&] {
        // Reads mq and dq by reference, so when it runs after a re-query it speaks of the newer
        // Mouser quote.
        m_lastFailure = combinedFailure(mq, dq);
        if (mq.failure == QuoteFailure::NotListed && dq.failure == QuoteFailure::NotListed) {
            failWith(
                tr("MPN not found at Mouser or DigiKey: %1\n(Mouser: %2; DigiKey: %3)").arg(m, mq.error, dq.error));
            if (onStatus)
                onStatus(false, idx, QStringLiteral("MPN not found at Mouser or DigiKey"));
            return;
        }
        const QString mouserWhy = quoteFailureText(mq);
        const QString digikeyWhy = quoteFailureText(dq);
        failWith(tr("No data from Mouser or DigiKey for %1\n(%2; %3)").arg(m, mouserWhy, digikeyWhy));
        if (onStatus)
            onStatus(false, idx, mouserWhy + QStringLiteral("; ") + digikeyWhy);
    };
    // With the symbol kept, the maker is not needed for a CSE search, so a DigiKey answer alone is
    // enough to go on. In the other scopes a missing maker ends the fetch below.
    if (n == 0 && keepSymbol) {
        if (!dq.error.isEmpty()) {
            neitherAnswered();
            return;
        }
    } else if (n == 0) {
        // The lookup's own cause, in words a user can act on (no key, not reached, not listed).
        const QString why = quoteFailureText(mq);
        // An answer without an error and without a maker counts as not listed.
        m_lastFailure = mq.failure == QuoteFailure::None ? QuoteFailure::NotListed : mq.failure;
        failWith(why.isEmpty() ? tr("Mouser found no manufacturer for %1.").arg(m)
                               : tr("Mouser lookup failed: %1").arg(why));
        if (onStatus) {
            onStatus(false, idx,
                     why.isEmpty() ? QStringLiteral("no manufacturer") : QStringLiteral("Mouser lookup: %1").arg(why));
        } else {
            // Without a status callback the caller would not hear of the failure, so a message box
            // tells the user instead.
            QMessageBox::warning(m_window, tr("Fetch failed"),
                                 why.isEmpty()
                                     ? tr("Mouser found no manufacturer for %1. Check the MPN spelling.").arg(m)
                                     : tr("Mouser lookup failed for %1:\n%2").arg(m, why),
                                 QMessageBox::Ok);
        }
        return;
    } else if (n >= 2) {
        addStep(tr("Mouser returned %1 manufacturers -- choose one\u2026").arg(n));
        bool ok = false;
        QWidget* parent = m_dialog ? static_cast<QWidget*>(m_dialog.data()) : m_window;
        const QString choice =
            QInputDialog::getItem(parent, tr("Choose manufacturer"),
                                  tr("Mouser returned multiple manufacturers for %1.\nChoose the one you want:").arg(m),
                                  mq.manufacturers, 0, false, &ok);
        // The choice box runs its own event loop, so the fetch can be cancelled behind it. This is
        // tested first, so that a cancel is not reported as an ambiguous manufacturer.
        if (cancelledAfterStage(idx, onStatus))
            return;
        if (!ok || choice.trimmed().isEmpty()) {
            failWith(tr("Ambiguous MPN: Mouser returned multiple manufacturers (%1).")
                         .arg(mq.manufacturers.join(QStringLiteral(", "))));
            if (onStatus)
                onStatus(false, idx, QStringLiteral("ambiguous manufacturer"));
            return;
        }
        addStep(tr("Re-querying Mouser as %1\u2026").arg(choice));
        // A new quote, not mouserQuote: the first answer stays in mq until the second has proved
        // usable.
        auto requery = std::make_shared<SupplierQuote>();
        runBlockingOffThread([requery, m, choice] { *requery = mouser(m, 0, choice); });
        if (cancelledAfterStage(idx, onStatus))
            return;
        if (requery->manufacturers.isEmpty()) {
            const QString text = requery->error.isEmpty()
                ? tr("Mouser returned no parts for %1 from %2.").arg(m, choice)
                : tr("Mouser lookup failed: %1").arg(quoteFailureText(*requery));
            failWith(text);
            if (onStatus)
                onStatus(false, idx, text);
            return;
        }
        mq = *requery;
        n = mq.manufacturers.size();
    }

    // The distributor facts.
    CseContext ctx;
    ctx.mpn = m;
    ctx.onResult = onResult;
    ctx.onStatus = onStatus;
    // The maker list can be empty here when the symbol is kept and DigiKey alone answered; its
    // maker is used then.
    ctx.manufacturer = mq.manufacturers.isEmpty() ? dq.manufacturer.trimmed() : mq.manufacturers.first();
    ctx.productDetailUrl = mq.productDetailUrl;
    // The first filled field wins: DigiKey's device package, then its package case, then Mouser's.
    // With "SOT-23-3" as device package and "TO-236-3" as package case, the package is "SOT-23-3".
    // When borrowing, DigiKey was not asked, so Mouser's is the one that can apply.
    if (!dq.supplierDevicePackage.trimmed().isEmpty()) {
        ctx.package = dq.supplierDevicePackage.trimmed();
        ctx.packageSource = QStringLiteral("digikey-supplier-device-package");
    } else if (!dq.packageCase.trimmed().isEmpty()) {
        ctx.package = dq.packageCase.trimmed();
        ctx.packageSource = QStringLiteral("digikey-package-case");
    } else if (!mq.packageCase.trimmed().isEmpty()) {
        ctx.package = mq.packageCase.trimmed();
        ctx.packageSource = QStringLiteral("mouser-packagecase");
    }
    ctx.manufacturerText = mq.manufacturer.isEmpty() ? ctx.manufacturer : mq.manufacturer;
    ctx.description = mq.description;
    ctx.datasheet = mq.datasheetUrl;
    // For a borrowed symbol both quotes are passed on empty, so the lender's distributor data is
    // not recorded as this fetch's.
    m_parts.setLastQuotes(m, borrowOnly ? SupplierQuote() : mq, dq);

    // Mouser can name a maker and still report an error, so this case is not caught by the tests
    // on n above.
    if (!borrowOnly && !mq.error.isEmpty() && !dq.error.isEmpty()) {
        neitherAnswered();
        return;
    }

    if (keepSymbol) {
        PartFetchResult r;
        r.mpn = m;
        r.productDetailUrl = ctx.productDetailUrl;
        if (!ctx.package.isEmpty()) {
            r.parametrics.insert(QStringLiteral("Package / Case"), ctx.package);
            if (!ctx.packageSource.isEmpty())
                r.parametrics.insert(QStringLiteral("__package_case_source"), ctx.packageSource);
        }
        if (!ctx.manufacturerText.isEmpty())
            r.manufacturer = ctx.manufacturerText;
        if (!ctx.description.trimmed().isEmpty())
            r.parametrics.insert(QStringLiteral("Description"), ctx.description);
        if (!ctx.datasheet.isEmpty())
            r.datasheetUrl = QUrl(ctx.datasheet);
        addStep(tr("Symbol already chosen -- distributor data only (no CSE fetch)."));
        finishDialog();
        // finishDialog has already cleared m_fetchRunning, and the index goes before the callback
        // runs, so onResult may start the next fetch.
        m_fetchComponentIndex = -1;
        if (onResult)
            onResult(r, idx);
        showStatus(tr("Distributor data fetched for %1 (symbol kept)").arg(m), 5000);
        if (onStatus)
            onStatus(true, idx, QString());
        return;
    }

    const QString configDirPath = m_parts.session().libraries().configFolder();
    const QString symbolsDir = configDirPath + QStringLiteral("/symbols/fetched");
    QDir().mkpath(symbolsDir);
    const QString datasheetsDir = configDirPath + QStringLiteral("/datasheets");
    const QString footprintsDir = configDirPath + QStringLiteral("/footprints");

    addStep(tr("Checking for an existing symbol\u2026"));
    if (m_dialog)
        m_dialog->hide();
    const ExistingSymbol choice = askSymbolOverwrite(symbolsDir, m);
    if (m_dialog) {
        m_dialog->show();
        m_dialog->raise();
    }
    if (choice == ExistingSymbol::Use || choice == ExistingSymbol::OverwriteDataOnly) {
        bindExisting(m, idx, choice, symbolsDir, onResult, onStatus);
        return;
    }
    if (choice == ExistingSymbol::Cancelled) {
        finishDialog();
        showStatus(tr("Fetch cancelled."), 3000);
        if (onStatus)
            onStatus(false, idx, QStringLiteral("cancelled"));
        return;
    }

    // The CSE stage.
    ensureWebEngineProcessPath();
    m_fetchRunning = true;
    m_fetchComponentIndex = idx;
    auto* provider = new CseProvider(this);
    m_provider = provider;
    provider->manufacturer = ctx.manufacturer;
    provider->symbolsDir = symbolsDir;
    provider->datasheetsDir = datasheetsDir;
    provider->footprintsDir = footprintsDir;
    // The cache is looked up by MPN and maker together. ctx must be complete before the connect
    // below, which copies it.
    const QString partId = cachedCsePartId(m, ctx.manufacturer);
    if (!partId.isEmpty()) {
        provider->csePartId = partId;
        ctx.usedCachedPartId = true;
        showProgress(tr("Using cached CSE part data for %1...").arg(m));
        addStep(tr("Using cached part data (skipping resolve)\u2026"));
    }
    if (m_spinner)
        m_spinner->start();
    showProgress(tr("Fetching %1 from Component Search Engine...").arg(m));
    addStep(tr("Fetching symbol from Component Search Engine\u2026"));
    connect(provider, &CseProvider::phaseChanged, this, [this](const QString& text) {
        if (text.isEmpty())
            return;
        showProgress(text);
        if (m_dialog)
            m_dialog->setStatusText(text);
        QCoreApplication::processEvents();
    });
    // Kept in a member because a cancel is reported outside the result handler, where ctx cannot
    // be reached.
    m_cseStatus = onStatus;
    // ctx is captured by value, since the result may arrive after this call has returned.
    connect(provider, &IPartProvider::finished, this,
            [this, ctx](const PartFetchResult& result) { handleCseFetchResult(result, ctx); });
    provider->fetch(m);
    // Cancelled while it ran: only now, with its fetch returned, may it go.
    if (m_provider != provider) {
        provider->deleteLater();
        reportCseCancelled();
    }
}

void CseFetchFlow::bindExisting(const QString& m, int idx, ExistingSymbol choice, const QString& symbolsDir,
                                const ResultCallback& onResult, const StatusCallback& onStatus)
{
    const bool overwrite = choice == ExistingSymbol::OverwriteDataOnly;
    const QString libId = m_parts.session().libraries().findSymbolLibIdForMpn(m);
    // The path starts as the place a fetched symbol is saved under. The library's own source file
    // replaces it when the library knows the symbol and that file exists.
    QString path = QDir(symbolsDir).filePath(fetchedSymbolFileName(m));
    if (!libId.isEmpty()) {
        const SymbolLibrary* symbols = m_parts.session().library();
        const SymbolDef* symbol = symbols ? symbols->find(libId) : nullptr;
        if (symbol && !symbol->sourceFile.isEmpty() && QFileInfo::exists(symbol->sourceFile))
            path = symbol->sourceFile;
    }
    // A component index means the symbol is bound and the data filled in right here. Without one
    // (idx below 0) there is nothing to bind, and the caller gets the symbol through onResult
    // further down.
    if (idx >= 0) {
        if (!libId.isEmpty()) {
            m_parts.changeSymbol(idx, libId);
            showStatus(tr("Bound %1 to existing symbol %2.").arg(m, libId), 4000);
        } else if (QFileInfo::exists(path)) {
            m_parts.changeSymbol(idx, path);
            showStatus(tr("Bound %1 to existing symbol.").arg(m), 4000);
        }
        // `overwrite` is true for "Overwrite data only" and false for "Use"; the symbol is bound
        // in the same way for both.
        m_parts.backfillFromFetch(idx, m, overwrite);
    }
    finishDialog();
    if (idx < 0 && onResult) {
        PartFetchResult r;
        r.mpn = m;
        // Tells the receiver that no download took place. It holds the library id, or "1" when the
        // symbol was found as a file alone; the path below then names that file. A library symbol
        // without a file gives its id in both places.
        r.parametrics.insert(QStringLiteral("kvr_used_existing"), libId.isEmpty() ? QStringLiteral("1") : libId);
        r.localSymbolPath = QFileInfo::exists(path) ? path : libId;
        onResult(r, idx);
    }
    if (onStatus)
        onStatus(true, idx, QString());
}

void CseFetchFlow::handleCseFetchResult(const PartFetchResult& result, const CseContext& ctx)
{
    endProgress();
    if (m_spinner)
        m_spinner->stop();
    // The index is saved and the fetch state reset before any callback runs, so a callback can
    // launch again.
    const int idx = m_fetchComponentIndex;
    m_fetchRunning = false;
    m_fetchComponentIndex = -1;
    // From here ctx.onStatus reports the outcome, so the member copy is dropped and cannot report
    // a second time.
    m_cseStatus = {};
    if (m_provider) {
        m_provider->disconnect(this);
        // deleteLater, because this method runs inside a signal of the provider, which must
        // outlive the call.
        m_provider->deleteLater();
        m_provider = nullptr;
    }
    const QString& m = ctx.mpn;
    if (result.error.isEmpty()) {
        if (!ctx.usedCachedPartId) {
            const QString id = result.parametrics.value(QStringLiteral("cse_part_id"));
            if (!id.isEmpty())
                storeCsePartId(m, ctx.manufacturer, id);
        }
        PartFetchResult r = result;
        r.productDetailUrl = ctx.productDetailUrl;
        if (!ctx.package.isEmpty()) {
            // Package and description from the distributors replace what CSE sent, while maker and
            // datasheet just fill gaps. If CSE names a datasheet, that one stays even when Mouser
            // has another.
            r.parametrics.insert(QStringLiteral("Package / Case"), ctx.package);
            if (!ctx.packageSource.isEmpty())
                r.parametrics.insert(QStringLiteral("__package_case_source"), ctx.packageSource);
        }
        if (r.manufacturer.trimmed().isEmpty() && !ctx.manufacturerText.isEmpty())
            r.manufacturer = ctx.manufacturerText;
        if (!ctx.description.trimmed().isEmpty())
            r.parametrics.insert(QStringLiteral("Description"), ctx.description);
        if (r.datasheetUrl.isEmpty() && !ctx.datasheet.isEmpty())
            r.datasheetUrl = QUrl(ctx.datasheet);
        addStep(tr("Symbol downloaded. Applying\u2026"));
        finishDialog();
        if (ctx.onResult)
            ctx.onResult(r, idx);
        showStatus(tr("CSE fetch complete for %1").arg(m), 5000);
        if (ctx.onStatus)
            ctx.onStatus(true, idx, QString());
        return;
    }
    if (ctx.usedCachedPartId) {
        // The failure may be due to the cached id, so it is forgotten and the next fetch resolves
        // the part anew.
        forgetCsePartId(m, ctx.manufacturer);
        qInfo("[fetch] dropped stale CSE partID cache entry for %s (cached download failed: %s)", qUtf8Printable(m),
              qUtf8Printable(result.error));
    }
    showStatus(tr("CSE: no symbol for %1 (%2). Choose / borrow a body.").arg(m, result.error), 6000);
    finishDialog();
    if (ctx.onStatus)
        ctx.onStatus(false, idx, result.error);
    // A failed download still delivers a result after the failed status. Its error and symbol path
    // are cleared and the MPN is filled in, so the receiver gets a part without a symbol and can
    // offer another body.
    PartFetchResult r = result;
    r.error.clear();
    r.localSymbolPath.clear();
    if (r.mpn.trimmed().isEmpty())
        r.mpn = m;
    if (ctx.onResult)
        ctx.onResult(r, idx);
}
