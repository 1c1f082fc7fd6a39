#pragma once

#include "canvas/orientcmd.h"
#include <QList>
#include <QPointF>

class Project;
class SymbolLibrary;

// `point` turned about `centre` by whole degrees; with y pointing down, 90 turns clockwise on
// screen. Quarter turns are exact.
QPointF rotatePointAbout(const QPointF& point, const QPointF& centre, int degrees);

// Turns components (by index) about their own positions. A turn that is not a multiple of 90
// degrees changes only the rotation values.
class RotateCmd : public OrientComponentsCmd
{
public:
    static constexpr int Id = 3;

    RotateCmd(Project* project, QList<int> indices, int degrees, QUndoCommand* parent = nullptr);
    // With the library the wires that follow the pins know the other parts' bodies.
    RotateCmd(Project* project, const SymbolLibrary* library, QList<int> indices, int degrees,
              QUndoCommand* parent = nullptr);

    int id() const override { return Id; }

private:
    void orient(Component& component, bool forward) const override;

    int degrees = 0;
};
