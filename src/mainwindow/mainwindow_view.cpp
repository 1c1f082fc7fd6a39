// Tool switching, zoom, page size, grid, backdrop, themes and the busy overlays' placement.
#include "mainwindow.h"

#include "canvas/busyspinner.h"
#include "canvas/placetool.h"
#include "canvas/schematicscene.h"
#include "canvas/schematicview.h"
#include "canvas/selecttool.h"
#include "canvas/texttool.h"
#include "canvas/tool.h"
#include "canvas/wiretool.h"
#include "mainwindow/apptheme.h"
#include "model/project.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QResizeEvent>
#include <QSettings>
#include <QStatusBar>

#include <algorithm>
#include <cmath>

namespace {

void setChecked(QAction* action, bool on)
{
    if (action)
        action->setChecked(on);
}

} // namespace

// ---- Tools -----------------------------------------------------------------------------------

void MainWindow::onActivateSelectTool()
{
    if (scene && selectTool)
        scene->setTool(selectTool);
    setChecked(selectToolAction, true);
    setChecked(wireToolAction, false);
    setChecked(placeToolAction, false);
    setChecked(textToolAction, false);
    if (toolLabel)
        toolLabel->setText(tr("Tool: Select"));
}

void MainWindow::onActivateWireTool()
{
    if (scene && wireTool)
        scene->setTool(wireTool);
    setChecked(wireToolAction, true);
    setChecked(selectToolAction, false);
    setChecked(placeToolAction, false);
    setChecked(textToolAction, false);
    if (toolLabel)
        toolLabel->setText(tr("Tool: Wire"));
}

void MainWindow::onActivateTextTool()
{
    if (!textTool || !scene)
        return;
    scene->setTool(textTool);
    setChecked(selectToolAction, false);
    setChecked(wireToolAction, false);
    setChecked(placeToolAction, false);
    setChecked(textToolAction, true);
    if (toolLabel)
        toolLabel->setText(tr("Tool: Text"));
}

void MainWindow::onActivatePlaceTool()
{
    if (!scene || !placeTool)
        return;
    if (!placeTool->symbol()) {
        statusBar()->showMessage(tr("Pick a symbol from the palette to start placing."), 4000);
        setChecked(placeToolAction, false);
        return;
    }
    scene->setTool(placeTool);
    setChecked(placeToolAction, true);
    setChecked(selectToolAction, false);
    setChecked(wireToolAction, false);
    setChecked(textToolAction, false);
    if (toolLabel)
        toolLabel->setText(tr("Tool: Place - %1").arg(placeTool->libId()));
    if (view)
        view->setFocus();
}

void MainWindow::onToolSelected()
{
    auto* action = qobject_cast<QAction*>(sender());
    if (!action)
        return;
    for (QAction* other : {selectToolAction, wireToolAction, placeToolAction}) {
        if (other && other != action)
            other->setChecked(false);
    }
    action->setChecked(true);
    QString name = action->data().toString();
    if (name.isEmpty())
        name = QStringLiteral("Select");
    if (toolLabel)
        toolLabel->setText(tr("Tool: %1").arg(name));
}

bool MainWindow::keyBelongsToActiveTool(int key, Qt::KeyboardModifiers modifiers) const
{
    if (!scene || !scene->tool())
        return false;
    const QString tool = scene->tool()->name();
    const Qt::KeyboardModifiers mods = modifiers & ~Qt::KeypadModifier;
    const bool plain = mods == Qt::NoModifier;
    if (tool == QLatin1String("Wire")) {
        return plain &&
            (key == Qt::Key_Escape || key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter);
    }
    if (tool == QLatin1String("Place")) {
        if (key == Qt::Key_R)
            return plain || mods == Qt::ShiftModifier;
        return plain && (key == Qt::Key_M || key == Qt::Key_Escape);
    }
    return false;
}

// ---- Zoom and cursor -------------------------------------------------------------------------

void MainWindow::onZoomChanged(double factor)
{
    if (zoomLabel)
        zoomLabel->setText(tr("Zoom: %1%").arg(int(factor * 100.0 + 0.5)));
}

void MainWindow::onZoom100()
{
    if (!view)
        return;
    view->resetTransform();
    onZoomChanged(view->currentScale());
}

void MainWindow::onZoomFit()
{
    if (!scene || !view)
        return;
    view->fitInView(scene->sceneRect(), Qt::KeepAspectRatio);
    onZoomChanged(view->currentScale());
}

