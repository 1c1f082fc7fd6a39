#include "canvas/movecmd.h"

#include <QHash>
#include <QVarLengthArray>
#include <QtNumeric>

#include <algorithm>

#include <cmath>
#include <map>
#include <utility>

#include "model/project.h"

namespace {

// Points compared on a 1/1000 unit raster: grid points are far coarser.
quint64 pointKey(const QPointF& p)
{
    const auto part = [](double v) { return quint64(quint32(qint32(std::llround(v * 1000.0)))); };
    return (part(p.x()) << 32) | part(p.y());
}

} // namespace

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
    segmentEdits.clear();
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
    const QList<WirePointMove> moves = attachedWirePointMoves(*project, sources);
    if (moves.isEmpty())
        return;

    // The polylines the drag touches, each with its points after the drag.
    std::map<std::pair<int, int>, QList<QPointF>> dragged;
    for (const WirePointMove& m : moves) {
        auto it = dragged.find({m.net, m.segment});
        if (it == dragged.end())
            it =
                dragged.emplace(std::make_pair(m.net, m.segment), project->nets.at(m.net).segments.at(m.segment)).first;
        it->second[m.point] = m.newPos;
    }

    // A corner is the wire's own unless another polyline or a pin meets it there. Only the
    // points of the dragged polylines are asked about: the sheet is walked once, and a point
    // outside their box is passed over without computing its key.
    QHash<quint64, int> uses;
    double left = qInf(), right = -qInf(), top = qInf(), bottom = -qInf();
    for (const auto& [key, after] : dragged) {
        for (const QPointF& p : project->nets.at(key.first).segments.at(key.second)) {
            uses.insert(pointKey(p), 0);
            left = std::min(left, p.x());
            right = std::max(right, p.x());
            top = std::min(top, p.y());
            bottom = std::max(bottom, p.y());
        }
    }
    // Points on one key differ by under a thousandth.
    const auto near = [&](const QPointF& p) {
        return p.x() >= left - 0.01 && p.x() <= right + 0.01 && p.y() >= top - 0.01 && p.y() <= bottom + 0.01;
    };
    for (const Net& n : std::as_const(project->nets)) {
        for (const QList<QPointF>& polyline : n.segments) {
            QVarLengthArray<quint64, 8> once;
            for (const QPointF& p : polyline) {
                if (!near(p))
                    continue;
                const quint64 key = pointKey(p);
                const auto it = uses.find(key);
                if (it == uses.end() || std::find(once.begin(), once.end(), key) != once.end())
                    continue;
                once.append(key);
                ++it.value();
            }
        }
    }
    for (const Component& comp : std::as_const(project->components)) {
        for (const ComponentPin& pin : comp.pins) {
            if (!near(pin.wireXy))
                continue;
            const auto it = uses.find(pointKey(pin.wireXy));
            if (it != uses.end())
                ++it.value();
        }
    }
    const auto shared = [&uses](const QPointF& p) { return uses.value(pointKey(p)) > 1; };

    for (const auto& [key, after] : dragged) {
        const QList<QPointF>& before = project->nets.at(key.first).segments.at(key.second);
        QList<QPointF> squared = squareDraggedWire(before, after, shared);
        if (squared != before)
            segmentEdits.append({key.first, key.second, before, std::move(squared)});
    }
}

void MoveCmd::applyWireEdits(bool forward)
{
    for (const WireSegmentEdit& e : std::as_const(segmentEdits)) {
        if (e.net < 0 || e.net >= project->nets.size())
            continue;
        QList<QList<QPointF>>& segments = project->nets[e.net].segments;
        if (e.segment < 0 || e.segment >= segments.size())
            continue;
        segments[e.segment] = forward ? e.newPoints : e.oldPoints;
    }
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
    applyWireEdits(forward);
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
            segmentIndex[{e.net, e.segment}] = int(segmentEdits.size());
            segmentEdits.append(e);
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
