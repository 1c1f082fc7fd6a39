#pragma once

#include <QList>
#include <QPair>
#include <QPointF>
#include <QUndoCommand>

#include "canvas/pincontactjoin.h"
#include "canvas/wirefollow.h"

class Project;
class SheetGrid;
class SymbolLibrary;

// A pin's wire point carried along with its component.
struct PinWireMove
{
    int component = -1;
    int pin = -1;
    QPointF oldWireXy;
    QPointF newWireXy;
};

// Moves components (by index) to new positions, their pins' wire points with them, and drags
// the wire points of their own nets that lie near those pins. A dragged wire stays on its pin and
// square, around other bodies where it can (followPinWires; the library, when given, supplies the
// bodies). Power ports and flags standing on a moved pin or on a short stub from it (portsStandingOn)
// move along; pins
// that end on another pin's end or a wire end join its net (PinContactJoin). Consecutive moves
// of the same components merge into one undo step, unless one of them joined nets.
class MoveCmd : public QUndoCommand
{
public:
    static constexpr int Id = 1;

    MoveCmd(Project* project, QList<int> indices, QList<QPointF> oldPositions, QList<QPointF> newPositions,
            QUndoCommand* parent = nullptr);
    MoveCmd(Project* project, const SymbolLibrary* library, QList<int> indices, QList<QPointF> oldPositions,
            QList<QPointF> newPositions, QUndoCommand* parent = nullptr);
    // `grid` files the project as it is before the move (the scene keeps one): the wires are
    // then looked for near the moved parts only. It is read in the constructor only.
    MoveCmd(Project* project, const SymbolLibrary* library, const SheetGrid* grid, QList<int> indices,
            QList<QPointF> oldPositions, QList<QPointF> newPositions, QUndoCommand* parent = nullptr);

    void redo() override;
    void undo() override;
    int id() const override { return Id; }
    bool mergeWith(const QUndoCommand* other) override;

    const QList<int>& componentIndices() const { return indices; }
    const QList<WireSegmentEdit>& wireEdits() const { return segmentEdits; }
    // (net index, polyline index) of every polyline the move rewrites.
    QList<QPair<int, int>> rewrittenPolylines() const;
    const QList<PinWireMove>& pinWireMoves() const { return pinMoves; }
    // Whether the move joined nets where pins met: the views then show the nets again.
    bool joinsNets() const { return contacts.joined(); }

private:
    // Records, from the project as it is before the move, the pins and wires to carry.
    void captureAttachedPoints(const SymbolLibrary* library, const SheetGrid* grid);
    // Adds the power ports and flags standing on a moved pin, each moved as its part is.
    void addStandingPorts();
    void apply(bool forward);
    void updateText();

    Project* project = nullptr;
    QList<int> indices;
    QList<QPointF> oldPositions;
    QList<QPointF> newPositions;
    QList<WireSegmentEdit> segmentEdits;
    QList<PinWireMove> pinMoves;
    PinContactJoin contacts;
};
