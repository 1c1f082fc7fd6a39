#pragma once

#include "bom/stagedrowresolver.h"
#include "fetch/partfetchresult.h"
#include "session/fetchedpartstore.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class ActionRegistry;
class BusySpinner;
class CseFetchFlow;
class PropertyDock;
class QAction;
class QMenu;
class SymbolPaletteDock;
class FetchedParts;
class ProjectSession;
class QMainWindow;
class QWidget;
class SchematicScene;
struct SymbolDef;

// The window's part-data fetch flows: fetch for a placed component (with its symbol choice),
// fetch into the library, borrowing another part's symbol, updating the MPN of a bound component,
// staged BOM rows, and the automatic fetch queue of the sheet. Each runs through the one
// interactive fetch (CseFetchFlow), asks the user what the flow needs to know, and leaves every
// write to FetchedPartStore and FetchedParts. GUI thread only.
class FetchFlowController : public QObject
{
    Q_OBJECT
public:
    FetchFlowController(QMainWindow* window, ProjectSession& session, SchematicScene* scene);
    ~FetchFlowController() override;

    FetchedParts& parts() const { return *m_parts; }
    FetchedPartStore& store() const { return *m_store; }
    // The fetch entries of the Tools menu: for the selected component, into the library,
    // borrowing, MPN update and the automatic fetch.
    void registerActions(ActionRegistry& actions);
    // The panels' fetch requests; either may be null.
    void connectPanels(PropertyDock* properties, SymbolPaletteDock* palette);
    CseFetchFlow& flow() const { return *m_flow; }
    void setSpinner(BusySpinner* spinner);

    // Where "Open Symbol Editor" and "Place Component" of the what-next questions go; while one
    // is unset its button is not offered.
    std::function<void(int componentIndex)> openComponentSymbolEditor;
    std::function<void(const QString& libId)> openSymbolInEditor;
    std::function<void(const QString& libId)> placeSymbol;

    // ---- Staged BOM rows ----
    // Points the staging driver's row resolver at these flows.
    void installStagedRowHooks(StagedRowResolver::Hooks& hooks);
    // Whether a fetch can reach a distributor: a full fetch needs Mouser's key for the
    // manufacturer; a fetch of distributor data only, Mouser's or DigiKey's.
    static bool fetchProviderConfigured(bool distributorDataOnly = false);
    // Resolves a staged row's MPN to a symbol, fetching it when needed (waits for the fetch); true
    // when resolved, else `fetch` says why. Without a provider the stored and the row's symbols
    // are still used; only the fetch is skipped, and the fetch's note says why.
    bool fetchStagedRow(const QString& mpn, const QString& symbolLibId, const QString& library,
                        StagedRowResolver::Fetch* fetch);
    // The user's symbol choice for a staged row; the lib id, or an empty text.
    QString resolveStagedRowSymbolChoice(QWidget* parent, const QString& mpn, const QString& localSymbolPath,
                                         const QString& library, const QString& classHint);

    // ---- Donors ----
    // The lib id of the donor MPN's symbol, loading or fetching (symbol only) it when needed.
    QString resolveDonorSymbolLibId(const QString& mpn);

    // ---- Result handlers, public for the flows that share them ----
    void applyPropFetchResult(const QString& requestedMpn, const PartFetchResult& result, int componentIndex);
    // `save`: write the project file afterwards (when it has one). A rejected choice still stores
    // and binds the fetched symbol; only a standard symbol's replacement needs the dialog
    // accepted. False when there is no component or library to apply it to.
    bool applyFetchedSymbolChoice(int componentIndex, const PartFetchResult& result, const QString& storeAsMpn,
                                  bool save = true);
    void applyLibraryFetchResult(const QString& fetchedMpn, const QString& targetMpn, const PartFetchResult& result);
    void applyUpdatedMpnResult(const QString& newMpn, const QString& libId, const PartFetchResult& result,
                               int componentIndex);
    void promptOpenOrPlaceAfterFetch(int componentIndex);

    // ---- Borrowing ----
    void fetchBorrowedSymbol(int componentIndex, const QString& targetMpn, const QString& donorMpn);
    QString registerBorrowedSymbol(const QString& targetMpn, const QString& donorMpn, const QString& donorFile);

    // ---- Automatic fetch queue ----
    // Marks every component of the sheet with an MPN but without a symbol or a datasheet
    // "Pending" and fetches them one after another. Returns how many were queued.
    int queueAutoFetch();
    QList<int> autoFetchQueue() const { return m_autoQueue; }
    void setAutoFetchRetryMs(int ms) { m_autoRetryMs = ms; }

public slots:
    // The properties panel's fetch for one component.
    void onPropFetchMpnRequested(int componentIndex, const QString& mpn);
    // The palette's and the properties panel's fetch into the library.
    void onFetchMpnToLibrary(const QString& mpn, const QString& storeAsMpn = QString());
    // A new MPN for a component whose symbol is kept.
    void updateMpnForComponent(int componentIndex, const QString& newMpn);
    void pumpAutoFetchQueue();

private:
    void reportAutoFetchStatus(bool ok, int componentIndex, const QString& message);
    void showStatus(const QString& text, int timeoutMs);
    // Asks for an MPN; empty when the user cancelled.
    QString askMpn(const QString& title, const QString& label, const QString& initial = QString());
    int singleSelectedComponent() const;
    void askWhatNext(const QString& text, const QString& libId);
    void saveAfterFetch();
    // Makes sure the quotes of `mpn` are known before data is written for it: reused when fetched
    // a short while ago, else asked for (distributor data only; waits). Nothing is asked without
    // a configured provider, and a failed fetch leaves the MPN without quotes.
    void fetchQuotesFor(const QString& mpn);
    // The symbol choice dialog for a fetched part (`fetched` may be null); no value when the user
    // rejected it.
    std::optional<SymbolChoice> askSymbolChoice(QWidget* parent, const QString& mpn, const SymbolDef* fetched,
                                                const QString& partClass);

    QMainWindow* m_window;
    ProjectSession& m_session;
    SchematicScene* m_scene;
    std::unique_ptr<FetchedParts> m_parts;
    std::unique_ptr<FetchedPartStore> m_store;
    CseFetchFlow* m_flow = nullptr;
    QList<int> m_autoQueue;
    bool m_autoRunning = false;
    int m_autoRetryMs = 750;
};
