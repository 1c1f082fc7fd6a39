#include "canvas/mazerouter.h"

#include <QRectF>

#include <climits>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "model/project.h"

namespace {

constexpr int kMaxCells = 400; // per side
constexpr int kMarginCells = 20;
constexpr int kMaxCellSize = 100000; // scene units
constexpr int kNoHeading = 4;
constexpr int kStraightCost = 1;
constexpr int kTurnCost = 7;

// Halves away from zero; a value out of int range saturates.
int roundAway(double v)
{
    if (!std::isfinite(v))
        return 0;
    const double r = std::round(v);
    if (r >= double(INT_MAX))
        return INT_MAX;
    if (r <= double(INT_MIN))
        return INT_MIN;
    return int(r);
}

struct HeapEntry
{
    int cost = 0;
    int cell = 0;
    int heading = kNoHeading;
};

// Array heap on cost alone. Ties are broken by the fixed push and pop procedures, which keeps
// the routes reproducible.
class CostHeap
{
public:
    bool empty() const { return items.empty(); }

    void push(const HeapEntry& e)
    {
        items.push_back(e);
        siftUp(items.size() - 1, e);
    }

    HeapEntry pop()
    {
        const HeapEntry root = items.front();
        const HeapEntry last = items.back();
        items.pop_back();
        if (items.empty())
            return root;
        const size_t n = items.size();
        size_t hole = 0;
        while (2 * hole + 2 < n) {
            const size_t left = 2 * hole + 1;
            const size_t right = left + 1;
            const size_t child = items[right].cost <= items[left].cost ? right : left;
            items[hole] = items[child];
            hole = child;
        }
        if (2 * hole + 1 < n) {
            items[hole] = items[2 * hole + 1];
            hole = 2 * hole + 1;
        }
        siftUp(hole, last);
        return root;
    }

private:
    void siftUp(size_t hole, const HeapEntry& e)
    {
        while (hole > 0) {
            const size_t parent = (hole - 1) / 2;
            if (items[parent].cost <= e.cost)
                break;
            items[hole] = items[parent];
            hole = parent;
        }
        items[hole] = e;
    }

    std::vector<HeapEntry> items;
};

// Nearest point to `p` on an orthogonal polyline set.
QPointF nearestOnWires(const QList<QList<QPointF>>& wires, const QPointF& p)
{
    QPointF best = p;
    double bestD = std::numeric_limits<double>::infinity();
    for (const QList<QPointF>& wire : wires) {
        for (qsizetype i = 0; i + 1 < wire.size(); ++i) {
            const QPointF a = wire.at(i);
            const QPointF b = wire.at(i + 1);
            const QPointF ab = b - a;
            const double len2 = QPointF::dotProduct(ab, ab);
            const double t = len2 > 0.0 ? std::clamp(QPointF::dotProduct(p - a, ab) / len2, 0.0, 1.0) : 0.0;
            const QPointF q = a + ab * t;
            const QPointF d = p - q;
            const double dist = QPointF::dotProduct(d, d);
            if (dist < bestD) {
                bestD = dist;
                best = q;
            }
        }
    }
    return best;
}

} // namespace

MazeRouter::MazeRouter(QList<QPointF> points)
    : points(std::move(points))
{ }

QPoint MazeRouter::cellOf(const QPointF& point) const
{
    if (w <= 0 || h <= 0)
        return QPoint(0, 0);
    const int x = std::clamp(roundAway((point.x() - originX) / cell), 0, w - 1);
    const int y = std::clamp(roundAway((point.y() - originY) / cell), 0, h - 1);
    return QPoint(x, y);
}

bool MazeRouter::insideGrid(const QPointF& point) const
{
    const double half = cell / 2.0;
    const QPointF last = cellPoint(w - 1, h - 1);
    return point.x() >= originX - half && point.y() >= originY - half && point.x() <= last.x() + half &&
        point.y() <= last.y() + half;
}

QPointF MazeRouter::cellPoint(int x, int y) const
{
    return QPointF(originX + double(x) * cell, originY + double(y) * cell);
}

