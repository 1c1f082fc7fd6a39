#include "mainwindow/viewcontroller.h"

#include "canvas/busyspinner.h"
#include "canvas/canvascolours.h"
#include "canvas/componentitem.h"
#include "canvas/displayflags.h"
#include "canvas/placetool.h"
#include "canvas/schematicscene.h"
#include "canvas/schematicview.h"
#include "canvas/selecttool.h"
#include "canvas/texttool.h"
#include "canvas/wiretool.h"
#include "mainwindow/apptheme.h"
#include "model/project.h"
#include "session/projectsession.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QGraphicsItem>
#include <QGraphicsSceneMouseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QSettings>
#include <QStatusBar>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Qt's fuzzy comparison of doubles, applied to values shifted by one so that it is meaningful
// near zero.
bool sameGridValue(double a, double b)
{
    const double x = a + 1.0;
    const double y = b + 1.0;
    return std::abs(x - y) * 1000000000000.0 <= std::min(std::abs(x), std::abs(y));
}

int componentIndexOf(const Project* project, const QString& refdes)
{
    if (!project)
        return -1;
    for (int i = 0; i < project->components.size(); ++i) {
        if (project->components.at(i).refdes == refdes)
            return i;
    }
    return -1;
}

// The topmost component item showing that component.
ComponentItem* itemOf(const SchematicScene* scene, int componentIndex)
{
    if (!scene || componentIndex < 0)
        return nullptr;
    const QList<QGraphicsItem*> all = scene->items();
    for (QGraphicsItem* item : all) {
        if (item->type() != ComponentItem::Type)
            continue;
        auto* component = static_cast<ComponentItem*>(item);
        if (component->componentIndex() == componentIndex)
            return component;
    }
    return nullptr;
}

void writeStdout(const QString& line)
{
    const QByteArray bytes = line.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

} // namespace

ViewController::ViewController(QMainWindow* window, ProjectSession& session, SchematicScene* scene, SchematicView* view,
                               ActionRegistry& actions)
    : m_window(window)
    , m_session(session)
    , m_actions(actions)
    , m_scene(scene)
    , m_view(view)
    , m_selectTool(std::make_unique<SelectTool>())
    , m_wireTool(std::make_unique<WireTool>())
    , m_placeTool(std::make_unique<PlaceTool>())
    , m_textTool(std::make_unique<TextTool>())
{
    m_placeTool->setHost(this);
    m_scene->setTool(m_selectTool.get());
    // Finishing or abandoning a wire always returns the canvas to selecting.
    m_wireTool->setAfterCommitCallback([this] { activateSelectTool(); });
    m_wireTool->setEscapeCallback([this] { activateSelectTool(); });

    createToolActions();
    createOverlaysAndLabels();

    connect(m_scene, &SchematicScene::pageSizeChanged, this, [this](SchematicScene::PageSize size) {
        const auto check = [](QAction* action, bool on) {
            if (!action)
                return;
            const bool blocked = action->blockSignals(true);
            action->setChecked(on);
            action->blockSignals(blocked);
        };
        check(m_actions.action(ActionId::PageA4), size == SchematicScene::A4);
        check(m_actions.action(ActionId::PageA3), size == SchematicScene::A3);
    });
    connect(m_view, &SchematicView::cursorSceneCoords, this, &ViewController::showCursor);
    connect(m_view, &SchematicView::zoomChanged, this, &ViewController::showZoom);
    // The empty page is fitted to the view until the user zooms or a document brings its own view.
    connect(m_view, &SchematicView::zoomChanged, this, [this] { m_fitPageOnResize = false; });
    connect(&m_session, &ProjectSession::projectReplaced, this, [this] { m_fitPageOnResize = false; });
    // Keys of the wire and place tools must not be taken by window-wide shortcuts.
    m_view->installEventFilter(this);
    m_zoomLabel->setText(tr("Zoom: %1%").arg(std::lround(m_view->currentScale() * 100.0)));

    m_darkMode = QSettings().value(QStringLiteral("ui/darkMode"), false).toBool();
    // The start-up shows the light theme; keep the theme in step with the stored flag, which
    // the theme switches compare against.
    if (m_darkMode && qobject_cast<QApplication*>(QCoreApplication::instance()))
        applyDarkPalette(qApp);
    setCanvasDarkTheme(m_darkMode);
    registerViewActions();
}

