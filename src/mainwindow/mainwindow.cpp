/*
 * Builds the main window and joins its controllers, leaving nearly all behaviour to them. The
 * constructor's order matters: session and canvas come first, then the docks, the action registry,
 * the controllers that take references to these, and last the menus and status bar, which collect
 * the controllers' actions and labels. Where one controller needs another, a callback installed
 * here makes the link. Session signals then keep the actions' enabled state current. Most of the
 * remaining methods hand a call on to the controller in charge; closing, first showing and the
 * work put off until the first paint are handled here.
 */
#include "mainwindow/mainwindow.h"

#include "canvas/placetool.h"
#include "canvas/schematicscene.h"
#include "canvas/schematicview.h"
#include "mainwindow/actionregistry.h"
#include "mainwindow/appicon.h"
#include "mainwindow/bomstagingcontroller.h"
#include "mainwindow/canvasgesturecontroller.h"
#include "mainwindow/componentclipboard.h"
#include "mainwindow/documentpanels.h"
#include "mainwindow/editcontroller.h"
#include "mainwindow/elidingstatusbar.h"
#include "mainwindow/fetchflowcontroller.h"
#include "mainwindow/fetchstatuscontroller.h"
#include "mainwindow/imageimportcontroller.h"
#include "mainwindow/importexportcontroller.h"
#include "mainwindow/librarycontroller.h"
#include "mainwindow/librarypanelscontroller.h"
#include "mainwindow/panelcommitcontroller.h"
#include "mainwindow/projectcontroller.h"
#include "mainwindow/screenfit.h"
#include "mainwindow/sheetcontroller.h"
#include "mainwindow/sheettabbar.h"
#include "mainwindow/symboleditorcontroller.h"
#include "mainwindow/symbolpaneledits.h"
#include "mainwindow/viewcontroller.h"
#include "model/partkeys.h"
#include "model/project.h"
#include "model/warninglines.h"
#include "panels/bomdock.h"
#include "panels/netsdock.h"
#include "panels/propertydock.h"
#include "panels/symbolpalettedock.h"
#include "session/importlanding.h"
#include "session/projectsession.h"
#include "session/recentprojects.h"
#include "session/sessioncanvas.h"
#include "symbols/configfolder.h"
#include "symbols/symbollibrary.h"
#include "symedit/symboleditor.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDockWidget>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

// The resource tree is compiled into this static library; referencing its initialiser from
// code that is always linked keeps the linker from dropping it. Q_INIT_RESOURCE declares the
// initialiser in the enclosing namespace, so this stays outside the anonymous one.
static void initKelvoraResources()
{
    // A second window in the same process finds the flag set and skips the registration.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    Q_INIT_RESOURCE(resources);
}

namespace {

QString menuStyleSheet()
{
    // Styling the menu indicator replaces the platform's own drawing, so the tick has to come from
    // an image. The path is needed twice, for a ticked entry and for a ticked entry under the
    // mouse. If it is empty, the highlight fill is still set for ticked entries. The colours are
    // palette roles, so they follow the palette in use.
    const QString path = checkmarkIconPath();
    return QStringLiteral(
               "QMenuBar { padding: 2px 4px; }"
               "QMenuBar::item { padding: 4px 12px; margin: 0 2px; }"
               "QMenuBar::item:selected { background: palette(highlight); color: palette(highlighted-text); }"
               "QMenuBar::item:pressed { background: palette(highlight); color: palette(highlighted-text); }"
               "QMenu { padding: 4px 0; }"
               "QMenu::item { padding: 4px 24px 4px 30px; min-width: 140px; }"
               "QMenu::item:selected { background: palette(highlight); color: palette(highlighted-text); }"
               "QMenu::separator { height: 1px; background: palette(mid); margin: 4px 8px; }"
               "QMenu::indicator { width: 14px; height: 14px; margin-left: 6px; }"
               "QMenu::indicator:non-exclusive:unchecked { border: 1px solid palette(mid); "
               "border-radius: 2px; background: palette(base); }"
               "QMenu::indicator:non-exclusive:unchecked:selected { border: 1px solid "
               "palette(highlighted-text); background: palette(base); }"
               "QMenu::indicator:non-exclusive:checked { border: 1px solid palette(highlight); "
               "border-radius: 2px; background: palette(highlight); image: url(\"") +
        path +
        QStringLiteral("\"); }"
                       "QMenu::indicator:non-exclusive:checked:selected { border: 1px solid "
                       "palette(highlighted-text); border-radius: 2px; background: palette(highlight); "
                       "image: url(\"") +
        path + QStringLiteral("\"); }");
}

// The first folder of `folders` that exists; empty when none does.
QString firstExistingFolder(const QStringList& folders)
{
    // The order of the list is the order of preference, and a plain file with a matching name does
    // not count.
    for (const QString& folder : folders) {
        if (QFileInfo(folder).isDir())
            return folder;
    }
    return QString();
}

} // namespace

