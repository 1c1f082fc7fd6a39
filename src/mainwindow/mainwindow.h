#pragma once

#include "mainwindow/sheettabbar.h"

#include <QList>
#include <QMainWindow>
#include <QPoint>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

enum class ImportOutcome;
class ActionRegistry;
class BomDock;
class BomStagingController;
class BusySpinner;
class CanvasGestureController;
class ComponentClipboard;
class DocumentPanels;
class EditController;
class FetchFlowController;
class FetchStatusController;
class ImportExportController;
class ImageImportController;
class LibraryController;
class LibraryPanelsController;
class NetsDock;
class PanelCommitController;
class PlaceTool;
class Project;
class ProjectController;
class ProjectSession;
class PropertyDock;
class QAction;
class QCloseEvent;
class QLabel;
class QMenu;
class QResizeEvent;
class QTimer;
class SchematicScene;
class SchematicView;
class SessionCanvas;
class SheetController;
class SymbolEditor;
class SymbolEditorController;
class SymbolPanelEdits;
class SymbolPaletteDock;
class ViewController;
class WireTool;

// The editor window: it presents one ProjectSession (the document, its undo stack, libraries
// and files) on a canvas with sheet tabs, three docks, menus and a status bar. The work is done by
// controllers, each with its own state: ProjectController (project files, auto-save, title),
// SheetController (sheet tabs), LibraryController (library symbol upkeep), ViewController
// (tools, zoom, page, grid, theme, overlays), EditController (edit actions, selection readout)
// FetchStatusController and LibraryPanelsController (palette, preferences, nets, help);
// DocumentPanels keeps the BOM and properties docks on the document, PanelCommitController turns
// the docks' edits into undo commands, CanvasGestureController answers the canvas's gestures and
// the selection's edit actions, and ComponentClipboard copies and pastes components. The window
// builds the widgets, lays out the menus and the status bar
// from the controllers' parts, and keeps the named operations below, which forward to them.
//
// Ownership: the session outlives the canvas, the canvas outlives the controllers (members in
// that order); the widgets are Qt children of the window.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    // The status bar's readouts.
    enum class StatusField { Tool, Selection, Cursor, Zoom, Project, FetchStatus };

    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // Shows the window as the user left it at the last close ("ui/windowGeometry"), or maximised
    // on a first start or when the stored geometry cannot be restored.
    void showWithSavedGeometry();

    // Runs `work` once from the event loop right after the canvas's first paint, or at once when
    // the window is not shown by then: start-up work the first paint does not need.
    void runAfterFirstPaint(std::function<void()> work);

    // ---- Parts ----
    ProjectSession& session() const { return *m_session; }
    // The BOM import road (File > Import > BOM, New BOM); the part-data fetch flows plug in here.
    BomStagingController& bomStaging() const { return *m_bomStaging; }
    // File > Import > Image: the detector, then the image pipeline, then the import road above.
    ImageImportController& imageImport() const { return *m_imageImport; }
    SchematicScene* scene() const;
    SchematicView* view() const { return m_view; }
    SheetTabBar* sheetTabs() const { return m_sheetTabs; }
    BomDock* bomDock() const { return m_bomDock; }
    PropertyDock* propertyDock() const { return m_propertyDock; }
    SymbolPaletteDock* paletteDock() const { return m_paletteDock; }
    NetsDock* netsDock() const { return m_netsDock; }
    LibraryPanelsController* libraryPanels() const { return m_libraryPanels.get(); }
    PlaceTool* placeTool() const;
    WireTool* wireTool() const;
    // Every named command of the window, by id.
    ActionRegistry& actions() const { return *m_actions; }
    // Tools, zoom, page, grid, theme and readouts of the canvas.
    ViewController& views() const { return *m_views; }
    // The edits of the panels, the canvas gestures and the component clipboard.
    PanelCommitController& panelCommits() const { return *m_commits; }
    CanvasGestureController& canvasGestures() const { return *m_gestures; }
    ComponentClipboard& componentClipboard() const { return *m_clipboard; }
    QLabel* statusField(StatusField which) const;
    BusySpinner* fetchSpinner() const;
    FetchFlowController* fetchFlows() const { return m_fetchFlows.get(); }
    BusySpinner* importSpinner() const;
    ImportExportController& importExport() const { return *m_importExport; }
    QMenu* recentMenu() const;
    QList<QAction*> recentProjectActions() const;
    QTimer* autoSaveTimer() const;
    bool autoSavePaused() const;
    bool darkMode() const;
    // Start folder of the file dialogs ("io/lastOpenDir").
    QString lastOpenDir() const;
    QPointF lastCursorScenePos() const;
    // The symbol-editor window, null until one is set and again once it is gone. The window
    // owns it (as a child window) and deletes it when it closes for good.
    SymbolEditor* symbolEditor() const;
    void setSymbolEditor(SymbolEditor* editor);
    // Opens the symbol editor for a component, a library symbol or a new symbol, and applies
    // what it saves.
    SymbolEditorController& symbolEditors() const;
    // The properties panel's symbol edits (change of symbol, library pin names, pin labels).
    SymbolPanelEdits& symbolEdits() const { return *m_symbolEdits; }

    // ---- Project files ----
    // A caller that takes `warning` (what the file held that was not used) gets it instead of a box.
    bool openProject(const QString& path, QString* error, QString* warning = nullptr);
    bool saveProject(const QString& path, QString* error);
    QString mostRecentProject() const;
    QStringList recentProjects() const;
    void pushRecentProject(const QString& path);
    // False when the user cancelled: the caller must stop.
    bool maybeSaveChanges();
    bool flushToDisk(QString* errors);
    bool loadNetlistFile(const QString& path, QString* error, QString* warning = nullptr);
    bool saveNetlistTo(const QString& netlistPath, const QString& bomPath, QString* error);
    QString sidecarDirectory() const;
    void writeSheetBomSidecar();
    void markDirectEdit();
    void markDocumentClean();
    void updateWindowTitle();

    // ---- View ----
    void zoomToFactor(double factor);
    void chooseGridMm(double mm);

    // ---- Library symbols ----
    bool deleteSymbolFromLibrary(const QString& libId);
    bool moveSymbolToLibrary(const QString& libId, const QString& targetLibName, const QString& newName);
    bool renameSymbolInLibrary(const QString& libId, const QString& newName);
    // The pin-label settings of a component's library symbol, written to its library file: kind
    // 0 hides the pin numbers and 1 the pin names (`flag`), 2 sets the pin-name offset in mm.
    void applyPinLabelEdit(int componentIndex, int kind, bool flag, double offsetMm);

    // ---- Operations for the GUI test hooks ----
    void debugShowSpinner(bool on);
    void debugSelectComponent(const QString& refdes);
    void debugZoomToComponent(const QString& refdes, double factor);
    void debugRightClick(const QString& refdes, const QString& preselection);
    int debugSetMpnForRefdes(const QString& refdes, const QString& mpn);

