#pragma once

#include <QPointF>

#include "canvas/componenteditcmds.h"
#include "model/componentlabel.h"
#include "model/textanchor.h"

// Places a component's reference or value label at an anchor and offset (scene units).
// Consecutive drags of the same label merge into one undo step.
class MoveLabelCmd : public ComponentEditCmd
{
public:
    static constexpr int Id = 26;

    MoveLabelCmd(Project* project, int index, ComponentLabel label, TextAnchor newAnchor, const QPointF& newOffset,
                 QUndoCommand* parent = nullptr);

    void redo() override;
    void undo() override;
    int id() const override { return Id; }
    bool mergeWith(const QUndoCommand* other) override;

    // Writes the label's anchor and offset; shared by redo and undo.
    void applyLayout(TextAnchor anchor, const QPointF& offset);

private:
    ComponentLabel label = ComponentLabel::Reference;
    TextAnchor newAnchor = TextAnchor::Top;
    QPointF newOffset;
    TextAnchor oldAnchor = TextAnchor::Top;
    QPointF oldOffset;
};
