#include "canvas/netlabelcmds.h"

#include "model/project.h"

MoveNetLabelCmd::MoveNetLabelCmd(Project* project, const QString& netName, const QPointF& oldPos, const QPointF& newPos,
                                 QUndoCommand* parent)
    : QUndoCommand(parent)
    , project(project)
    , netName(netName)
    , oldPos(oldPos)
    , newPos(newPos)
{
    setText(QStringLiteral("Move net label %1").arg(netName));
    if (project) {
        const int n = project->indexOfNet(netName);
        if (n >= 0)
            oldShown = project->nets.at(n).showLabel;
    }
}

void MoveNetLabelCmd::redo()
{
    if (!project)
        return;
    const int n = project->indexOfNet(netName);
    if (n < 0)
        return;
    project->nets[n].labelPos = newPos;
    project->nets[n].showLabel = true;
    project->dirty = true;
}

void MoveNetLabelCmd::undo()
{
    if (!project)
        return;
    const int n = project->indexOfNet(netName);
    if (n < 0)
        return;
    project->nets[n].labelPos = oldPos;
    project->nets[n].showLabel = oldShown;
    project->dirty = true;
}

bool MoveNetLabelCmd::mergeWith(const QUndoCommand* other)
{
    if (!other || other->id() != Id)
        return false;
    const auto* next = dynamic_cast<const MoveNetLabelCmd*>(other);
    if (!next || next->netName != netName)
        return false;
    newPos = next->newPos;
    return true;
}

SetNetShowLabelCmd::SetNetShowLabelCmd(Project* project, const QString& netName, bool show, QUndoCommand* parent)
    : QUndoCommand(parent)
    , project(project)
    , netName(netName)
    , show(show)
{
    setText(show ? QStringLiteral("Show net label %1").arg(netName) : QStringLiteral("Hide net label %1").arg(netName));
}

SetNetShowLabelCmd::SetNetShowLabelCmd(Project* project, const QString& netName, bool show, bool global,
                                       QUndoCommand* parent)
    : QUndoCommand(parent)
    , project(project)
    , netName(netName)
    , show(show)
    , setsGlobal(true)
    , global(global)
{
    if (!show)
        setText(QStringLiteral("Hide net label %1").arg(netName));
    else if (global)
        setText(QStringLiteral("Add global label %1").arg(netName));
    else
        setText(QStringLiteral("Add net label %1").arg(netName));
}

void SetNetShowLabelCmd::redo()
{
    applied = false;
    if (!project)
        return;
    const int n = project->indexOfNet(netName);
    if (n < 0)
        return;
    Net& net = project->nets[n];
    oldShown = net.showLabel;
    oldGlobal = net.labelGlobal;
    oldPos = net.labelPos;
    net.showLabel = show;
    if (setsGlobal && show)
        net.labelGlobal = global;
    positionPlaced = false;
    // Exact (0, 0) means the label was never placed.
    if (show && net.labelPos.x() == 0.0 && net.labelPos.y() == 0.0 && !net.segments.isEmpty() &&
        !net.segments.first().isEmpty()) {
        net.labelPos = net.segments.first().first();
        positionPlaced = true;
    }
    applied = true;
    project->dirty = true;
}

void SetNetShowLabelCmd::undo()
{
    if (!project || !applied)
        return;
    const int n = project->indexOfNet(netName);
    if (n < 0)
        return;
    Net& net = project->nets[n];
    net.showLabel = oldShown;
    if (setsGlobal)
        net.labelGlobal = oldGlobal;
    if (positionPlaced)
        net.labelPos = oldPos;
    project->dirty = true;
}
