#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUndoCommand>

#include "canvas/wiredrawcmd.h"
#include "model/net.h"

class Project;

// Finds a component pin by reference (trimmed, any letter case) and pin number (exact); the
// first component in order with such a pin wins. Either out pointer may be null.
bool findComponentPin(const Project& project, const QString& reference, const QString& pinNumber, int* componentIndex,
                      int* pinIndex);

// Creates a user-named net and moves the given pins into it, each out of the net it was on. A net
// left without pins goes, and its wires, which can only have joined pins that are now on the new
// net, go to the new net. Undo brings back the nets that went, puts every pin back on its old
// net at its old place among that net's pin references, and removes the new net.
class CreateNetCmd : public QUndoCommand
{
public:
    static constexpr int Id = 24;

    CreateNetCmd(Project* project, const QString& name, const QList<QPair<QString, QString>>& pins,
                 QUndoCommand* parent = nullptr);

    void redo() override;
    void undo() override;
    int id() const override { return Id; }

private:
    struct Removal
    {
        QString net;
        int position = -1;
        bool removed = false;
    };

    // A net emptied by the move, with the index it had.
    struct EmptiedNet
    {
        int index = -1;
        Net net;
    };

    // Drops the nets left without pins, handing their wires to the new net.
    void removeEmptiedNets();

    Project* project = nullptr;
    QString name;
    QList<QPair<QString, QString>> pins;
    QStringList oldNets;
    QList<Removal> removals;
    QList<EmptiedNet> emptied; // ascending index
    int createdIndex = -1;
    // The names before redo let the project name its nets again, put back first on undo.
    WireDrawCmd::Names namesBeforeNaming;
};
