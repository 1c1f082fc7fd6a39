#pragma once

#include "fetch/partfetchresult.h"
#include "fetch/supplierquote.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class BusySpinner;
class CseProvider;
class FetchProgressDialog;
class FetchedParts;
class QEventLoop;
class QMainWindow;

// The window's one interactive part fetch: Mouser and DigiKey are asked side by side on worker
// threads, the manufacturer is settled (the user picks one when Mouser names several), then the
// caller either gets distributor data only, an existing symbol is bound, or the symbol bundle is
// downloaded from Component Search Engine. One fetch at a time, shown in a progress dialog that
// can cancel it; the outcome arrives through the two callbacks. GUI thread only.
class CseFetchFlow : public QObject
{
    Q_OBJECT
public:
    using ResultCallback = std::function<void(const PartFetchResult& result, int componentIndex)>;
    // Called exactly once per launch; the message is empty on success.
    using StatusCallback = std::function<void(bool ok, int componentIndex, const QString& message)>;
    using Job = std::function<void()>;

    CseFetchFlow(QMainWindow* window, FetchedParts& parts);
    ~CseFetchFlow() override;

    void setSpinner(BusySpinner* spinner);
    // The runners' watchdog (60000 ms).
    void setWatchdogMs(int ms) { m_watchdogMs = ms; }

    // What a fetch brings.
    enum class FetchScope {
        Full,                // distributor data and the symbol
        SymbolOnly,          // the symbol alone, for borrowing (Mouser alone is asked)
        DistributorDataOnly, // the part keeps its symbol
    };
    void launchCseFetch(const QString& mpn, int componentIndex, ResultCallback onResult, StatusCallback onStatus,
                        FetchScope scope = FetchScope::Full);

    // Run blocking jobs on worker threads while the GUI thread keeps processing events; true when
    // every job ended and nothing cancelled the fetch. A job still running when the watchdog
    // fires is abandoned, never killed: it must write only into state it co-owns.
    bool runBlockingOffThread(const Job& job);
    bool runBlockingWorkersOffThread(const QList<Job>& jobs);

    // What to do with a symbol the MPN already has.
    enum class ExistingSymbol {
        None,              // nothing exists: fetch
        Use,               // bind the existing symbol
        OverwriteFresh,    // fetch and replace it
        OverwriteDataOnly, // keep it, fetch only its part data
        Cancelled,
    };
    // "Symbol already exists" (Use / Overwrite (fresh) / Overwrite data only / Cancel), asked
    // only when a symbol of the MPN exists; a fresh overwrite is confirmed first.
    ExistingSymbol askSymbolOverwrite(const QString& symbolsDir, const QString& mpn);

    bool fetchRunning() const { return m_fetchRunning; }
    // What stopped the last launch at the distributors (None when they answered or the launch
    // failed later), so that a caller can say what to do about it.
    QuoteFailure lastFailure() const { return m_lastFailure; }
    bool fetchCancelled() const { return m_fetchCancelled; }

private:
    struct CseContext;
    void addStep(const QString& text);
    void failWith(const QString& text);
    void finishDialog();
    bool cancelledAfterStage(int idx, const StatusCallback& onStatus);
    void onCancelRequested(FetchProgressDialog* dialog);
    // Ends a launch whose CSE stage was cancelled: the caller hears "cancelled" once.
    void reportCseCancelled();
    void handleCseFetchResult(const PartFetchResult& result, const CseContext& context);
    void showStatus(const QString& text, int timeoutMs = 0);
    // A message that lasts while its work runs; endProgress takes it away when the work ends,
    // however it ends.
    void showProgress(const QString& text);
    void endProgress();
    void bindExisting(const QString& m, int idx, ExistingSymbol choice, const QString& symbolsDir,
                      const ResultCallback& onResult, const StatusCallback& onStatus);

    QMainWindow* m_window;
    FetchedParts& m_parts;
    QPointer<BusySpinner> m_spinner;
    QPointer<FetchProgressDialog> m_dialog;
    QPointer<CseProvider> m_provider;
    QEventLoop* m_blockingRunLoop = nullptr;
    StatusCallback m_cseStatus; // the CSE stage's status callback, for a cancel during it
    bool m_fetchRunning = false;
    bool m_fetchCancelled = false;
    QuoteFailure m_lastFailure = QuoteFailure::None;
    int m_fetchComponentIndex = -1;
    int m_watchdogMs = 60000;
    QString m_progress; // the progress message shown, until its work ends
};
