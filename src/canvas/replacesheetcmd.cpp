/*
 * Swaps a whole sheet's content with the set the command holds. The same exchange serves redo and
 * undo, since doing it twice restores the start, and a flag records which side is on the sheet.
 */
#include "canvas/replacesheetcmd.h"

#include <QCoreApplication>

#include "model/project.h"

ReplaceSheetCmd::ReplaceSheetCmd(Project* project, QList<Component> components, QList<Net> nets,
                                 QMap<QString, BomMeta> bomMeta, QImage backdrop, QString backdropPath,
                                 const QString& text, QUndoCommand* parent)
    : QUndoCommand(parent)
    , project(project)
    , held{std::move(components), std::move(nets), std::move(bomMeta), std::move(backdrop), std::move(backdropPath)}
{
    setText(text.isEmpty() ? QCoreApplication::translate("ReplaceSheetCmd", "Replace sheet") : text);
}

void ReplaceSheetCmd::trade()
{
    std::swap(project->components, held.components);
    std::swap(project->nets, held.nets);
    std::swap(project->bomMeta, held.bomMeta);
    std::swap(project->image, held.backdrop);
    std::swap(project->imagePath, held.backdropPath);
    std::swap(project->uuid, held.uuid);
    // Runs after the swap, so it works on the nets just put on the sheet.
    project->assignNetNames();
    project->dirty = true;
}

void ReplaceSheetCmd::redo()
{
    // A second trade in the same direction would bring the old content back.
    if (!project || installed)
        return;
    trade();
    installed = true;
}

void ReplaceSheetCmd::undo()
{
    if (!project || !installed)
        return;
    trade();
    installed = false;
}
