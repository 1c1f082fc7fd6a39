#include "session/sessioncanvas.h"

#include "canvas/schematicscene.h"
#include "model/project.h"
#include "session/projectsession.h"

#include <QSettings>

SessionCanvas::SessionCanvas(ProjectSession& session)
    : m_scene(std::make_unique<SchematicScene>())
{
    SchematicScene* scene = m_scene.get();
    scene->setUndoStack(session.undoStack());
    scene->setLibrary(session.library());
    scene->setGridMm(startGridMm());

    // The scene is the context of every connection: none outlives it.
    QObject::connect(&session, &ProjectSession::projectAboutToBeReplaced, scene,
                     [scene] { scene->rebuildFromProject(nullptr); });
    QObject::connect(&session, &ProjectSession::projectReplaced, scene,
                     [scene](Project* project) { scene->rebuildFromProject(project); });
    QObject::connect(&session, &ProjectSession::activeSheetChanged, scene,
                     [scene, &session] { scene->rebuildFromProject(session.project()); });
    QObject::connect(&session, &ProjectSession::edited, scene, [scene, &session](bool geometryOnly) {
        // A move re-syncs only what it touched: a whole-sheet sync costs too much on large sheets.
        if (geometryOnly && !session.movedComponents().isEmpty())
            scene->syncItemGeometry(session.movedComponents(), session.movedPolylines());
        else if (geometryOnly)
            scene->syncItemGeometry();
        else
            scene->refreshKeepingSelection();
    });
    QObject::connect(&session, &ProjectSession::historyCleared, scene, [scene] { scene->refreshKeepingSelection(); });
    QObject::connect(&session, &ProjectSession::refreshRequested, scene, [scene](ProjectSession::Refresh what) {
        if (what == ProjectSession::Refresh::Scene)
            scene->refreshKeepingSelection();
        else if (what == ProjectSession::Refresh::SceneGeometry)
            scene->syncItemGeometry();
    });
}

SessionCanvas::~SessionCanvas()
{
    // Deleting selected items makes QGraphicsScene report a selection change from inside its own
    // destructor, when the SchematicScene that would handle it is already gone.
    m_scene->blockSignals(true);
}

double SessionCanvas::startGridMm()
{
    // A setting that is no size leaves the scene's own grid, 1.27 mm.
    const double mm = QSettings().value(QStringLiteral("ui/grid_mm"), 1.27).toDouble();
    return mm > 0 ? mm : 1.27;
}

IdeState SessionCanvas::unviewedState() const
{
    return unviewedState(m_scene->gridMm());
}

IdeState SessionCanvas::unviewedState(double gridMm)
{
    IdeState state;
    // No view: the centre at the origin tells the window to fit the drawing when it opens.
    state.zoom = 1.0;
    state.sceneCenterX = 0.0;
    state.sceneCenterY = 0.0;
    state.activeTool = QStringLiteral("Select");
    state.darkMode = QSettings().value(QStringLiteral("ui/darkMode"), false).toBool();
    state.gridMm = gridMm;
    return state;
}
