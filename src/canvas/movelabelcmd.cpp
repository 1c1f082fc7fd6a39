#include "canvas/movelabelcmd.h"

#include "model/project.h"

MoveLabelCmd::MoveLabelCmd(Project* project, int index, ComponentLabel label, TextAnchor newAnchor,
                           const QPointF& newOffset, QUndoCommand* parent)
    : ComponentEditCmd(project, index, parent)
    , label(label)
    , newAnchor(newAnchor)
    , newOffset(newOffset)
{
    const bool reference = label == ComponentLabel::Reference;
    setText(reference ? QStringLiteral("Move reference label") : QStringLiteral("Move value label"));
    if (const Component* c = target()) {
        oldAnchor = reference ? c->refdesAnchor : c->valueAnchor;
        oldOffset = reference ? c->refdesOffset : c->valueOffset;
    }
}

void MoveLabelCmd::applyLayout(TextAnchor anchor, const QPointF& offset)
{
    Component* c = target();
    if (!c)
        return;
    if (label == ComponentLabel::Reference) {
        c->refdesAnchor = anchor;
        c->refdesOffset = offset;
    } else {
        c->valueAnchor = anchor;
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
