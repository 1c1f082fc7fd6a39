// The fetch actions of the window's menu and the panels' fetch requests.
#include "canvas/schematicscene.h"
#include "mainwindow/csefetchflow.h"
#include "mainwindow/fetchflowcontroller.h"
#include "model/partkeys.h"
#include "model/project.h"
#include "panels/propertydock.h"
#include "panels/symbolpalettedock.h"
#include "session/fetchedparts.h"
#include "session/projectsession.h"

#include <QAction>
#include <QInputDialog>
#include <QMainWindow>
#include <QMenu>

QAction* FetchFlowController::action(Action which) const
{
    const int i = int(which);
    return i < m_actions.size() ? m_actions.at(i) : nullptr;
}

QString FetchFlowController::askMpn(const QString& title, const QString& label, const QString& initial)
{
    bool ok = false;
    const QString text = QInputDialog::getText(m_window, title, label, QLineEdit::Normal, initial, &ok);
    return ok ? text.trimmed() : QString();
}

int FetchFlowController::singleSelectedComponent() const
{
    if (!m_scene || !m_session.project())
        return -1;
    const QList<int> selected = m_scene->selectedComponentIndices();
    return (selected.size() == 1 && m_parts->validIndex(selected.first())) ? selected.first() : -1;
}

void FetchFlowController::updateActions()
{
    if (m_actions.isEmpty())
        return;
    const bool one = singleSelectedComponent() >= 0;
    const bool doc = m_session.project() != nullptr;
    action(Action::FetchSelected)->setEnabled(one);
    action(Action::UpdateMpn)->setEnabled(one);
    action(Action::BorrowSymbol)->setEnabled(m_session.library() != nullptr);
    action(Action::FetchToLibrary)->setEnabled(m_session.library() != nullptr);
    action(Action::AutoFetch)->setEnabled(doc);
}

void FetchFlowController::fillFetchMenu(QMenu* menu)
{
    if (m_actions.isEmpty()) {
        const auto add = [this](const QString& text, const QString& tip, auto slot) {
            auto* a = new QAction(text, this);
            a->setToolTip(tip);
            connect(a, &QAction::triggered, this, slot);
            m_actions.append(a);
        };
        add(tr("Fetch Part Data for &Selected Component..."),
            tr("Fetch symbol, footprint, datasheet and prices for the selected component's MPN."), [this] {
                const int index = singleSelectedComponent();
                if (index < 0)
                    return;
                const Project* p = m_session.project();
                const Component& c = p->components.at(index);
                QString initial = c.ownMpn;
                if (initial.isEmpty())
                    initial = p->bomMeta.value(componentGroupKey(c)).mpn;
                const QString mpn = askMpn(tr("Fetch part data"), tr("MPN for %1:").arg(c.refdes), initial);
                if (!mpn.isEmpty())
                    onPropFetchMpnRequested(index, mpn);
            });
        add(tr("Fetch MPN into &Library..."), tr("Fetch a part's symbol and data straight into a storage library."),
            [this] {
                const QString mpn = askMpn(tr("Fetch into library"), tr("MPN to fetch:"));
                if (!mpn.isEmpty())
                    onFetchMpnToLibrary(mpn);
            });
        add(tr("&Borrow Symbol for MPN..."), tr("Give a part the symbol of another, already fetched part."), [this] {
            const QString target = askMpn(tr("Borrow symbol"), tr("MPN that gets the symbol:"));
            if (target.isEmpty())
                return;
            const QString donor = askMpn(tr("Borrow symbol"), tr("MPN whose symbol is borrowed:"));
            if (!donor.isEmpty())
                onFetchMpnToLibrary(donor, target);
        });
        add(tr("&Update MPN of Selected Component..."),
            tr("Give the selected component a new MPN and fetch its data, keeping its symbol."), [this] {
                const int index = singleSelectedComponent();
                if (index < 0)
                    return;
                const QString mpn = askMpn(tr("Update MPN"),
                                           tr("New MPN for %1:").arg(m_session.project()->components.at(index).refdes));
                if (!mpn.isEmpty())
                    updateMpnForComponent(index, mpn);
            });
        add(tr("&Auto-Fetch Missing Symbols and Datasheets"),
            tr("Fetch, one after another, every component with an MPN that lacks a symbol or a datasheet."), [this] {
                if (queueAutoFetch() == 0)
                    showStatus(tr("Nothing to fetch: every component with an MPN has a symbol and a datasheet."), 4000);
            });
        if (m_scene)
            connect(m_scene, &SchematicScene::componentSelectionChanged, this, [this] { updateActions(); });
        connect(&m_session, &ProjectSession::projectReplaced, this, [this] { updateActions(); });
        updateActions();
    }
    menu->addActions(m_actions);
}

void FetchFlowController::connectPanels(PropertyDock* properties, SymbolPaletteDock* palette)
{
    if (properties) {
        connect(properties, &PropertyDock::fetchMpnRequested, this, &FetchFlowController::onPropFetchMpnRequested);
        connect(properties, &PropertyDock::fetchMpnToLibraryRequested, this,
                [this](const QString& mpn) { onFetchMpnToLibrary(mpn); });
    }
    if (palette)
        connect(palette, &SymbolPaletteDock::fetchMpnRequested, this,
                [this](const QString& mpn) { onFetchMpnToLibrary(mpn); });
}
