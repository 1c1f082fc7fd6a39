/*
 * Removes text annotations and puts them back, working from copies made in the constructor. redo
 * walks them from the highest index down and undo from the lowest up, so each index is right when
 * it is used.
 */
#include "canvas/deletetextannotationscmd.h"

#include "model/project.h"

#include <algorithm>

DeleteTextAnnotationsCmd::DeleteTextAnnotationsCmd(Project* project, QList<int> indices, QUndoCommand* parent)
    : QUndoCommand(parent)
    , project(project)
{
    // unique drops only neighbouring repeats, hence the sort.
    std::sort(indices.begin(), indices.end());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    for (int index : std::as_const(indices)) {
        if (project && index >= 0 && index < project->textAnnotations.size())
            removed.append({index, project->textAnnotations.at(index)});
    }
    setText(QStringLiteral("Delete %1 text(s)").arg(removed.size()));
}

void DeleteTextAnnotationsCmd::redo()
{
    if (!project)
        return;
    // Highest index first, so the lower indices still name the same annotations.
    for (auto it = removed.crbegin(); it != removed.crend(); ++it) {
        if (it->first < project->textAnnotations.size())
            project->textAnnotations.removeAt(it->first);
    }
    project->dirty = true;
}

void DeleteTextAnnotationsCmd::undo()
{
    if (!project)
        return;
    // With 1 and 3 removed from four, 1 goes in first, which makes 3 the end of the list again.
    for (const auto& [index, annotation] : std::as_const(removed))
        project->textAnnotations.insert(std::min<qsizetype>(index, project->textAnnotations.size()), annotation);
    project->dirty = true;
}
