#pragma once

#include <QObject>
#include <QString>

#include <functional>

#include "fetch/partfetchresult.h"
#include "fetch/supplierquote.h"

class BomImporterDialog;
class LibraryWorkspace;
class QWidget;

// The staging driver's row logic: what fetching one staged row, or every row not yet resolved,
// does to the dialog's rows. It handles the dialog's three requests once constructed. Rows that
// need no part data resolve here: power rows get their local power symbol, rows without an MPN
// are "OK (no MPN)" when they have a symbol. Rows with an MPN go through the window's part-data
// fetch road, reached through `hooks`; the outcome is written back through the dialog's row
// operations. Without a fetch hook (no part-data provider configured), a row with an MPN and a
// display symbol resolves on that symbol, and one that waits for the fetched part's own symbol
// fails saying so. Everything runs on the GUI thread; while rows resolve the dialog refuses row
// edits (a hook may run a nested event loop), and a request that arrives then is ignored.
class StagedRowResolver : public QObject
{
    Q_OBJECT
public:
    // What one part-data fetch of a row reports.
    struct Fetch
    {
        QString error;
        bool noSymbol = false; // the part was found but came without a symbol
        QString libId;         // set when the symbol had to be copied under the MPN's own name
        PartFetchResult result;
        QString note; // why the suppliers were not asked, shown with the row's "OK"
        // No provider was asked: nothing was fetched, so nothing but the row's status changes.
        bool nothingFetched = false;
        // What stopped a failed fetch, for the advice the user is given.
        QuoteFailure cause = QuoteFailure::Other;
    };

    // The window's services; each may be left empty.
    struct Hooks
    {
        // Fetches the part data of an MPN for a row with that symbol lib id and storage library;
        // false with Fetch::error (and Fetch::noSymbol) when it fails. Empty: rows with an MPN fail.
        std::function<bool(const QString& mpn, const QString& symbolLibId, const QString& library, Fetch* fetch)>
            fetchStagedRow;
        // True when a fetch would ask a provider for the part's data (`distributorDataOnly`: the
        // row has a symbol and needs only prices and stock). Empty: a fetch hook always asks one.
        std::function<bool(bool distributorDataOnly)> providerConfigured;
        // Lets the user settle the symbol of a fetched part (the symbol choice dialog) and
        // returns its lib id; empty when cancelled.
        std::function<QString(QWidget* parent, const QString& mpn, const QString& symbolPath, const QString& library,
                              const QString& cls)>
            resolveSymbolChoice;
        // The final package and description of an MPN from the supplier quotes, else the fallbacks.
        std::function<void(const QString& mpn, const QString& fallbackPackage, const QString& fallbackDescription,
                           QString* package, QString* description)>
            resolvePackageAndDescription;
        // Runs after every row fetch.
        std::function<void()> rowFetched;
        // Runs when a single-row or bulk fetch has ended, and before the bulk fetch stops to say
        // why: whatever rowFetched left for later must be saved now.
        std::function<void()> fetchEnded;
    };

    // Neither is owned; both must outlive the resolver (make it a child of the dialog).
    StagedRowResolver(BomImporterDialog* dialog, LibraryWorkspace* workspace);

    Hooks hooks;

    // One row; true when it ends resolved.
    bool fetchRow(int index);
    // Every row not resolved when it starts, in order; stops at the first row that stays
    // unresolved (selecting it and saying why) and returns false then.
    bool fetchAll();
    // Resolves, without a word, every row that needs no part-data fetch: power rows, rows
    // without an MPN, and (with no fetch provider) rows with an MPN, as a fetch without data. Rows
    // that fail say why in their status. Runs when the dialog opens, so that Import is enabled
    // at once when nothing needs fetching. True when every row is resolved.
    bool resolveLocally();
    // True when rows with an MPN would be fetched from a provider.
    bool fetchesFromProvider(bool distributorDataOnly) const;

private:
    // What the user can do about a row that stayed unresolved.
    enum class Remedy { FixMpn, CheckNetwork, CheckKeys, PickSymbol, FixLibrary, TryAgain };

    bool fetchRowWithMpn(int index);
    static Remedy remedyFor(QuoteFailure cause);
    // The advice of the box that stops a bulk fetch.
    static QString adviceFor(Remedy remedy);
    void afterRowFetch();
    void afterFetchEnded();
    void keepResponsive();

    BomImporterDialog* dialog;
    LibraryWorkspace* workspace;
    bool busy = false;
    bool dismissed = false;               // the dialog was rejected
    Remedy lastRemedy = Remedy::TryAgain; // of the last row that failed
    qint64 lastEventsMs = 0;
};
