#pragma once

#include <QList>
#include <QPointF>
#include <QString>
#include <QUndoCommand>

class Project;

// Removes one wire polyline of a net (found by name). The net stays, even without wires.
class WireDeleteCmd : public QUndoCommand
{
public:
    static constexpr int Id = 6;

    WireDeleteCmd(Project* project, const QString& netName, int segmentIndex, QUndoCommand* parent = nullptr);

    void redo() override;
    void undo() override;
    int id() const override { return Id; }

private:
    Project* project = nullptr;
    QString netName;
    int segmentIndex = -1;
    QList<QPointF> points;
    bool captured = false; // the polyline existed when the command was made
};

// Replaces the points of one wire polyline of a net.
class WireEditCmd : public QUndoCommand
{
public:
    static constexpr int Id = 13;

    WireEditCmd(Project* project, const QString& netName, int segmentIndex, const QList<QPointF>& oldPoints,
                const QList<QPointF>& newPoints, QUndoCommand* parent = nullptr);

    void redo() override;
    void undo() override;
    int id() const override { return Id; }

private:
    void apply(const QList<QPointF>& points);

    Project* project = nullptr;
    QString netName;
    int segmentIndex = -1;
    QList<QPointF> oldPoints;
    QList<QPointF> newPoints;
};