QString checkmarkIconPath()
{
    // Drawn into the resources at build time; looked up once per process.
    static bool tried = false;
    static QString cached;
    if (tried)
        return cached;
    // Set before the lookup, so a missing file is not searched for again. A call made before the
    // resources are registered would therefore fix the empty answer for the whole process.
    tried = true;
    const QString path = QStringLiteral(":/icons/kelvora_check.png");
    if (QFile::exists(path))
        cached = path;
    return cached;
}

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent)
{
    // Comes first because the icons and the menu tick are read from these resources.
    initKelvoraResources();

    // The application's icon, which the editor's start sets, is every window's already.
    if (QApplication::windowIcon().isNull())
        setWindowIcon(applicationIcon());
    setWindowTitle(QStringLiteral("Kelvora"));
    resize(1280, 800);
    // This window, the symbol editor and every dialog open inside a laptop's screen too.
    screenfit::keepWindowsOnScreen();

    // The canvas, the controllers and the docks' library all come from this session, so it has to
    // exist before them.
    m_session = std::make_unique<ProjectSession>();
    m_canvas = std::make_unique<SessionCanvas>(*m_session);
    m_view = new SchematicView(this);
    m_view->setScene(m_canvas->scene());

    m_sheetTabs = new SheetTabBar(this);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Stretch 0 and 1 give all spare height to the canvas, while the tab bar keeps its own height.
    layout->addWidget(m_sheetTabs, 0);
    layout->addWidget(m_view, 1);
    setCentralWidget(central);

    // Needs the session, the canvas and the view made above. It has to run before the controllers
    // below, many of which take the dock pointers in their constructors.
    buildDocks();

    SchematicScene* canvas = m_canvas->scene();
    // The registry comes before the controllers that are given a reference to it.
    m_actions = std::make_unique<ActionRegistry>(this);
    m_views = std::make_unique<ViewController>(this, *m_session, canvas, m_view, *m_actions);
    m_edits = std::make_unique<EditController>(this, *m_session, canvas, *m_actions);
    m_panels = std::make_unique<DocumentPanels>(*m_session, canvas, m_bomDock, m_propertyDock);
    // Uses the views, the registry and the docks, and makes the gesture controller whose menu
    // hooks are filled further down.
    wireEditing();
    m_projects = std::make_unique<ProjectController>(this, *m_session, *m_views, m_bomDock);
    m_sheets = std::make_unique<SheetController>(this, *m_session, m_sheetTabs, *m_views);
    m_library = std::make_unique<LibraryController>(this, *m_session, canvas, *m_views, m_paletteDock, m_bomDock);
    m_fetchStatus = std::make_unique<FetchStatusController>(this);
    m_symbolEditors = std::make_unique<SymbolEditorController>(this, *m_session, canvas, *m_views, m_paletteDock,
                                                               m_bomDock, m_propertyDock);
    // The symbol editor's deletion goes through the same LibraryController method as
    // deleteSymbolFromLibrary, so both ask and report alike.
    m_symbolEditors->deleteLibrarySymbol = [this](const QString& libId) { return m_library->deleteSymbol(libId); };
    m_symbolEditors->createProject = [this] { onProjectNew(); };
    m_symbolEdits = std::make_unique<SymbolPanelEdits>(this, *m_session, canvas, m_propertyDock);
    m_fetchFlows = std::make_unique<FetchFlowController>(this, *m_session, canvas);
    // The spinner belongs to the view controller, which also positions it when the window is
    // resized; the fetch flows only borrow it.
    m_fetchFlows->setSpinner(m_views->fetchSpinner());
    m_fetchFlows->connectPanels(m_propertyDock, m_paletteDock);
    m_fetchFlows->placeSymbol = [this](const QString& libId) {
        // An id that the library does not have, or a session without a library, is passed over
        // without a message, unlike in LibraryPanelsController::pickSymbol.
        if (const SymbolDef* symbol = m_session->library() ? m_session->library()->find(libId) : nullptr) {
            m_views->placeTool()->setSymbol(symbol, libId, 1);
            m_views->activateTool(ActionId::PlaceTool);
        }
    };
    m_libraryPanels = std::make_unique<LibraryPanelsController>(this, *m_session, canvas, m_view, *m_views,
                                                                m_paletteDock, m_netsDock);
    // The editor is looked up at each call, since there may be none open when the preferences
    // change.
    m_libraryPanels->repaintSymbolEditor = [this] {
        if (SymbolEditor* editor = symbolEditor())
            editor->refreshCanvas();
    };
    // What the controllers offer one another: the properties panel's footprint chooser and part
    // data form, the symbol editor for the fetch flows and the canvas menu's component entries.
    // (The panel's change of symbol belongs to the symbol edits.)
    m_libraryPanels->attachPropertyDialogs(m_propertyDock);
    m_fetchFlows->openComponentSymbolEditor = [this](int index) { m_symbolEditors->openComponentSymbolEditor(index); };
    m_fetchFlows->openSymbolInEditor = [this](const QString& libId) { m_symbolEditors->openSymbolInEditor(libId); };
    // The four callbacks are matched by position and have the same signature, so two of them in
    // the wrong order would still compile. They must stay in the order in which the hooks type
    // declares its members.
    m_gestures->setComponentMenuHooks({
        [this](int index) { m_libraryPanels->copyComponentToPalette(index); },
        [this](int index) { m_symbolEditors->defineSymbolForComponent(index); },
        [this](int index) { m_symbolEditors->openComponentSymbolEditor(index); },
        [this](int index) { m_propertyDock->changeComponentOf(index); },
    });

    // Calls registerActions on the project, library panel, symbol editor and fetch controllers, so
    // they have to exist by now.
    buildMenus();
    m_importExport = std::make_unique<ImportExportController>(this, *m_session, *m_projects, m_view, m_paletteDock);
    // Every import of the window stages its BOM on the one landing road.
    m_bomStaging = std::make_unique<BomStagingController>(this, *m_session, m_importExport->landing());
    // Once the staging reports an import as placed, the view is fitted so that the new parts can
    // be seen.
    connect(m_bomStaging.get(), &BomStagingController::importPlaced, m_views.get(), &ViewController::fitViewToScene);
    // The fetch controller fills the hooks and the staging controller receives them, so neither
    // needs to know the other.
    StagedRowResolver::Hooks fetchHooks;
    m_fetchFlows->installStagedRowHooks(fetchHooks);
    m_bomStaging->setFetchHooks(fetchHooks);
    m_bomStaging->bindActions(m_projects->importBomAction(), m_projects->newBlankBomAction());
    // These hooks are matched by position too. They let the image import reach the project
    // commands, the last folder and the landing through this window.
    m_imageImport = std::make_unique<ImageImportController>(
        this, *m_session, m_views->importSpinner(),
        ImageImportController::Hooks{
            [this] { onProjectNew(); }, [this] { return m_projects->maybeSaveOrRevert(); },
            [this] { return lastOpenDir(); }, [this] { m_views->positionImportSpinner(); },
            [this](Project* imported, const QString& name, const QString& backdrop, QString* error) {
                return landImageImport(imported, name, backdrop, error);
            },
            [this] { onProjectSaveAs(); }});
    m_imageImport->bindAction(m_projects->importImageAction());
    // The bar shows labels owned by several controllers, so it is built after them.
    buildStatusBar();
    // Has to follow buildStatusBar: calling statusBar() earlier would create a default bar, and
    // this connection would be lost when the real bar replaced it.
    connect(m_session.get(), &ProjectSession::statusMessage, statusBar(), &QStatusBar::showMessage);
    // The enabled rules read the document, its active sheet, the library and the selection.
    const auto askRules = [this] { m_actions->updateEnabled(); };
    // Qt runs slots in the order they were connected. These come after the connections the
    // controllers above made to the same signals in their constructors, so the rules are asked
    // once those handlers have run.
    connect(m_session.get(), &ProjectSession::projectReplaced, this, askRules);
    connect(m_session.get(), &ProjectSession::activeSheetChanged, this, askRules);
    connect(m_session.get(), &ProjectSession::edited, this, askRules);
    connect(m_session.get(), &ProjectSession::historyCleared, this, askRules);
    connect(canvas, &SchematicScene::componentSelectionChanged, this, askRules);
    // The signals report later changes only, so the starting state is worked out here.
    m_actions->updateEnabled();
}

