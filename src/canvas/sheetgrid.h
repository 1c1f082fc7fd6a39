#pragma once

#include <QHash>
#include <QList>
#include <QPair>
#include <QRectF>

class Project;

// The box of a polyline's points (an empty box for no points).
QRectF boundsOf(const QList<QPointF>& points);

// Where a sheet's components, pins and wire polylines lie, filed by square cells of scene units,
// so that an edit asks what is near the area it works in instead of walking the whole sheet.
// Made from a Project and kept in step by its owner (the components a move placed, the polylines
// it rewrote). Answers may hold more than lies in the area, never less, in sheet order: callers
// check each against the Project as before.
class SheetGrid
{
public:
    void build(const Project& project);
    void clear();
    bool isBuilt() const { return m_built; }

    // Files component `c` again where the Project now has its position and pin wire points.
    void updateComponent(const Project& project, int c);
    // Files polyline `s` of net `n` again where the Project now has it.
    void updatePolyline(const Project& project, int n, int s);

    // Components whose position may lie in `area`, ascending.
    QList<int> componentsNear(const QRectF& area) const;
    // (component, pin) whose wire point may lie in `area`, ascending.
    QList<QPair<int, int>> pinsNear(const QRectF& area) const;
    // (net, polyline) whose points' box may meet `area`, ascending.
    QList<QPair<int, int>> polylinesNear(const QRectF& area) const;

private:
    struct CellRange
    {
        qint64 x0 = 0, y0 = 0, x1 = -1, y1 = -1;
        double count() const { return x1 < x0 || y1 < y0 ? 0.0 : double(x1 - x0 + 1) * double(y1 - y0 + 1); }
    };
    static qint64 cellOf(double v);
    static quint64 cellKey(qint64 cx, qint64 cy);
    static CellRange rangeOf(const QRectF& area);
    void fileComponent(const Project& project, int c);
    void unfileComponent(int c);
    void filePolyline(const Project& project, int n, int s);
    void unfilePolyline(int n, int s);

    bool m_built = false;
    qsizetype m_componentCount = 0;
    QHash<quint64, QList<int>> m_components;
    QHash<quint64, QList<QPair<int, int>>> m_pins;
    QHash<quint64, QList<QPair<int, int>>> m_polylines;
    // Where each entry was filed, to take it out again.
    QList<quint64> m_componentCell;
    QList<QList<quint64>> m_pinCells;
    QHash<QPair<int, int>, CellRange> m_polylineCells;
    // Polylines spanning too many cells to file: every question gets them.
    QList<QPair<int, int>> m_wide;
};
