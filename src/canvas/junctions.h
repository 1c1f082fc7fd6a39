#pragma once

#include <QList>
#include <QPointF>

struct Net;

// Junction dots of one net, in scene units: where three or more wire ends and pin wire points
// meet (placed on the rounded point), where a wire end lies on another wire of the net, and
// where a horizontal and a vertical run of the net cross. No two dots share a rounded point.
// `pinPoints` are the wire points of the pins the net lists.
QList<QPointF> findJunctions(const Net& net, const QList<QPointF>& pinPoints);