// Defined here, where the controllers' headers are included, because a unique_ptr needs the
// complete type to delete its object. The members are destroyed before QMainWindow deletes its
// child widgets, so a controller's destructor can still reach the view and the docks.
MainWindow::~MainWindow() = default;

ImportOutcome MainWindow::landImageImport(Project* imported, const QString& name, const QString& backdrop,
                                          QString* error)
{
    // The landing stages the BOM, prepares the parts and asks where they go.
    ImportLanding& landing = m_importExport->landing();
    // The landing object is shared with the BOM staging, so this title is set for one run and
    // cleared straight after it. Without the clearing, the next import would carry the image
    // import's title.
    landing.importTitle = tr("Import Image");
    const ImportOutcome landed = landing.runImport(imported, name, backdrop, error);
    landing.importTitle.clear();
    // For the other outcomes nothing is shown here; the outcome and the error text go back to the
    // caller.
    if (landed == ImportOutcome::Done) {
        m_views->fitViewToScene();
        statusBar()->showMessage(landing.statusText(), 5000);
        // Symbols that could not be saved do not undo the import: the outcome stays Done and the
        // user is warned. The lines are written out before the message box, which waits for an
        // answer.
        if (const QString unsaved = landing.unsavedSymbols(); !unsaved.isEmpty()) {
            writeWarningLines(unsaved);
            QMessageBox::warning(this, tr("Import Image"), unsaved);
        }
    }
    return landed;
}

