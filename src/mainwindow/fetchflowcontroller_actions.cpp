// The fetch actions of the window's menu and the panels' fetch requests.
#include "canvas/schematicscene.h"
#include "mainwindow/actionregistry.h"
#include "mainwindow/csefetchflow.h"
#include "mainwindow/fetchflowcontroller.h"
#include "model/partkeys.h"
#include "model/project.h"
#include "panels/propertydock.h"
#include "panels/symbolpalettedock.h"
#include "session/fetchedparts.h"
#include "session/projectsession.h"
#include "symbols/partbinding.h"

#include <QAction>
#include <QInputDialog>
#include <QMainWindow>

// Cancelling and entering only blanks both give an empty text, so callers need one test to stop.
QString FetchFlowController::askMpn(const QString& title, const QString& label, const QString& initial)
{
    bool ok = false;
    const QString text = QInputDialog::getText(m_window, title, label, QLineEdit::Normal, initial, &ok);
    return ok ? text.trimmed() : QString();
}

// Gives -1 unless exactly one valid component is selected: with no canvas, no project, nothing
// selected or two components selected, there is no single target.
int FetchFlowController::singleSelectedComponent() const
{
    if (!m_scene || !m_session.project())
        return -1;
    const QList<int> selected = m_scene->selectedComponentIndices();
    return (selected.size() == 1 && m_parts->validIndex(selected.first())) ? selected.first() : -1;
}

void FetchFlowController::registerActions(ActionRegistry& actions)
{
    // These two tests decide when an action is enabled. The handlers for a selected component look
    // the selection up again, because they need its index and must not rely on an earlier test.
    const auto one = [this] { return singleSelectedComponent() >= 0; };
    const auto library = [this] { return m_session.library() != nullptr; };
    // The reference to the registry is used only while this method runs. The handlers and tests
    // handed over capture just the controller, which therefore has to outlive their use.
    const auto add = [this, &actions](ActionId id, const QString& text, const QString& tip,
                                      std::function<bool()> enabled, std::function<void()> handler) {
        actions.add(id, {text, {}, tip, false, false, std::move(enabled)});
        actions.bind(id, std::move(handler));
    };
    add(ActionId::FetchSelected, tr("&Fetch Part Data for Selected Component..."),
        tr("Fetch symbol, footprint, datasheet and prices for the selected component's MPN."), one, [this] {
            const int index = singleSelectedComponent();
            if (index < 0)
                return;
            const Project* p = m_session.project();
            const Component& c = p->components.at(index);
            QString initial = partNumberOf(c, p->bomMeta, p->partStore);
            const QString groupMpn = p->bomMeta.value(componentGroupKey(c)).mpn;
            if (initial.isEmpty() && !isMpnStandIn(c, groupMpn))
                initial = groupMpn;
            // The component reference is read only to build the prompt; after the modal dialog
            // just the index is used.
            const QString mpn = askMpn(tr("Fetch part data"), tr("MPN for %1:").arg(c.refdes), initial);
            if (!mpn.isEmpty())
                onPropFetchMpnRequested(index, mpn);
        });
    add(ActionId::FetchToLibrary, tr("Fetch MPN into &Library..."),
        tr("Fetch a part's symbol and data straight into a storage library."), library, [this] {
            const QString mpn = askMpn(tr("Fetch into library"), tr("MPN to fetch:"));
            if (!mpn.isEmpty())
                onFetchMpnToLibrary(mpn);
        });
    add(ActionId::BorrowSymbol, tr("&Borrow Symbol for MPN..."),
        tr("Give a part the symbol of another, already fetched part."), library, [this] {
            const QString target = askMpn(tr("Borrow symbol"), tr("MPN that gets the symbol:"));
            if (target.isEmpty())
                return;
            const QString donor = askMpn(tr("Borrow symbol"), tr("MPN whose symbol is borrowed:"));
            // The donor goes first because it is the part whose symbol is looked up, and the
            // target second as the part that receives it. Entering the same MPN twice makes this
            // an ordinary fetch. With a single component selected, the symbol goes to that
            // component.
            if (!donor.isEmpty())
                onFetchMpnToLibrary(donor, target);
        });
    add(ActionId::UpdateMpn, tr("&Update MPN of Selected Component..."),
        tr("Give the selected component a new MPN and fetch its data, keeping its symbol."), one, [this] {
            const int index = singleSelectedComponent();
            if (index < 0)
                return;
            const QString mpn =
                askMpn(tr("Update MPN"), tr("New MPN for %1:").arg(m_session.project()->components.at(index).refdes));
            // The fetch goes through the MPN update and not the ordinary component fetch, which
            // would bring up a symbol choice.
            if (!mpn.isEmpty())
                updateMpnForComponent(index, mpn);
        });
    add(
        ActionId::AutoFetch, tr("&Auto-Fetch Missing Symbols and Datasheets"),
        tr("Fetch, one after another, every component with an MPN that lacks a symbol or a datasheet."),
        [this] { return m_session.project() != nullptr; },
        [this] {
            // Only the empty case is reported here, since queueAutoFetch shows its own message
            // when it has queued something.
            if (queueAutoFetch() == 0)
                showStatus(tr("Nothing to fetch: every component with an MPN has a symbol and a datasheet."), 4000);
        });
}

void FetchFlowController::connectPanels(PropertyDock* properties, SymbolPaletteDock* palette)
{
    if (properties) {
        connect(properties, &PropertyDock::fetchMpnRequested, this, &FetchFlowController::onPropFetchMpnRequested);
        // A lambda is needed because a pointer to the slot carries no default for its second
        // parameter, storeAsMpn. Passing this as context ends the connection when the controller
        // is destroyed.
        connect(properties, &PropertyDock::fetchMpnToLibraryRequested, this,
                [this](const QString& mpn) { onFetchMpnToLibrary(mpn); });
    }
    if (palette)
        connect(palette, &SymbolPaletteDock::fetchMpnRequested, this,
                [this](const QString& mpn) { onFetchMpnToLibrary(mpn); });
}
