#include "canvas/movelabelcmd.h"

#include "model/project.h"

MoveLabelCmd::MoveLabelCmd(Project* project, int index, int label, int newAnchor, const QPointF& newOffset,
                           QUndoCommand* parent)
    : ComponentEditCmd(project, index, parent)
    , label(label)
    , newAnchor(newAnchor)
    , newOffset(newOffset)
{
    setText(label == 0 ? QStringLiteral("Move reference label") : QStringLiteral("Move value label"));
    if (const Component* c = target()) {
        oldAnchor = int(label == 0 ? c->refdesAnchor : c->valueAnchor);
        oldOffset = label == 0 ? c->refdesOffset : c->valueOffset;
    }
}

void MoveLabelCmd::applyLayout(int anchor, const QPointF& offset)
{
    Component* c = target();
    if (!c)
        return;
    if (label == 0) {
        c->refdesAnchor = TextAnchor(anchor);
        c->refdesOffset = offset;
    } else {
        c->valueAnchor = TextAnchor(anchor);
        c->valueOffset = offset;
    }
    markEdited(*c);
}

void MoveLabelCmd::redo()
{
    applyLayout(newAnchor, newOffset);
}

void MoveLabelCmd::undo()
{
    applyLayout(oldAnchor, oldOffset);
    if (Component* c = target())
        restoreEdited(*c);
}

bool MoveLabelCmd::mergeWith(const QUndoCommand* other)
{
    if (!other || other->id() != Id)
        return false;
    const auto* next = dynamic_cast<const MoveLabelCmd*>(other);
    if (!next || next->project != project || next->index != index || next->label != label)
        return false;
    newAnchor = next->newAnchor;
    newOffset = next->newOffset;
    return true;
}
