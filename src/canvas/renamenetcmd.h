#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QUndoCommand>

#include "model/net.h"

class Project;

// Renames a net and the pins on it. Renaming to the name of another net merges the two: the
// target keeps its label settings and gains the source's wires and pin references. Either way
// the net ends up user-named.
class RenameNetCmd : public QUndoCommand
{
public:
    static constexpr int Id = 14;

    RenameNetCmd(Project* project, const QString& oldName, const QString& newName, QUndoCommand* parent = nullptr);

    void redo() override;
    void undo() override;
    int id() const override { return Id; }

    bool merged() const { return mergedNets; }

private:
    Project* project = nullptr;
    QString oldName;
    QString newName;
    bool applied = false; // the last redo changed the model
    bool mergedNets = false;
    Net sourceSnapshot;
    Net targetSnapshot;
    int sourceIndex = -1;
    int targetIndex = -1;
    QList<QPair<int, int>> renamedPins; // (component, pin) indices redo moved to the new name
};
