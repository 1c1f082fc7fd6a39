// Fetch for a placed component, its symbol choice, and the MPN update of a bound component.
#include "mainwindow/csefetchflow.h"
#include "mainwindow/fetchflowcontroller.h"
#include "model/classtosymbol.h"
#include "model/partkeys.h"
#include "model/project.h"
#include "panels/propertydock.h"
#include "session/fetchedparts.h"
#include "session/fetchedpartstore.h"
#include "session/projectsession.h"
#include "symbols/symbollibrary.h"

#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QUndoStack>

void FetchFlowController::onPropFetchMpnRequested(int componentIndex, const QString& mpn)
{
    if (!m_session.undoStack() || !m_parts->validIndex(componentIndex))
        return;
    // The key a part is stored under names nothing a distributor sells: nothing is asked.
    const Component& component = m_session.project()->components.at(componentIndex);
    if (mpn.trimmed().isEmpty() || isMpnStandIn(component, mpn)) {
        QMessageBox::information(m_window, tr("Fetch"), PropertyDock::noMpnToFetchText(component.refdes));
        return;
    }
    const QString requested = mpn;
    m_flow->launchCseFetch(
        mpn, componentIndex,
        [this, requested](const PartFetchResult& r, int idx) { applyPropFetchResult(requested, r, idx); }, {});
}

void FetchFlowController::applyPropFetchResult(const QString& requestedMpn, const PartFetchResult& result,
                                               int componentIndex)
{
    QUndoStack* undo = m_session.undoStack();
    if (!undo || !m_parts->validIndex(componentIndex))
        return;
    undo->beginMacro(QStringLiteral("Apply CSE fetch result"));
    m_store->writeFetchedBomData(componentIndex, requestedMpn, result);
    // The symbol choice joins the macro, so that one undo takes the whole fetch back.
    const bool applied = applyFetchedSymbolChoice(componentIndex, result, QString(), false);
    undo->endMacro();
    m_store->fillFetchedBlanks(componentIndex, requestedMpn, result);
    if (!applied)
        return;
    saveAfterFetch();
    promptOpenOrPlaceAfterFetch(componentIndex);
}

void FetchFlowController::promptOpenOrPlaceAfterFetch(int componentIndex)
{
    if (!m_parts->validIndex(componentIndex))
        return;
    const QString libId = m_session.project()->components.at(componentIndex).symbolRef;
    QMessageBox box(QMessageBox::Question, tr("Fetch complete"),
                    tr("Fetched the part. What would you like to do next?"), QMessageBox::NoButton, m_window);
    QPushButton* open =
        openComponentSymbolEditor ? box.addButton(tr("Open Symbol Editor"), QMessageBox::AcceptRole) : nullptr;
    QPushButton* place = placeSymbol ? box.addButton(tr("Place Component"), QMessageBox::ActionRole) : nullptr;
    box.addButton(QMessageBox::Cancel);
    if (open)
        box.setDefaultButton(open);
    box.exec();
    if (open && box.clickedButton() == open)
        openComponentSymbolEditor(componentIndex);
    else if (place && box.clickedButton() == place && !libId.isEmpty())
        placeSymbol(libId);
}

bool FetchFlowController::applyFetchedSymbolChoice(int componentIndex, const PartFetchResult& result,
                                                   const QString& storeAsMpn, bool save)
{
    if (!m_session.library() || !m_session.undoStack() || !m_parts->validIndex(componentIndex))
        return false;
    const QString r = result.mpn.trimmed();
    const QString s = storeAsMpn.trimmed();
    const bool borrowing = !s.isEmpty() && s != r;
    const QString partMpn = borrowing ? s : r;
    SymbolDef fetched;
    const bool haveFetched = FetchedParts::fetchedSymbolOf(result.localSymbolPath, r, &fetched);
    // A rejected choice keeps the symbol the fetch brought, in the default library: only the
    // replacement by a standard symbol is skipped.
    SymbolChoice choice;
    if (!borrowing) {
        const std::optional<SymbolChoice> asked =
            askSymbolChoice(m_window, partMpn, haveFetched ? &fetched : nullptr,
                            m_session.project()->components.at(componentIndex).cls);
        if (asked)
            choice = *asked;
    }
    m_store->storeForComponent(componentIndex, result, partMpn, haveFetched ? &fetched : nullptr, choice, borrowing);
    if (save)
        saveAfterFetch();
    return true;
}

void FetchFlowController::updateMpnForComponent(int componentIndex, const QString& newMpn)
{
    if (!m_session.undoStack() || !m_parts->validIndex(componentIndex))
        return;
    const QString mpn = newMpn.trimmed();
    if (mpn.isEmpty())
        return;
    const Component& comp = m_session.project()->components.at(componentIndex);
    QString libId = comp.symbolRef;
    if (libId.isEmpty())
        libId = ClassToSymbol::symbolForClass(comp.cls);
    SymbolLibrary* symbols = m_session.library();
    if (!libId.isEmpty() && symbols && symbols->find(libId)) {
        m_flow->launchCseFetch(
            mpn, componentIndex,
            [this, mpn, libId](const PartFetchResult& r, int idx) { applyUpdatedMpnResult(mpn, libId, r, idx); }, {});
        return;
    }
    QMessageBox::information(m_window, tr("Update MPN"),
                             tr("This component is not bound to a symbol, so there is no body to keep. Use Fetch to "
                                "assign a part and its own symbol instead."),
                             QMessageBox::Ok);
}

void FetchFlowController::applyUpdatedMpnResult(const QString& newMpn, const QString& libId,
                                                const PartFetchResult& result, int componentIndex)
{
    const QString mpn = m_store->storeUpdatedMpn(componentIndex, newMpn, libId, result);
    if (mpn.isEmpty())
        return;
    const QString refdes = m_session.project()->components.at(componentIndex).refdes;
    showStatus(
        tr("Updated %1 to MPN %2 (symbol kept).").arg(refdes.isEmpty() ? QStringLiteral("component") : refdes, mpn),
        5000);
}
