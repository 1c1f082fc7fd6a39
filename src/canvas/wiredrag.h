#pragma once

#include <QList>
#include <QPointF>

#include <functional>

class Project;
class SheetGrid;
struct Component;
struct ComponentPin;
struct Net;

// One wire point moved by a schematic command: (net, polyline within the net, point within
// the polyline) index it; scene units.
struct WirePointMove
{
    int net = -1;
    int segment = -1;
    int point = -1;
    QPointF oldPos;
    QPointF newPos;
};

// One pin of a turned or flipped component: its own position (mm) and wire point (scene units).
struct PinTransform
{
    int component = -1;
    int pin = -1;
    QPointF oldPos;
    QPointF newPos;
    QPointF oldWireXy;
    QPointF newWireXy;
};

// A pin whose wire point moves by `delta`; the wires attached to it follow.
struct WireDragSource
{
    int component = -1;
    int pin = -1;
    QPointF wireXy; // before the edit
    QPointF delta;
};

// Scene units: wire points this close to a moved pin's wire point belong to it.
inline constexpr double kWireDragRadius = 20.0;

// A net is a pin's own when its name is the pin's net or it lists the pin's (reference, number).
bool ownsPin(const Net& net, const Component& comp, const ComponentPin& pin);

// Every wire point of a pin's own nets within kWireDragRadius of that pin's wire point,
// shifted by the pin's delta; where a wire of the net ends exactly on the pin (within one scene
// unit), only such ends. The nearest pin decides; the later source wins a tie. `grid`,
// when given, must file the project as it is: only the nets it finds near the pins are looked at.
QList<WirePointMove> attachedWirePointMoves(const Project& project, const QList<WireDragSource>& sources,
                                            const SheetGrid* grid = nullptr);

// Writes the new or old pin position and wire point of each entry whose indices still fit.
void applyPinTransforms(Project& project, const QList<PinTransform>& transforms, bool forward);

// A wire polyline whose points were dragged (`after` is `before` with some points shifted, same
// length), made square again: every leg that was horizontal or vertical before the drag and runs
// at a slant after it is put right. The leg keeps its direction at the dragged point; the turn
// is taken up by sliding the neighbouring corner along its other leg when that corner is the
// polyline's own (`isShared` says no other wire end or pin sits on it), else by a new
// right-angle bend. Legs that were already slanted stay as they are; repeated points go.
QList<QPointF> squareDraggedWire(const QList<QPointF>& before, const QList<QPointF>& after,
                                 const std::function<bool(const QPointF&)>& isShared);