namespace {

// Runs its work once, from the event loop soon after the first paint of `widget`, or at once
// when the window is not shown by the time the event loop runs (a window never shown paints
// nothing).
class AfterFirstPaint : public QObject
{
public:
    // The widget is the parent, so if it goes before it has painted, this object goes with it and
    // the work is dropped.
    AfterFirstPaint(QWidget* widget, std::function<void()> work)
        : QObject(widget)
        , m_widget(widget)
        , m_work(std::move(work))
    {
        widget->installEventFilter(this);
        // A zero timer fires once the event loop runs, which is late enough for a window shown
        // right after its construction to count as visible. In that case nothing happens here and
        // the paint event starts the work.
        QTimer::singleShot(0, this, [this] {
            if (!m_widget->window()->isVisible())
                run();
        });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Two turns of the event loop later: the first finishes the frame and runs whatever
        // the paint itself queued, so a run that quits at its first paint (the start-up
        // benchmark) does not start work only to tear it down again.
        if (event->type() == QEvent::Paint && m_work && !m_queued) {
            // Further paints may arrive before the two timers have fired; the flag keeps them from
            // queueing the work again.
            m_queued = true;
            QTimer::singleShot(0, this, [this] { QTimer::singleShot(0, this, [this] { run(); }); });
        }
        // The paint event is only noted, not consumed, so the widget still draws itself.
        return QObject::eventFilter(watched, event);
    }

private:
    void run()
    {
        // Both the start-up timer and the paint can lead here, and the later of the two finds no
        // work left.
        if (!m_work)
            return;
        // The work is moved out before it is called. Should it start an event loop of its own, a
        // second call of run finds the member empty. The member is reset explicitly because a
        // moved-from std::function has no defined content.
        const std::function<void()> work = std::move(m_work);
        m_work = nullptr;
        m_widget->removeEventFilter(this);
        // Deletion waits for the event loop, and the work is held in a local variable, so nothing
        // in the call below depends on this object.
        deleteLater();
        work();
    }

    QWidget* m_widget;
    std::function<void()> m_work;
    bool m_queued = false;
};

} // namespace

void MainWindow::runAfterFirstPaint(std::function<void()> work)
{
    // No pointer is kept: the viewport owns the object, which deletes itself when the work runs.
    new AfterFirstPaint(m_view->viewport(), std::move(work));
}

void MainWindow::buildDocks()
{
    m_bomDock = new BomDock(this);
    addDockWidget(Qt::BottomDockWidgetArea, m_bomDock);

    m_propertyDock = new PropertyDock(this);
    addDockWidget(Qt::RightDockWidgetArea, m_propertyDock);

    m_paletteDock = new SymbolPaletteDock(this);
    addDockWidget(Qt::LeftDockWidgetArea, m_paletteDock);
    // The palette gets the session's own library at once; only the indexing of the installed
    // libraries below is put off.
    m_paletteDock->setSymbolLibrary(m_session->library());
    // Indexing the 200 installed KiCad libraries is not what the first paint waits for, nor
    // should its threads compete with it: it starts once the canvas has painted.
    runAfterFirstPaint(
        [this] { m_paletteDock->indexSystemSymbolFolderInBackground(firstExistingFolder(systemSymbolFolders())); });

    m_netsDock = new NetsDock(this);
    // The dock takes net colours from the scene's netColour, so the panel and the canvas share one
    // source for them.
    m_netsDock->setNetColours([scene = m_canvas->scene()](const QString& net) { return scene->netColour(net); });
    addDockWidget(Qt::RightDockWidgetArea, m_netsDock);
    // Tabbing before hiding gives the dock its place, so when the user first shows it, it appears
    // as a tab beside the properties.
    tabifyDockWidget(m_propertyDock, m_netsDock);
    m_netsDock->hide();

    // Sized for the screen once, and from then on by the user alone: a dock left to its
    // contents' preferred size would jump with the selection (a wire's panel is half as wide as
    // a part's), shifting the canvas under the mouse. The canvas gets what is left, most of a
    // laptop's screen.
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    // Used when no screen is reported, so the sums below still have an area to work with.
    const QSize area = screen ? screen->availableGeometry().size() : QSize(1366, 768);
    // An area 1366 wide gives the palette 1366 * 16 / 100 = 218 and the properties 1366 / 4 = 341,
    // both within their limits. At 1920 the results 307 and 480 are cut to 280 and 420, so on
    // wider screens the extra width goes to the canvas.
    resizeDocks({m_paletteDock, m_propertyDock},
                {std::clamp(area.width() * 16 / 100, 150, 280), std::clamp(area.width() / 4, 260, 420)},
                Qt::Horizontal);
    // A height of 768 gives 153 and a height of 1080 gives 216. From 1300 upwards the dock stays
    // at 260.
    resizeDocks({m_bomDock}, {std::clamp(area.height() / 5, 110, 260)}, Qt::Vertical);
}