void MainWindow::zoomToFactor(double factor)
{
    if (!view)
        return;
    const double s = view->currentScale();
    if (!(s > 0.0))
        return;
    if (std::abs(s - factor) * 1000000000000.0 <= std::min(std::abs(s), std::abs(factor)))
        return;
    view->scale(factor / s, factor / s);
    onZoomChanged(view->currentScale());
}

void MainWindow::onCursorMoved(QPointF scenePos)
{
    lastCursorScenePos = scenePos;
    // Raw scene units, tenths of a millimetre.
    if (cursorLabel)
        cursorLabel->setText(tr("X: %1, Y: %2").arg(scenePos.x(), 0, 'f', 1).arg(scenePos.y(), 0, 'f', 1));
}

void MainWindow::fitViewToPage()
{
    if (!view || !scene)
        return;
    const QRectF page = SchematicScene::pageRect(scene->pageSize());
    if (page.isNull())
        return;
    const double dx = page.width() * 0.05;
    const double dy = page.height() * 0.05;
    const QRectF grown = page.adjusted(-dx, -dy, dx, dy);
    if (!scene->sceneRect().contains(grown))
        scene->setSceneRect(scene->sceneRect().united(grown));
    view->fitInView(grown, Qt::KeepAspectRatio);
    onZoomChanged(view->currentScale());
}

// ---- Page, grid, view switches, backdrop -----------------------------------------------------

void MainWindow::choosePageSize(int size)
{
    if (scene)
        scene->setPageSize(size == SchematicScene::A3 ? SchematicScene::A3 : SchematicScene::A4);
    // The page size is not an undo step; the document is dirty until it is saved.
    markDirectEdit();
    fitViewToPage();
}

void MainWindow::chooseGridMm(double mm)
{
    QSettings().setValue(QStringLiteral("ui/grid_mm"), mm);
    if (scene)
        scene->setGridMm(mm);
}

void MainWindow::onToggleBackdrop()
{
    if (scene)
        scene->setBackgroundVisible(!scene->backgroundVisible());
}

int MainWindow::snapProjectToGrid(Project* target, double gridMm)
{
    if (!(gridMm > 0.0))
        gridMm = QSettings().value(QStringLiteral("ui/grid_mm"), 1.27).toDouble();
    if (!(gridMm > 0.0))
        gridMm = 1.27;
    if (!target)
        return 0;
    return target->snapAll(gridMm * 10.0, gridMm);
}

// ---- Themes ----------------------------------------------------------------------------------

void MainWindow::onToggleDarkMode()
{
    const bool wasDark = darkMode;
    darkMode = !wasDark;
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (wasDark)
        applyLightPalette(app);
    else
        applyDarkPalette(app);
    QSettings().setValue(QStringLiteral("ui/darkMode"), darkMode);
    refreshCanvasBackground();
}

void MainWindow::refreshCanvasBackground()
{
    // A widget with its own style sheet keeps the palette it was polished with; setting the
    // sheet again makes the menu bar and its menus take the new theme.
    if (QMenuBar* bar = menuBar()) {
        const QString sheet = bar->styleSheet();
        bar->setStyleSheet(QString());
        bar->setStyleSheet(sheet);
    }
    if (scene)
        scene->invalidate(QRectF(), QGraphicsScene::AllLayers);
    if (view) {
        view->resetCachedContent();
        if (view->viewport())
            view->viewport()->repaint();
    }
}

// ---- Overlays --------------------------------------------------------------------------------

void MainWindow::positionFetchSpinner()
{
    if (!fetchSpinner)
        return;
    int x = 0;
    int y = 0;
    if (!view) {
        x = width() - fetchSpinner->width() - 16;
        y = (menuBar() ? menuBar()->height() : 0) + 16;
    } else {
        const QPoint corner = view->mapTo(this, QPoint(view->width(), 0));
        x = corner.x() - fetchSpinner->width() - 16;
        y = corner.y() + 16;
    }
    fetchSpinner->move(x > 16 ? x : 16, y > 16 ? y : 16);
    fetchSpinner->raise();
}

void MainWindow::positionImportSpinner()
{
    if (!importSpinner || !importSpinner->parentWidget())
        return;
    const int x = importSpinner->parentWidget()->width() - importSpinner->width() - 12;
    importSpinner->move(x > 12 ? x : 12, 12);
    importSpinner->raise();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (view && watched == view && event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (keyBelongsToActiveTool(key->key(), key->modifiers())) {
            // Accepting the override delivers the key to the view, and so to the tool.
            key->accept();
            return true;
        }
    }
    if (view && view->viewport() && watched == view->viewport() && event->type() == QEvent::Resize) {
        positionFetchSpinner();
        positionImportSpinner();
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    positionFetchSpinner();
}
