/*
 * Resolves staged rows one by one and writes each outcome back through the dialog's row
 * operations. A single request, the bulk fetch and the silent local pass all go through fetchRow,
 * which settles power rows and rows without an MPN itself and hands the others to fetchRowWithMpn.
 * That one calls the fetch hook, settles the symbol, then updates the part store and the row.
 * Hooks may run nested event loops, so `busy` turns away new requests, `dismissed` ends a bulk
 * fetch, and row indexes are checked again. A failing step leaves its remedy in `lastRemedy` for
 * the message of the bulk fetch.
 */
#include "bom/stagedrowresolver.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QMessageBox>
#include <QScopedValueRollback>

#include "bom/bomimporterdialog.h"
#include "model/componentclasses.h"
#include "session/localpowersymbol.h"
#include "symbols/custompartstore.h"
#include "symbols/libraryworkspace.h"
#include "symbols/symbollibrary.h"

namespace {

// Keeps the dialog's rows in place while a fetch runs; nests.
class ResolvingGuard
{
public:
    // Notes whether the dialog was already resolving before setting the flag. The guard in
    // fetchRow is thus an inner one when fetchAll holds its own, and only the outermost guard
    // clears the flag; otherwise the rows would be released after the first row of a bulk fetch.
    explicit ResolvingGuard(BomImporterDialog* dialog)
        : dialog(dialog)
        , outer(!dialog->isResolving())
    {
        dialog->setResolving(true);
    }
    ~ResolvingGuard()
    {
        if (outer)
            dialog->setResolving(false);
    }
    ResolvingGuard(const ResolvingGuard&) = delete;
    ResolvingGuard& operator=(const ResolvingGuard&) = delete;

private:
    BomImporterDialog* dialog;
    bool outer;
};

// Longest stretch a bulk fetch runs without letting the dialog repaint.
constexpr qint64 kRepaintIntervalMs = 50;

// A failed save is only logged: the row still resolves, and the changed part stays in the store
// object.
void saveStore(CustomPartStore& store)
{
    QString error;
    if (!store.save(&error))
        qWarning("[import-stage] %s", qPrintable(error));
}

} // namespace

// Causes that point to nothing the user can correct fall through to TryAgain.
StagedRowResolver::Remedy StagedRowResolver::remedyFor(QuoteFailure cause)
{
    switch (cause) {
    case QuoteFailure::Unreachable:
        return Remedy::CheckNetwork;
    case QuoteFailure::NoKey:
    case QuoteFailure::KeyRefused:
        return Remedy::CheckKeys;
    case QuoteFailure::NotListed:
        return Remedy::FixMpn;
    case QuoteFailure::None:
    case QuoteFailure::Other:
        break;
    }
    return Remedy::TryAgain;
}

// The text becomes the closing advice of the box in fetchAll, so each one is made of whole
// sentences.
QString StagedRowResolver::adviceFor(Remedy remedy)
{
    switch (remedy) {
    case Remedy::FixMpn:
        return tr("No distributor lists this MPN: fix the row's MPN (or pick a symbol for it), then press Fetch "
                  "All again.");
    case Remedy::CheckNetwork:
        return tr("The part-data services could not be reached: check the network connection, then press Fetch "
                  "All again. The MPN was not judged.");
    case Remedy::CheckKeys:
        return tr("The distributors were not asked: check the keys in Edit > Preferences (or pick a symbol for "
                  "this row), then press Fetch All again.");
    case Remedy::PickSymbol:
        return tr("The row has no symbol yet: pick one in its Symbol column (or give it an MPN that has one), "
                  "then press Fetch All again.");
    case Remedy::FixLibrary:
        return tr("Give the row a library name without a folder in it, then press Fetch All again.");
    case Remedy::TryAgain:
        break;
    }
    return tr("Press Fetch All to try again; if the row fails again, check its MPN or pick a symbol for it.");
}

StagedRowResolver::StagedRowResolver(BomImporterDialog* dialog, LibraryWorkspace* workspace)
    : QObject(dialog)
    , dialog(dialog)
    , workspace(workspace)
{
    if (workspace)
        workspace->ensureCustomParts();
    // A request can arrive from a nested event loop while another fetch is running; it is dropped,
    // not queued.
    connect(dialog, &BomImporterDialog::fetchRowRequested, this, [this](int rowIndex) {
        if (busy)
            return;
        this->dialog->rows();
        fetchRow(rowIndex);
        afterRowFetch();
        afterFetchEnded();
    });
    connect(dialog, &BomImporterDialog::fetchAllRequested, this, [this] {
        if (!busy)
            fetchAll();
    });
    // Import first resolves whatever is still open, and rows already OK are skipped. The dialog is
    // accepted only when no row stopped the fetch and the user has not closed the dialog
    // meanwhile.
    connect(dialog, &BomImporterDialog::importRequested, this, [this] {
        if (!busy && fetchAll() && !dismissed)
            this->dialog->accept();
    });
    // Closed from inside a fetch's nested event loop: the rest of a bulk fetch is not wanted.
    connect(dialog, &QDialog::rejected, this, [this] { dismissed = true; });
}