void MainWindow::wireEditing()
{
    SchematicScene* canvas = m_canvas->scene();
    m_commits = std::make_unique<PanelCommitController>(this, *m_session, canvas, m_propertyDock, m_bomDock);
    m_commits->bindAutoplaceActions(*m_actions);
    // The footprint chooser of the properties panel is installed with
    // PanelCommitController::setFootprintChooser.

    m_gestures = std::make_unique<CanvasGestureController>(this, *m_session, canvas, m_view, *m_views, *m_actions);
    // Rows in the panels lead to the canvas through the gesture controller: a pin row zooms to
    // that pin, and the BOM's navigation request shows its reference.
    connect(m_propertyDock, &PropertyDock::pinRowActivated, m_gestures.get(),
            &CanvasGestureController::zoomToComponentPin);
    connect(m_bomDock, &BomDock::componentNavigationRequested, m_gestures.get(),
            &CanvasGestureController::showBomReference);

    // The cursor position is passed as a function and not as a point, so it can be read when it is
    // needed and not as it was during construction.
    m_clipboard =
        std::make_unique<ComponentClipboard>(*m_session, canvas, [this] { return m_views->lastCursorScenePos(); });
    m_actions->bind(ActionId::Copy, [this] { m_clipboard->copySelection(); });
    m_actions->bind(ActionId::Paste, [this] { m_clipboard->pasteAtCursor(); });
}

