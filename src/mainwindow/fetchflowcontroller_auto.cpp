// The automatic fetch queue: every component of the sheet with an MPN that lacks a symbol or a
// datasheet, fetched one after another.
#include "mainwindow/csefetchflow.h"
#include "mainwindow/fetchflowcontroller.h"
#include "model/libid.h"
#include "model/partkeys.h"
#include "model/project.h"
#include "session/fetchedparts.h"
#include "session/projectsession.h"
#include "symbols/libraryworkspace.h"
#include "symbols/symbollibrary.h"
#include "symbols/symbolreader.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QMainWindow>
#include <QSet>
#include <QTimer>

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
        if (mpn.isEmpty())
            continue;
        const bool hasSymbol = !c.symbolRef.trimmed().isEmpty() || known.contains(mpn);
        const bool needsDatasheet = isBlankOrTilde(meta.datasheet);
        if ((hasSymbol && !needsDatasheet) || seen.contains(mpn))
            continue;
        seen.insert(mpn);
        m_parts->setComponentFetchStatus(i, tr("Pending"));
        m_autoQueue.append(i);
    }
    const int queued = int(m_autoQueue.size());
    if (queued > 0) {
        showStatus(tr("Queued %1 MPN(s) for symbol/datasheet fetch.").arg(queued), 4000);
        if (!m_autoRunning) {
            m_autoRunning = true;
            pumpAutoFetchQueue();
        }
    }
    return queued;
}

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
        if (m_flow->fetchRunning()) {
            QTimer::singleShot(m_autoRetryMs, this, &FetchFlowController::pumpAutoFetchQueue);
            return;
        }
        const int index = m_autoQueue.takeFirst();
        if (!m_parts->validIndex(index))
            continue;
        const QString key = componentGroupKey(p->components.at(index));
        const QString mpn = p->bomMeta.value(key).mpn.trimmed();
        if (mpn.isEmpty())
            continue;
        m_parts->setComponentFetchStatus(index, tr("Fetching..."));
        m_flow->launchCseFetch(
            mpn, index,
            [this, key](const PartFetchResult& r, int idx) {
                Q_UNUSED(key);
                applyAutoFetchResult(r, idx);
            },
            [this](bool ok, int idx, const QString& message) { reportAutoFetchStatus(ok, idx, message); }, false,
            false);
        return;
    }
}

void FetchFlowController::reportAutoFetchStatus(bool ok, int componentIndex, const QString& message)
{
    QString text = tr("Fetched");
    if (!ok) {
        QString m = message.trimmed();
        if (m.size() > 60)
            m = m.left(57) + QStringLiteral("...");
        text = m.isEmpty() ? tr("Failed") : tr("Failed: %1").arg(m);
    }
    m_parts->setComponentFetchStatus(componentIndex, text);
    QTimer::singleShot(0, this, &FetchFlowController::pumpAutoFetchQueue);
}

void FetchFlowController::applyAutoFetchResult(const PartFetchResult& result, int componentIndex)
{
    Project* p = m_session.project();
    if (!m_parts->validIndex(componentIndex))
        return;
    const Component& c = p->components.at(componentIndex);
    const QString key = componentGroupKey(c);
    BomMeta meta = p->bomMeta.value(key);
    const BomMeta before = meta;

    const QString override = c.mouserUrlOverride.trimmed();
    QString chosen = override;
    QString tag = QStringLiteral("override");
    if (chosen.isEmpty()) {
        chosen = result.productDetailUrl.trimmed();
        tag = QStringLiteral("productDetailUrl");
    }
    if (chosen.isEmpty()) {
        QString mpn = result.mpn.trimmed();
        if (mpn.isEmpty())
            mpn = meta.mpn.trimmed();
        if (!mpn.isEmpty()) {
            chosen = QStringLiteral("https://www.mouser.com/ProductDetail/") + mpn;
            tag = QStringLiteral("built");
        }
    }
    qDebug().noquote() << "[fetch] datasheet: existing=[" << meta.datasheet << "] chosen=[" << chosen
                       << "] source=" << tag;
    if (!chosen.isEmpty() && (!override.isEmpty() || isBlankOrTilde(meta.datasheet)))
        meta.datasheet = chosen;

    const QMap<QString, QString>& par = result.parametrics;
    QString candidate = par.value(QStringLiteral("Package / Case"));
    if (candidate.trimmed().isEmpty())
        candidate = par.value(QStringLiteral("Package/Case"));
    if (candidate.trimmed().isEmpty())
        candidate = par.contains(QStringLiteral("Footprint")) ? par.value(QStringLiteral("Footprint"))
                                                              : par.value(QStringLiteral("Package"));
    QString footprintTag = QStringLiteral("none");
    if (!candidate.trimmed().isEmpty()) {
        footprintTag = par.value(QStringLiteral("__package_case_source")).trimmed();
        if (footprintTag.isEmpty())
            footprintTag = QStringLiteral("mouser-packagecase");
    } else {
        candidate = par.value(QStringLiteral("cse_footprint_stem")).trimmed();
        if (!candidate.isEmpty())
            footprintTag = QStringLiteral("cse-stem");
    }
    qDebug().noquote() << "[fetch] footprint source =" << footprintTag;
    if (meta.footprint.trimmed().isEmpty() && !candidate.trimmed().isEmpty())
        meta.footprint = candidate.trimmed();

    if (meta.description.trimmed().isEmpty()) {
        QString description = par.value(QStringLiteral("Description"));
        QString descTag = description.trimmed().isEmpty() ? QStringLiteral("none") : QStringLiteral("mouser");
        if (description.trimmed().isEmpty() && !result.localSymbolPath.isEmpty()) {
            SymbolMap map;
            QString error;
            if (parseSymbolLibraryFile(result.localSymbolPath, map, &error) && !map.isEmpty()) {
                description = map.first().description;
                if (!description.trimmed().isEmpty())
                    descTag = QStringLiteral("cse-fallback");
            }
        }
        qDebug().noquote() << "[fetch] description source =" << descTag << "-> [" << description << "]";
        if (!description.trimmed().isEmpty())
            meta.description = description;
    }
    if (!(meta == before)) {
        p->bomMeta.insert(key, meta);
        // Written straight into the document: it must still be saved.
        m_session.markDirectEdit();
    }
    if (!result.localSymbolPath.isEmpty())
        m_parts->changeSymbol(componentIndex, result.localSymbolPath);
    if (m_session.libraries().hooks.refreshBomDock)
        m_session.libraries().hooks.refreshBomDock();
}
