/*
 * Changes a component's value and, when it can, moves the BOM entry of its group along. redo
 * decides on the move afresh each time and records it in moved, which tells undo whether there are
 * keys to restore.
 */
#include "canvas/editcomponentvaluecmd.h"

#include "model/partkeys.h"
#include "model/project.h"

EditComponentValueCmd::EditComponentValueCmd(Project* project, int index, const QString& newValue, QUndoCommand* parent)
    : ComponentEditCmd(project, index, parent)
    , newValue(newValue)
{
    setText(QStringLiteral("Edit value -> %1").arg(newValue));
    if (const Component* c = target()) {
        oldValue = c->value;
        oldValueNull = c->valueNull;
    }
}

void EditComponentValueCmd::redo()
{
    Component* c = target();
    if (!c)
        return;
    moved = false;
    // The class as it is now: a class edited after this command was made keys the group.
    const QString from = bomGroupKey(c->cls, oldValue);
    const QString to = bomGroupKey(c->cls, newValue);
    // For class R, a change from 10k to 22k moves "R|10k" to "R|22k".
    if (from != to && project->bomMeta.contains(from) && !project->bomMeta.contains(to) &&
        !bomKeyUsedByOthers(*project, from, index)) {
        // Both keys are captured before the map changes, so undo gets their earlier state.
        oldKey = captureBomKey(*project, from);
        newKey = captureBomKey(*project, to);
        project->bomMeta.remove(from);
        project->bomMeta.insert(to, oldKey.meta);
        moved = true;
    }
    c->value = newValue;
    // A value set here, even an empty one, no longer counts as null.
    c->valueNull = false;
    markEdited(*c);
}

void EditComponentValueCmd::undo()
{
    Component* c = target();
    if (!c)
        return;
    if (moved) {
        restoreBomKey(*project, newKey);
        restoreBomKey(*project, oldKey);
    }
    c->value = oldValue;
    c->valueNull = oldValueNull;
    restoreEdited(*c);
}
