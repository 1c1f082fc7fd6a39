#pragma once

#include <QList>
#include <QPointF>

class Project;

// KiCad's connection grid: 1.27 mm, 12.7 in scene units (tenths of a millimetre).
inline constexpr double kConnectionGridMm = 1.27;
inline constexpr double kConnectionGrid = 12.7;

// The canvas grids the program offers (the View menu's 0.635, 1.27 and 2.54 mm; any step the
// preferences take between these bounds). A grid from elsewhere outside them (a project file's
// view state, a settings file) is not taken: snapping a drawing to a 100 mm grid would stack its
// parts and fold its wires away.
inline constexpr double kMinGridMm = 0.1;
inline constexpr double kMaxGridMm = 10.0;
inline bool isOfferedGridMm(double mm)
{
    return mm >= kMinGridMm && mm <= kMaxGridMm;
}

// The grid value at or below `value`, at or above it, and the nearest one. A value a hair off a
// grid line (a sum of rounded steps) counts as on it for the first two.
double gridFloor(double value, double grid = kConnectionGrid);
double gridCeil(double value, double grid = kConnectionGrid);
double gridRound(double value, double grid = kConnectionGrid);
// The nearest grid point, and whether `p` is one (within a millionth of a step).
QPointF gridRound(const QPointF& p, double grid = kConnectionGrid);
bool isOnGrid(const QPointF& p, double grid = kConnectionGrid);

// What is off the grid in a project's working set: five counts, then the five largest
// deviations, each in the unit of its grid. Pin positions are millimetres; the rest scene units.
struct GridAudit
{
    int componentPosOffGrid = 0;
    int pinPosOffGrid = 0;
    int pinWireOffGrid = 0;
    int wireVertexOffGrid = 0;
    int labelOffGrid = 0; // net labels
    int textAnnotationOffGrid = 0;
    double componentPosMaxDelta = 0.0;
    double pinPosMaxDelta = 0.0;
    double pinWireMaxDelta = 0.0;
    double wireVertexMaxDelta = 0.0;
    double labelMaxDelta = 0.0;
    double textAnnotationMaxDelta = 0.0;

    int totalOffGrid() const
    {
        return componentPosOffGrid + pinPosOffGrid + pinWireOffGrid + wireVertexOffGrid + labelOffGrid +
            textAnnotationOffGrid;
    }
};

// Counts the points off the grid; a grid not greater than 0 reports nothing for its points.
GridAudit auditGridAlignment(const Project& project, double gridPx, double gridMm);

// Drops repeated points and the inner points of straight horizontal and vertical runs.
void removeRedundantVertices(QList<QPointF>& polyline);
