/*
 * Moves components and everything that hangs on them as one undoable step. The constructor does
 * the planning while the project still shows the state before the move: it adds the ports standing
 * on moved pins, then records old and new places of pin wire points and wire polylines. redo and
 * undo only write these recorded values, and join or release the nets of touching pins. mergeWith
 * folds a following move of the same components into this one.
 */
#include "canvas/movecmd.h"

#include <algorithm>
#include <map>
#include <optional>
#include <utility>

#include <QSet>

#include "model/netjoin.h"
#include "model/project.h"

MoveCmd::MoveCmd(Project* project, QList<int> indices, QList<QPointF> oldPositions, QList<QPointF> newPositions,
                 QUndoCommand* parent)
    : MoveCmd(project, nullptr, std::move(indices), std::move(oldPositions), std::move(newPositions), parent)
{ }

MoveCmd::MoveCmd(Project* project, const SymbolLibrary* library, QList<int> indices, QList<QPointF> oldPositions,
                 QList<QPointF> newPositions, QUndoCommand* parent)
    : MoveCmd(project, library, nullptr, std::move(indices), std::move(oldPositions), std::move(newPositions), parent)
{ }

MoveCmd::MoveCmd(Project* project, const SymbolLibrary* library, const SheetGrid* grid, QList<int> indices,
                 QList<QPointF> oldPositions, QList<QPointF> newPositions, QUndoCommand* parent)
    : QUndoCommand(parent)
    , project(project)
    , indices(std::move(indices))
    , oldPositions(std::move(oldPositions))
    , newPositions(std::move(newPositions))
{
    // The ports come first, since both the count in the text and the captured pins must include
    // them.
    addStandingPorts();
    updateText();
    captureAttachedPoints(library, grid);
}

void MoveCmd::addStandingPorts()
{
    if (!project || indices.size() != oldPositions.size() || indices.size() != newPositions.size())
        return;
    // Fixed before the loop because indices grows inside it: ports appended here are carried along
    // but are not searched for further ports.
    const qsizetype moved = indices.size();
    std::optional<StandingPorts> standing;
    // Keeps a port from being added twice. One that is selected itself keeps its own target, and
    // one standing on two moved parts follows the first of them in the list.
    QSet<int> moving(indices.cbegin(), indices.cend());
    for (qsizetype i = 0; i < moved; ++i) {
        const QPointF delta = newPositions.at(i) - oldPositions.at(i);
        if (delta.isNull())
            continue;
        // Built at the first real displacement, so a move whose deltas are all zero does without
        // it.
        if (!standing)
            standing.emplace(*project, indices.mid(0, moved), moved > kFewMovedParts);
        for (const int port : standing->on({indices.at(i)})) {
            if (moving.contains(port))
                continue;
            moving.insert(port);
            indices.append(port);
            oldPositions.append(project->components.at(port).xy);
            newPositions.append(project->components.at(port).xy + delta);
        }
    }
}

void MoveCmd::updateText()
{
    setText(QStringLiteral("Move %1 component(s)").arg(indices.size()));
}

// Fills pinMoves and segmentEdits without changing the project. A pin with its wire point at (100,
// 50) on a part moved by (20, 0) is recorded as going from (100, 50) to (120, 50).
void MoveCmd::captureAttachedPoints(const SymbolLibrary* library, const SheetGrid* grid)
{
    segmentEdits.clear();
    pinMoves.clear();
    if (!project || indices.size() != oldPositions.size() || indices.size() != newPositions.size())
        return;
    PinFollowEdit edit;
    edit.grid = grid;
    for (int i = 0; i < indices.size(); ++i) {
        const int c = indices.at(i);
        const QPointF delta = newPositions.at(i) - oldPositions.at(i);
        if (c < 0 || c >= project->components.size() || (delta.x() == 0.0 && delta.y() == 0.0))
            continue;
        const Component& comp = project->components.at(c);
        // A copy of the component as it will stand after the move, wire points included, handed to
        // followPinWires because the project still holds the old place.
        Component placed = comp;
        placed.xy = newPositions.at(i);
        for (int k = 0; k < comp.pins.size(); ++k) {
            const QPointF wire = comp.pins.at(k).wireXy;
            pinMoves.append({c, k, wire, wire + delta});
            edit.pins.append({c, k, wire, delta});
            placed.pins[k].wireXy = wire + delta;
        }
        edit.placed.insert(c, placed);
    }
    if (!edit.pins.isEmpty())
        segmentEdits = followPinWires(*project, edit, library, wireFollowGridStep());
}

QList<QPair<int, int>> MoveCmd::rewrittenPolylines() const
{
    QList<QPair<int, int>> out;
    out.reserve(segmentEdits.size());
    for (const WireSegmentEdit& e : segmentEdits)
        out.append({e.net, e.segment});
    return out;
}

// Writes absolute positions and points instead of adding deltas, so repeated undo and redo cannot
// accumulate rounding errors. Indices outside the component or pin lists are skipped.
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
    applyWireSegmentEdits(*project, segmentEdits, forward);
    project->dirty = true;
}

void MoveCmd::redo()
{
    // The join comes after the geometry, since contacts depend on where the pins end up; undo
    // takes the two steps back in reverse order.
    apply(true);
    if (project)
        contacts.apply(*project, indices);
}

void MoveCmd::undo()
{
    if (project)
        contacts.revert(*project);
    apply(false);
}

bool MoveCmd::mergeWith(const QUndoCommand* other)
{
    if (!other || other->id() != id())
        return false;
    const auto* next = dynamic_cast<const MoveCmd*>(other);
    // The index lists must match in order too, because positions are paired with them by place.
    // Ports added by the constructor count as well, so a drag that picks up a different set of
    // ports stays a separate step.
    if (!next || next->project != project || next->indices != indices)
        return false;
    // Each join keeps the nets as its own move left them: undo takes them back one by one.
    if (contacts.joined() || next->contacts.joined())
        return false;

    // oldPositions stays as it is: a drag from x = 0 to 10 followed by one from 10 to 30 becomes 0
    // to 30, and a single undo returns to 0.
    newPositions = next->newPositions;

    // The later drag started from this one's result: a polyline both touched goes from this
    // one's old points to the later one's new points.
    std::map<std::pair<int, int>, int> segmentIndex;
    for (int i = 0; i < segmentEdits.size(); ++i)
        segmentIndex[{segmentEdits.at(i).net, segmentEdits.at(i).segment}] = i;
    for (const WireSegmentEdit& e : next->segmentEdits) {
        const auto it = segmentIndex.find({e.net, e.segment});
        if (it != segmentIndex.end()) {
            segmentEdits[it->second].newPoints = e.newPoints;
        } else {
            // A polyline only the later drag touched keeps that drag's old points, so undo
            // restores it as well.
            segmentIndex[{e.net, e.segment}] = int(segmentEdits.size());
            segmentEdits.append(e);
        }
    }

    // Pin wire points merge by the same rule, keyed by component and pin: the first old point and
    // the last new point remain.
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
