#pragma once

#include <QList>
#include <QPointF>
#include <QUndoCommand>

#include "canvas/wiredrag.h"

class Project;

// `point` turned about `centre` by whole degrees; with y pointing down, 90 turns clockwise on
// screen. Quarter turns are exact.
QPointF rotatePointAbout(const QPointF& point, const QPointF& centre, int degrees);

// Turns components (by index) about their own positions. Pins turn with them and the wire
// points of their own nets near a pin shift by that pin's displacement. A turn that is not a
// multiple of 90 degrees changes only the rotation values.
class RotateCmd : public QUndoCommand
{
public:
    static constexpr int Id = 3;

    RotateCmd(Project* project, QList<int> indices, int degrees, QUndoCommand* parent = nullptr);

    void redo() override;
    void undo() override;
    int id() const override { return Id; }

    const QList<PinTransform>& pinTransformList() const { return pinTransforms; }
    const QList<WirePointMove>& wirePointMoves() const { return pointMoves; }

private:
    void captureState();
    void apply(bool forward);

    Project* project = nullptr;
    QList<int> indices;
    int degrees = 0;
    QList<PinTransform> pinTransforms;
    QList<WirePointMove> pointMoves;
};
