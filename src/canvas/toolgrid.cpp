/*
 * Rounds a number, or both coordinates of a point, to the nearest multiple of a step.
 */
#include "toolgrid.h"

#include <cmath>

double snapToStep(double value, double step)
{
    // Written as a negation so that a NaN step also returns the value unchanged.
    if (!(step > 0))
        return value;
    // std::round rounds halves away from zero.
    return std::round(value / step) * step;
}

QPointF snapToStep(const QPointF& point, double step)
{
    return QPointF(snapToStep(point.x(), step), snapToStep(point.y(), step));
}
