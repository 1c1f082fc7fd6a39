#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>

struct Net;

// Junction dots of one net, in scene units: where three or more wire ends and pin wire points
// meet (placed on the rounded point), where a wire end lies on another wire of the net, and
// where a horizontal and a vertical run of the net cross. No two dots share a rounded point.
// `pinPoints` are the wire points of the pins the net lists.
QList<QPointF> findJunctions(const Net& net, const QList<QPointF>& pinPoints);

// The dots of findJunctions whose rounded point lies in one of `areas`, found from the
// polylines and pin points near them only: after an edit that changed the net's wires within
// those areas, the dots elsewhere are the ones it already had. `polylines` are the indices of
// the net's polylines that may come near (ascending; more do no harm); `pinPoints` need only
// hold the points near the areas.
QList<QPointF> findJunctionsNear(const Net& net, const QList<int>& polylines, const QList<QPointF>& pinPoints,
                                 const QList<QRectF>& areas);

// Whether a dot's rounded point lies in one of `areas` (edges included).
bool junctionInAreas(const QPointF& dot, const QList<QRectF>& areas);