void MazeRouter::blockCellsOfRect(double left, double top, double right, double bottom)
{
    // A body wholly off the grid blocks nothing (clamping would wall off the grid's border).
    const QPointF last = cellPoint(w - 1, h - 1);
    const double half = cell / 2.0;
    if (right < originX - half || bottom < originY - half || left > last.x() + half || top > last.y() + half)
        return;
    const QPoint a = cellOf(QPointF(left, top));
    const QPoint b = cellOf(QPointF(right, bottom));
    const double reach = 1.5 * cell;
    for (int y = a.y(); y <= b.y(); ++y) {
        for (int x = a.x(); x <= b.x(); ++x) {
            const QPointF c = cellPoint(x, y);
            bool nearPoint = false;
            for (const QPointF& p : points) {
                if (std::abs(c.x() - p.x()) <= reach && std::abs(c.y() - p.y()) <= reach) {
                    nearPoint = true;
                    break;
                }
            }
            if (!nearPoint)
                blocked[size_t(indexOf(x, y))] = 1;
        }
    }
}

void MazeRouter::buildObstacleGrid(const Project& project, const QString& netName, int gridStep)
{
    QList<QRectF> bodies;
    bodies.reserve(project.components.size());
    for (const Component& comp : project.components) {
        QRectF body = comp.rawBbox.normalized();
        if (!comp.rawBbox.isValid() || body.isEmpty())
            body = QRectF(comp.xy.x() - 30.0, comp.xy.y() - 30.0, 60.0, 60.0);
        bodies.append(body);
    }
    QList<QList<QPointF>> wires;
    for (const Net& net : project.nets) {
        if (net.name != netName)
            wires.append(net.segments);
    }
    layGrid(bodies, wires, std::max(1, gridStep), false);
}

void MazeRouter::buildObstacleGrid(const QList<QRectF>& bodies, const QList<QList<QPointF>>& foreignWires,
                                   double gridStep)
{
    layGrid(bodies, foreignWires, std::isfinite(gridStep) && gridStep >= 1.0 ? gridStep : 1.0, true);
}

void MazeRouter::layGrid(const QList<QRectF>& bodies, const QList<QList<QPointF>>& foreignWires, double gridStep,
                         bool alignOrigin)
{
    w = h = 0;
    blocked.clear();
    if (points.isEmpty())
        return;

    double minX = points.first().x();
    double maxX = minX;
    double minY = points.first().y();
    double maxY = minY;
    for (const QPointF& p : points) {
        minX = std::min(minX, p.x());
        maxX = std::max(maxX, p.x());
        minY = std::min(minY, p.y());
        maxY = std::max(maxY, p.y());
    }
    if (!std::isfinite(minX) || !std::isfinite(maxX) || !std::isfinite(minY) || !std::isfinite(maxY))
        return;

    cell = gridStep;
    const double margin = double(kMarginCells) * cell;
    minX -= margin;
    minY -= margin;
    maxX += margin;
    maxY += margin;

    double cellsX = 0.0;
    double cellsY = 0.0;
    for (;;) {
        if (alignOrigin) {
            originX = std::floor(minX / cell) * cell;
            originY = std::floor(minY / cell) * cell;
        } else {
            originX = minX;
            originY = minY;
        }
        cellsX = std::ceil((maxX - originX) / cell) + 1.0;
        cellsY = std::ceil((maxY - originY) / cell) + 1.0;
        if (cellsX <= kMaxCells && cellsY <= kMaxCells)
            break;
        if (cell * 2 > kMaxCellSize)
            break;
        cell *= 2;
    }
    // Points kilometres apart: no grid rather than one too large to hold.
    if (!(cellsX >= 1.0 && cellsY >= 1.0 && cellsX <= kMaxCells && cellsY <= kMaxCells))
        return;

    w = int(cellsX);
    h = int(cellsY);
    blocked.assign(size_t(w) * size_t(h), 0);

    for (const QRectF& body : bodies)
        blockCellsOfRect(body.left(), body.top(), body.right(), body.bottom());

    const double step = cell / 2.0;
    for (const QList<QPointF>& wire : foreignWires) {
        for (qsizetype i = 0; i + 1 < wire.size(); ++i) {
            const QPointF p0 = wire.at(i);
            const QPointF p1 = wire.at(i + 1);
            const double length = std::hypot(p1.x() - p0.x(), p1.y() - p0.y());
            if (!std::isfinite(length))
                continue;
            // Sampled at half a cell, capped at what the grid can hold between two cells.
            const int n = std::clamp(int(std::ceil(length / step)), 1, 4 * kMaxCells);
            for (int k = 0; k <= n; ++k) {
                const QPointF sample = p0 + (p1 - p0) * (double(k) / n);
                if (!insideGrid(sample))
                    continue;
                const QPoint c = cellOf(sample);
                blocked[size_t(indexOf(c.x(), c.y()))] = 1;
            }
        }
    }
}

