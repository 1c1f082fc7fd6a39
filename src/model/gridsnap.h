#pragma once

#include <QList>
#include <QPointF>

class Project;

// What is off the grid in a project's working set: five counts, then the five largest
// deviations, each in the unit of its grid. Pin positions are millimetres; the rest scene units.
struct GridAudit
{
    int componentPosOffGrid = 0;
    int pinPosOffGrid = 0;
    int pinWireOffGrid = 0;
    int wireVertexOffGrid = 0;
    int textAnnotationOffGrid = 0;
    double componentPosMaxDelta = 0.0;
    double pinPosMaxDelta = 0.0;
    double pinWireMaxDelta = 0.0;
    double wireVertexMaxDelta = 0.0;
    double textAnnotationMaxDelta = 0.0;

    int totalOffGrid() const
    {
        return componentPosOffGrid + pinPosOffGrid + pinWireOffGrid + wireVertexOffGrid + textAnnotationOffGrid;
    }
};

// Counts the points off the grid; a grid not greater than 0 reports nothing for its points.
GridAudit auditGridAlignment(const Project& project, double gridPx, double gridMm);

// Drops repeated points and the inner points of straight horizontal and vertical runs.
void removeRedundantVertices(QList<QPointF>& polyline);
