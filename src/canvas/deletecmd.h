#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QUndoCommand>

#include "canvas/wiredrawcmd.h"
#include "model/component.h"

class Project;

// A component taken out of the list, with the index it had.
struct RemovedComponent
{
    int index = -1;
    Component component;
};

// Removes components by index, and their pins from the nets' pin lists (a pin another unit of
// the part still has stays listed); the nets themselves stay, wires and labels with them, as a
// wire delete leaves them, and the automatic net names follow the pins that are left. Undo puts
// every component, pin listing and name back exactly as it was.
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
    // A pin listing taken out of a net, at the position it had.
    struct RemovedListing
    {
        int net = -1;
        int position = -1;
        QPair<QString, QString> entry;
    };

    Project* project = nullptr;
    QList<RemovedComponent> removed; // ascending index, each index once
    QList<RemovedListing> listings;  // in the order taken out
    WireDrawCmd::Names namesBefore;  // net and pin names before the last redo named the nets again
};
