#pragma once

#include "canvas/toolhost.h"
#include "mainwindow/actionregistry.h"
#include "session/idestate.h"

#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <memory>

class BusySpinner;
class PlaceTool;
class ProjectSession;
class QAction;
class QLabel;
class QMainWindow;
class QMenu;
class SchematicScene;
class SchematicView;
class SelectTool;
class TextTool;
class Tool;
class WireTool;

// The window's operations on the canvas that are not edits: the four canvas tools and their
// actions, zoom, page size, grid, display switches, backdrop, the colour theme, the busy overlays
// and the tool, cursor and zoom readouts. It owns the tools and takes them off the scene when it
// goes. Installed as the event filter of the view and its viewport. The tools' host.
class ViewController : public QObject, public ToolHost
{
    Q_OBJECT
public:
    // Registers the tool actions (SelectTool, WireTool, PlaceTool) and, with the View menu, the
    // page sizes in `actions`.
    ViewController(QMainWindow* window, ProjectSession& session, SchematicScene* scene, SchematicView* view,
                   ActionRegistry& actions);
    ~ViewController() override;

    // ---- Tools ----
    WireTool* wireTool() const { return m_wireTool.get(); }
    PlaceTool* placeTool() const { return m_placeTool.get(); }
    // Makes the tool of a tool action (SelectTool, WireTool or PlaceTool) active and mirrors it in
    // the actions and the tool label; any other id does nothing. The Place tool needs a chosen
    // symbol.
    void activateTool(ActionId tool);
    // The Text tool, which has no action.
    void activateTextTool();
    void activateSelectTool() override { activateTool(ActionId::SelectTool); }

    // ---- Zoom, page, grid, backdrop ----
    // Fits the whole page and the whole drawing into the view.
    void zoomFit();
    void zoom100();
    void zoomToFactor(double factor);
    // Fits the whole drawing into the view.
    void fitViewToScene();
    void fitViewToPage();
    // The page-size choices of the View menu (a SchematicScene::PageSize).
    void choosePageSize(int size);
    // The grid choices of the View menu, in millimetres.
    void chooseGridMm(double mm);
    void toggleBackdrop();
    // Shows the view's absolute scale in the zoom label.
    void showZoom(double factor);
    // Shows a scene position (tenths of a millimetre) in the cursor label.
    void showCursor(QPointF scenePos);
    QPointF lastCursorScenePos() const { return m_lastCursor; }

    // ---- Theme ----
    bool darkMode() const { return m_darkMode; }
    void toggleDarkMode();
    // Forces the canvas and the menus to repaint in the theme now in force.
    void refreshCanvasBackground();

    // ---- Overlays and readouts ----
    BusySpinner* fetchSpinner() const { return m_fetchSpinner; }
    BusySpinner* importSpinner() const { return m_importSpinner; }
    void positionFetchSpinner();
    void positionImportSpinner();
    QLabel* toolLabel() const { return m_toolLabel; }
    QLabel* cursorLabel() const { return m_cursorLabel; }
    QLabel* zoomLabel() const { return m_zoomLabel; }

    // ---- View state kept in a project ----
    // Zoom (1 when the window is not on screen), centre, active tool, theme and grid.
    void fillViewState(IdeState& state, bool onScreen) const;
    // Grid first; then zoom, centre, theme and tool, as an opened project asks.
    void applyGrid(const IdeState& state);
    void applyViewState(const IdeState& state);

    // ---- Test hooks: selecting, zooming to and right-clicking a component by reference ----
    // Each selecting hook returns false when there is no such component on the canvas.
    bool selectComponent(const QString& refdes);
    bool zoomToComponent(const QString& refdes, double factor);
    void rightClickComponent(const QString& refdes, const QString& preselection);
    void showFetchSpinner(bool on);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct ToolEntry
    {
        Tool* tool;
        ActionId id;           // the action's; meaningless for the Text tool
        QAction* action;       // null for the Text tool
        const char* savedName; // the name kept in a project's view state
    };

    void createToolActions();
    // The bounds of everything drawn on the sheet (the backdrop picture aside); empty for none.
    QRectF drawingRect() const;
    // Fits `area` with a margin into the view.
    void fitViewTo(const QRectF& area);
    // Zoom, theme, backdrop, page size, grid and the display switches.
    void registerViewActions();
    void createOverlaysAndLabels();
    // Checks the action of `tool` and unchecks the others (each only when it exists).
    void checkOnly(const Tool* tool);
    // True when `key` belongs to the active tool rather than to a window shortcut.
    bool keyBelongsToActiveTool(int key, Qt::KeyboardModifiers modifiers) const;
    void setDarkMode(bool dark);
    // Ticks the grid entry of the scene's grid (none for a grid the menu does not list).
    void showGridChoice();
    // The backdrop entry is usable while the active sheet has a picture and shows whether it is on.
    void showBackdropState();

    QMainWindow* m_window;
    ProjectSession& m_session;
    ActionRegistry& m_actions;
    SchematicScene* m_scene;
    SchematicView* m_view;
    std::unique_ptr<SelectTool> m_selectTool;
    std::unique_ptr<WireTool> m_wireTool;
    std::unique_ptr<PlaceTool> m_placeTool;
    std::unique_ptr<TextTool> m_textTool;
    QList<ToolEntry> m_tools;
    QList<QPair<QAction*, double>> m_gridActions; // each entry with its grid in millimetres
    QLabel* m_toolLabel = nullptr;
    QLabel* m_cursorLabel = nullptr;
    QLabel* m_zoomLabel = nullptr;
    BusySpinner* m_fetchSpinner = nullptr;  // at the view's top-right corner during a fetch
    BusySpinner* m_importSpinner = nullptr; // on the view's viewport during an image import
    QPointF m_lastCursor;                   // scene units
    bool m_darkMode = false;                // the theme in force ("ui/darkMode")
    bool m_fitPageOnResize = true;          // no document and no zoom by the user yet
};
