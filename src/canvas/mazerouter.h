#pragma once

#include <QList>
#include <QPoint>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <vector>

class Project;

// Grid maze router for one net: connects its points (pin wire points, scene units) with
// orthogonal wires that keep off component bodies and the wires of other nets. The tree grows
// from the first point; each step joins the point nearest to the tree by the cheapest path,
// paying 1 per cell and 7 per cell that turns. Wire ends lie exactly on the points and on the
// wires they join, not merely on the grid cells near them.
class MazeRouter
{
public:
    explicit MazeRouter(QList<QPointF> points);

    // Lays a grid of `gridStep` scene units (coarsened until it fits 400 x 400 cells) over the
    // points with a margin of 20 cells, and blocks component bodies (except near the points) and
    // the wires of every net but `netName`. Without points, or for coordinates no grid can
    // cover, the grid stays 0 x 0.
    void buildObstacleGrid(const Project& project, const QString& netName, int gridStep);
    // The same over given obstacles: `bodies` (scene rectangles) and `foreignWires` (polylines
    // the route must not run along or across). The grid's origin is a multiple of `gridStep`, so
    // the bends of a route between grid points lie on the grid too.
    void buildObstacleGrid(const QList<QRectF>& bodies, const QList<QList<QPointF>>& foreignWires, double gridStep);

    // Two-point wire segments joining the points. Indices of points that could not be joined are
    // appended to `failed` (when given).
    QList<QList<QPointF>> routeNet(QList<int>* failed = nullptr);

    // Cheapest path from the start cell to any cell marked 1 in `targets` (width x height,
    // row-major); the path runs from the target cell reached back to the start cell.
    bool findPath(const std::vector<quint8>& targets, int startX, int startY, QList<QPoint>& path) const;

    // Orthogonal two-point segments along a cell path (from the tree cell to the new point's
    // cell), starting exactly at `start` and ending exactly at `end`.
    void pathToWires(const QList<QPoint>& path, const QPointF& start, const QPointF& end,
                     QList<QList<QPointF>>& out) const;

    int width() const { return w; }
    int height() const { return h; }
    double cellSize() const { return cell; }
    QPointF origin() const { return QPointF(originX, originY); }
    // The cell nearest to a scene point (halves away from zero), clamped into the grid.
    QPoint cellOf(const QPointF& point) const;
    QPointF cellPoint(int x, int y) const;
    QPointF cellPoint(const QPoint& c) const { return cellPoint(c.x(), c.y()); }

private:
    int indexOf(int x, int y) const { return y * w + x; }
    // True for a point within half a cell of the grid's outer cells.
    bool insideGrid(const QPointF& point) const;
    void blockCellsOfRect(double left, double top, double right, double bottom);
    void layGrid(const QList<QRectF>& bodies, const QList<QList<QPointF>>& foreignWires, double gridStep,
                 bool alignOrigin);

    QList<QPointF> points;
    std::vector<quint8> blocked;
    int w = 0;
    int h = 0;
    double cell = 10.0;
    double originX = 0.0;
    double originY = 0.0;
};
