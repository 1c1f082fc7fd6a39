// The automatic fetch queue: every component of the sheet with an MPN that lacks a symbol or a
// datasheet, fetched one after another.
#include "mainwindow/csefetchflow.h"
#include "mainwindow/fetchflowcontroller.h"
#include "model/libid.h"
#include "model/partkeys.h"
#include "model/project.h"
#include "session/fetchedparts.h"
#include "session/fetchedpartstore.h"
#include "session/projectsession.h"
#include "symbols/libraryworkspace.h"
#include "symbols/symbollibrary.h"

#include <QMainWindow>
#include <QSet>
#include <QTimer>

// Builds the queue afresh, dropping entries left from an earlier call. A pump that is already
// running simply carries on with the new list.
int FetchFlowController::queueAutoFetch()
{
    Project* p = m_session.project();
    if (!p)
        return 0;
    QSet<QString> known;
    for (const QString& name : LibraryWorkspace::onDiskLibraryNames(m_session.libraries().applicationFolder()))
        known.insert(name);
    if (const SymbolLibrary* symbols = m_session.library()) {
        const SymbolMap& map = symbols->symbols();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            // Both the bare name and the full lib id are entered, so an MPN is recognised in
            // either form.
            known.insert(LibId::parse(it.key()).name());
            known.insert(it.key());
        }
    }
    m_autoQueue.clear();
    QSet<QString> seen;
    for (int i = 0; i < p->components.size(); ++i) {
        const Component& c = p->components.at(i);
        if (c.cls == QLatin1String("gnd") || c.cls == QLatin1String("pwr"))
            continue;
        const BomMeta meta = p->bomMeta.value(componentGroupKey(c));
        const QString mpn = meta.mpn.trimmed();
        if (mpn.isEmpty() || isMpnStandIn(c, mpn))
            continue;
        const bool hasSymbol = !c.symbolRef.trimmed().isEmpty() || known.contains(mpn);
        const bool needsDatasheet = isBlankOrTilde(meta.datasheet);
        // A component with a symbol but a blank or "~" datasheet is still queued. An MPN is marked
        // as seen only when queued, so if the first of two components sharing it is complete and
        // the second is not, the second still gets its turn.
        if ((hasSymbol && !needsDatasheet) || seen.contains(mpn))
            continue;
        seen.insert(mpn);
        m_parts->setComponentFetchStatus(i, tr("Pending"));
        m_autoQueue.append(i);
    }
    const int queued = int(m_autoQueue.size());
    if (queued > 0) {
        showStatus(tr("Queued %1 MPN(s) for symbol/datasheet fetch.").arg(queued), 4000);
        // The flag keeps a single chain of pump calls alive; a second one would take entries from
        // the same queue.
        if (!m_autoRunning) {
            m_autoRunning = true;
            pumpAutoFetchQueue();
        }
    }
    return queued;
}

// Starts at most one fetch per call and returns. The closing callback schedules the next call, and
// entries that no longer apply are skipped within the loop.
void FetchFlowController::pumpAutoFetchQueue()
{
    Project* p = m_session.project();
    while (true) {
        if (!p || m_autoQueue.isEmpty()) {
            m_autoRunning = false;
            if (p)
                showStatus(tr("MPN auto-fetch complete."), 4000);
            return;
        }
        // The flow is shared with the fetches a user starts, so a busy one is tried again after
        // m_autoRetryMs, 750 ms by default, with the queue untouched.
        if (m_flow->fetchRunning()) {
            QTimer::singleShot(m_autoRetryMs, this, &FetchFlowController::pumpAutoFetchQueue);
            return;
        }
        const int index = m_autoQueue.takeFirst();
        // The queue holds plain indices, and components or their MPNs may have changed since they
        // were queued, so both are checked again.
        if (!m_parts->validIndex(index))
            continue;
        const QString key = componentGroupKey(p->components.at(index));
        const QString mpn = p->bomMeta.value(key).mpn.trimmed();
        if (mpn.isEmpty() || isMpnStandIn(p->components.at(index), mpn))
            continue;
        m_parts->setComponentFetchStatus(index, tr("Fetching..."));
        m_flow->launchCseFetch(
            mpn, index, [this](const PartFetchResult& r, int idx) { m_store->storeAutoFetched(idx, r); },
            [this](bool ok, int idx, const QString& message) { reportAutoFetchStatus(ok, idx, message); });
        return;
    }
}

void FetchFlowController::reportAutoFetchStatus(bool ok, int componentIndex, const QString& message)
{
    QString text = tr("Fetched");
    if (!ok) {
        QString m = message.trimmed();
        // A message of 60 characters is kept whole; one of 80 is cut to 57 plus three dots, again
        // 60.
        if (m.size() > 60)
            m = m.left(57) + QStringLiteral("...");
        text = m.isEmpty() ? tr("Failed") : tr("Failed: %1").arg(m);
    }
    m_parts->setComponentFetchStatus(componentIndex, text);
    // The zero delay lets the flow's callback return before the next fetch starts, and keeps quick
    // failures from nesting one pump call inside another.
    QTimer::singleShot(0, this, &FetchFlowController::pumpAutoFetchQueue);
}
