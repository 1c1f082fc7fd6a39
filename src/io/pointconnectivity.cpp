#include "io/pointconnectivity.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// llround of a value outside the 64-bit range is undefined; such points share the edge cells.
qint64 cell(double v)
{
    if (!std::isfinite(v))
        return 0;
    return std::llround(std::clamp(v * 0.25, -4e18, 4e18));
}

} // namespace

QString gridPointKey(const QPointF& point)
{
    const qint64 x = cell(point.x());
    const qint64 y = cell(point.y());
    return QString::number(x) + QLatin1Char(',') + QString::number(y);
}

QString unionFindRoot(QHash<QString, QString>& parent, const QString& key)
{
    QString current = key;
    for (;;) {
        const auto it = parent.constFind(current);
        const QString p = it == parent.constEnd() ? current : it.value();
        if (p == current)
            return current;
        const auto pit = parent.constFind(p);
        const QString g = pit == parent.constEnd() ? p : pit.value();
        parent.insert(current, g);
        current = g;
    }
}

QString PointUnionFind::addPoint(const QPointF& point)
{
    const QString key = gridPointKey(point);
    if (!parent.contains(key)) {
        parent.insert(key, key);
        points.append(point);
    }
    return key;
}

void PointUnionFind::unite(const QString& a, const QString& b)
{
    const QString ra = unionFindRoot(parent, a);
    const QString rb = unionFindRoot(parent, b);
    if (ra == rb)
        return;
    parent.insert(rb, ra);
    const QString nameB = names.value(rb);
    if (!nameB.isEmpty() && names.value(ra).isEmpty())
        names.insert(ra, nameB);
}

QString PointUnionFind::attachPoint(const QPointF& point)
{
    const QString key = gridPointKey(point);
    if (parent.contains(key))
        return key;
    if (points.isEmpty())
        return addPoint(point);
    double best = std::numeric_limits<double>::infinity();
    qsizetype bestIndex = -1;
    for (qsizetype i = 0; i < points.size(); ++i) {
        const double dx = points.at(i).x() - point.x();
        const double dy = points.at(i).y() - point.y();
        const double d = dx * dx + dy * dy;
        if (d < best) {
            best = d;
            bestIndex = i;
        }
    }
    if (bestIndex >= 0 && best <= 16.0)
        return gridPointKey(points.at(bestIndex));
    return addPoint(point);
}
