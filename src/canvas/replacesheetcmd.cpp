#include "canvas/replacesheetcmd.h"

#include <QCoreApplication>

#include "model/project.h"

ReplaceSheetCmd::ReplaceSheetCmd(Project* project, QList<Component> components, QList<Net> nets,
                                 QMap<QString, BomMeta> bomMeta, QImage backdrop, QString backdropPath,
                                 const QString& text, QUndoCommand* parent)
    : QUndoCommand(parent)
    , project(project)
    , incoming{std::move(components), std::move(nets), std::move(bomMeta), std::move(backdrop), std::move(backdropPath)}
{
    setText(text.isEmpty() ? QCoreApplication::translate("ReplaceSheetCmd", "Replace sheet") : text);
}

void ReplaceSheetCmd::install(const Content& content)
{
    project->components = content.components;
    project->nets = content.nets;
    project->bomMeta = content.bomMeta;
    project->image = content.backdrop;
    project->imagePath = content.backdropPath;
    project->uuid = content.uuid;
    project->assignNetNames();
    project->dirty = true;
}

void ReplaceSheetCmd::redo()
{
    if (!project)
        return;
    if (!captured) {
        old = {project->components, project->nets, project->bomMeta, project->image, project->imagePath, project->uuid};
        captured = true;
    }
    install(incoming);
}

void ReplaceSheetCmd::undo()
{
    if (!project || !captured)
        return;
    install(old);
}
