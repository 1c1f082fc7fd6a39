#pragma once

#include <QList>
#include <QMainWindow>
#include <QPoint>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QStringList>

class BomDock;
class BusySpinner;
class LibraryWorkspace;
class MpnFetcher;
class NetsDock;
class PlaceTool;
class Project;
class PropertyDock;
class QAction;
class QCloseEvent;
class QEvent;
class QLabel;
class QMenu;
class QProgressBar;
class QResizeEvent;
class QTabBar;
class QTimer;
class QUndoStack;
class SchematicScene;
class SchematicView;
class SelectTool;
class SymbolEditor;
class SymbolLibrary;
class SymbolPaletteDock;
class TextTool;
class WireTool;
struct PartFetchResult;

// The editor window and the owner of everything the editor works on: the canvas, the undo
// stack, the four tools, the symbol library, the part store, the open Project, the three docks,
// the part-data fetcher and the auto-save timer. The GUI start-up shows one; the headless modes
// build one without showing it and call the same operations, so every operation tolerates a
// missing member (null pointer) and then quietly skips the step that needs it.
//
// The class is split over several files: mainwindow.cpp (construction, docks, destruction),
// mainwindow_actions.cpp (actions, menus, status bar), mainwindow_refresh.cpp (refresh hub,
// title, selection status), mainwindow_view.cpp (tools, zoom, page, grid, view switches,
// themes, overlays), mainwindow_fetchstatus.cpp, mainwindow_library.cpp and
// mainwindow_debug.cpp; the project-file operations live in their own files.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // ---- Members (declaration order is the teardown order, reversed) ----
    SchematicScene* scene = nullptr;
    SchematicView* view = nullptr;
    QTabBar* sheetTabs = nullptr;
    bool rebuildingTabs = false; // onSheetTabChanged ignores tab changes while set
    Project* project = nullptr;  // owned; null while no document is open
    // Owned: the symbol library, the part store (libraries->partStore(), set up lazily by
    // ensureCustomParts) and their upkeep. Null only when it could not be created.
    LibraryWorkspace* libraries = nullptr;
    SymbolLibrary* library = nullptr;     // the workspace's library; null until loaded
    QString lastOpenDir;                  // start folder of the file dialogs ("io/lastOpenDir")
    BusySpinner* importSpinner = nullptr; // overlay on the view's viewport during an image import
    QAction* importImageAction = nullptr;
    QUndoStack* undoStack = nullptr;  // the scene holds the same pointer
    SelectTool* selectTool = nullptr; // the four tools are owned
    WireTool* wireTool = nullptr;
    PlaceTool* placeTool = nullptr;
    TextTool* textTool = nullptr;
    SymbolPaletteDock* paletteDock = nullptr;
    QPointer<SymbolEditor> symbolEditor; // null until the editor is opened, again once it is gone
    QAction* paletteToggleAction = nullptr;
    QAction* pageA4Action = nullptr;
    QAction* pageA3Action = nullptr;
    QAction* undoAction = nullptr;
    QAction* redoAction = nullptr;
    // The seven actions that need a selection, in this order.
    QAction* rotateCwAction = nullptr;
    QAction* rotateCcwAction = nullptr;
    QAction* mirrorHAction = nullptr;
    QAction* mirrorVAction = nullptr;
    QAction* deleteAction = nullptr;
    QAction* deselectAllAction = nullptr;
    QAction* autoplaceFieldsAction = nullptr;
    QLabel* selectionLabel = nullptr;
    BomDock* bomDock = nullptr;
    PropertyDock* propertyDock = nullptr;
    NetsDock* netsDock = nullptr; // never created; every use tests it
    QAction* bomToggleAction = nullptr;
    QAction* propertiesToggleAction = nullptr;
    QLabel* toolLabel = nullptr;
    QLabel* cursorLabel = nullptr;
    QLabel* zoomLabel = nullptr;
    QLabel* projectLabel = nullptr;
    QLabel* fetchStatusLabel = nullptr;
    QProgressBar* fetchProgressBar = nullptr;
    MpnFetcher* fetcher = nullptr;
    BusySpinner* fetchSpinner = nullptr; // overlay at the view's top-right corner during a fetch
    bool darkMode = false;               // which theme is in force ("ui/darkMode")
    QTimer* autoSaveTimer = nullptr;     // single shot, 5000 ms
    bool autoSavePaused = false;
    QAction* pauseAutoSaveAction = nullptr;
    QString projectPath; // absolute path of the open ".scprj"; empty while untitled
    QMenu* recentMenu = nullptr;
    QList<QAction*> recentActions; // the ten Recent Projects entries
    QPointF lastCursorScenePos;    // scene units
    QAction* selectToolAction = nullptr;
    QAction* wireToolAction = nullptr;
    QAction* placeToolAction = nullptr;
    QAction* textToolAction = nullptr; // never created
    // Set by writes to the document that bypass the undo stack; keeps the document dirty when
    // undo or redo returns to the clean index. Cleared when the document is saved or replaced.
    bool directEditsPending = false;

    // ---- Refresh hub, title, selection status ----
    void updateWindowTitle();
    void updateSelectionStatus(int count);
    // Sets the dirty flag for a write that did not go through the undo stack.
    void markDirectEdit();
    // After a save or when a document is replaced: undo stack clean, nothing dirty, title redone.
    void markDocumentClean();

    // ---- Zoom, page, grid, overlays ----
    void zoomToFactor(double factor);
    void fitViewToPage();
    // Snaps every coordinate of `target` to the grid; gridMm <= 0 reads "ui/grid_mm".
    int snapProjectToGrid(Project* target, double gridMm);
    void positionFetchSpinner();
    void positionImportSpinner();
    void refreshCanvasBackground();
    // The page-size choices of the View menu.
    void choosePageSize(int size);
    // The grid choices of the View menu, in millimetres.
    void chooseGridMm(double mm);

    // ---- Symbol libraries and part store (each hands the open project to the workspace) ----
    // Where the configuration folder is looked for; empty (the default) is the executable's
    // folder. Takes effect for windows constructed afterwards.
    static void setApplicationFolder(const QString& folder);
    void loadSymbolLibraries();
    void ensureCustomParts();
    void backfillCustomParts();
    void relinkComponentsToCustomParts();
    int pruneOrphanCustomParts();
    int pruneCrossKeyedCustomParts();
    bool syncCustomPartsFromComponents();
    void writeBomMetaToCustomPart(const QString& groupKey);
    void reloadLibraryFilesAfterSave(bool refresh);
    QStringList onDiskLibraryNames() const;

    // ---- Operations for the GUI test hooks ----
    void debugShowSpinner(bool on);
    void debugSelectComponent(const QString& refdes);
    void debugZoomToComponent(const QString& refdes, double factor);
    void debugRightClick(const QString& refdes, const QString& preselection);
    int debugSetMpnForRefdes(const QString& refdes, const QString& mpn);

