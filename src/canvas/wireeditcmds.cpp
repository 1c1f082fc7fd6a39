/*
 * Undoable edits to a net's wire polylines: one command removes a polyline, the other swaps its
 * whole point list. Both look the net up by name on each run and address the polyline by index, so
 * they rely on the undo stack's order to keep that index pointing at the same polyline.
 */
#include "canvas/wireeditcmds.h"

#include "model/project.h"

WireDeleteCmd::WireDeleteCmd(Project* project, const QString& netName, int segmentIndex, QUndoCommand* parent)
    : QUndoCommand(parent)
    , project(project)
    , netName(netName)
    , segmentIndex(segmentIndex)
{
    setText(QStringLiteral("Delete wire segment on %1").arg(netName));
    if (!project)
        return;
    const int n = project->indexOfNet(netName);
    // With an unknown net or an index out of range, captured stays false and both redo and undo do
    // nothing.
    if (n >= 0 && segmentIndex >= 0 && segmentIndex < project->nets.at(n).segments.size()) {
        points = project->nets.at(n).segments.at(segmentIndex);
        captured = true;
    }
}

void WireDeleteCmd::redo()
{
    if (!project || !captured)
        return;
    const int n = project->indexOfNet(netName);
    if (n < 0)
        return;
    QList<QList<QPointF>>& segments = project->nets[n].segments;
    // Only the upper bound needs a test: captured already implies a non-negative index.
    if (segmentIndex < segments.size()) {
        segments.removeAt(segmentIndex);
        project->dirty = true;
    }
}

void WireDeleteCmd::undo()
{
    if (!project || !captured)
        return;
    int n = project->indexOfNet(netName);
    // A net that is gone is recreated at the end of the list, with only its name set.
    if (n < 0) {
        Net net;
        net.name = netName;
        project->nets.append(net);
        n = int(project->nets.size()) - 1;
    }
    QList<QList<QPointF>>& segments = project->nets[n].segments;
    // Inserting at the old index moves later polylines back to theirs; with index 3 and two
    // polylines left, the clamp appends at 2.
    segments.insert(qBound(0, segmentIndex, int(segments.size())), points);
    project->dirty = true;
}

WireEditCmd::WireEditCmd(Project* project, const QString& netName, int segmentIndex, const QList<QPointF>& oldPoints,
                         const QList<QPointF>& newPoints, QUndoCommand* parent)
    : QUndoCommand(parent)
    , project(project)
    , netName(netName)
    , segmentIndex(segmentIndex)
    , oldPoints(oldPoints)
    , newPoints(newPoints)
{
    setText(QStringLiteral("Edit wire %1[%2]").arg(netName, QString::number(segmentIndex)));
}

// Replaces the whole list, so the old and new point counts may differ.
void WireEditCmd::apply(const QList<QPointF>& points)
{
    if (!project)
        return;
    const int n = project->indexOfNet(netName);
    if (n < 0 || segmentIndex < 0 || segmentIndex >= project->nets.at(n).segments.size())
        return;
    project->nets[n].segments[segmentIndex] = points;
    project->dirty = true;
}

void WireEditCmd::redo()
{
    apply(newPoints);
}

void WireEditCmd::undo()
{
    apply(oldPoints);
}