ViewController::~ViewController()
{
    // The scene outlives the tools it was given.
    m_scene->setTool(nullptr);
}

// ---- Tools -----------------------------------------------------------------------------------

void ViewController::createToolActions()
{
    const auto make = [this](ActionId id, const QString& text, Qt::Key key, bool checked) {
        QAction* action = m_actions.add(id, {text, {QKeySequence(key)}, QString(), true, checked});
        m_actions.bind(id, [this, id] { activateTool(id); });
        return action;
    };
    m_tools = {
        // Shown in the Tools menu and the canvas menu, each with its key.
        {m_selectTool.get(), ActionId::SelectTool, make(ActionId::SelectTool, tr("Select Tool"), Qt::Key_S, true),
         "Select"},
        {m_wireTool.get(), ActionId::WireTool, make(ActionId::WireTool, tr("Wire Tool"), Qt::Key_W, false), "Wire"},
        {m_placeTool.get(), ActionId::PlaceTool, make(ActionId::PlaceTool, tr("Place Tool"), Qt::Key_P, false),
         "Place"},
        // The Text tool has no action.
        {m_textTool.get(), ActionId::SelectTool, nullptr, "Text"},
    };
    // One tool at a time; none is ticked while the Text tool is in use.
    auto* group = new QActionGroup(this);
    group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (const ToolEntry& entry : std::as_const(m_tools)) {
        if (entry.action)
            group->addAction(entry.action);
    }
}

void ViewController::checkOnly(const Tool* tool)
{
    for (const ToolEntry& entry : std::as_const(m_tools)) {
        if (entry.action)
            entry.action->setChecked(entry.tool == tool);
    }
}

void ViewController::activateTool(ActionId tool)
{
    switch (tool) {
    case ActionId::SelectTool:
    case ActionId::WireTool: {
        Tool* chosen = tool == ActionId::SelectTool ? static_cast<Tool*>(m_selectTool.get()) : m_wireTool.get();
        m_scene->setTool(chosen);
        checkOnly(chosen);
        m_toolLabel->setText(tool == ActionId::SelectTool ? tr("Tool: Select") : tr("Tool: Wire"));
        return;
    }
    case ActionId::PlaceTool:
        if (!m_placeTool->symbol()) {
            m_window->statusBar()->showMessage(tr("Pick a symbol from the palette to start placing."), 4000);
            // The tool in use stays ticked.
            checkOnly(m_scene->tool());
            return;
        }
        m_scene->setTool(m_placeTool.get());
        checkOnly(m_placeTool.get());
        m_toolLabel->setText(tr("Tool: Place - %1").arg(m_placeTool->libId()));
        m_view->setFocus();
        return;
    default:
        return;
    }
}

void ViewController::activateTextTool()
{
    m_scene->setTool(m_textTool.get());
    checkOnly(m_textTool.get());
    m_toolLabel->setText(tr("Tool: Text"));
}

bool ViewController::keyBelongsToActiveTool(int key, Qt::KeyboardModifiers modifiers) const
{
    const Tool* tool = m_scene->tool();
    return tool && tool->claimsKey(key, modifiers & ~Qt::KeypadModifier);
}

// ---- Zoom, page, grid, backdrop --------------------------------------------------------------

void ViewController::showZoom(double factor)
{
    m_zoomLabel->setText(tr("Zoom: %1%").arg(int(factor * 100.0 + 0.5)));
}

void ViewController::zoom100()
{
    m_fitPageOnResize = false;
    m_view->resetTransform();
    showZoom(m_view->currentScale());
}

void ViewController::zoomFit()
{
    // The whole page and all that is drawn, also outside it.
    fitViewTo(drawingRect().united(m_scene->pageFrameRect()));
}

void ViewController::zoomToFactor(double factor)
{
    m_fitPageOnResize = false;
    const double s = m_view->currentScale();
    if (!(s > 0.0))
        return;
    if (std::abs(s - factor) * 1000000000000.0 <= std::min(std::abs(s), std::abs(factor)))
        return;
    m_view->scale(factor / s, factor / s);
    showZoom(m_view->currentScale());
}

