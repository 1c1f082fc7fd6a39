// Operations the GUI test hooks drive: spinner, selection, zoom and right-click by reference.
#include "mainwindow.h"

#include "canvas/busyspinner.h"
#include "canvas/componentitem.h"
#include "canvas/schematicscene.h"
#include "canvas/schematicview.h"
#include "model/project.h"
#include "panels/bomdock.h"
#include "panels/propertydock.h"

#include <QCoreApplication>
#include <QGraphicsSceneMouseEvent>

#include <cstdio>

namespace {

// Returns the first component with exactly this reference, case included, or -1 if the project is
// null or has no match. With duplicate references the later ones cannot be reached through it.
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
    // Accepts the -1 of componentIndexOf, so the callers can nest the two lookups and test a
    // single result.
    if (!scene || componentIndex < 0)
        return nullptr;
    // The scene lists its items from the top of the stack down, so the first match is the topmost
    // one.
    const QList<QGraphicsItem*> all = scene->items();
    for (QGraphicsItem* item : all) {
        // The type test is what permits the static_cast below; the scene's list may hold other
        // kinds of item.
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
    // Output to a pipe is normally held back in a buffer; the flush lets a waiting reader see the
    // line at once.
    std::fflush(stdout);
}

} // namespace

void MainWindow::debugShowSpinner(bool on)
{
    if (!fetchSpinner)
        return;
    if (on) {
        // Placed before it starts, so it does not first appear at an outdated position.
        positionFetchSpinner();
        fetchSpinner->start();
    } else {
        fetchSpinner->stop();
    }
}

void MainWindow::debugSelectComponent(const QString& refdes)
{
    if (!scene || !project)
        return;
    // Looked up before the selection is cleared, so an unknown reference leaves the selection as
    // it was.
    ComponentItem* item = itemOf(scene, componentIndexOf(project, refdes));
    if (!item)
        return;
    scene->clearSelection();
    item->setSelected(true);
    if (propertyDock)
        propertyDock->refresh();
}

void MainWindow::debugZoomToComponent(const QString& refdes, double factor)
{
    if (!scene || !view || !project)
        return;
    ComponentItem* item = itemOf(scene, componentIndexOf(project, refdes));
    if (!item)
        return;
    scene->clearSelection();
    item->setSelected(true);
    if (propertyDock)
        propertyDock->refresh();
    const QRectF box = item->sceneBoundingRect();
    qInfo("debugZoomToComponent %s sbr=(%.1f,%.1f %.1fx%.1f)", qPrintable(refdes), box.x(), box.y(), box.width(),
          box.height());
    // Dropping the current zoom makes the factor absolute: 2.0 shows the part at twice its size
    // whatever the view showed before.
    view->resetTransform();
    view->scale(factor, factor);
    view->centerOn(box.center());
}

// Returns the component's index, or -1 if it was not found, in which case nothing changes.
int MainWindow::debugSetMpnForRefdes(const QString& refdes, const QString& mpn)
{
    // A null project also gives -1, so the project can be used after the test below.
    const int index = componentIndexOf(project, refdes);
    if (index < 0)
        return -1;
    const Component& component = project->components.at(index);
    // The entry belongs to a class and value, not to one component: class R with value 10k uses
    // the key R|10k, so the number applies to all components sharing both. The entry is created if
    // it is missing.
    project->bomMeta[component.cls + QLatin1Char('|') + component.value].mpn = mpn;
    markDirectEdit();
    if (bomDock)
        bomDock->refresh();
    return index;
}

// Sends a right-button press to the centre of a component and prints the number of selected
// components before and after, so that a test can see what the press did to the selection. The
// preselection is a comma-separated list, in which blanks around names are allowed and unknown
// names are passed over.
void MainWindow::debugRightClick(const QString& refdes, const QString& preselection)
{
    if (!scene || !project)
        return;
    scene->clearSelection();

    QStringList names = preselection.split(QLatin1Char(','), Qt::SkipEmptyParts);
    // With no names given, the target itself is selected first.
    if (names.isEmpty())
        names = {refdes};
    for (const QString& name : std::as_const(names)) {
        if (ComponentItem* item = itemOf(scene, componentIndexOf(project, name.trimmed())))
            item->setSelected(true);
    }
    writeStdout(QStringLiteral("right-click BEFORE Selected: %1\n").arg(scene->selectedComponentIndices().size()));

    ComponentItem* target = itemOf(scene, componentIndexOf(project, refdes));
    if (!target) {
        writeStdout(QStringLiteral("right-click target not found: %1\n").arg(refdes));
        return;
    }
    const QPointF centre = target->sceneBoundingRect().center();
    QGraphicsSceneMouseEvent press(QEvent::GraphicsSceneMousePress);
    press.setButton(Qt::RightButton);
    press.setButtons(Qt::RightButton);
    press.setScenePos(centre);
    // Without a view the press keeps its default screen position; the scene position is set either
    // way.
    if (view && view->viewport())
        press.setScreenPos(view->viewport()->mapToGlobal(view->mapFromScene(centre)));
    // As the view delivers presses: unaccepted, so the active tool may claim it or pass it on.
    press.setAccepted(false);
    // sendEvent returns after the press has been handled, so the count below already includes its
    // effect, and the event can live on the stack.
    QCoreApplication::sendEvent(scene, &press);

    writeStdout(QStringLiteral("right-click AFTER Selected: %1\n").arg(scene->selectedComponentIndices().size()));
}
