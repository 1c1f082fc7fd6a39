#pragma once

#include <QHash>
#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QUndoCommand>

class Project;

// Replaces the wiring of the named nets with orthogonal wires found by the maze router, one net
// after the other (wires routed earlier are obstacles for later nets). What could not be done is
// collected as messages; undo gives every named net the wiring it had when the command was made.
class AutoRouteNetsCmd : public QUndoCommand
{
public:
    static constexpr int Id = 23;

    AutoRouteNetsCmd(Project* project, const QStringList& netNames, QUndoCommand* parent = nullptr);

    void redo() override;
    void undo() override;
    int id() const override { return Id; }

    // Refilled by every redo.
    const QStringList& messages() const { return msgs; }
    int segmentsAdded() const { return added; }

private:
    void routeOne(const QString& name, int gridStep);

    Project* project = nullptr;
    QStringList names;
    QHash<QString, QList<QList<QPointF>>> savedWiring;
    QStringList msgs;
    int added = 0;
};