void MainWindow::buildMenus()
{
    QMenuBar* bar = menuBar();
    bar->setStyleSheet(menuStyleSheet());

    // Registration comes before the fillMenu calls, which name the actions by id alone.
    m_projects->registerActions(*m_actions);
    const struct
    {
        ActionId id;
        QDockWidget* dock;
        QString text;
    } toggles[] = {{ActionId::ToggleBom, m_bomDock, tr("Show &BOM")},
                   {ActionId::ToggleProperties, m_propertyDock, tr("Show &Properties")},
                   {ActionId::TogglePalette, m_paletteDock, tr("Show Symbol Pa&lette")}};
    // These are the docks' own toggle actions, so Qt keeps their ticks right when a dock is closed
    // with its own button. The text is replaced because Qt would show the dock's title. The nets
    // dock is not in this table: LibraryPanelsController registers an action of its own for it.
    for (const auto& toggle : toggles)
        m_actions->adopt(toggle.id, toggle.dock->toggleViewAction())->setText(toggle.text);
    m_libraryPanels->registerActions(*m_actions);
    m_symbolEditors->registerActions(*m_actions);
    m_fetchFlows->registerActions(*m_actions);
    m_actions->add(ActionId::ReloadSymbols,
                   {tr("&Reload Symbols"),
                    {QKeySequence(Qt::Key_F5)},
                    tr("Re-read all symbol libraries from disk (config/symbols).")});
    // The action calls the library controller directly, as onReloadSymbols does, so both do the
    // same work.
    m_actions->bind(ActionId::ReloadSymbols, [this] { m_library->reloadSymbols(); });

    using Item = ActionRegistry::MenuItem;
    // One separator value is enough for all the menus below, which use it repeatedly.
    const Item separator = Item::separator();
    // The order of the addMenu calls is the order on the menu bar, and each list gives the order
    // within its menu. The recent and import menus are built by the project controller and only
    // placed here.
    m_actions->fillMenu(bar->addMenu(tr("&File")),
                        {ActionId::CreateProject, ActionId::OpenProject, ActionId::SaveProject, ActionId::SaveProjectAs,
                         ActionId::CloseProject, separator, Item::menu(m_projects->recentMenu()), separator,
                         Item::menu(m_projects->importMenu()), ActionId::ExportSchematic, separator, ActionId::Exit});
    m_actions->fillMenu(bar->addMenu(tr("&Edit")),
                        {ActionId::Undo, ActionId::Redo, separator, ActionId::Copy, ActionId::Paste, ActionId::Delete,
                         separator, ActionId::RotateCw, ActionId::RotateCcw, ActionId::MirrorH, ActionId::MirrorV,
                         separator, ActionId::AutoplaceFields, ActionId::AutoplaceAllFields, separator,
                         ActionId::DeselectAll, separator, ActionId::PauseAutoSave, ActionId::Preferences});
    m_actions->fillMenu(
        bar->addMenu(tr("&View")),
        {ActionId::ZoomFit, ActionId::Zoom100, separator, ActionId::ToggleDarkMode, ActionId::ToggleBackdrop,
         Item::submenu(tr("Page &Size"), {ActionId::PageA4, ActionId::PageA3}),
         Item::submenu(tr("&Grid"), {ActionId::Grid50Mil, ActionId::Grid100Mil, ActionId::Grid25Mil}), separator,
         ActionId::ShowPinNumbers, ActionId::ShowRefdesLabels, ActionId::ShowValueLabels, ActionId::ShowPinNames,
         separator, ActionId::ToggleBom, ActionId::ToggleProperties, ActionId::TogglePalette, ActionId::ToggleNets});
    m_actions->fillMenu(bar->addMenu(tr("&Tools")),
                        {ActionId::SelectTool, ActionId::WireTool, separator, ActionId::SymbolEditor,
                         ActionId::EditSelectionSymbol, separator, ActionId::NewIcSymbol, ActionId::NewConnectorSymbol,
                         separator, ActionId::FetchSelected, ActionId::FetchToLibrary, ActionId::BorrowSymbol,
                         ActionId::UpdateMpn, ActionId::AutoFetch});
    // A bare entry on the menu bar itself, between Tools and Help.
    bar->addAction(m_actions->action(ActionId::ReloadSymbols));
    m_actions->fillMenu(bar->addMenu(tr("&Help")), {ActionId::GettingStarted, separator, ActionId::About});
}

void MainWindow::buildStatusBar()
{
    // setStatusBar takes ownership of the new bar and deletes an earlier one, so pointers to the
    // old bar must not be kept.
    QStatusBar* bar = new ElidingStatusBar(this);
    setStatusBar(bar);
    // Widgets added this way sit on the left and can be covered by temporary messages. The
    // permanent ones below sit on the right and stay visible while a message is shown.
    bar->addWidget(m_views->toolLabel());
    bar->addWidget(m_edits->selectionLabel());
    bar->addPermanentWidget(m_projects->projectLabel());
    bar->addPermanentWidget(m_views->cursorLabel());
    bar->addPermanentWidget(m_views->zoomLabel());
    bar->addPermanentWidget(m_fetchStatus->statusLabel());
    bar->addPermanentWidget(m_fetchStatus->progressBar());
}

// ---- Parts ------------------------------------------------------------------------------------

SchematicScene* MainWindow::scene() const
{
    // The scene belongs to the session canvas; callers may use the pointer but not delete it.
    return m_canvas->scene();
}

PlaceTool* MainWindow::placeTool() const
{
    return m_views->placeTool();
}

WireTool* MainWindow::wireTool() const
{
    return m_views->wireTool();
}

QLabel* MainWindow::statusField(StatusField which) const
{
    // There is no default case, so compilers that check enum switches can point out a new field
    // that has no label here.
    switch (which) {
    case StatusField::Tool:
        return m_views->toolLabel();
    case StatusField::Selection:
        return m_edits->selectionLabel();
    case StatusField::Cursor:
        return m_views->cursorLabel();
    case StatusField::Zoom:
        return m_views->zoomLabel();
    case StatusField::Project:
        return m_projects->projectLabel();
    case StatusField::FetchStatus:
        return m_fetchStatus->statusLabel();
    }
    // Reached when the value matches none of the cases above, so callers get null and no label.
    return nullptr;
}

BusySpinner* MainWindow::fetchSpinner() const
{
    return m_views->fetchSpinner();
}

BusySpinner* MainWindow::importSpinner() const
{
    return m_views->importSpinner();
}

QMenu* MainWindow::recentMenu() const
{
    return m_projects->recentMenu();
}

QList<QAction*> MainWindow::recentProjectActions() const
{
    return m_projects->recentActions();
}