// The checks run in a fixed order: library name, power row, missing MPN, then the fetch. The
// library name comes first because the later steps pass it on to whatever creates or fetches the
// symbol.
bool StagedRowResolver::fetchRow(int index)
{
    const QList<StagedBomRow>& rows = dialog->currentRows();
    if (index < 0 || index >= rows.size())
        return false;
    // The rollback restores the earlier value rather than false, so a call from fetchAll leaves
    // `busy` set for the rest of the loop.
    const QScopedValueRollback<bool> running(busy, true);
    const ResolvingGuard resolving(dialog);
    // A copy, because `rows` refers to the dialog's own list, which the row operations below
    // change.
    const StagedBomRow row = rows.at(index);
    // Clears the remedy of an earlier row, so that a failure path that sets none gives the general
    // advice.
    lastRemedy = Remedy::TryAgain;

    QString reason;
    if (!CustomPartStore::isSafeLibraryName(row.library, &reason)) {
        dialog->setRowStatus(index, tr("Failed: %1").arg(reason));
        lastRemedy = Remedy::FixLibrary;
        return false;
    }

    if (row.isPowerRow) {
        // Without a workspace there is nowhere to make the symbol, and the empty id takes the
        // failure path below.
        const QString libId =
            workspace ? makeLocalPowerSymbol(*workspace, row.value, row.symbolLibId, row.library) : QString();
        if (libId.isEmpty()) {
            dialog->setRowStatus(index, tr("Failed: power port symbol"));
            lastRemedy = Remedy::TryAgain;
            return false;
        }
        dialog->setRowSymbol(index, libId);
        dialog->setRowStatus(index, tr("OK"));
        return true;
    }

    if (row.mpn.trimmed().isEmpty()) {
        if (row.symbolLibId.trimmed().isEmpty()) {
            dialog->setRowStatus(index, tr("Failed: no MPN or symbol"));
            lastRemedy = Remedy::PickSymbol;
            return false;
        }
        dialog->setRowStatus(index, tr("OK (no MPN)"));
        return true;
    }
    return fetchRowWithMpn(index);
}

