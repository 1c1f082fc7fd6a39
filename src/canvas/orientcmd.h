#pragma once

#include <QList>
#include <QPointF>
#include <QUndoCommand>

#include <functional>

#include "canvas/wiredrag.h"

class Project;
struct Component;

// Turns or flips components (by index) in place. Pins follow and the wire points of their own
// nets near a pin shift by that pin's displacement; the subclass says where a component's points
// go and how its orientation changes.
class OrientComponentsCmd : public QUndoCommand
{
public:
    void redo() override { apply(true); }
    void undo() override { apply(false); }

    const QList<PinTransform>& pinTransformList() const { return m_pinTransforms; }
    const QList<WirePointMove>& wirePointMoves() const { return m_pointMoves; }

protected:
    OrientComponentsCmd(Project* project, QList<int> indices, QUndoCommand* parent);

    // Records every pin's old and new place, `place` mapping a point of the component it is
    // given; called once by the subclass's constructor.
    void capture(const std::function<QPointF(const Component&, const QPointF&)>& place);
    // The component's orientation after the command (forward) or before it (back).
    virtual void orient(Component& component, bool forward) const = 0;

    Project* project() const { return m_project; }
    const QList<int>& indices() const { return m_indices; }

private:
    void apply(bool forward);

    Project* m_project = nullptr;
    QList<int> m_indices;
    QList<PinTransform> m_pinTransforms;
    QList<WirePointMove> m_pointMoves;
};
