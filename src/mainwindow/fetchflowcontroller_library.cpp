// Fetching into the library and borrowing another part's symbol.
#include "canvas/schematicscene.h"
#include "mainwindow/csefetchflow.h"
#include "mainwindow/fetchflowcontroller.h"
#include "model/partkeys.h"
#include "model/project.h"
#include "session/fetchedparts.h"
#include "session/fetchedpartstore.h"
#include "session/projectsession.h"
#include "symbols/libraryworkspace.h"
#include "symbols/symbolclasses.h"
#include "symbols/symbollibrary.h"
#include "symbols/symbolreader.h"

#include <QMainWindow>
#include <QMessageBox>

// Routes a request by two questions: is the symbol stored under another MPN, and is a single
// component selected? A selected component takes the request over, so the part is applied to it
// and not just stored.
void FetchFlowController::onFetchMpnToLibrary(const QString& mpn, const QString& storeAsMpn)
{
    if (!m_session.library())
        return;
    const QString m = mpn.trimmed();
    if (m.isEmpty())
        return;
    const QString s = storeAsMpn.trimmed();
    // Asking for X stored as X is an ordinary fetch. Asking for X stored as Y borrows, with Y as
    // the target.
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
        // Borrowing without a selected component uses only a symbol that is already available
        // locally; the donor itself is not fetched here.
        const QString file = m_store->localSymbolFile(m);
        if (file.isEmpty()) {
            QMessageBox::information(
                m_window, tr("Symbol not available"),
                tr("No local symbol found for %1 to borrow. Fetch %1 first, then borrow it.").arg(m), QMessageBox::Ok);
            return;
        }
        registerBorrowedSymbol(target, m, file);
        return;
    }
    m_flow->launchCseFetch(m, -1, [this, m](const PartFetchResult& r, int) { applyLibraryFetchResult(m, m, r); }, {});
}

// Ends in one of three ways: an existing symbol is kept, the user rejects the choice, or the
// chosen symbol is stored. The what-next question comes only when there is a lib id to open or
// place.
void FetchFlowController::applyLibraryFetchResult(const QString& fetchedMpn, const QString& target,
                                                  const PartFetchResult& result)
{
    Q_UNUSED(fetchedMpn);
    if (!m_session.library())
        return;
    const QString marker = result.parametrics.value(QStringLiteral("kvr_used_existing"));
    // Any text under this key means the fetch settled on an existing symbol, so the file is not
    // parsed and no choice is asked. The text itself goes to storeExisting to identify that
    // symbol.
    if (!marker.isEmpty()) {
        const QString libId = m_store->storeExisting(target, marker);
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
        // A file that is missing, unreadable or empty does not end the flow: the dialog then opens
        // without a fetched symbol and the user can still pick one from a library. From a file
        // with several symbols, the map's first entry is taken.
        if (parseSymbolLibraryFile(result.localSymbolPath, map, &error) && !map.isEmpty()) {
            fetched = map.first();
            haveFetched = true;
        }
    }
    const std::optional<SymbolChoice> choice = askSymbolChoice(m_window, target, haveFetched ? &fetched : nullptr,
                                                               haveFetched ? classFromSymbolDef(fetched) : QString());
    if (!choice) {
        m_parts->dropPendingSymbolRemovals();
        showStatus(tr("Fetch cancelled."), 3000);
        return;
    }
    const StoredSymbol stored = m_store->storeLibraryFetch(target, result, haveFetched ? &fetched : nullptr, *choice);
    // An empty lib id means there is no symbol at all and has to be ruled out first; the next test
    // separates a symbol held only in memory from one written to its library.
    if (stored.libId.isEmpty()) {
        showStatus(tr("Fetch returned no usable symbol."), 5000);
        return;
    }
    if (!stored.written()) {
        // The symbol lives in memory only: no success to report, nothing to place from it.
        QMessageBox::warning(m_window, tr("Fetch into library"),
                             tr("Could not write the symbol of %1 into library '%2': %3\n\nThe symbol is kept "
                                "only until the program closes.")
                                 .arg(target, stored.library, stored.error),
                             QMessageBox::Ok);
        return;
    }
    showStatus(tr("Fetched %1 into library '%2'.").arg(target, stored.library), 5000);
    askWhatNext(tr("Fetched %1 into library '%2'. What next?").arg(target, stored.library), stored.libId);
}

void FetchFlowController::fetchBorrowedSymbol(int componentIndex, const QString& storeAsMpn, const QString& donorMpn)
{
    const QString d = donorMpn.trimmed();
    if (!m_parts->validIndex(componentIndex) || d.isEmpty())
        return;
    const QString s = storeAsMpn.trimmed();
    // The donor's file is looked up before any quotes are requested, so a missing symbol ends the
    // call without a fetch.
    const QString file = m_store->localSymbolFile(d);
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
    // Waiting for the quotes runs an event loop in which the component may be removed, so the
    // index tested at the top has to be tested again.
    if (!m_parts->validIndex(componentIndex))
        return;
    PartFetchResult result;
    // The result describes the donor, whose file supplies the symbol, while the receiving MPN
    // travels separately as the name to store it under.
    result.mpn = d;
    result.localSymbolPath = file;
    applyFetchedSymbolChoice(componentIndex, result, s);
    // Applying the choice can open a dialog, so the index is checked once more. A blank receiving
    // MPN has no part data to write.
    if (m_parts->validIndex(componentIndex) && !s.isEmpty())
        m_parts->applyScrapedPartData(componentIndex, s);
    m_session.libraries().reloadCustomParts();
}

QString FetchFlowController::registerBorrowedSymbol(const QString& storeAsMpn, const QString& donorMpn,
                                                    const QString& donorFile)
{
    const QString n = storeAsMpn.trimmed();
    if (n.isEmpty() || donorFile.isEmpty() || !m_session.library())
        return {};
    SymbolMap map;
    QString error;
    // This parse only proves that the file holds a readable symbol before quotes are fetched or
    // anything is stored. The map is not used further, as the store gets the file's path.
    if (!parseSymbolLibraryFile(donorFile, map, &error) || map.isEmpty()) {
        QMessageBox::warning(m_window, tr("Borrow symbol"),
                             tr("Could not load donor symbol %1: %2").arg(donorFile, error), QMessageBox::Ok);
        return {};
    }
    // Has to come before storeBorrowed, so that the quotes at hand while the part is stored are
    // those of the receiving MPN, not the donor's.
    fetchQuotesFor(n);
    const QString newId = m_store->storeBorrowed(n, donorMpn, donorFile);
    showStatus(tr("Borrowed %1's symbol for %2 into '%3'.").arg(donorMpn.trimmed(), n, userLibraryNickname), 5000);
    return newId;
}
