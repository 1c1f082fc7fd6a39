#include "canvas/movecmd.h"

#include <map>
#include <tuple>
#include <utility>

#include "model/project.h"

MoveCmd::MoveCmd(Project* project, QList<int> indices, QList<QPointF> oldPositions, QList<QPointF> newPositions,
                 QUndoCommand* parent)
    : QUndoCommand(parent)
    , project(project)
    , indices(std::move(indices))
    , oldPositions(std::move(oldPositions))
    , newPositions(std::move(newPositions))
{
    updateText();
    captureAttachedPoints();
}

void MoveCmd::updateText()
{
    setText(QStringLiteral("Move %1 component(s)").arg(indices.size()));
}

void MoveCmd::captureAttachedPoints()
{
    pointMoves.clear();
    pinMoves.clear();
    if (!project || indices.size() != oldPositions.size() || indices.size() != newPositions.size())
        return;
    QList<WireDragSource> sources;
    for (int i = 0; i < indices.size(); ++i) {
        const int c = indices.at(i);
        const QPointF delta = newPositions.at(i) - oldPositions.at(i);
        if (c < 0 || c >= project->components.size() || (delta.x() == 0.0 && delta.y() == 0.0))
            continue;
        const Component& comp = project->components.at(c);
        for (int k = 0; k < comp.pins.size(); ++k) {
            const QPointF wire = comp.pins.at(k).wireXy;
            pinMoves.append({c, k, wire, wire + delta});
            sources.append({c, k, wire, delta});
        }
    }
    pointMoves = attachedWirePointMoves(*project, sources);
}

void MoveCmd::apply(bool forward)
{
    if (!project)
        return;
    const QList<QPointF>& positions = forward ? newPositions : oldPositions;
    // Lists of unequal length: only the pairs that exist on both sides are applied.
    const qsizetype n = std::min(indices.size(), positions.size());
    for (qsizetype i = 0; i < n; ++i) {
        const int c = indices.at(i);
        if (c >= 0 && c < project->components.size())
            project->components[c].xy = positions.at(i);
    }
    for (const PinWireMove& m : pinMoves) {
        if (m.component < 0 || m.component >= project->components.size())
            continue;
        Component& comp = project->components[m.component];
        if (m.pin < 0 || m.pin >= comp.pins.size())
            continue;
        comp.pins[m.pin].wireXy = forward ? m.newWireXy : m.oldWireXy;
    }
    applyWirePointMoves(*project, pointMoves, forward);
    project->dirty = true;
}

void MoveCmd::redo()
{
    apply(true);
}

void MoveCmd::undo()
{
    apply(false);
}

bool MoveCmd::mergeWith(const QUndoCommand* other)
{
    if (!other || other->id() != id())
        return false;
    const auto* next = dynamic_cast<const MoveCmd*>(other);
    if (!next || next->project != project || next->indices != indices)
        return false;

    newPositions = next->newPositions;

    // Keyed by position in the project; a key recorded twice counts by its later entry.
    std::map<std::tuple<int, int, int>, int> pointIndex;
    for (int i = 0; i < pointMoves.size(); ++i) {
        const WirePointMove& m = pointMoves.at(i);
        pointIndex[{m.net, m.segment, m.point}] = i;
    }
    for (const WirePointMove& m : next->pointMoves) {
        const auto it = pointIndex.find({m.net, m.segment, m.point});
        if (it != pointIndex.end()) {
            pointMoves[it->second].newPos = m.newPos;
        } else {
            pointIndex[{m.net, m.segment, m.point}] = int(pointMoves.size());
            pointMoves.append(m);
        }
    }

    std::map<std::pair<int, int>, int> pinIndex;
    for (int i = 0; i < pinMoves.size(); ++i)
        pinIndex[{pinMoves.at(i).component, pinMoves.at(i).pin}] = i;
    for (const PinWireMove& m : next->pinMoves) {
        const auto it = pinIndex.find({m.component, m.pin});
        if (it != pinIndex.end()) {
            pinMoves[it->second].newWireXy = m.newWireXy;
        } else {
            pinIndex[{m.component, m.pin}] = int(pinMoves.size());
            pinMoves.append(m);
        }
    }

    updateText();
    return true;
}
