#pragma once

#include <QList>
#include <QUndoCommand>

#include "canvas/wiredrag.h"

class Project;

// Flips components (by index) through their own positions: axis 0 horizontally (x mirrored),
// axis 1 vertically (a horizontal flip plus a half turn). Pins follow and the wire points of
// their own nets near a pin shift by that pin's displacement.
class MirrorCmd : public QUndoCommand
{
public:
    static constexpr int Id = 4;

    MirrorCmd(Project* project, QList<int> indices, int axis, QUndoCommand* parent = nullptr);

    void redo() override { applyRedo(); }
    void undo() override { applyUndo(); }
    int id() const override { return Id; }

    void applyRedo();
    void applyUndo();

    const QList<PinTransform>& pinTransformList() const { return pinTransforms; }
    const QList<WirePointMove>& wirePointMoves() const { return pointMoves; }

private:
    void captureState();
    void apply(bool forward);

    Project* project = nullptr;
    QList<int> indices;
    int axis = 0;
    QList<PinTransform> pinTransforms;
    QList<WirePointMove> pointMoves;
};
