#pragma once

#include <QPointF>

// Grid snapping shared by the canvas tools. The step is in scene units; a step of 0 or less
// leaves values unchanged. Halfway values go to the multiple farther from zero.
double snapToStep(double value, double step);
QPointF snapToStep(const QPointF& point, double step);
