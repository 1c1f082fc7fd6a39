/*
 * Files component positions, pin wire points and polylines in a hash of square cells, so that a
 * query visits only the cells its area touches. build fills the tables from a project; after a
 * change, updateComponent or updatePolyline takes the entry out of its remembered cells and files
 * it anew. Query results are candidates by cell and may lie outside the area, so callers needing
 * exact hits must test them. After clear the queries find nothing until build runs again.
 */
#include "canvas/sheetgrid.h"

#include "model/project.h"

#include <algorithm>
#include <cmath>

namespace {

// Scene units: about half the spacing of parts on a tidy sheet.
constexpr double kCell = 128.0;
// A polyline crossing more cells than this is asked about every time instead of filed.
constexpr qint64 kMaxCells = 4096;

// Sorting brings equal entries together for std::unique and gives results an order that does not
// depend on the hash.
template <typename T> QList<T> sortedUnique(QList<T> list)
{
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
    return list;
}

// Everything filed in the cells of `range`, or in every cell when that is fewer to visit.
template <typename T, typename Range, typename Key>
QList<T> gather(const QHash<quint64, QList<T>>& cells, const Range& range, Key key)
{
    QList<T> out;
    // An area of 1000 by 1000 cells over a sheet with 50 filled ones visits 50 lists instead of
    // making a million lookups.
    if (range.count() > double(cells.size())) {
        for (const QList<T>& cell : cells)
            out.append(cell);
        return out;
    }
    for (qint64 cx = range.x0; cx <= range.x1; ++cx) {
        for (qint64 cy = range.y0; cy <= range.y1; ++cy) {
            const auto it = cells.constFind(key(cx, cy));
            if (it != cells.cend())
                out.append(*it);
        }
    }
    return out;
}

} // namespace

