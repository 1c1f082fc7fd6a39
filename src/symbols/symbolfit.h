#pragma once

#include <QList>
#include <QPointF>
#include <QTransform>

#include "model/componentpin.h"
#include "symbols/pinmatching.h"

class Project;
class SymbolLibrary;

// Fitting library symbols to placed components. Symbol points are millimetres with y up,
// scene points tenths of a millimetre with y down.

// One pin whose wire point a fit moved.
struct PinMove
{
    int componentIndex = -1;
    int pinIndex = -1;
    QPointF from; // the pin's detectedWireXy
    QPointF to;   // its new wireXy
};

struct SymbolFitCounts
{
    int fitted = 0;         // components for which a symbol was found
    int pinsPlaced = 0;     // pins whose wire point was set from the symbol
    int endsSnapped = 0;    // wire ends matched to a moved pin
    int elbowsInserted = 0; // those of the snapped ends that needed an elbow point
    // A component's symbol, position, turn or a pin's wire point changed (and with them the
    // wires that follow); recording where a pin was first seen does not count.
    bool drawingChanged = false;
};

// A score above 0 means the guess is usable.
struct OrientationGuess
{
    int rotation = 0;
    bool mirrored = false;
    int score = 0;
};

// One matched pin as the orientation scorers see it.
struct OrientationEntry
{
    QPointF symbolPoint; // the symbol pin's connection point, mm
    QPointF offset;      // the component pin's wire point minus the pins' centre, scene units
    PinEdge edge = PinEdge::None;
};

// Fits every component of `project` to its library symbol: on a component's first fit it
// chooses rotation and mirror from where its pins were detected, then puts every matched
// pin's wire point on its symbol pin and drags the attached wire ends (within `tolerance`
// scene units) along. A null library changes nothing. Does not set the dirty flag.
SymbolFitCounts applySymbolFit(Project& project, const SymbolLibrary* library, double tolerance);
// The tolerance the canvas fits a sheet with.
inline constexpr double kSymbolFitTolerance = 8.0;

// The scene transform of a component's symbol about its own position: the symbol is mirrored
// in its own frame (x negated) first and rotated by `rotation` degrees (clockwise on screen)
// afterwards. Maps item coordinates (scene units, y down) to scene offsets.
QTransform symbolItemTransform(int rotation, bool mirrored);

// Scene point of a symbol pin whose connection point is `pinPoint` (mm, y up) on a component
// at `xy` with the given rotation and mirror.
QPointF symbolPinScenePos(const QPointF& xy, int rotation, bool mirrored, const QPointF& pinPoint);

// Orientation from the directions of the pin offsets: the candidate whose transformed symbol
// points agree best with the offsets. Score is the summed cosine times 1000; -1 without entries.
OrientationGuess orientationByPinOffsets(const QList<OrientationEntry>& entries);
// Orientation from the pins' detected body edges: the candidate with the most agreeing edges.
OrientationGuess orientationByPinDirections(const QList<OrientationEntry>& entries);

// Moves point `index` of a wire polyline to `point`. An end point keeps its segment
// orthogonal by inserting an elbow when needed; returns true when one was inserted.
bool moveWirePoint(QList<QPointF>& polyline, int index, const QPointF& point);