QRectF ViewController::drawingRect() const
{
    // The drawing, not the scene rectangle (which keeps a large default area around it).
    QRectF drawing;
    for (QGraphicsItem* item : m_scene->items()) {
        if (item->isVisible() && item != m_scene->backdropItem() && !item->parentItem())
            drawing = drawing.united(item->sceneBoundingRect());
    }
    return drawing;
}

void ViewController::fitViewTo(const QRectF& area)
{
    m_fitPageOnResize = false;
    const double margin = std::max(area.width(), area.height()) * 0.05 + 10.0;
    const QRectF framed = area.adjusted(-margin, -margin, margin, margin);
    if (!m_scene->sceneRect().contains(framed))
        m_scene->setSceneRect(m_scene->sceneRect().united(framed));
    m_view->fitInView(framed, Qt::KeepAspectRatio);
    showZoom(m_view->currentScale());
}

void ViewController::fitViewToScene()
{
    // The page frame stands in for an empty sheet.
    const QRectF drawing = drawingRect();
    fitViewTo(drawing.isEmpty() ? m_scene->pageFrameRect() : drawing);
}

void ViewController::showCursor(QPointF scenePos)
{
    m_lastCursor = scenePos;
    // Raw scene units, tenths of a millimetre.
    m_cursorLabel->setText(tr("X: %1, Y: %2").arg(scenePos.x(), 0, 'f', 1).arg(scenePos.y(), 0, 'f', 1));
}

void ViewController::fitViewToPage()
{
    const QRectF page = m_scene->pageFrameRect();
    if (page.isNull())
        return;
    const double dx = page.width() * 0.05;
    const double dy = page.height() * 0.05;
    const QRectF grown = page.adjusted(-dx, -dy, dx, dy);
    if (!m_scene->sceneRect().contains(grown))
        m_scene->setSceneRect(m_scene->sceneRect().united(grown));
    m_view->fitInView(grown, Qt::KeepAspectRatio);
    showZoom(m_view->currentScale());
}

void ViewController::choosePageSize(int size)
{
    m_scene->setPageSize(size == SchematicScene::A3 ? SchematicScene::A3 : SchematicScene::A4);
    // The page size is not an undo step; the document is dirty until it is saved.
    m_session.markDirectEdit();
    fitViewToPage();
}

void ViewController::chooseGridMm(double mm)
{
    QSettings().setValue(QStringLiteral("ui/grid_mm"), mm);
    m_scene->setGridMm(mm);
    showGridChoice();
}

void ViewController::showGridChoice()
{
    for (const auto& [action, mm] : std::as_const(m_gridActions)) {
        const bool blocked = action->blockSignals(true);
        action->setChecked(sameGridValue(mm, m_scene->gridMm()));
        action->blockSignals(blocked);
    }
}

void ViewController::toggleBackdrop()
{
    m_scene->setBackgroundVisible(!m_scene->backgroundVisible());
    showBackdropState();
}

void ViewController::showBackdropState()
{
    QAction* backdrop = m_actions.action(ActionId::ToggleBackdrop);
    m_actions.updateEnabled();
    const bool blocked = backdrop->blockSignals(true);
    backdrop->setChecked(m_scene->backgroundVisible());
    backdrop->blockSignals(blocked);
}