QTimer* MainWindow::autoSaveTimer() const
{
    return m_projects->autoSaveTimer();
}

bool MainWindow::autoSavePaused() const
{
    return m_projects->autoSavePaused();
}

bool MainWindow::darkMode() const
{
    return m_views->darkMode();
}

QString MainWindow::lastOpenDir() const
{
    return m_projects->lastOpenDir();
}

QPointF MainWindow::lastCursorScenePos() const
{
    return m_views->lastCursorScenePos();
}

SymbolEditor* MainWindow::symbolEditor() const
{
    // The answer may be null, which is why the repaint hook in the constructor tests it before
    // use.
    return m_symbolEditors->editor();
}

void MainWindow::setSymbolEditor(SymbolEditor* editor)
{
    m_symbolEditors->adoptEditor(editor);
}

SymbolEditorController& MainWindow::symbolEditors() const
{
    return *m_symbolEditors;
}

// ---- Project files ----------------------------------------------------------------------------

bool MainWindow::openProject(const QString& path, QString* error, QString* warning)
{
    return m_projects->openProject(path, error, warning);
}

bool MainWindow::saveProject(const QString& path, QString* error)
{
    return m_projects->saveProject(path, error);
}

QString MainWindow::mostRecentProject() const
{
    return RecentProjects::mostRecent();
}

QStringList MainWindow::recentProjects() const
{
    return RecentProjects::list();
}

void MainWindow::pushRecentProject(const QString& path)
{
    // Adding goes through the project controller, while the two readers above ask RecentProjects
    // directly.
    m_projects->pushRecentProject(path);
}

bool MainWindow::maybeSaveChanges()
{
    return m_projects->maybeSaveChanges();
}

bool MainWindow::flushToDisk(QString* errors)
{
    // Goes to the session and not to the project controller, so neither a path nor a file dialog
    // is involved at this level.
    return m_session->flush(errors);
}

bool MainWindow::loadNetlistFile(const QString& path, QString* error, QString* warning)
{
    return m_projects->loadNetlistFile(path, error, warning);
}

bool MainWindow::saveNetlistTo(const QString& netlistPath, const QString& bomPath, QString* error)
{
    return m_projects->saveNetlistTo(netlistPath, bomPath, error);
}

QString MainWindow::sidecarDirectory() const
{
    return m_session->sidecarDirectory();
}

void MainWindow::writeSheetBomSidecar()
{
    m_session->writeSheetBomSidecar();
}

void MainWindow::markDirectEdit()
{
    m_session->markDirectEdit();
}

void MainWindow::markDocumentClean()
{
    m_session->markClean();
}

void MainWindow::updateWindowTitle()
{
    m_projects->updateTitle();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // The editor's own unsaved-changes question comes first; its Cancel keeps both windows. No
    // automatic save may write the project while either question is open.
    ProjectController::AutoSaveHold hold(*m_projects);
    // The conditions are tested in order: if the editor refuses to close, the project's question
    // is not asked at all.
    if (!m_symbolEditors->closeEditor() || !m_projects->confirmClose()) {
        // The window stays open on this path, so an automatic save that came due during the
        // questions is kept and not lost. The hold itself ends when this function returns.
        hold.keepDueSave();
        event->ignore();
        return;
    }
    // Stored only once the close is certain. showWithSavedGeometry reads the same key at the next
    // start.
    QSettings().setValue(QStringLiteral("ui/windowGeometry"), saveGeometry());
    QMainWindow::closeEvent(event);
}

void MainWindow::showWithSavedGeometry()
{
    const QByteArray geometry = QSettings().value(QStringLiteral("ui/windowGeometry")).toByteArray();
    // Nothing is stored at the first start, and restoreGeometry returns false for data it cannot
    // use. Both cases fall through to the maximized window below.
    if (!geometry.isEmpty() && restoreGeometry(geometry)) {
        show();
        return;
    }
    // Without a window manager a maximized window keeps the size it had, so that size must fit
    // the screen already (a laptop's 768 lines are fewer than the default's).
    if (const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen())
        resize(size().boundedTo(screen->availableGeometry().size()));
    showMaximized();
}

void MainWindow::onProjectNew()
{
    m_projects->newProject();
}

void MainWindow::onProjectSave()
{
    m_projects->saveProjectCommand();
}

void MainWindow::onProjectSaveAs()
{
    m_projects->saveProjectAsCommand();
}

void MainWindow::onProjectClose()
{
    m_projects->closeProject();
}

void MainWindow::onTogglePauseAutoSave(bool paused)
{
    m_projects->setAutoSavePaused(paused);
}

