#pragma once

#include <QList>
#include <QPointF>
#include <QUndoCommand>

#include <functional>

#include "canvas/wirefollow.h"

class Project;
class SymbolLibrary;
struct Component;

// Turns or flips components (by index) in place. Pins follow, and the wires of their own nets
// attached to a pin stay on it, square and around other bodies where they can (followPinWires;
// the library, when given, supplies the bodies); the subclass says where a component's points go
// and how its orientation changes.
class OrientComponentsCmd : public QUndoCommand
{
public:
    void redo() override { apply(true); }
    void undo() override { apply(false); }

    const QList<PinTransform>& pinTransformList() const { return m_pinTransforms; }
    const QList<WireSegmentEdit>& wireEdits() const { return m_wireEdits; }

protected:
    OrientComponentsCmd(Project* project, const SymbolLibrary* library, QList<int> indices, QUndoCommand* parent);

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
    const SymbolLibrary* m_library = nullptr; // read while capturing only
    QList<int> m_indices;
    QList<PinTransform> m_pinTransforms;
    QList<WireSegmentEdit> m_wireEdits;
};