bool MazeRouter::findPath(const std::vector<quint8>& targets, int startX, int startY, QList<QPoint>& path) const
{
    path.clear();
    if (w <= 0 || h <= 0 || startX < 0 || startY < 0 || startX >= w || startY >= h ||
        targets.size() != size_t(w) * size_t(h))
        return false;

    const size_t states = size_t(w) * size_t(h) * 5;
    std::vector<int> cost(states, INT_MAX);
    std::vector<int> prev(states, -1);
    const int startCell = indexOf(startX, startY);
    const int startState = startCell * 5 + kNoHeading;
    cost[size_t(startState)] = 0;

    CostHeap heap;
    heap.push({0, startCell, kNoHeading});
    static constexpr int dx[4] = {1, -1, 0, 0};
    static constexpr int dy[4] = {0, 0, 1, -1};
    while (!heap.empty()) {
        const HeapEntry top = heap.pop();
        const int state = top.cell * 5 + top.heading;
        if (top.cost > cost[size_t(state)])
            continue;
        if (targets[size_t(top.cell)]) {
            for (int s = state; s >= 0; s = prev[size_t(s)]) {
                const int c = s / 5;
                path.append(QPoint(c % w, c / w));
                if (s == startState)
                    break;
            }
            return true;
        }
        const int x = top.cell % w;
        const int y = top.cell / w;
        for (int heading = 0; heading < 4; ++heading) {
            const int nx = x + dx[heading];
            const int ny = y + dy[heading];
            if (nx < 0 || ny < 0 || nx >= w || ny >= h)
                continue;
            const int next = indexOf(nx, ny);
            if (blocked[size_t(next)] && !targets[size_t(next)])
                continue;
            const bool straight = top.heading == kNoHeading || top.heading == heading;
            const int nextCost = top.cost + (straight ? kStraightCost : kTurnCost);
            const int nextState = next * 5 + heading;
            if (nextCost < cost[size_t(nextState)]) {
                cost[size_t(nextState)] = nextCost;
                prev[size_t(nextState)] = state;
                heap.push({nextCost, next, heading});
            }
        }
    }
    return false;
}

