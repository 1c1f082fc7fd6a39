#pragma once

#include <QHash>
#include <QList>
#include <QPointF>
#include <QRectF>

#include "canvas/wiredrag.h"
#include "model/component.h"

class Project;
class SheetGrid;
class SymbolLibrary;

// One wire polyline of a net rewritten by an edit: (net, polyline within the net) index it.
struct WireSegmentEdit
{
    int net = -1;
    int segment = -1;
    QList<QPointF> oldPoints;
    QList<QPointF> newPoints;
};

// The drawn body of a component as it stands (scene units): its library symbol's shapes under
// its rotation and mirror, else the box its pins span less their stubs, else a 6 mm square about
// its position. `library` may be null.
QRectF componentBody(const Component& component, const SymbolLibrary* library);

// True when the horizontal or vertical leg a-b runs through the inside of `body` (touching its
// edge does not count). A slanted leg is tested by its bounding box.
bool legCrossesBody(const QPointF& a, const QPointF& b, const QRectF& body);

// What an edit does to components and their pins, as the wires that follow them need it.
struct PinFollowEdit
{
    // Each moved pin with its wire point before the edit and its displacement.
    QList<WireDragSource> pins;
    // The edited components as the edit leaves them, by index: their bodies are the obstacles
    // the rewritten wires keep out of.
    QHash<int, Component> placed;
    // Where the project's parts and wires lie, as it is before the edit; null to walk the sheet.
    const SheetGrid* grid = nullptr;
};

// The wires attached to the moved pins (the points of a pin's own nets within kWireDragRadius of
// it), rewritten so that each stays on its pin with horizontal and vertical legs only. A leg that
// was square stays square, with a bend where needed; a rewritten stretch that would run through
// a component's body is routed around the bodies and other nets' wires on the grid
// (`gridStep`, scene units) when a free path exists. Read from `project` before the edit.
QList<WireSegmentEdit> followPinWires(const Project& project, const PinFollowEdit& edit, const SymbolLibrary* library,
                                      double gridStep);

// The grid the rewritten wires keep to, in scene units: the setting "ui/grid_mm" (1.27 mm when
// unset or not above 0) times ten.
double wireFollowGridStep();

// Writes the new (forward) or old points of each edit whose indices still fit.
void applyWireSegmentEdits(Project& project, const QList<WireSegmentEdit>& edits, bool forward);
