#pragma once

#include <QPointF>

#include "canvas/componenteditcmds.h"

// Places a component's reference label (label 0) or value label (any other label) at an anchor
// and offset (scene units). Consecutive drags of the same label merge into one undo step.
class MoveLabelCmd : public ComponentEditCmd
{
public:
    static constexpr int Id = 26;

    MoveLabelCmd(Project* project, int index, int label, int newAnchor, const QPointF& newOffset,
                 QUndoCommand* parent = nullptr);

    void redo() override;
    void undo() override;
    int id() const override { return Id; }
    bool mergeWith(const QUndoCommand* other) override;

    // Writes the label's anchor and offset; shared by redo and undo.
    void applyLayout(int anchor, const QPointF& offset);

private:
    int label = 0;
    int newAnchor = 2;
    QPointF newOffset;
    int oldAnchor = 2;
    QPointF oldOffset;
};
