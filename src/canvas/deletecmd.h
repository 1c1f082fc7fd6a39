#pragma once

#include <QList>
#include <QUndoCommand>

#include "model/component.h"

class Project;

// A component taken out of the list, with the index it had.
struct RemovedComponent
{
    int index = -1;
    Component component;
};

// Removes components by index. Only the component list changes: nets keep their pin
// references and wires, so undo puts everything back as it was.
class DeleteCmd : public QUndoCommand
{
public:
    static constexpr int Id = 2;

    DeleteCmd(Project* project, QList<int> indices, QUndoCommand* parent = nullptr);

    void redo() override;
    void undo() override;
    int id() const override { return Id; }

    const QList<RemovedComponent>& removedComponents() const { return removed; }

private:
    Project* project = nullptr;
    QList<RemovedComponent> removed; // ascending index, each index once
};