bool StagedRowResolver::fetchRowWithMpn(int index)
{
    // Copied because the fetch hook may run an event loop, during which a reference into the
    // dialog's list could become invalid.
    const StagedBomRow row = dialog->currentRows().at(index);
    const QString mpn = row.mpn.trimmed();
    dialog->setRowStatus(index, tr("Fetching..."));

    if (!hooks.fetchStagedRow) {
        // With no fetch hook, a row resolves only if it already shows a symbol and does not wait
        // for the fetched one.
        if (!row.useFetchedSymbol && !row.symbolLibId.trimmed().isEmpty()) {
            dialog->setRowStatus(index, tr("OK (no fetch provider configured)"));
            return true;
        }
        dialog->setRowStatus(index, tr("Failed: no fetch provider configured"));
        lastRemedy = Remedy::CheckKeys;
        return false;
    }

    Fetch fetch;
    const bool ok = hooks.fetchStagedRow(mpn, row.symbolLibId, row.library, &fetch);
    // The list may have shrunk while the hook ran, so the index is checked again before any status
    // is written.
    if (index >= dialog->currentRows().size())
        return false;

    if (ok && fetch.nothingFetched) {
        dialog->setRowStatus(index, fetch.note.isEmpty() ? tr("OK") : tr("OK (%1)").arg(fetch.note));
        return true;
    }

    // Returns an empty id both when the user cancels and when no choice hook is set; callers treat
    // the two alike.
    const auto chooseSymbol = [&](const QString& symbolPath) {
        return hooks.resolveSymbolChoice ? hooks.resolveSymbolChoice(dialog, mpn, symbolPath, row.library, row.cls)
                                         : QString();
    };

    if (!ok) {
        // Only a part that was found without a symbol is worth a question to the user; other
        // failures end the row with advice drawn from their cause.
        if (!fetch.noSymbol) {
            dialog->setRowStatus(index, tr("Failed: %1").arg(fetch.error));
            lastRemedy = remedyFor(fetch.cause);
            return false;
        }
        const QString chosen = chooseSymbol(QString());
        if (chosen.isEmpty()) {
            dialog->setRowStatus(index, tr("Symbol not found"));
            lastRemedy = Remedy::PickSymbol;
            return false;
        }
        dialog->setRowSymbol(index, chosen);
        dialog->setRowStatus(index, tr("OK"));
        return true;
    }

    CustomPartStore* store = workspace ? &workspace->partStore() : nullptr;
    const QMap<QString, QString>& parametrics = fetch.result.parametrics;

    // The symbol: the copy made under the MPN's name, else the library symbol the fetch used,
    // else the user's choice. A row that has a symbol keeps it.
    if (!fetch.libId.isEmpty()) {
        dialog->setRowSymbol(index, fetch.libId);
    } else if (row.symbolLibId.isEmpty()) {
        QString chosen;
        // The value may be a full lib id, such as "Device:R", which is used directly if the
        // library holds it. Anything else leads to a search by MPN, and if that finds nothing the
        // user is asked.
        const QString used = parametrics.value(QStringLiteral("kvr_used_existing"));
        if (!used.isEmpty()) {
            const SymbolLibrary* library = workspace ? workspace->library() : nullptr;
            if (used.contains(QLatin1Char(':')) && library && library->find(used))
                chosen = used;
            else if (workspace)
                chosen = workspace->findSymbolLibIdForMpn(mpn);
        }
        if (!chosen.isEmpty()) {
            // Remembers the symbol on the stored part only when the part has none yet, so an
            // earlier assignment is not overwritten.
            if (store) {
                CustomPart part = store->get(mpn);
                const CustomPart before = part;
                if (part.mpn.trimmed().isEmpty())
                    part.mpn = mpn;
                if (part.symbolLibId.trimmed().isEmpty())
                    part.symbolLibId = chosen;
                if (part != before) {
                    store->put(part);
                    saveStore(*store);
                }
            }
        } else {
            chosen = chooseSymbol(fetch.result.localSymbolPath);
            // Leaving here also skips the part data below, so a cancelled choice stores no
            // package, description or class.
            if (chosen.isEmpty()) {
                dialog->setRowStatus(index, tr("Symbol not chosen"));
                lastRemedy = Remedy::PickSymbol;
                return false;
            }
        }
        dialog->setRowSymbol(index, chosen);
    }

    // The part data, saved only when it changed.
    QString package = parametrics.value(QStringLiteral("Package / Case")).trimmed();
    if (package.isEmpty())
        package = parametrics.value(QStringLiteral("cse_footprint_stem"));
    QString description = parametrics.value(QStringLiteral("Description")).trimmed();
    // The hook's answers replace both values even when they are blank; the checks further down
    // then keep what the store already has.
    if (hooks.resolvePackageAndDescription) {
        QString finalPackage;
        QString finalDescription;
        hooks.resolvePackageAndDescription(mpn, package, description, &finalPackage, &finalDescription);
        package = finalPackage;
        description = finalDescription;
    }
    // Read afresh, because the symbol step above may just have stored a symbol for this MPN and an
    // older copy would overwrite it with a blank.
    CustomPart part = store ? store->get(mpn) : CustomPart();
    const CustomPart before = part;
    if (part.mpn.trimmed().isEmpty())
        part.mpn = mpn;
    if (!package.trimmed().isEmpty())
        part.footprint = package;
    if (!description.trimmed().isEmpty())
        part.description = description;
    if (!row.cls.trimmed().isEmpty())
        part.cls = row.cls.toLower();
    // Must run before the comparison below, which also looks at the value.
    LibraryWorkspace::seedPartValue(part, row.cls);
    if (store &&
        (part.footprint != before.footprint || part.description != before.description || part.cls != before.cls ||
         part.value != before.value || part.mpn != before.mpn)) {
        store->put(part);
        saveStore(*store);
    }

    // A real value stays; an empty one or a class placeholder takes the part's value.
    const QString value = part.value.isEmpty() ? mpn : part.value;
    dialog->setRowValue(index, value, !isGenericPassiveName(row.cls, row.value));
    dialog->setRowStatus(index, fetch.note.isEmpty() ? tr("OK") : tr("OK (%1)").arg(fetch.note));
    return true;
}

