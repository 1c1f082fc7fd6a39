#include "mainwindow/documentpanels.h"

#include "canvas/schematicscene.h"
#include "model/project.h"
#include "panels/bomdock.h"
#include "panels/propertydock.h"
#include "panels/symbolindex.h"
#include "session/projectsession.h"
#include "symbols/libraryworkspace.h"

DocumentPanels::DocumentPanels(ProjectSession& session, SchematicScene* scene, BomDock* bomDock,
                               PropertyDock* propertyDock)
    : m_session(session)
    , m_scene(scene)
    , m_bomDock(bomDock)
    , m_propertyDock(propertyDock)
{
    if (m_propertyDock) {
        m_propertyDock->setScene(scene);
        connect(scene, &SchematicScene::doubleClickedOnPinProperties, m_propertyDock, &PropertyDock::showPinProperties);
        m_propertyDock->setSymbolLibrary(session.library());
        // Change Component searches every library the symbol palette lists.
        m_propertyDock->setInstalledSymbols([&session] {
            LibraryWorkspace& workspace = session.libraries();
            InstalledSymbols installed;
            installed.resolve = [&workspace](const QString& libId) { return workspace.resolveSymbol(libId); };
            installed.libIds = installedSymbolLibIds(workspace.systemSymbolFolderList());
            return installed;
        });
    }
    showDocument(session.project() != nullptr);

    connect(&session, &ProjectSession::projectAboutToBeReplaced, this, [this] { showDocument(false); });
    connect(&session, &ProjectSession::projectReplaced, this, [this] { showDocument(true); });
    connect(&session, &ProjectSession::activeSheetChanged, this, [this] { showDocument(true); });
    connect(&session, &ProjectSession::edited, this, &DocumentPanels::refresh);
    connect(&session, &ProjectSession::historyCleared, this, [this] { refresh(false); });
    connect(&session, &ProjectSession::refreshRequested, this, [this](ProjectSession::Refresh what) {
        if (what == ProjectSession::Refresh::Bom && m_bomDock)
            m_bomDock->refresh();
        else if (what == ProjectSession::Refresh::Properties && m_propertyDock)
            m_propertyDock->refresh();
    });
    connect(scene, &SchematicScene::componentSelectionChanged, this, &DocumentPanels::followSelection);
}

void DocumentPanels::showDocument(bool present)
{
    Project* doc = present ? m_session.project() : nullptr;
    if (m_bomDock)
        m_bomDock->setDocument(doc);
    if (m_propertyDock)
        m_propertyDock->setDocument(doc);
}

void DocumentPanels::refresh(bool geometryOnly)
{
    if (!geometryOnly && m_bomDock)
        m_bomDock->refresh();
    if (m_propertyDock)
        m_propertyDock->refresh();
}

void DocumentPanels::followSelection(int count)
{
    if (m_propertyDock)
        m_propertyDock->refresh();

    // A single selected component is followed into the BOM; a lone wire or several items are not.
    if (!m_bomDock || !m_scene->project() || count != 1)
        return;
    const QList<int> indices = m_scene->selectedComponentIndices();
    if (indices.size() != 1)
        return;
    const Project* doc = m_scene->project();
    const int index = indices.first();
    if (index < 0 || index >= doc->components.size())
        return;
    const QString& refdes = doc->components.at(index).refdes;
    if (!refdes.isEmpty())
        m_bomDock->selectDesignator(refdes);
}
