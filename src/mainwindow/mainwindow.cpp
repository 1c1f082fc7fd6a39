// Construction, dock building and teardown of the main window.
#include "mainwindow.h"

#include "canvas/busyspinner.h"
#include "canvas/placetool.h"
#include "canvas/schematicscene.h"
#include "canvas/schematicview.h"
#include "canvas/selecttool.h"
#include "canvas/texttool.h"
#include "canvas/wiretool.h"
#include "fetch/mpnfetcher.h"
#include "mainwindow/apptheme.h"
#include "model/project.h"
#include "panels/bomdock.h"
#include "panels/bommodel.h"
#include "panels/propertydock.h"
#include "panels/symbolpalettedock.h"
#include "symbols/libraryworkspace.h"
#include "symbols/symbollibrary.h"
#include "symedit/symboleditor.h"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QLabel>
#include <QSettings>
#include <QTabBar>
#include <QTimer>
#include <QUndoStack>
#include <QVBoxLayout>

#include <cmath>

// The resource tree is compiled into this static library; referencing its initialiser from
// code that is always linked keeps the linker from dropping it.
static void initKelvoraResources()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    Q_INIT_RESOURCE(resources);
}

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent)
{
    initKelvoraResources();

    setWindowIcon(QIcon(QStringLiteral(":/icons/app_icon.png")));
    setWindowTitle(QStringLiteral("Kelvora"));
    resize(1280, 800);

    scene = new SchematicScene(this);
    view = new SchematicView(this);
    view->setScene(scene);

    sheetTabs = new QTabBar(this);
    sheetTabs->setExpanding(false);
    sheetTabs->setDrawBase(true);
    sheetTabs->setDocumentMode(true);
    sheetTabs->setUsesScrollButtons(true);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(sheetTabs, 0);
    layout->addWidget(view, 1);
    setCentralWidget(central);

    connect(sheetTabs, &QTabBar::currentChanged, this, &MainWindow::onSheetTabChanged);
    sheetTabs->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(sheetTabs, &QTabBar::customContextMenuRequested, this, &MainWindow::onSheetTabContextMenu);
    connect(sheetTabs, &QTabBar::tabBarDoubleClicked, this, &MainWindow::onRenameSheet);

    undoStack = new QUndoStack(this);
    scene->setUndoStack(undoStack);

    selectTool = new SelectTool;
    wireTool = new WireTool;
    placeTool = new PlaceTool;
    placeTool->setMainWindow(this);
    textTool = new TextTool;
    scene->setTool(selectTool);
    // Finishing or abandoning a wire always returns the canvas to selecting.
    wireTool->setAfterCommitCallback([this] { onActivateSelectTool(); });
    wireTool->setEscapeCallback([this] { onActivateSelectTool(); });

    loadSymbolLibraries();
    if (scene && library)
        scene->setLibrary(library);

    {
        QSettings settings;
        lastOpenDir = settings.value(QStringLiteral("io/lastOpenDir")).toString();
        scene->setGridMm(settings.value(QStringLiteral("ui/grid_mm"), 1.27).toDouble());
    }

    // Order matters: the Edit menu adds the edit actions and the View menu the docks' toggles.
    buildEditActions();
    buildDocks();
    buildMenus();
    buildToolActions();
    buildStatusBar();

    fetcher = new MpnFetcher(this);
    connectFetcher();

    connect(scene, &SchematicScene::componentSelectionChanged, this, &MainWindow::onComponentSelectionChanged);
    updateSelectionStatus(0);

    connect(scene, &SchematicScene::pageSizeChanged, this, [this](SchematicScene::PageSize size) {
        const auto check = [](QAction* action, bool on) {
            if (!action)
                return;
            const bool blocked = action->blockSignals(true);
            action->setChecked(on);
            action->blockSignals(blocked);
        };
        check(pageA4Action, size == SchematicScene::A4);
        check(pageA3Action, size == SchematicScene::A3);
    });

    connect(undoStack, &QUndoStack::cleanChanged, this, &MainWindow::onCleanChanged);
    connect(undoStack, &QUndoStack::indexChanged, this, &MainWindow::onUndoStackIndexChanged);
    undoStack->setClean();

    autoSaveTimer = new QTimer(this);
    autoSaveTimer->setSingleShot(true);
    autoSaveTimer->setInterval(5000);
    connect(autoSaveTimer, &QTimer::timeout, this, &MainWindow::onAutoSaveTimerFired);

    connect(view, &SchematicView::cursorSceneCoords, this, &MainWindow::onCursorMoved);
    connect(view, &SchematicView::zoomChanged, this, &MainWindow::onZoomChanged);
    // Keys of the wire and place tools must not be taken by window-wide shortcuts.
    view->installEventFilter(this);
    if (zoomLabel)
        zoomLabel->setText(tr("Zoom: %1%").arg(std::lround(view->currentScale() * 100.0)));

    darkMode = QSettings().value(QStringLiteral("ui/darkMode"), false).toBool();
    // The start-up shows the light theme; keep the theme in step with the stored flag, which
    // the theme switches compare against.
    if (darkMode && qobject_cast<QApplication*>(QCoreApplication::instance()))
        applyDarkPalette(qApp);
}

MainWindow::~MainWindow()
{
    if (symbolEditor) {
        symbolEditor->setMainWindow(nullptr);
        delete symbolEditor.data();
    }

    // No command may outlive the document it edits.
    if (undoStack) {
        undoStack->disconnect(this);
        undoStack->clear();
        delete undoStack;
        undoStack = nullptr;
        if (scene)
            scene->setUndoStack(nullptr);
    }

    // The scene and the view outlive this part of the object; nothing they emit while Qt tears
    // them down may reach the window's slots.
    if (scene) {
        scene->blockSignals(true);
        scene->setTool(nullptr);
    }
    if (view)
        view->blockSignals(true);

    recentActions.clear();
    projectPath.clear();
    delete textTool;
    textTool = nullptr;
    delete placeTool;
    placeTool = nullptr;
    delete wireTool;
    wireTool = nullptr;
    delete selectTool;
    selectTool = nullptr;
    if (scene)
        scene->setLibrary(nullptr);
    if (libraries) {
        // The store's change callback goes first, then the store and the library.
        libraries->partStore().setOnSaved(nullptr);
        delete libraries;
        libraries = nullptr;
    }
    library = nullptr;
    delete project;
    project = nullptr;
}

void MainWindow::buildDocks()
{
    bomDock = new BomDock(this);
    addDockWidget(Qt::BottomDockWidgetArea, bomDock);

    propertyDock = new PropertyDock(this);
    addDockWidget(Qt::RightDockWidgetArea, propertyDock);
    propertyDock->setScene(scene);
    if (scene)
        connect(scene, &SchematicScene::doubleClickedOnPinProperties, propertyDock, &PropertyDock::showPinProperties);
    if (library)
        propertyDock->setSymbolLibrary(library);

    paletteDock = new SymbolPaletteDock(this);
    addDockWidget(Qt::LeftDockWidgetArea, paletteDock);
    if (library)
        paletteDock->setSymbolLibrary(library);
    connectPaletteLibraryRequests();

    // The nets dock is not part of this window.
    netsDock = nullptr;
}
