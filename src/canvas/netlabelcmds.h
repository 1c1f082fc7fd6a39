#pragma once

#include <QPointF>
#include <QString>
#include <QUndoCommand>

class Project;

// Moves a net's label (scene units) and shows it. Consecutive moves of one net's label merge
// into one undo step, which returns to the first old position.
class MoveNetLabelCmd : public QUndoCommand
{
public:
    static constexpr int Id = 28;

    MoveNetLabelCmd(Project* project, const QString& netName, const QPointF& oldPos, const QPointF& newPos,
                    QUndoCommand* parent = nullptr);

    void redo() override;
    void undo() override;
    int id() const override { return Id; }
    bool mergeWith(const QUndoCommand* other) override;

private:
    Project* project = nullptr;
    QString netName;
    QPointF oldPos;
    QPointF newPos;
    bool oldShown = true; // whether the label was shown when the command was made
};

// Shows or hides a net's label; the second form also makes a shown label global or plain. A
// label shown for the first time sits on the first point of the net's first wire.
class SetNetShowLabelCmd : public QUndoCommand
{
public:
    static constexpr int Id = 29;

    SetNetShowLabelCmd(Project* project, const QString& netName, bool show, QUndoCommand* parent = nullptr);
    SetNetShowLabelCmd(Project* project, const QString& netName, bool show, bool global,
                       QUndoCommand* parent = nullptr);

    void redo() override;
    void undo() override;
    int id() const override { return Id; }

private:
    Project* project = nullptr;
    QString netName;
    bool show = false;
    bool setsGlobal = false;
    bool global = false;
    // Filled by redo.
    bool applied = false;
    bool oldShown = false;
    bool oldGlobal = false;
    QPointF oldPos;
    bool positionPlaced = false;
};