void ViewController::registerViewActions()
{
    const auto checkable = [this](ActionId id, const QString& text, bool checked) {
        return m_actions.add(id, {text, {}, QString(), true, checked});
    };
    m_actions.add(ActionId::ZoomFit, {tr("Zoom &Fit")});
    m_actions.bind(ActionId::ZoomFit, [this] { zoomFit(); });
    m_actions.add(ActionId::Zoom100, {tr("Zoom &100%")});
    m_actions.bind(ActionId::Zoom100, [this] { zoom100(); });

    checkable(ActionId::ToggleDarkMode, tr("Toggle &Dark Mode"), m_darkMode);
    m_actions.bind(ActionId::ToggleDarkMode, [this] { toggleDarkMode(); });
    // Usable while the active sheet has a picture.
    m_actions.add(ActionId::ToggleBackdrop, {tr("Toggle Source PNG Bac&kdrop"), {}, QString(), true, false, [this] {
                                                 const Project* project = m_session.project();
                                                 return project && !project->image.isNull();
                                             }});
    m_actions.bind(ActionId::ToggleBackdrop, [this] { toggleBackdrop(); });
    m_scene->setBackgroundVisible(false);
    // Whether the active sheet has a picture changes with the document, the sheet and imports.
    connect(&m_session, &ProjectSession::projectReplaced, this, &ViewController::showBackdropState);
    connect(&m_session, &ProjectSession::activeSheetChanged, this, &ViewController::showBackdropState);
    connect(&m_session, &ProjectSession::edited, this, &ViewController::showBackdropState);
    connect(&m_session, &ProjectSession::historyCleared, this, &ViewController::showBackdropState);

    auto* pageGroup = new QActionGroup(this);
    pageGroup->setExclusive(true);
    pageGroup->addAction(checkable(ActionId::PageA4, tr("A4 (landscape)"), true));
    pageGroup->addAction(checkable(ActionId::PageA3, tr("A3 (landscape)"), false));
    m_actions.bind(ActionId::PageA4, [this] { choosePageSize(SchematicScene::A4); });
    m_actions.bind(ActionId::PageA3, [this] { choosePageSize(SchematicScene::A3); });

    auto* gridGroup = new QActionGroup(this);
    gridGroup->setExclusive(true);
    const double storedGrid = QSettings().value(QStringLiteral("ui/grid_mm"), 1.27).toDouble();
    const struct
    {
        ActionId id;
        const char* text;
        double mm;
    } grids[] = {{ActionId::Grid50Mil, QT_TR_NOOP("1.27 mm (50 mil)"), 1.27},
                 {ActionId::Grid100Mil, QT_TR_NOOP("2.54 mm (100 mil)"), 2.54},
                 {ActionId::Grid25Mil, QT_TR_NOOP("0.635 mm (25 mil)"), 0.635}};
    for (const auto& g : grids) {
        QAction* action = checkable(g.id, tr(g.text), sameGridValue(g.mm, storedGrid));
        gridGroup->addAction(action);
        const double mm = g.mm;
        m_actions.bind(g.id, [this, mm] { chooseGridMm(mm); });
        m_gridActions.append({action, mm});
    }
    // The preferences may choose a grid the menu does not list: then no entry is ticked.
    gridGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);

    // The display switches are process-wide; the settings give their state at start.
    CanvasDisplayFlags& flags = canvasDisplayFlags();
    const struct
    {
        ActionId id;
        const char* text;
        const char* key;
        bool CanvasDisplayFlags::*flag;
    } switches[] = {
        {ActionId::ShowPinNumbers, QT_TR_NOOP("Show Pin Numbers"), "ui/show_pin_numbers",
         &CanvasDisplayFlags::showPinNumbers},
        {ActionId::ShowRefdesLabels, QT_TR_NOOP("Show Refdes Labels"), "ui/show_refdes_labels",
         &CanvasDisplayFlags::showRefdesLabels},
        {ActionId::ShowValueLabels, QT_TR_NOOP("Show Value Labels"), "ui/show_value_labels",
         &CanvasDisplayFlags::showValueLabels},
        {ActionId::ShowPinNames, QT_TR_NOOP("Show Pin Names"), "view/showPinLabels", &CanvasDisplayFlags::showPinNames},
    };
    {
        QSettings settings;
        for (const auto& s : switches)
            flags.*(s.flag) = settings.value(QLatin1String(s.key), true).toBool();
    }
    for (const auto& s : switches) {
        QAction* action = checkable(s.id, tr(s.text), flags.*(s.flag));
        const QString key = QLatin1String(s.key);
        const auto member = s.flag;
        m_actions.bind(s.id, [this, action, key, member] {
            const bool on = action->isChecked();
            canvasDisplayFlags().*member = on;
            QSettings().setValue(key, on);
            m_scene->update();
        });
    }
    showBackdropState();
}

// ---- Theme -----------------------------------------------------------------------------------

void ViewController::setDarkMode(bool dark)
{
    m_darkMode = dark;
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        if (dark)
            applyDarkPalette(app);
        else
            applyLightPalette(app);
    }
    // The sheet follows the theme: its paper, grid, frame and strokes have a dark set too.
    setCanvasDarkTheme(dark);
    QSettings().setValue(QStringLiteral("ui/darkMode"), dark);
    QAction* darkAction = m_actions.action(ActionId::ToggleDarkMode);
    const bool blocked = darkAction->blockSignals(true);
    darkAction->setChecked(dark);
    darkAction->blockSignals(blocked);
    refreshCanvasBackground();
}