// Stops at the first row that stays unresolved, so rows after it keep their earlier status and are
// taken up by the next run.
bool StagedRowResolver::fetchAll()
{
    const QScopedValueRollback<bool> running(busy, true);
    const ResolvingGuard resolving(dialog);
    // Rows stay in place while they resolve, and a row changes only when it is fetched itself: each
    // is taken as it stood when the fetch began, without copying the whole table.
    const int count = int(dialog->rows().size());
    lastEventsMs = QDateTime::currentMSecsSinceEpoch();
    // `count` fixes the amount of work at the start, while the second bound covers a list that
    // became shorter during a fetch.
    for (int i = 0; i < count && i < dialog->currentRows().size(); ++i) {
        if (dialog->currentRows().at(i).statusOk)
            continue;
        const StagedBomRow row = dialog->currentRows().at(i);
        const bool ok = fetchRow(i);
        afterRowFetch();
        // Checked right after each row, so that closing the dialog ends the run without a message
        // box.
        if (dismissed) {
            afterFetchEnded();
            return false;
        }
        if (!ok) {
            const QString cls = row.cls.trimmed().toLower();
            // Connectors and ICs are often placed before they are chosen.
            if ((cls == QLatin1String("connector") || cls == QLatin1String("ic")) && row.mpn.trimmed().isEmpty()) {
                // Replaces the failure status, for example "Failed: no MPN or symbol", so the row
                // no longer blocks the import. The hook runs a second time because the status
                // changed after the first call.
                dialog->setRowStatus(i, tr("OK (no MPN)"));
                afterRowFetch();
                continue;
            }
            dialog->selectRow(i);
            // Read from the dialog again, since `row` was copied before the fetch and still has
            // the old status.
            const QString status = i < dialog->currentRows().size() ? dialog->currentRows().at(i).status : QString();
            // The three texts go into one arg() call, which fills them in a single pass: a "%3"
            // inside a reference is shown as written and not taken for a placeholder.
            QMessageBox box(QMessageBox::Warning, tr("Fetch stopped"),
                            tr("Fetching stopped at row %1 (%2):\n%3\n\n%4 Rows already resolved OK are kept and "
                               "skipped while this dialog stays open.")
                                .arg(i + 1)
                                .arg(row.reference, status.isEmpty() ? tr("failed") : status, adviceFor(lastRemedy)),
                            QMessageBox::Ok, dialog);
            // References and statuses are the user's and the suppliers' texts, never markup.
            box.setTextFormat(Qt::PlainText);
            afterFetchEnded();
            // Runs its own event loop while both guards are still alive, so requests arriving
            // meanwhile are ignored.
            box.exec();
            return false;
        }
        keepResponsive();
    }
    afterFetchEnded();
    return true;
}

// A fetch hook without a providerConfigured hook counts as having a provider.
bool StagedRowResolver::fetchesFromProvider(bool distributorDataOnly) const
{
    return hooks.fetchStagedRow && (!hooks.providerConfigured || hooks.providerConfigured(distributorDataOnly));
}

// Unlike fetchAll, it goes on past failing rows and shows no box; `all` gathers the overall
// result.
bool StagedRowResolver::resolveLocally()
{
    const QScopedValueRollback<bool> running(busy, true);
    const ResolvingGuard resolving(dialog);
    const int count = int(dialog->rows().size());
    bool all = true;
    for (int i = 0; i < count && i < dialog->currentRows().size(); ++i) {
        if (dialog->currentRows().at(i).statusOk)
            continue;
        const StagedBomRow row = dialog->currentRows().at(i);
        // Also the argument for the provider check: a row that has its symbol needs only
        // distributor data.
        const bool hasSymbol = !row.useFetchedSymbol && !row.symbolLibId.trimmed().isEmpty();
        const bool withMpn = !row.isPowerRow && !row.mpn.trimmed().isEmpty();
        if (withMpn && fetchesFromProvider(hasSymbol)) {
            // The row's status is left untouched, and the result turns false because this row
            // still needs a fetch.
            all = false;
            continue;
        }
        // A row with an MPN and no provider to ask keeps its symbol; nothing is written until the
        // user fetches it, so that a cancelled staging leaves the libraries as they were.
        if (withMpn) {
            dialog->setRowStatus(
                i, hasSymbol ? tr("OK (no fetch provider configured)") : tr("Failed: no fetch provider configured"));
            all = all && hasSymbol;
            continue;
        }
        // Only power rows and rows without an MPN get this far, so the fetch hook is not called
        // from here.
        bool ok = fetchRow(i);
        const QString cls = row.cls.trimmed().toLower();
        // As the bulk fetch does: connectors and ICs are often placed before they are chosen.
        if (!ok && (cls == QLatin1String("connector") || cls == QLatin1String("ic")) && row.mpn.trimmed().isEmpty()) {
            dialog->setRowStatus(i, tr("OK (no MPN)"));
            ok = true;
        }
        all = all && ok;
    }
    // Both hooks run once for the whole pass, not once per row.
    afterRowFetch();
    afterFetchEnded();
    return all;
}

// Calling an empty std::function throws, hence the test here and in afterFetchEnded.
void StagedRowResolver::afterRowFetch()
{
    if (hooks.rowFetched)
        hooks.rowFetched();
}

void StagedRowResolver::afterFetchEnded()
{
    if (hooks.fetchEnded)
        hooks.fetchEnded();
}

void StagedRowResolver::keepResponsive()
{
    // Repaints only: input while rows are being changed could delete the row in hand.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // With rows taking 10 ms each, events are processed after about every fifth row, not after
    // each one.
    if (now - lastEventsMs < kRepaintIntervalMs)
        return;
    lastEventsMs = now;
    // Qt holds the excluded input back rather than discarding it, so clicks made meanwhile are
    // delivered later.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}