public slots:
    // ---- Refresh hub and selection ----
    void onComponentSelectionChanged(int count);
    void onCleanChanged(bool clean);
    void onUndoStackIndexChanged(int idx);

    // ---- Tools, zoom, view ----
    void onZoomFit();
    void onZoom100();
    void onCursorMoved(QPointF scenePos);
    void onZoomChanged(double factor);
    void onToolSelected();
    void onActivateSelectTool();
    void onActivateWireTool();
    void onActivatePlaceTool();
    void onActivateTextTool();
    void onToggleBackdrop();
    void onToggleDarkMode();

    // ---- Symbol libraries ----
    void onReloadSymbols();
    int reloadSymbolsFromDisk(bool quiet);

    // =====================================================================================
    // Project files: archive, lifecycle, sheets, netlist documents, auto-save and sidecars.
    // Defined in the mainwindow_project*.cpp family of files.
    // =====================================================================================
public:
    bool openProject(const QString& path, QString* error);
    bool saveProject(const QString& path, QString* error, bool autoSave);
    QString mostRecentProject() const;
    void pushRecentProject(const QString& path);
    QString sidecarDirectory() const;
    void writeSheetBomSidecar();
    QStringList recentProjects() const;
    // False when the user cancelled: the caller must stop.
    bool maybeSaveChanges();
    // The Save command's full write: symbol folder check, part store, project archive. Failures
    // are collected, joined by line breaks, into errors.
    bool flushToDisk(QString* errors);
    void normalizeClassesFromSymbols();
    void migrateSheetSidecars();
    void rebuildSheetTabs();
    QString uniqueSheetName(const QString& base) const;
    // Netlist documents (one sheet as a netlist JSON file with its BOM CSV).
    bool loadNetlistFile(const QString& path, QString* error);
    bool saveNetlistTo(const QString& netlistPath, const QString& bomPath, QString* error);
    // Library symbol upkeep asked for by the palette and the symbol editor.
    bool deleteSymbolFromLibrary(const QString& libId);
    bool moveSymbolToLibrary(const QString& libId, const QString& targetLibName, const QString& newName);
    bool renameSymbolInLibrary(const QString& libId, const QString& newName);

public slots:
    void onProjectNew();
    void onProjectOpen();
    void onProjectSave();
    void onProjectSaveAs();
    void onProjectClose();
    void onProjectOpenRecent();
    void onTogglePauseAutoSave(bool paused);
    void onAutoSaveTimerFired();
    void onSheetTabChanged(int index);
    void onSheetTabContextMenu(QPoint pos);
    void onRenameSheet(int index);
    void onNewSheet();
    void onDeleteSheet(int index);
    void onFileNew();
    void onFileSave();
    void onFileSaveAs();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // Scene, BOM dock, properties dock (and a nets dock) shown `doc`, which may be null.
    void handProjectToViews(Project* doc);
    // Zooms the view to show every item of the scene.
    void fitViewToScene();
    // Part-store fix-ups after a freshly loaded document became the window's project.
    void runLoadFixups();
    // Empties the undo history; unsaved edits stay dirty, an auto-save not already due stays off.
    void clearUndoHistory();
    // The palette's delete, move and rename requests reach the symbol operations.
    void connectPaletteLibraryRequests();
    // Stored parts whose symbol is oldLibId now name newLibId (and newSymbolFile when given).
    void repointStoredParts(const QString& oldLibId, const QString& newLibId, const QString& newSymbolFile);
    // ===================== end of the project-file operations ============================

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildEditActions();
    void buildDocks();
    void buildMenus();
    void buildViewMenu(QMenu* menu);
    void buildToolActions();
    void buildStatusBar();
    void createLibraryWorkspace();
    void connectFetcher();
    void onFetchProgress(int done, int total);
    void onFetchMpnFinished(const QString& mpn, const PartFetchResult& result);
    void onFetchStatusText(const QString& status);
    void onFetchSkippedAmbiguous(const QString& mpn, const QStringList& candidates);
    // True when `key` belongs to the active wire or place tool rather than to a window action.
    bool keyBelongsToActiveTool(int key, Qt::KeyboardModifiers modifiers) const;
};

// Path of the 14 by 14 check mark drawn in checked menu entries; empty when it is missing.
QString checkmarkIconPath();
