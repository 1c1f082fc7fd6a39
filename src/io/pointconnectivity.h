#pragma once

#include <QHash>
#include <QList>
#include <QPointF>
#include <QString>

// Connectivity of drawn schematic geometry by point. A point key names a cell of a 4-unit grid
// (0.4 mm in scene units of a tenth of a millimetre), so points that coincide up to rounding
// share a key; a union-find over keys groups touching points into connected sets.

// "x,y" of llround(x / 4) and llround(y / 4), scene units.
QString gridPointKey(const QPointF& point);

// Root of `key`'s set; halves the paths it walks. A key not in the map is its own root and the
// map is left as it was.
QString unionFindRoot(QHash<QString, QString>& parent, const QString& key);

// Sets of points of one import, each optionally named.
struct PointUnionFind
{
    QHash<QString, QString> parent;
    // Net name by root key; an entry under a key that is no longer a root is stale.
    QHash<QString, QString> names;
    // The first point registered in each cell, in registration order.
    QList<QPointF> points;

    // Registers the point when its cell is new; returns its key.
    QString addPoint(const QPointF& point);
    // Joins two sets; the first key's root survives and keeps its own name when it has one.
    void unite(const QString& a, const QString& b);
    // The key of the set a pin at `point` joins: its own cell when registered, else the
    // nearest registered point within 4 units (the earliest wins a tie), else a new set.
    QString attachPoint(const QPointF& point);
};