QRectF boundsOf(const QList<QPointF>& points)
{
    if (points.isEmpty())
        return {};
    double left = points.first().x(), right = left, top = points.first().y(), bottom = top;
    for (const QPointF& p : points) {
        left = std::min(left, p.x());
        right = std::max(right, p.x());
        top = std::min(top, p.y());
        bottom = std::max(bottom, p.y());
    }
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

// Rounds down rather than towards zero, so -1 falls in cell -1 and 127 in cell 0; truncation would
// make cell 0 twice as wide.
qint64 SheetGrid::cellOf(double v)
{
    // Far-off or broken coordinates share the outermost cells instead of overflowing.
    const double cell = std::floor(v / kCell);
    // The clamp also keeps cell numbers within the 32 bits that cellKey gives each of them.
    return std::isnan(cell) ? 0 : qint64(std::clamp(cell, -2.0e9, 2.0e9));
}

quint64 SheetGrid::cellKey(qint64 cx, qint64 cy)
{
    // Going through quint32 stops a negative cy from spreading its sign bits over the half that
    // holds cx.
    return (quint64(quint32(qint32(cx))) << 32) | quint64(quint32(qint32(cy)));
}

SheetGrid::CellRange SheetGrid::rangeOf(const QRectF& area)
{
    // A rectangle of negative width or height would otherwise give a reversed range, and the loops
    // would visit nothing.
    const QRectF r = area.normalized();
    return {cellOf(r.left()), cellOf(r.top()), cellOf(r.right()), cellOf(r.bottom())};
}

void SheetGrid::clear()
{
    m_built = false;
    m_componentCount = 0;
    m_components.clear();
    m_pins.clear();
    m_polylines.clear();
    m_componentCell.clear();
    m_pinCells.clear();
    m_polylineCells.clear();
    m_wide.clear();
}

void SheetGrid::build(const Project& project)
{
    clear();
    m_built = true;
    m_componentCount = project.components.size();
    m_componentCell.resize(m_componentCount);
    m_pinCells.resize(m_componentCount);
    // Made at their size: a table grown step by step moves every entry at each step.
    qsizetype polylines = 0;
    for (const Net& net : project.nets)
        polylines += net.segments.size();
    m_components.reserve(m_componentCount);
    m_pins.reserve(m_componentCount);
    m_polylines.reserve(polylines);
    m_polylineCells.reserve(polylines);
    for (int c = 0; c < m_componentCount; ++c)
        fileComponent(project, c);
    for (int n = 0; n < project.nets.size(); ++n) {
        for (int s = 0; s < project.nets.at(n).segments.size(); ++s)
            filePolyline(project, n, s);
    }
}

// The component is filed by its position alone, not its extent; its pins are filed separately and
// may fall in other cells.
void SheetGrid::fileComponent(const Project& project, int c)
{
    const Component& comp = project.components.at(c);
    const quint64 at = cellKey(cellOf(comp.xy.x()), cellOf(comp.xy.y()));
    m_components[at].append(c);
    m_componentCell[c] = at;
    QList<quint64>& pinCells = m_pinCells[c];
    pinCells.clear();
    for (int k = 0; k < comp.pins.size(); ++k) {
        const QPointF& p = comp.pins.at(k).wireXy;
        const quint64 key = cellKey(cellOf(p.x()), cellOf(p.y()));
        m_pins[key].append({c, k});
        pinCells.append(key);
    }
}

// Uses the remembered cells, because the project already holds the new coordinates when an update
// runs.
void SheetGrid::unfileComponent(int c)
{
    m_components[m_componentCell.at(c)].removeOne(c);
    const QList<quint64>& pinCells = m_pinCells.at(c);
    for (int k = 0; k < pinCells.size(); ++k)
        m_pins[pinCells.at(k)].removeOne(QPair<int, int>(c, k));
    m_pinCells[c].clear();
}

void SheetGrid::filePolyline(const Project& project, int n, int s)
{
    const QList<QPointF>& points = project.nets.at(n).segments.at(s);
    if (points.isEmpty())
        return;
    // Covers the whole bounding rectangle: a diagonal from (0, 0) to (300, 300) is filed in 3 by 3
    // = 9 cells.
    const CellRange range = rangeOf(boundsOf(points));
    const QPair<int, int> key(n, s);
    if (range.count() > double(kMaxCells) || range.count() <= 0.0) {
        m_wide.append(key);
        // The default range marks the polyline as wide; unfilePolyline recognises it by its count.
        m_polylineCells.insert(key, CellRange());
        return;
    }
    for (qint64 cx = range.x0; cx <= range.x1; ++cx) {
        for (qint64 cy = range.y0; cy <= range.y1; ++cy)
            m_polylines[cellKey(cx, cy)].append(key);
    }
    m_polylineCells.insert(key, range);
}

void SheetGrid::unfilePolyline(int n, int s)
{
    const QPair<int, int> key(n, s);
    const auto it = m_polylineCells.find(key);
    if (it == m_polylineCells.end())
        return;
    const CellRange range = it.value();
    m_polylineCells.erase(it);
    if (range.count() <= 0.0) {
        m_wide.removeOne(key);
        return;
    }
    for (qint64 cx = range.x0; cx <= range.x1; ++cx) {
        for (qint64 cy = range.y0; cy <= range.y1; ++cy)
            m_polylines[cellKey(cx, cy)].removeOne(key);
    }
}

void SheetGrid::updateComponent(const Project& project, int c)
{
    if (!m_built)
        return;
    // An index or component count that no longer fits means the tables are out of date, so they
    // are dropped.
    if (c < 0 || c >= m_componentCount || m_componentCount != project.components.size()) {
        clear();
        return;
    }
    unfileComponent(c);
    fileComponent(project, c);
}

void SheetGrid::updatePolyline(const Project& project, int n, int s)
{
    if (!m_built)
        return;
    if (n < 0 || n >= project.nets.size() || s < 0 || s >= project.nets.at(n).segments.size()) {
        clear();
        return;
    }
    unfilePolyline(n, s);
    filePolyline(project, n, s);
}

QList<int> SheetGrid::componentsNear(const QRectF& area) const
{
    return sortedUnique(gather(m_components, rangeOf(area), cellKey));
}

QList<QPair<int, int>> SheetGrid::pinsNear(const QRectF& area) const
{
    return sortedUnique(gather(m_pins, rangeOf(area), cellKey));
}

QList<QPair<int, int>> SheetGrid::polylinesNear(const QRectF& area) const
{
    QList<QPair<int, int>> out = gather(m_polylines, rangeOf(area), cellKey);
    // Wide polylines are in no cell, so they join the result whatever the area.
    out.append(m_wide);
    return sortedUnique(std::move(out));
}
