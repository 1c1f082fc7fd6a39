// The window's actions, menu bar, menu style sheet and status bar.
#include "mainwindow.h"

#include "canvas/busyspinner.h"
#include "canvas/displayflags.h"
#include "canvas/schematicscene.h"
#include "canvas/schematicview.h"
#include "panels/bomdock.h"
#include "panels/propertydock.h"
#include "panels/symbolpalettedock.h"

#include <QAction>
#include <QActionGroup>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QScrollBar>
#include <QSettings>
#include <QStatusBar>
#include <QUndoStack>

#include <algorithm>
#include <cmath>

namespace {

// Qt's fuzzy comparison of doubles, applied to values shifted by one so that it is meaningful
// near zero.
bool sameGridValue(double a, double b)
{
    // Without the shift a value of zero would leave no tolerance at all: comparing 0 with 1e-20
    // would fail, because the smaller magnitude on the right would be 0. After adding one, both
    // sides round to 1.0 and compare equal.
    const double x = a + 1.0;
    const double y = b + 1.0;
    // The tolerance is one part in 10^12 of the smaller shifted value. For 1.27 against 2.54 the
    // shifted values are 2.27 and 3.54, so the left side is about 1.27e12 and far above 2.27:
    // different. Two values of 1.27 that differ in the last bits still pass.
    return std::abs(x - y) * 1000000000000.0 <= std::min(std::abs(x), std::abs(y));
}

// Colours come from palette() roles, so the menus follow the application's palette instead of
// fixed values. The icon path is spliced in twice, for the checked and the checked-and-selected
// indicator, because the second rule restates the whole look; a change to one of the two has to be
// made in the other as well.
QString menuStyleSheet()
{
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

// A menu entry whose feature this build does not have: shown, but not usable.
QAction* addUnavailable(QMenu* menu, const QString& text)
{
    QAction* action = menu->addAction(text);
    action->setEnabled(false);
    // The action is handed back so that the caller can add a tooltip or shortcuts to the disabled
    // entry, as the Edit and Help menus do.
    return action;
}

} // namespace

// Returns the resource path of the tick image, or an empty string when the resource is not there.
// The result is kept for the life of the process, so a resource registered after the first call is
// not noticed.
QString checkmarkIconPath()
{
    // Drawn into the resources at build time; looked up once per process.
    static bool tried = false;
    // An empty path can mean both "not looked up yet" and "looked up and missing", which is why a
    // separate flag records the attempt.
    static QString cached;
    if (tried)
        return cached;
    // Set before the lookup and whatever its outcome, so a missing icon does not cause a new
    // search on later calls.
    tried = true;
    const QString path = QStringLiteral(":/icons/kelvora_check.png");
    if (QFile::exists(path))
        cached = path;
    return cached;
}

// Creates the edit actions and stores them in members that buildMenus later puts into the Edit
// menu. It has to run before buildMenus, which leaves out an action that is still null, and after
// the undo stack has been created.
void MainWindow::buildEditActions()
{
    // Without a stack none of the actions below are made, so rotate, mirror and delete are missing
    // too, not just undo and redo.
    if (!undoStack)
        return;

    // An action made by the stack follows it by itself: it is enabled while there is something to
    // undo, and its text names the next command after the given prefix.
    undoAction = undoStack->createUndoAction(this, tr("&Undo"));
    undoAction->setShortcuts(QKeySequence::Undo);
    // Adding the action to the window itself makes its shortcuts work independently of any menu
    // that shows it.
    addAction(undoAction);

    redoAction = undoStack->createRedoAction(this, tr("&Redo"));
    // Starts from the platform's own redo keys and adds the two common ones where they are
    // missing. If the platform list is just Ctrl+Y, the loop skips that key and appends
    // Ctrl+Shift+Z.
    QList<QKeySequence> redoKeys = QKeySequence::keyBindings(QKeySequence::Redo);
    for (const QKeySequence& extra :
         {QKeySequence(QStringLiteral("Ctrl+Y")), QKeySequence(QStringLiteral("Ctrl+Shift+Z"))}) {
        if (!redoKeys.contains(extra))
            redoKeys.append(extra);
    }
    redoAction->setShortcuts(redoKeys);
    addAction(redoAction);

    // The window is the parent of each action, so it deletes them. It also gets them through
    // addAction, without which an action that sits in no menu would have a dead shortcut.
    const auto make = [this](const QString& text, const QList<QKeySequence>& keys) {
        auto* action = new QAction(text, this);
        action->setShortcuts(keys);
        addAction(action);
        return action;
    };
    // The window's handlers of these edits are connected where they are defined.
    rotateCwAction = make(tr("Rotate &CW"), {QKeySequence(Qt::Key_R)});
    rotateCcwAction = make(tr("Rotate CC&W"), {QKeySequence(QStringLiteral("Shift+R"))});
    mirrorHAction = make(tr("&Mirror Horizontal"), {QKeySequence(Qt::Key_M)});
    mirrorVAction = make(tr("Mirror &Vertical"), {QKeySequence(QStringLiteral("Shift+M"))});
    deleteAction = make(tr("&Delete"), {QKeySequence(Qt::Key_Delete), QKeySequence(Qt::Key_Backspace)});
    deselectAllAction = make(tr("Deselect &All"), {QKeySequence(Qt::Key_Escape)});
    autoplaceFieldsAction = make(tr("Autoplace &Fields"), {QKeySequence(Qt::Key_O)});
    autoplaceFieldsAction->setToolTip(
        tr("Move the Refdes + Value labels of the selected component(s) to KiCad-style default "
           "positions, clear of the body and pins."));
    // Nothing is selected while the window is being built, so there is no component whose labels
    // could be moved yet.
    autoplaceFieldsAction->setEnabled(false);

    // Copy and paste have shortcuts only; no menu shows them.
    make(tr("&Copy"), QKeySequence::keyBindings(QKeySequence::Copy));
    make(tr("&Paste"), QKeySequence::keyBindings(QKeySequence::Paste));
}

// Fills the menu bar from top-level menu to top-level menu. The edit actions, the scene and the
// docks should exist by now: entries for those that are null are left out, and they are not added
// afterwards. It is meant to run once, since a second call would append the same menus again.
void MainWindow::buildMenus()
{
    QMenuBar* bar = menuBar();
    bar->setStyleSheet(menuStyleSheet());

    // ---- File ----
    QMenu* file = bar->addMenu(tr("&File"));
    connect(file->addAction(tr("&Create Project")), &QAction::triggered, this, &MainWindow::onProjectNew);
    QAction* open = file->addAction(tr("&Open Project..."));
    open->setShortcuts(QKeySequence::Open);
    connect(open, &QAction::triggered, this, &MainWindow::onProjectOpen);
    QAction* save = file->addAction(tr("&Save"));
    save->setShortcuts(QKeySequence::Save);
    connect(save, &QAction::triggered, this, &MainWindow::onProjectSave);
    QAction* saveAs = file->addAction(tr("Save &As..."));
    saveAs->setShortcuts(QKeySequence::SaveAs);
    connect(saveAs, &QAction::triggered, this, &MainWindow::onProjectSaveAs);
    connect(file->addAction(tr("&Close Project")), &QAction::triggered, this, &MainWindow::onProjectClose);
    file->addSeparator();
    recentMenu = file->addMenu(tr("&Recent Projects"));
    // The ten entries are made once, without text and hidden, so the menu shows no blank rows.
    // They share one slot, which therefore has to work out which entry was triggered, and
    // recentActions keeps them in menu order.
    for (int i = 0; i < 10; ++i) {
        QAction* recent = recentMenu->addAction(QString());
        recent->setVisible(false);
        connect(recent, &QAction::triggered, this, &MainWindow::onProjectOpenRecent);
        recentActions.append(recent);
    }
    file->addSeparator();
    QMenu* import = file->addMenu(tr("&Import"));
    importImageAction = addUnavailable(import, tr("&Image..."));
    addUnavailable(import, tr("KiCad &Schematic (.kicad_sch)..."));
    addUnavailable(import, tr("&BOM (CSV)..."));
    addUnavailable(import, tr("&New BOM (blank)..."));
    addUnavailable(file, tr("&Export Schematic..."));
    file->addSeparator();
    QAction* quit = file->addAction(tr("E&xit"));
    quit->setShortcuts(QKeySequence::Quit);
    // Closing the window, rather than quitting the application, sends a close event, which the
    // window can still refuse.
    connect(quit, &QAction::triggered, this, &QWidget::close);

    pushRecentProject(QString());

    // ---- Edit ----
    QMenu* edit = bar->addMenu(tr("&Edit"));
    // Leaves out an action that was not created. The separators around it are added regardless.
    const auto addIf = [](QMenu* menu, QAction* action) {
        if (action)
            menu->addAction(action);
    };
    addIf(edit, undoAction);
    addIf(edit, redoAction);
    edit->addSeparator();
    addIf(edit, deleteAction);
    edit->addSeparator();
    addIf(edit, rotateCwAction);
    addIf(edit, rotateCcwAction);
    addIf(edit, mirrorHAction);
    addIf(edit, mirrorVAction);
    edit->addSeparator();
    addIf(edit, autoplaceFieldsAction);
    addUnavailable(edit, tr("Autoplace All Fields"))
        ->setToolTip(tr("Move the Refdes + Value labels of EVERY component on the active sheet "
                        "to KiCad-style default positions."));
    edit->addSeparator();
    addIf(edit, deselectAllAction);
    edit->addSeparator();
    pauseAutoSaveAction = edit->addAction(tr("&Pause Auto-save"));
    pauseAutoSaveAction->setCheckable(true);
    // The mark is set before the signal is connected. The other way round, building the menu with
    // auto-save already paused would run onTogglePauseAutoSave and show its status message.
    pauseAutoSaveAction->setChecked(autoSavePaused);
    // Connected to toggled, not triggered, so a change of the mark made from code reaches the
    // handler as well as a click.
    connect(pauseAutoSaveAction, &QAction::toggled, this, &MainWindow::onTogglePauseAutoSave);
    addUnavailable(edit, tr("Pre&ferences..."));

    // ---- View ----
    buildViewMenu(bar->addMenu(tr("&View")));

    // ---- Tools ----
    QMenu* tools = bar->addMenu(tr("&Tools"));
    addUnavailable(tools, tr("&Symbol Editor..."));

    // A bare entry on the menu bar itself, between Tools and Help.
    QAction* reload = bar->addAction(tr("&Reload Symbols"));
    reload->setShortcut(QKeySequence(Qt::Key_F5));
    reload->setToolTip(tr("Re-read all symbol libraries from disk (config/symbols)."));
    connect(reload, &QAction::triggered, this, &MainWindow::onReloadSymbols);

    // ---- Help ----
    QMenu* help = bar->addMenu(tr("&Help"));
    // The key is shown beside the entry, but the shortcut of a disabled action does not fire.
    addUnavailable(help, tr("&Getting Started..."))->setShortcuts(QKeySequence::HelpContents);
    help->addSeparator();
    addUnavailable(help, tr("&About"));
}

// Builds the zoom, page, grid, display and dock entries. Besides making actions it loads the
// stored display switches into the process-wide flags, so the canvas takes on the saved state
// here. The docks must exist already for their entries to appear.
void MainWindow::buildViewMenu(QMenu* menu)
{
    connect(menu->addAction(tr("Zoom &Fit")), &QAction::triggered, this, &MainWindow::onZoomFit);
    connect(menu->addAction(tr("Zoom &100%")), &QAction::triggered, this, &MainWindow::onZoom100);
    menu->addSeparator();

    QAction* dark = menu->addAction(tr("Toggle &Dark Mode"));
    dark->setCheckable(true);
    dark->setEnabled(false);
    connect(dark, &QAction::triggered, this, &MainWindow::onToggleDarkMode);
    QAction* backdrop = menu->addAction(tr("Toggle Source PNG &Backdrop"));
    backdrop->setCheckable(true);
    backdrop->setEnabled(false);
    connect(backdrop, &QAction::triggered, this, &MainWindow::onToggleBackdrop);
    // Brings the scene in line with the backdrop entry, which starts unchecked.
    if (scene)
        scene->setBackgroundVisible(false);

    QMenu* page = menu->addMenu(tr("Page &Size"));
    auto* pageGroup = new QActionGroup(this);
    // Checking one page size clears the other, so the handlers do not have to touch the marks.
    pageGroup->setExclusive(true);
    pageA4Action = page->addAction(tr("A4 (landscape)"));
    pageA4Action->setCheckable(true);
    // Sets the mark alone. The handler listens to triggered, which setChecked does not emit, so
    // choosePageSize does not run while the menu is being built.
    pageA4Action->setChecked(true);
    pageGroup->addAction(pageA4Action);
    connect(pageA4Action, &QAction::triggered, this, [this] { choosePageSize(SchematicScene::A4); });
    pageA3Action = page->addAction(tr("A3 (landscape)"));
    pageA3Action->setCheckable(true);
    pageGroup->addAction(pageA3Action);
    connect(pageA3Action, &QAction::triggered, this, [this] { choosePageSize(SchematicScene::A3); });

    QMenu* grid = menu->addMenu(tr("&Grid"));
    auto* gridGroup = new QActionGroup(this);
    gridGroup->setExclusive(true);
    // A missing setting counts as 1.27 mm. Stored text that is not a number converts to 0.0, which
    // matches none of the three entries, so the menu then opens with no grid checked; the same
    // happens for a size outside the list, such as 5.0.
    const double storedGrid = QSettings().value(QStringLiteral("ui/grid_mm"), 1.27).toDouble();
    // QT_TR_NOOP marks the texts for translation but leaves them as they are; the tr() call in the
    // loop does the translating. The same split is used for the display switches below.
    const struct
    {
        const char* text;
        double mm;
    } grids[] = {{QT_TR_NOOP("1.27 mm (50 mil)"), 1.27},
                 {QT_TR_NOOP("2.54 mm (100 mil)"), 2.54},
                 {QT_TR_NOOP("0.635 mm (25 mil)"), 0.635}};
    for (const auto& g : grids) {
        QAction* action = grid->addAction(tr(g.text));
        action->setCheckable(true);
        action->setChecked(sameGridValue(g.mm, storedGrid));
        gridGroup->addAction(action);
        // The handler runs long after this local table is gone, so it captures a copy of the
        // number.
        const double mm = g.mm;
        connect(action, &QAction::triggered, this, [this, mm] { chooseGridMm(mm); });
    }
    menu->addSeparator();

    // The display switches are process-wide; the settings give their state at start.
    CanvasDisplayFlags& flags = canvasDisplayFlags();
    // Each row ties a text and a settings key to a pointer to the flag's member. The two loops
    // below work through that pointer, so a new switch needs one more row and no further code.
    const struct
    {
        const char* text;
        const char* key;
        bool CanvasDisplayFlags::*flag;
    } switches[] = {
        {QT_TR_NOOP("Show Pin Numbers"), "ui/show_pin_numbers", &CanvasDisplayFlags::showPinNumbers},
        {QT_TR_NOOP("Show Refdes Labels"), "ui/show_refdes_labels", &CanvasDisplayFlags::showRefdesLabels},
        {QT_TR_NOOP("Show Value Labels"), "ui/show_value_labels", &CanvasDisplayFlags::showValueLabels},
        {QT_TR_NOOP("Show Pin Names"), "view/showPinLabels", &CanvasDisplayFlags::showPinNames},
    };
    {
        // The flags are loaded in a pass of their own before the entries are made, because the
        // entries take their marks from the flags.
        QSettings settings;
        // A key that was never written reads as true, so labels and pin texts are visible on a
        // first start.
        for (const auto& s : switches)
            flags.*(s.flag) = settings.value(QLatin1String(s.key), true).toBool();
    }
    for (const auto& s : switches) {
        QAction* action = menu->addAction(tr(s.text));
        action->setCheckable(true);
        // Done before toggled is connected, so that showing the initial state does not write the
        // settings back.
        action->setChecked(flags.*(s.flag));
        const QString key = QLatin1String(s.key);
        const auto member = s.flag;
        // The flag changes first, then the setting is stored, then a repaint is requested, so the
        // repaint already finds the new value. The scene is tested on each call, not when the menu
        // is built. Key and member pointer are captured by value because the table does not
        // outlive this method.
        connect(action, &QAction::toggled, this, [this, key, member](bool on) {
            canvasDisplayFlags().*member = on;
            QSettings().setValue(key, on);
            if (scene)
                scene->update();
        });
    }
    menu->addSeparator();

    if (bomDock) {
        // The dock supplies and owns this action and keeps its mark in step with its own
        // visibility, so closing the dock by its title bar also clears the mark. The same holds
        // for the other two docks.
        bomToggleAction = bomDock->toggleViewAction();
        bomToggleAction->setText(tr("Show &BOM"));
        menu->addAction(bomToggleAction);
    }
    if (propertyDock) {
        propertiesToggleAction = propertyDock->toggleViewAction();
        propertiesToggleAction->setText(tr("Show &Properties"));
        menu->addAction(propertiesToggleAction);
    }
    if (paletteDock) {
        paletteToggleAction = paletteDock->toggleViewAction();
        paletteToggleAction->setText(tr("Show Symbol &Palette"));
        menu->addAction(paletteToggleAction);
    }
}

// Creates the tool actions with single-key shortcuts and Select marked as the starting tool. They
// are checkable but belong to no action group, so choosing one does not clear the others by
// itself; code that switches tools has to set the marks.
void MainWindow::buildToolActions()
{
    const auto make = [this](const QString& text, const QString& data, Qt::Key key, bool checked,
                             void (MainWindow::*slot)()) {
        auto* action = new QAction(text, this);
        action->setCheckable(true);
        // The data string identifies the tool independently of the visible text, which is
        // translated and may be shortened: the entry showing "Sel" carries "Select".
        action->setData(data);
        action->setShortcut(QKeySequence(key));
        // Marking Select here does not run its slot, since the slot is connected to triggered.
        action->setChecked(checked);
        connect(action, &QAction::triggered, this, slot);
        addAction(action);
        return action;
    };
    selectToolAction = make(tr("Sel"), QStringLiteral("Select"), Qt::Key_S, true, &MainWindow::onActivateSelectTool);
    wireToolAction = make(tr("Wire"), QStringLiteral("Wire"), Qt::Key_W, false, &MainWindow::onActivateWireTool);
    placeToolAction = make(tr("Place"), QStringLiteral("Place"), Qt::Key_P, false, &MainWindow::onActivatePlaceTool);
    textToolAction = nullptr;

    auto* undoProxy = new QAction(tr("Undo"), this);
    connect(undoProxy, &QAction::triggered, this, [this] {
        if (undoAction)
            undoAction->trigger();
    });
    auto* redoProxy = new QAction(tr("Redo"), this);
    connect(redoProxy, &QAction::triggered, this, [this] {
        if (redoAction)
            redoAction->trigger();
    });
}

// Builds the labels, the fetch indicators and the two spinners. The view should exist before this
// runs: without it no import spinner is made and the viewport gets no event filter.
void MainWindow::buildStatusBar()
{
    // The minimum width keeps the bar from shifting with each change of text. The labels have no
    // parent here; the status bar takes them over when they are added.
    const auto label = [](const QString& text, int minWidth) {
        auto* l = new QLabel(text);
        l->setMinimumWidth(minWidth);
        return l;
    };
    toolLabel = label(tr("Tool: Select"), 140);
    selectionLabel = label(tr("Selected: %1").arg(0), 110);
    cursorLabel = label(tr("X: 0.0, Y: 0.0"), 180);
    zoomLabel = label(tr("Zoom: 100%"), 110);
    projectLabel = label(tr("Project: Untitled"), 160);

    QStatusBar* bar = statusBar();
    // Ordinary widgets sit on the left and are covered while a temporary message is shown;
    // permanent ones sit on the right, in the order added, and stay visible. Project, cursor and
    // zoom therefore remain readable during a message, while tool and selection do not.
    bar->addWidget(toolLabel);
    bar->addWidget(selectionLabel);
    bar->addPermanentWidget(projectLabel);
    bar->addPermanentWidget(cursorLabel);
    bar->addPermanentWidget(zoomLabel);

    fetchStatusLabel = new QLabel(QString(), this);
    fetchProgressBar = new QProgressBar(this);
    // A starting range; onFetchProgress replaces the maximum with the number of parts being
    // fetched.
    fetchProgressBar->setRange(0, 100);
    fetchProgressBar->setTextVisible(false);
    fetchProgressBar->setFixedHeight(12);
    fetchProgressBar->setFixedWidth(110);
    // Both are hidden before they are added, so the bar starts without them. onFetchProgress shows
    // them while a fetch is running.
    fetchStatusLabel->hide();
    fetchProgressBar->hide();
    bar->addPermanentWidget(fetchStatusLabel);
    bar->addPermanentWidget(fetchProgressBar);

    // A child of the window and not part of the status bar's layout, so it has to be placed by
    // hand through positionFetchSpinner.
    fetchSpinner = new BusySpinner(this);
    fetchSpinner->setToolTip(tr("Fetching part data..."));
    fetchSpinner->stop();

    // Lets the window's eventFilter see the viewport's events before the viewport handles them.
    if (view && view->viewport())
        view->viewport()->installEventFilter(this);
    positionFetchSpinner();

    if (view && view->viewport()) {
        // As a child of the viewport this spinner is placed in viewport coordinates, drawn over
        // the canvas and deleted together with the viewport.
        importSpinner = new BusySpinner(view->viewport());
        importSpinner->setToolTip(tr("Importing image..."));
        importSpinner->stop();
        // Scrolling the canvas moves the viewport's children along with the picture.
        for (QScrollBar* bar : {view->horizontalScrollBar(), view->verticalScrollBar()})
            connect(bar, &QScrollBar::valueChanged, this, &MainWindow::positionImportSpinner);
    }
}
