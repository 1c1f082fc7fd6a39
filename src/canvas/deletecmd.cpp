#include "canvas/deletecmd.h"

#include <algorithm>

#include "model/project.h"

DeleteCmd::DeleteCmd(Project* project, QList<int> indices, QUndoCommand* parent)
    : QUndoCommand(parent)
    , project(project)
{
    if (project) {
        std::sort(indices.begin(), indices.end());
        indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
        for (const int index : indices) {
            if (index >= 0 && index < project->components.size())
                removed.append({index, project->components.at(index)});
        }
    }
    setText(QStringLiteral("Delete %1 component(s)").arg(removed.size()));
}

void DeleteCmd::redo()
{
    if (!project)
        return;
    // From the highest index down, so the lower indices stay valid.
    for (auto it = removed.crbegin(); it != removed.crend(); ++it) {
        if (it->index >= 0 && it->index < project->components.size())
            project->components.removeAt(it->index);
    }
    project->dirty = true;
}

void DeleteCmd::undo()
{
    if (!project)
        return;
    for (const RemovedComponent& r : removed) {
        const int at = std::clamp(r.index, 0, int(project->components.size()));
        project->components.insert(at, r.component);
    }
    project->dirty = true;
}
