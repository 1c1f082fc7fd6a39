#pragma once

#include <QObject>
#include <QPoint>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <functional>

class ActionRegistry;
class ProjectSession;
class QAction;
class QMenu;
class QWidget;
class SchematicScene;
class SchematicView;
class ViewController;

// The canvas's gestures and the edit actions on its selection: the context menu, wires started
// from pins and wire branches, net renames and labels, delete, rotate, mirror, deselect, and
// moving the view onto a component or one of its pins (for the BOM and properties panels).
// Every change of the document is an undo command.
class CanvasGestureController : public QObject
{
    Q_OBJECT
public:
    // Entries of a component's context menu that other parts of the window provide; an entry
    // whose hook is not set is shown disabled.
    struct ComponentMenuHooks
    {
        std::function<void(int componentIndex)> copyToPalette;
        std::function<void(int componentIndex)> defineComponent;
        std::function<void(int componentIndex)> openComponent;
        std::function<void(int componentIndex)> changeSymbol;
    };

    CanvasGestureController(QWidget* window, ProjectSession& session, SchematicScene* scene, SchematicView* view,
                            ViewController& views, ActionRegistry& actions);

    void setComponentMenuHooks(ComponentMenuHooks hooks) { m_hooks = std::move(hooks); }

    // Builds the context menu for a right click at `scenePos`; null when it would be empty.
    // The caller owns the menu.
    QMenu* buildContextMenu(const QPointF& scenePos);
    void showContextMenu(const QPoint& globalPos, const QPointF& scenePos);

    void onDoubleClickedOnPin(int componentIndex, int pinIndex, const QPointF& wireXy, const QString& netName);
    void onDoubleClickedOnWireMidway(const QString& netName, int segmentIndex, const QPointF& clickScenePos);
    void renameNetFromLabel(const QString& netName);
    void addNetLabelForNet(const QString& netName, bool global, const QPointF& at);

    void deleteSelection();
    void deselectAll();
    void rotateSelection(int degrees);
    // Axis 0 mirrors left-right, 1 top-bottom.
    void mirrorSelection(int axis);

    // Zooms onto the component's pin `pinIndex` (its own list), or onto the component when it has
    // no such pin.
    void zoomToComponentPin(int componentIndex, int pinIndex);
    void showBomReference(const QString& refdes);

private:
    void startWireAt(const QPointF& point, const QString& netName);

    QWidget* m_window;
    ProjectSession& m_session;
    SchematicScene* m_scene;
    SchematicView* m_view;
    ViewController& m_views;
    ActionRegistry& m_actions;
    ComponentMenuHooks m_hooks;
};