void ViewController::toggleDarkMode()
{
    setDarkMode(!m_darkMode);
}

void ViewController::refreshCanvasBackground()
{
    // A widget with its own style sheet keeps the palette it was polished with; setting the
    // sheet again makes the menu bar and its menus take the new theme.
    if (QMenuBar* bar = m_window->menuBar()) {
        const QString sheet = bar->styleSheet();
        bar->setStyleSheet(QString());
        bar->setStyleSheet(sheet);
    }
    m_scene->invalidate(QRectF(), QGraphicsScene::AllLayers);
    m_view->resetCachedContent();
    if (m_view->viewport())
        m_view->viewport()->repaint();
}

// ---- Overlays and readouts --------------------------------------------------------------------

void ViewController::createOverlaysAndLabels()
{
    const auto label = [](const QString& text, int minWidth) {
        auto* l = new QLabel(text);
        l->setMinimumWidth(minWidth);
        return l;
    };
    m_toolLabel = label(tr("Tool: Select"), 140);
    m_cursorLabel = label(tr("X: 0.0, Y: 0.0"), 180);
    m_zoomLabel = label(tr("Zoom: 100%"), 110);

    m_fetchSpinner = new BusySpinner(m_window);
    m_fetchSpinner->setToolTip(tr("Fetching part data..."));
    m_fetchSpinner->stop();

    m_view->viewport()->installEventFilter(this);
    positionFetchSpinner();

    m_importSpinner = new BusySpinner(m_view->viewport());
    m_importSpinner->setToolTip(tr("Importing image..."));
    m_importSpinner->stop();
    // Scrolling the canvas moves the viewport's children along with the picture.
    for (QScrollBar* bar : {m_view->horizontalScrollBar(), m_view->verticalScrollBar()})
        connect(bar, &QScrollBar::valueChanged, this, &ViewController::positionImportSpinner);
}

void ViewController::positionFetchSpinner()
{
    const QPoint corner = m_view->mapTo(m_window, QPoint(m_view->width(), 0));
    const int x = corner.x() - m_fetchSpinner->width() - 16;
    const int y = corner.y() + 16;
    m_fetchSpinner->move(x > 16 ? x : 16, y > 16 ? y : 16);
    m_fetchSpinner->raise();
}

void ViewController::positionImportSpinner()
{
    if (!m_importSpinner->parentWidget())
        return;
    const int x = m_importSpinner->parentWidget()->width() - m_importSpinner->width() - 12;
    m_importSpinner->move(x > 12 ? x : 12, 12);
    m_importSpinner->raise();
}

void ViewController::showFetchSpinner(bool on)
{
    if (on) {
        positionFetchSpinner();
        m_fetchSpinner->start();
    } else {
        m_fetchSpinner->stop();
    }
}

bool ViewController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_view && event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (keyBelongsToActiveTool(key->key(), key->modifiers())) {
            // Accepting the override delivers the key to the view, and so to the tool.
            key->accept();
            return true;
        }
    }
    if (watched == m_view->viewport() && event->type() == QEvent::Resize) {
        positionFetchSpinner();
        positionImportSpinner();
        // The window reaches its real size in steps (shown, then maximized or fitted to the
        // screen); the page is fitted at each, so the first start shows the whole page.
        if (m_fitPageOnResize && !m_session.project())
            fitViewToPage();
    }
    return QObject::eventFilter(watched, event);
}

// ---- View state kept in a project --------------------------------------------------------------

void ViewController::fillViewState(IdeState& state, bool onScreen) const
{
    state.zoom = onScreen ? m_view->currentScale() : 1.0;
    // Where the view looks; a window never shown has no such place yet, and the origin says so.
    const QPointF centre = onScreen ? m_view->mapToScene(m_view->viewport()->rect().center()) : QPointF();
    state.sceneCenterX = centre.x();
    state.sceneCenterY = centre.y();
    state.activeTool = QStringLiteral("Select");
    for (const ToolEntry& entry : m_tools) {
        if (entry.action && entry.action->isChecked()) {
            state.activeTool = QLatin1String(entry.savedName);
            break;
        }
    }
    state.darkMode = m_darkMode;
    state.gridMm = m_scene->gridMm();
}

