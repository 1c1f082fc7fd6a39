// The refresh hub after every move of the undo stack, the dirty flag and window title, and the
// selection status.
#include "mainwindow.h"

#include "canvas/schematicscene.h"
#include "model/project.h"
#include "panels/bomdock.h"
#include "panels/propertydock.h"

#include <QAction>
#include <QFileInfo>
#include <QLabel>
#include <QSet>
#include <QTimer>
#include <QUndoCommand>
#include <QUndoStack>

namespace {

// Move, rotate, mirror, label move and net-label move change only where items stand.
const QSet<int>& geometryOnlyCommandIds()
{
    static const QSet<int> ids{1, 3, 4, 26, 28};
    return ids;
}

} // namespace

void MainWindow::onUndoStackIndexChanged(int idx)
{
    Q_UNUSED(idx);
    // After a push or redo this is the command just applied; after an undo, the one now on top.
    int id = -1;
    if (undoStack) {
        const int index = undoStack->index();
        if (index > 0) {
            if (const QUndoCommand* command = undoStack->command(index - 1))
                id = command->id();
        }
    }
    const bool geometryOnly = geometryOnlyCommandIds().contains(id);

    if (!geometryOnly && bomDock)
        bomDock->refresh();
    if (propertyDock)
        propertyDock->refresh();

    if (autoSaveTimer && !autoSavePaused && project && (!projectPath.isEmpty() || !sidecarDirectory().isEmpty()))
        autoSaveTimer->start();

    if (geometryOnly) {
        if (scene)
            scene->syncItemGeometry();
    } else {
        if (scene)
            scene->refreshKeepingSelection();
        writeSheetBomSidecar();
    }
}

void MainWindow::onCleanChanged(bool clean)
{
    // Writes that bypassed the undo stack are not undone by returning to the clean index.
    if (project)
        project->dirty = !clean || directEditsPending;
    updateWindowTitle();
}

void MainWindow::markDirectEdit()
{
    if (!project)
        return;
    project->dirty = true;
    directEditsPending = true;
    updateWindowTitle();
}

void MainWindow::markDocumentClean()
{
    directEditsPending = false;
    if (undoStack)
        undoStack->setClean();
    if (project)
        project->dirty = false;
    updateWindowTitle();
}

void MainWindow::updateWindowTitle()
{
    const QString marker = (project && project->dirty) ? QStringLiteral("*") : QString();

    QString name = tr("Untitled");
    if (!projectPath.isEmpty())
        name = QFileInfo(projectPath).completeBaseName();
    else if (project && !project->netlistPath.isEmpty())
        name = QFileInfo(project->netlistPath).fileName();

    if (projectLabel)
        projectLabel->setText(tr("Project: %1").arg(name));

    if (!project || (projectPath.isEmpty() && project->netlistPath.isEmpty()))
        setWindowTitle(QStringLiteral("Kelvora%1").arg(marker));
    else
        setWindowTitle(QStringLiteral("Kelvora - %1%2").arg(name, marker));
}

void MainWindow::updateSelectionStatus(int count)
{
    const bool any = count > 0;
    for (QAction* action : {rotateCwAction, rotateCcwAction, mirrorHAction, mirrorVAction, deleteAction,
                            deselectAllAction, autoplaceFieldsAction}) {
        if (action)
            action->setEnabled(any);
    }
    if (selectionLabel)
        selectionLabel->setText(tr("Selected: %1").arg(count));
}

void MainWindow::onComponentSelectionChanged(int count)
{
    updateSelectionStatus(count);
    if (propertyDock)
        propertyDock->refresh();

    // A single selected component is followed into the BOM; a lone wire or several items are not.
    if (!bomDock || !scene || !scene->project() || count != 1)
        return;
    const QList<int> indices = scene->selectedComponentIndices();
    if (indices.size() != 1)
        return;
    const Project* doc = scene->project();
    const int index = indices.first();
    if (index < 0 || index >= doc->components.size())
        return;
    const QString& refdes = doc->components.at(index).refdes;
    if (!refdes.isEmpty())
        bomDock->selectDesignator(refdes);
}