void MazeRouter::pathToWires(const QList<QPoint>& path, const QPointF& start, const QPointF& end,
                             QList<QList<QPointF>>& out) const
{
    if (path.isEmpty())
        return;
    auto same = [](double a, double b) { return std::abs(a - b) < 0.5; };

    // Corners of the cell path: straight runs collapse to their ends.
    QList<QPointF> corners;
    for (const QPoint& c : path) {
        const QPointF p = cellPoint(c);
        const qsizetype n = corners.size();
        if (n >= 2 &&
            ((same(corners[n - 2].x(), corners[n - 1].x()) && same(corners[n - 1].x(), p.x())) ||
             (same(corners[n - 2].y(), corners[n - 1].y()) && same(corners[n - 1].y(), p.y())))) {
            corners[n - 1] = p;
        } else {
            corners.append(p);
        }
    }

    // Pull the ends onto the exact points; the corner next to each end slides along its other
    // leg so every leg stays horizontal or vertical.
    QList<QPointF> pts;
    const qsizetype n = corners.size();
    if (n == 1) {
        pts = {start, QPointF(end.x(), start.y()), end};
    } else if (n == 2) {
        const bool horizontal = same(corners[0].y(), corners[1].y());
        if (horizontal) {
            const double mx = cellPoint(path.at(path.size() / 2)).x();
            pts = {start, QPointF(mx, start.y()), QPointF(mx, end.y()), end};
        } else {
            const double my = cellPoint(path.at(path.size() / 2)).y();
            pts = {start, QPointF(start.x(), my), QPointF(end.x(), my), end};
        }
    } else {
        pts = corners;
        const bool firstHorizontal = same(corners[0].y(), corners[1].y());
        const bool lastHorizontal = same(corners[n - 2].y(), corners[n - 1].y());
        if (firstHorizontal)
            pts[1].setY(start.y());
        else
            pts[1].setX(start.x());
        if (lastHorizontal)
            pts[n - 2].setY(end.y());
        else
            pts[n - 2].setX(end.x());
        pts[0] = start;
        pts[n - 1] = end;
    }

    // Drop repeated points and points in the middle of a straight leg.
    QList<QPointF> clean;
    for (const QPointF& p : std::as_const(pts)) {
        if (!clean.isEmpty() && clean.last().x() == p.x() && clean.last().y() == p.y())
            continue;
        const qsizetype m = clean.size();
        if (m >= 2 &&
            ((clean[m - 2].x() == clean[m - 1].x() && clean[m - 1].x() == p.x()) ||
             (clean[m - 2].y() == clean[m - 1].y() && clean[m - 1].y() == p.y()))) {
            clean[m - 1] = p;
            continue;
        }
        clean.append(p);
    }
    for (qsizetype i = 0; i + 1 < clean.size(); ++i)
        out.append({clean.at(i), clean.at(i + 1)});
}

QList<QList<QPointF>> MazeRouter::routeNet(QList<int>* failed)
{
    QList<QList<QPointF>> result;
    if (points.size() < 2)
        return result;
    if (w <= 0 || h <= 0) {
        if (failed) {
            for (int i = 1; i < points.size(); ++i)
                failed->append(i);
        }
        return result;
    }

    const size_t cells = size_t(w) * size_t(h);
    std::vector<quint8> tree(cells, 0);
    // Exact point on the routed wiring (or pin) that each tree cell stands for.
    std::unordered_map<int, QPointF> anchor;
    const QPoint first = cellOf(points.first());
    tree[size_t(indexOf(first.x(), first.y()))] = 1;
    anchor[indexOf(first.x(), first.y())] = points.first();

    QList<bool> handled(points.size(), false);
    handled[0] = true;
    for (qsizetype round = 1; round < points.size(); ++round) {
        int pick = -1;
        int pickDistance = INT_MAX;
        for (int i = 0; i < points.size(); ++i) {
            if (handled[i])
                continue;
            const QPoint c = cellOf(points.at(i));
            int best = INT_MAX;
            for (int y = 0; y < h && best > 0; ++y) {
                for (int x = 0; x < w; ++x) {
                    if (tree[size_t(indexOf(x, y))])
                        best = std::min(best, std::abs(x - c.x()) + std::abs(y - c.y()));
                }
            }
            if (best < pickDistance) {
                pickDistance = best;
                pick = i;
            }
        }
        if (pick < 0)
            break;
        handled[pick] = true;

        const QPoint start = cellOf(points.at(pick));
        QList<QPoint> path;
        if (!findPath(tree, start.x(), start.y(), path) || path.isEmpty()) {
            if (failed)
                failed->append(pick);
            continue;
        }
        const int reached = indexOf(path.first().x(), path.first().y());
        const auto it = anchor.find(reached);
        const QPointF from = it != anchor.end() ? it->second : cellPoint(path.first());
        QList<QList<QPointF>> wires;
        pathToWires(path, from, points.at(pick), wires);
        result.append(wires);

        for (const QPoint& c : path) {
            const int i = indexOf(c.x(), c.y());
            tree[size_t(i)] = 1;
            if (anchor.find(i) == anchor.end())
                anchor[i] = wires.isEmpty() ? points.at(pick) : nearestOnWires(wires, cellPoint(c));
        }
        anchor[indexOf(start.x(), start.y())] = points.at(pick);
    }
    return result;
}