void ViewController::applyGrid(const IdeState& state)
{
    if (state.gridMm > 0.0)
        m_scene->setGridMm(state.gridMm);
    showGridChoice();
}

void ViewController::applyViewState(const IdeState& state)
{
    // A NaN is not 0 either: only an exact origin means "no view stored", and then the whole
    // drawing is shown rather than a corner of it at 100 %.
    const bool viewStored = state.sceneCenterX != 0.0 || state.sceneCenterY != 0.0 || std::isnan(state.sceneCenterX) ||
        std::isnan(state.sceneCenterY);
    if (!viewStored) {
        fitViewToScene();
    } else {
        // A zoom far outside anything the view can reach comes from a damaged or foreign file:
        // applying it would make the transform degenerate, so the view keeps its scale.
        if (state.zoom >= 1e-4 && state.zoom <= 1e4) {
            m_view->setTransform(QTransform::fromScale(state.zoom, state.zoom));
            showZoom(m_view->currentScale());
        }
        m_view->centerOn(QPointF(state.sceneCenterX, state.sceneCenterY));
    }

    if (state.darkMode != m_darkMode)
        setDarkMode(state.darkMode);

    // A saved tool without an action (the Text tool) opens as Select.
    ActionId tool = ActionId::SelectTool;
    for (const ToolEntry& entry : std::as_const(m_tools)) {
        if (entry.action && state.activeTool == QLatin1String(entry.savedName))
            tool = entry.id;
    }
    activateTool(tool);
}

// ---- Test hooks --------------------------------------------------------------------------------

bool ViewController::selectComponent(const QString& refdes)
{
    ComponentItem* item = itemOf(m_scene, componentIndexOf(m_session.project(), refdes));
    if (!item)
        return false;
    m_scene->clearSelection();
    item->setSelected(true);
    return true;
}

bool ViewController::zoomToComponent(const QString& refdes, double factor)
{
    if (!selectComponent(refdes))
        return false;
    const ComponentItem* item = itemOf(m_scene, componentIndexOf(m_session.project(), refdes));
    const QRectF box = item->sceneBoundingRect();
    qInfo("debugZoomToComponent %s sbr=(%.1f,%.1f %.1fx%.1f)", qPrintable(refdes), box.x(), box.y(), box.width(),
          box.height());
    m_view->resetTransform();
    m_view->scale(factor, factor);
    m_view->centerOn(box.center());
    // The status bar's zoom follows the view's signal, which a bare transform does not send.
    emit m_view->zoomChanged(m_view->currentScale());
    return true;
}

void ViewController::rightClickComponent(const QString& refdes, const QString& preselection)
{
    const Project* project = m_session.project();
    if (!project)
        return;
    m_scene->clearSelection();

    QStringList names = preselection.split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (names.isEmpty())
        names = {refdes};
    for (const QString& name : std::as_const(names)) {
        if (ComponentItem* item = itemOf(m_scene, componentIndexOf(project, name.trimmed())))
            item->setSelected(true);
    }
    writeStdout(QStringLiteral("right-click BEFORE Selected: %1\n").arg(m_scene->selectedComponentIndices().size()));

    ComponentItem* target = itemOf(m_scene, componentIndexOf(project, refdes));
    if (!target) {
        writeStdout(QStringLiteral("right-click target not found: %1\n").arg(refdes));
        return;
    }
    const QPointF centre = target->sceneBoundingRect().center();
    QGraphicsSceneMouseEvent press(QEvent::GraphicsSceneMousePress);
    press.setButton(Qt::RightButton);
    press.setButtons(Qt::RightButton);
    press.setScenePos(centre);
    if (m_view->viewport())
        press.setScreenPos(m_view->viewport()->mapToGlobal(m_view->mapFromScene(centre)));
    // As the view delivers presses: unaccepted, so the active tool may claim it or pass it on.
    press.setAccepted(false);
    QCoreApplication::sendEvent(m_scene, &press);

    writeStdout(QStringLiteral("right-click AFTER Selected: %1\n").arg(m_scene->selectedComponentIndices().size()));
}
