/*
 * Renames a net by name lookup, or folds it into the net that already has the new name, and moves
 * the matching component pins along. Each redo records snapshots and the pins it touched; undo
 * works from those records and does nothing unless the last redo took effect.
 */
#include "canvas/renamenetcmd.h"

#include "model/project.h"

RenameNetCmd::RenameNetCmd(Project* project, const QString& oldName, const QString& newName, QUndoCommand* parent)
    : QUndoCommand(parent)
    , project(project)
    , oldName(oldName)
    , newName(newName)
{
    setText(QStringLiteral("Rename net %1 -> %2").arg(oldName, newName));
}

void RenameNetCmd::redo()
{
    applied = false;
    if (!project)
        return;
    const int source = project->indexOfNet(oldName);
    if (source < 0)
        return;
    const int target = project->indexOfNet(newName);
    // Renaming a net to its own name must stop here: the merge branch would append the net to
    // itself and then remove it.
    if (target == source)
        return;

    sourceSnapshot = project->nets.at(source);
    sourceIndex = source;
    if (target < 0) {
        mergedNets = false;
        Net& net = project->nets[source];
        net.name = newName;
        net.userNamed = true;
    } else {
        mergedNets = true;
        targetSnapshot = project->nets.at(target);
        targetIndex = target;
        Net& into = project->nets[target];
        into.userNamed = true;
        into.segments.append(sourceSnapshot.segments);
        into.pins.append(sourceSnapshot.pins);
        // Removed only after its wires and pins are in the target, as removal shifts the list and
        // ends the use of `into`.
        project->nets.removeAt(source);
        if (source < target)
            --targetIndex;
    }
    // Redo can run again after an undo, so the old records go first.
    renamedPins.clear();
    for (int c = 0; c < project->components.size(); ++c) {
        QList<ComponentPin>& pins = project->components[c].pins;
        for (int k = 0; k < pins.size(); ++k) {
            if (pins[k].net == oldName) {
                pins[k].net = newName;
                renamedPins.append({c, k});
            }
        }
    }
    applied = true;
    project->dirty = true;
}

void RenameNetCmd::undo()
{
    if (!project || !applied)
        return;
    if (mergedNets) {
        // Looked up by name because the merge may have shifted it. Merging A into C in [A, B, C]
        // leaves [B, C]; undo restores C, then inserts A at 0.
        const int target = project->indexOfNet(newName);
        if (target >= 0)
            project->nets[target] = targetSnapshot;
        else
            project->nets.append(targetSnapshot);
        // Back where the source stood, not beside the target, so the net order is as before.
        project->nets.insert(qBound(0, sourceIndex, int(project->nets.size())), sourceSnapshot);
    } else {
        const int n = project->indexOfNet(newName);
        if (n >= 0) {
            project->nets[n].name = oldName;
            project->nets[n].userNamed = sourceSnapshot.userNamed;
        }
    }
    // Exactly the pins redo renamed: after a merge the target's own pins keep the new name.
    for (const auto& [c, k] : renamedPins) {
        if (c >= project->components.size())
            continue;
        QList<ComponentPin>& pins = project->components[c].pins;
        // Pins that have since gone or changed net are left alone.
        if (k < pins.size() && pins[k].net == newName)
            pins[k].net = oldName;
    }
    applied = false;
    project->dirty = true;
}
