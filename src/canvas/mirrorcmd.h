#pragma once

#include "canvas/orientcmd.h"
#include <QList>

class Project;
class SymbolLibrary;

// Flips components (by index) through their own positions: axis 0 horizontally (x mirrored),
// axis 1 vertically (a horizontal flip plus a half turn).
class MirrorCmd : public OrientComponentsCmd
{
public:
    static constexpr int Id = 4;

    MirrorCmd(Project* project, QList<int> indices, int axis, QUndoCommand* parent = nullptr);
    // With the library the wires that follow the pins know the other parts' bodies.
    MirrorCmd(Project* project, const SymbolLibrary* library, QList<int> indices, int axis,
              QUndoCommand* parent = nullptr);

    int id() const override { return Id; }

private:
    void orient(Component& component, bool forward) const override;

    int axis = 0;
};