public slots:
    // Zoom and view (also reached through the meta-object).
    void onZoomFit();
    void onZoom100();
    void onZoomChanged(double factor);
    void onCursorMoved(QPointF scenePos);
    void onToggleBackdrop();
    void onToggleDarkMode();
    void onReloadSymbols();

    // Project files and sheets.
    void onProjectNew();
    void onProjectSave();
    void onProjectSaveAs();
    void onProjectClose();
    void onTogglePauseAutoSave(bool paused);
    void onAutoSaveTimerFired();
    void onSheetTabContextMenu(QPoint pos);
    void onRenameSheet(int index);
    void onNewSheet();
    void onDeleteSheet(int index);
    void onFileNew();
    void onFileSave();
    void onFileSaveAs();
    // The BOM list's "edit symbol" for a reference (also called by the test hooks).
    void onBomSymbolEditRequested(const QString& refdes);

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The image import's landing on the common import road, with the picture as backdrop.
    ImportOutcome landImageImport(Project* imported, const QString& name, const QString& backdrop, QString* error);
    void buildDocks();
    // The controllers that edit: panel commits, canvas gestures and the clipboard.
    void wireEditing();
    void buildMenus();
    void buildStatusBar();

    std::unique_ptr<ProjectSession> m_session;
    std::unique_ptr<SessionCanvas> m_canvas;
    SchematicView* m_view = nullptr;
    SheetTabBar* m_sheetTabs = nullptr;
    BomDock* m_bomDock = nullptr;
    PropertyDock* m_propertyDock = nullptr;
    SymbolPaletteDock* m_paletteDock = nullptr;
    NetsDock* m_netsDock = nullptr;
    // Before the controllers that register their actions in it.
    std::unique_ptr<ActionRegistry> m_actions;
    std::unique_ptr<ViewController> m_views;
    std::unique_ptr<EditController> m_edits;
    std::unique_ptr<DocumentPanels> m_panels;
    std::unique_ptr<PanelCommitController> m_commits;
    std::unique_ptr<CanvasGestureController> m_gestures;
    std::unique_ptr<ComponentClipboard> m_clipboard;
    std::unique_ptr<ProjectController> m_projects;
    std::unique_ptr<SheetController> m_sheets;
    std::unique_ptr<LibraryController> m_library;
    std::unique_ptr<LibraryPanelsController> m_libraryPanels;
    std::unique_ptr<FetchStatusController> m_fetchStatus;
    std::unique_ptr<SymbolEditorController> m_symbolEditors;
    std::unique_ptr<SymbolPanelEdits> m_symbolEdits;
    // Owns the import landing, so it is declared before the staging step installed on it.
    std::unique_ptr<ImportExportController> m_importExport;
    std::unique_ptr<BomStagingController> m_bomStaging;
    std::unique_ptr<FetchFlowController> m_fetchFlows;
    std::unique_ptr<ImageImportController> m_imageImport;
};

// Path of the 14 by 14 check mark drawn in checked menu entries; empty when it is missing.
QString checkmarkIconPath();