void MainWindow::onAutoSaveTimerFired()
{
    m_projects->autoSaveNow();
}

void MainWindow::onFileNew()
{
    m_projects->newNetlistDocument();
}

void MainWindow::onFileSave()
{
    m_projects->saveNetlistCommand();
}

void MainWindow::onFileSaveAs()
{
    m_projects->saveNetlistAsCommand();
}

// ---- Sheets -----------------------------------------------------------------------------------

void MainWindow::onSheetTabContextMenu(QPoint pos)
{
    m_sheets->showContextMenu(pos);
}

void MainWindow::onRenameSheet(int index)
{
    m_sheets->renameSheet(index);
}

void MainWindow::onNewSheet()
{
    m_sheets->newSheet();
}

void MainWindow::onDeleteSheet(int index)
{
    m_sheets->deleteSheet(index);
}

// ---- View -------------------------------------------------------------------------------------

void MainWindow::onZoomFit()
{
    m_views->zoomFit();
}

void MainWindow::onZoom100()
{
    m_views->zoom100();
}

void MainWindow::onZoomChanged(double factor)
{
    m_views->showZoom(factor);
}

void MainWindow::onCursorMoved(QPointF scenePos)
{
    m_views->showCursor(scenePos);
}

void MainWindow::onToggleBackdrop()
{
    m_views->toggleBackdrop();
}

void MainWindow::onToggleDarkMode()
{
    m_views->toggleDarkMode();
}

void MainWindow::zoomToFactor(double factor)
{
    m_views->zoomToFactor(factor);
}

void MainWindow::chooseGridMm(double mm)
{
    m_views->chooseGridMm(mm);
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    // The base class lays out the window first, so the spinner is positioned for the new size.
    QMainWindow::resizeEvent(event);
    // The views are made part way through the constructor, so a resize event that came before that
    // is passed over.
    if (m_views)
        m_views->positionFetchSpinner();
}

// ---- Library symbols --------------------------------------------------------------------------

void MainWindow::onReloadSymbols()
{
    m_library->reloadSymbols();
}

bool MainWindow::deleteSymbolFromLibrary(const QString& libId)
{
    return m_library->deleteSymbol(libId);
}

bool MainWindow::moveSymbolToLibrary(const QString& libId, const QString& targetLibName, const QString& newName)
{
    return m_library->moveSymbol(libId, targetLibName, newName);
}

bool MainWindow::renameSymbolInLibrary(const QString& libId, const QString& newName)
{
    return m_library->renameSymbol(libId, newName);
}

void MainWindow::applyPinLabelEdit(int componentIndex, int kind, bool flag, double offsetMm)
{
    m_symbolEdits->applyPinLabelEdit(componentIndex, kind, flag, offsetMm);
}

// ---- Operations for the GUI test hooks --------------------------------------------------------

void MainWindow::debugShowSpinner(bool on)
{
    m_views->showFetchSpinner(on);
}

void MainWindow::debugSelectComponent(const QString& refdes)
{
    // The panel is refreshed here only if the reference was found; otherwise it keeps what it
    // shows.
    if (m_views->selectComponent(refdes))
        m_propertyDock->refresh();
}

void MainWindow::debugZoomToComponent(const QString& refdes, double factor)
{
    if (m_views->zoomToComponent(refdes, factor))
        m_propertyDock->refresh();
}

void MainWindow::onBomSymbolEditRequested(const QString& refdes)
{
    m_symbolEditors->openSymbolForReference(refdes);
}

void MainWindow::debugRightClick(const QString& refdes, const QString& preselection)
{
    m_views->rightClickComponent(refdes, preselection);
}

int MainWindow::debugSetMpnForRefdes(const QString& refdes, const QString& mpn)
{
    // Returns the index of the changed component, or -1 with nothing changed when there is no
    // project or no such reference.
    Project* project = m_session->project();
    if (!project)
        return -1;
    // The search takes the first component with this reference and stops there.
    for (int index = 0; index < project->components.size(); ++index) {
        const Component& component = project->components.at(index);
        if (component.refdes != refdes)
            continue;
        // The MPN is kept for the component's group, so if R1 and R2 have the same group key,
        // setting it for R1 sets it for R2 as well. operator[] creates the entry when the group
        // has none yet.
        project->bomMeta[componentGroupKey(component)].mpn = mpn;
        // The change bypasses the undo stack, so the session has to be told that the document was
        // edited.
        m_session->markDirectEdit();
        m_bomDock->refresh();
        // Queued after the MPN is in the project, so the automatic fetch can find it there.
        m_fetchFlows->queueAutoFetch();
        return index;
    }
    return -1;
}
