#include "symboleditor.h"

#include "symbols/configfolder.h"
#include "symbols/symbollibrary.h"
#include "symedit/bodyitem.h"
#include "symedit/editorpinitem.h"
#include "symedit/primitiveitem.h"
#include "symedit/symeditcommands.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QGraphicsView>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QShowEvent>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QUndoStack>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString kDockStateKey = QStringLiteral("symedit/dockState_v3");
// The window's place, size and maximised state as the user left it.
const QString kGeometryKey = QStringLiteral("symedit/windowGeometry");

// A panel that scrolls when its dock is shorter or narrower than its form, so that on a small
// screen the form does not push the dock's tabs off their row.
QScrollArea* scrolled(QWidget* panel)
{
    auto* area = new QScrollArea;
    area->setWidget(panel);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    return area;
}

} // namespace

SymbolEditor::SymbolEditor(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(tr("Symbol Editor"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    resize(1500, 860);
    setMinimumSize(900, 560);
    setModal(false);

    undoStack = new QUndoStack(this);
    connect(undoStack, &QUndoStack::indexChanged, this, [this] { updateWindowTitle(); });

    buildUi();
    // A window left maximised opens maximised; the screen fit keeps a restored one on the screen.
    restoreGeometry(QSettings().value(kGeometryKey).toByteArray());
    refreshSymbolList();
    if (!pinTableRefreshBlocked)
        fillPinTable();
    onScenePrimitivesChanged();
    cleanIndex = undoStack->index();
    updateWindowTitle();
}

SymbolEditor::~SymbolEditor()
{
    // The stack announces index changes while the children go; no handler may see them.
    disconnect(undoStack, nullptr, this, nullptr);
}

void SymbolEditor::buildUi()
{
    scene = new SymbolEditorScene(this);
    view = new QGraphicsView(scene, this);
    view->setObjectName(QStringLiteral("symedit_view"));
    view->setRenderHint(QPainter::Antialiasing, true);
    view->setDragMode(QGraphicsView::RubberBandDrag);
    view->setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
    view->setResizeAnchor(QGraphicsView::AnchorUnderMouse);
    view->viewport()->installEventFilter(this);
    view->setAcceptDrops(true);
    view->viewport()->setAcceptDrops(true);
    view->setFocusPolicy(Qt::StrongFocus);

    rectButton = new QToolButton(this);
    rectButton->setText(tr("Rect"));
    rectButton->setToolTip(tr("Draw a rectangle (click-drag corner to corner)"));
    polylineButton = new QToolButton(this);
    polylineButton->setText(tr("Polyline"));
    polylineButton->setToolTip(tr("Draw a polyline (click vertices, double-click or Esc to finish)"));
    arcButton = new QToolButton(this);
    arcButton->setText(tr("Arc"));
    arcButton->setToolTip(tr("Draw an arc (three clicks: start, mid, end)"));
    circleButton = new QToolButton(this);
    circleButton->setText(tr("Circle"));
    circleButton->setToolTip(tr("Draw a circle (click center, drag radius, release)"));
    for (QToolButton* b : {rectButton, polylineButton, arcButton, circleButton})
        b->setCheckable(true);

    QWidget* propertiesPanel = buildPropertiesPanel();
    QWidget* pinsPanel = buildPinsPanel();
    QWidget* shapesPanel = buildShapesPanel();

    dockHost = new QMainWindow(this);
    dockHost->setWindowFlags(Qt::Widget);
    dockHost->setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowNestedDocks |
                             QMainWindow::AllowTabbedDocks);
    canvasDock = makeDock(tr("Canvas"), view, QStringLiteral("canvas"), false);
    propertiesDock = makeDock(tr("Properties"), scrolled(propertiesPanel), QStringLiteral("properties"), true);
    pinsDock = makeDock(tr("Pins"), scrolled(pinsPanel), QStringLiteral("pins"), true);
    shapesDock = makeDock(tr("Shapes"), scrolled(shapesPanel), QStringLiteral("shapes"), true);
    resetDockLayout();
    buildPanelsToolbar();
    statusLine = dockHost->statusBar();
    statusLine->setObjectName(QStringLiteral("symedit_statusBar"));
    statusLine->setSizeGripEnabled(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(dockHost, 1);

    connectFormSignals();

    const QByteArray state = QSettings().value(kDockStateKey).toByteArray();
    dockStateRestored = !state.isEmpty() && dockHost->restoreState(state, 0);
    if (!state.isEmpty() && !dockStateRestored)
        resetDockLayout();

    buildActions();
    connectPinControls();
    connectScene();
    connectShapeControls();

    rebuildPaletteButtons();
    syncLineColorSwatch();
    syncLineWidth();
    fillUnitCombo();
}

QDockWidget* SymbolEditor::makeDock(const QString& title, QWidget* widget, const QString& key, bool closable)
{
    auto* dock = new QDockWidget(title, dockHost);
    dock->setObjectName(QStringLiteral("symedit_dock_") + key);
    dock->setAllowedAreas(Qt::AllDockWidgetAreas);
    QDockWidget::DockWidgetFeatures features = QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable;
    if (closable)
        features |= QDockWidget::DockWidgetClosable;
    dock->setFeatures(features);
    dock->setWidget(widget);
    return dock;
}

void SymbolEditor::resetDockLayout()
{
    if (!dockHost)
        return;
    for (QDockWidget* dock : {canvasDock, propertiesDock, pinsDock, shapesDock}) {
        dock->setFloating(false);
        dock->show();
    }
    dockHost->addDockWidget(Qt::LeftDockWidgetArea, canvasDock);
    dockHost->addDockWidget(Qt::RightDockWidgetArea, propertiesDock);
    dockHost->addDockWidget(Qt::RightDockWidgetArea, pinsDock);
    dockHost->addDockWidget(Qt::RightDockWidgetArea, shapesDock);
    dockHost->tabifyDockWidget(propertiesDock, pinsDock);
    dockHost->tabifyDockWidget(pinsDock, shapesDock);
    // The canvas takes the room; the panels keep a width at which their forms stay usable.
    dockHost->resizeDocks({canvasDock, propertiesDock}, {std::max(width() - 500, 400), 500}, Qt::Horizontal);
    propertiesDock->raise();
}

void SymbolEditor::buildPanelsToolbar()
{
    QToolBar* bar = dockHost->addToolBar(tr("Panels"));
    bar->setObjectName(QStringLiteral("symedit_panels_toolbar"));
    bar->setMovable(false);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);

    auto* panels = new QToolButton(bar);
    panels->setText(tr("Panels \u25BE"));
    connect(panels, &QToolButton::clicked, this, [this, panels] {
        QMenu* menu = dockHost->createPopupMenu();
        if (!menu)
            return;
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->exec(panels->mapToGlobal(QPoint(0, panels->height())));
    });
    bar->addWidget(panels);

    QAction* reset = bar->addAction(tr("Reset Layout"));
    reset->setToolTip(tr("Restore the default panel arrangement and show every panel."));
    connect(reset, &QAction::triggered, this, [this] {
        resetDockLayout();
        QSettings().remove(kDockStateKey);
    });
    bar->addSeparator();
    QAction* save = bar->addAction(tr("Save"));
    save->setObjectName(QStringLiteral("symedit_save_action"));
    save->setShortcuts(QKeySequence::keyBindings(QKeySequence::Save));
    save->setShortcutContext(Qt::WindowShortcut);
    save->setToolTip(tr("Save the symbol into its library file (%1).")
                         .arg(QKeySequence(QKeySequence::Save).toString(QKeySequence::NativeText)));
    connect(save, &QAction::triggered, this, &SymbolEditor::onSave);
    // The key works also while the toolbar is hidden.
    addAction(save);
    QAction* load = bar->addAction(tr("Load .kicad_sym..."));
    load->setObjectName(QStringLiteral("symedit_load_action"));
    load->setToolTip(tr("Open the first symbol of a .kicad_sym library file."));
    connect(load, &QAction::triggered, this, &SymbolEditor::onLoad);
    QAction* remove = bar->addAction(tr("Delete Symbol..."));
    remove->setObjectName(QStringLiteral("symedit_delete_action"));
    remove->setToolTip(tr("Delete the open symbol from its library file."));
    connect(remove, &QAction::triggered, this, &SymbolEditor::onDelete);
    bar->addSeparator();
    placeAction = bar->addAction(tr("Place on Canvas"));
    placeAction->setObjectName(QStringLiteral("symedit_place_action"));
    placeAction->setToolTip(tr("Place a component using this symbol on the schematic canvas."));
    // Placing needs the main window; the action waits for one.
    placeAction->setEnabled(false);
    connect(placeAction, &QAction::triggered, this, &SymbolEditor::onPlaceOnCanvas);
}

void SymbolEditor::onPlaceOnCanvas()
{
    if (!m_mainWindow)
        return;
    if (isModified())
        onSave();
    if (!m_currentLibId.trimmed().isEmpty()) {
        emit placeSymbolRequested(m_currentLibId, isModified() ? QString() : sourceFilePath);
        return;
    }
    QMessageBox::information(this, tr("Place symbol"), tr("Save the symbol first, then place it."), QMessageBox::Ok);
}

void SymbolEditor::buildActions()
{
    auto add = [this](const QList<QKeySequence>& keys) {
        auto* action = new QAction(this);
        action->setShortcuts(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);
        return action;
    };
    QAction* del = add({QKeySequence(Qt::Key_Delete), QKeySequence(Qt::Key_Backspace)});
    connect(del, &QAction::triggered, this, &SymbolEditor::deleteSelection);
    QAction* copy = add(QKeySequence::keyBindings(QKeySequence::Copy));
    connect(copy, &QAction::triggered, this, &SymbolEditor::copySelection);
    QAction* paste = add(QKeySequence::keyBindings(QKeySequence::Paste));
    connect(paste, &QAction::triggered, this, &SymbolEditor::pasteShapes);

    QAction* undo = undoStack->createUndoAction(this, tr("&Undo"));
    undo->setShortcuts(QKeySequence::Undo);
    undo->setShortcutContext(Qt::WindowShortcut);
    addAction(undo);
    QAction* redo = undoStack->createRedoAction(this, tr("&Redo"));
    QList<QKeySequence> redoKeys = QKeySequence::keyBindings(QKeySequence::Redo);
    for (const QKeySequence& extra :
         {QKeySequence(QStringLiteral("Ctrl+Y")), QKeySequence(QStringLiteral("Ctrl+Shift+Z"))}) {
        if (!redoKeys.contains(extra))
            redoKeys.append(extra);
    }
    redo->setShortcuts(redoKeys);
    redo->setShortcutContext(Qt::WindowShortcut);
    addAction(redo);

    // The program's Quit works here too: the main window closes, asking this editor first.
    QList<QKeySequence> quitKeys = QKeySequence::keyBindings(QKeySequence::Quit);
    if (!quitKeys.contains(QKeySequence(QStringLiteral("Ctrl+Q"))))
        quitKeys.append(QKeySequence(QStringLiteral("Ctrl+Q")));
    QAction* quit = add(quitKeys);
    quit->setObjectName(QStringLiteral("symedit_quit_action"));
    connect(quit, &QAction::triggered, this, [this] {
        if (m_mainWindow)
            m_mainWindow->close();
        else
            close();
    });
}

void SymbolEditor::deleteSelection()
{
    if (!scene || !undoStack)
        return;
    // Each item is its own undo step, but the tables are filled once for all of them.
    const SymbolSceneSignalHold hold(scene);
    for (QGraphicsItem* item : scene->selectedItems()) {
        if (item->type() == PrimitiveItem::Type)
            undoStack->push(new RemovePrimitiveCmd(scene, static_cast<PrimitiveItem*>(item)));
        else if (item->type() == EditorPinItem::Type)
            undoStack->push(new RemovePinCmd(scene, static_cast<EditorPinItem*>(item)));
    }
}

void SymbolEditor::copySelection()
{
    if (!scene)
        return;
    shapeClipboard.clear();
    for (QGraphicsItem* item : scene->selectedItems()) {
        if (item->type() == PrimitiveItem::Type)
            shapeClipboard.append(static_cast<PrimitiveItem*>(item)->primitive());
    }
}

void SymbolEditor::connectScene()
{
    connect(scene, &SymbolEditorScene::unitRequested, this, &SymbolEditor::onUnitRequested);
    connect(scene, &SymbolEditorScene::pinsChanged, this, &SymbolEditor::onScenePinsChanged);
    connect(scene, &SymbolEditorScene::bodyChanged, this, &SymbolEditor::onScenePinsChanged);
    connect(scene, &SymbolEditorScene::primitivesChanged, this, &SymbolEditor::onScenePrimitivesChanged);
    connect(scene, &QGraphicsScene::selectionChanged, this, &SymbolEditor::onPinSelectionChanged);
    connect(scene, &QGraphicsScene::selectionChanged, this, &SymbolEditor::onSceneSelectionChanged);
    connect(scene, &SymbolEditorScene::primitiveDrawCommitted, this, &SymbolEditor::onPrimitiveDrawCommitted);
    connect(scene, &SymbolEditorScene::pinAddRequested, this, &SymbolEditor::onPinAddRequested);
    connect(scene, &SymbolEditorScene::pinModifyRequested, this, &SymbolEditor::onPinModifyRequested);
    connect(scene, &SymbolEditorScene::primitiveModifyRequested, this, &SymbolEditor::onPrimitiveModifyRequested);
    connect(scene, &SymbolEditorScene::bodyModifyRequested, this, [this](const QRectF& before, const QRectF& after) {
        if (scene && undoStack)
            undoStack->push(new ModifyBodyCmd(scene, before, after));
    });
    connect(scene, &SymbolEditorScene::groupMoveRequested, this, &SymbolEditor::pushGroupMove);
    connect(scene, &SymbolEditorScene::labelMoveRequested, this,
            [this](SymbolEditorScene::LabelId which, TextAnchor beforeAnchor, const QPointF& beforeOffset,
                   TextAnchor afterAnchor, const QPointF& afterOffset) {
                if (!scene || !undoStack)
                    return;
                undoStack->push(
                    new MoveSymbolLabelCmd(scene, which, beforeAnchor, beforeOffset, afterAnchor, afterOffset));
                selectComboItemByData(which == SymbolEditorScene::ReferenceLabel ? refAnchorCombo : valueAnchorCombo,
                                      int(afterAnchor));
            });
}

void SymbolEditor::setMainWindow(QWidget* window)
{
    m_mainWindow = window;
    if (placeAction)
        placeAction->setEnabled(window != nullptr);
    // The copy tools pick from the main window's library.
    for (QPushButton* button : {copyShapeButton, copyComponentButton, replaceComponentButton}) {
        if (button)
            button->setEnabled(window != nullptr);
    }
    if (!window) {
        library = nullptr;
        m_host = nullptr;
        return;
    }
    refreshSymbolList();
    if (libraryCombo && m_currentLibId.trimmed().isEmpty()) {
        // The libraries on disk again, keeping the one chosen.
        refreshLibraryCombo(libraryCombo->currentText());
        const QString name = libraryCombo->currentText().trimmed();
        if (!name.isEmpty() && targetPathEdit)
            targetPathEdit->setText(libraryFilePath(name));
    }
}

void SymbolEditor::setHost(SymbolEditorHost* host)
{
    m_host = host;
}

void SymbolEditor::setSymbolLibrary(SymbolLibrary* lib)
{
    library = lib;
    refreshSymbolList();
}

void SymbolEditor::setPartValueLookup(std::function<QString(const QString&)> lookup)
{
    partValueLookup = std::move(lookup);
    refreshSymbolList();
}

void SymbolEditor::setSymbolsDirectory(const QString& folder)
{
    symbolsFolderOverride = folder;
}

QString SymbolEditor::symbolsDirectory() const
{
    if (!symbolsFolderOverride.isEmpty())
        return symbolsFolderOverride;
    // Symbols the user makes are kept with the user's settings, never beside the program.
    return userSymbolsFolder();
}

void SymbolEditor::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (shownOnce)
        return;
    shownOnce = true;
    // Dock sizes take effect only once the window is laid out.
    if (!dockStateRestored)
        dockHost->resizeDocks({canvasDock, propertiesDock}, {width() - 500, 500}, Qt::Horizontal);
    fitSymbolInView();
}

void SymbolEditor::fitSymbolInView()
{
    if (!scene || !view)
        return;
    QRectF area = scene->itemsBoundingRect();
    if (area.isNull())
        return;
    const double margin = std::max(area.width(), area.height()) * 0.25 + 20.0;
    area.adjust(-margin, -margin, margin, margin);
    view->fitInView(area, Qt::KeepAspectRatio);
    // Within the zoom range the wheel allows.
    const double scale = view->transform().m11();
    const double clamped = std::clamp(scale, 0.1, 50.0);
    if (clamped != scale)
        view->scale(clamped / scale, clamped / scale);
    view->centerOn(area.center());
}

void SymbolEditor::refreshCanvas()
{
    if (!scene)
        return;
    scene->invalidate(scene->sceneRect(), QGraphicsScene::BackgroundLayer);
    scene->update();
    if (view)
        view->viewport()->update();
}

void selectComboItemByData(QComboBox* combo, int data)
{
    if (!combo)
        return;
    const int index = combo->findData(data);
    if (index < 0)
        return;
    const QSignalBlocker block(combo);
    combo->setCurrentIndex(index);
}
