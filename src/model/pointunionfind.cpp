#include "model/pointunionfind.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// llround of a value outside the 64-bit range is undefined; such points share the edge cells.
qint64 cell(double v, double cellsPerUnit)
{
    const double scaled = v * cellsPerUnit;
    if (!std::isfinite(scaled))
        return 0;
    return std::llround(std::clamp(scaled, -4e18, 4e18));
}

} // namespace

PointKey pointKey(const QPointF& point, double cellsPerUnit)
{
    return {cell(point.x(), cellsPerUnit), cell(point.y(), cellsPerUnit)};
}

PointUnionFind::PointUnionFind(double cellsPerUnit)
    : m_cellsPerUnit(cellsPerUnit)
{ }

int PointUnionFind::nodeOf(const PointKey& key)
{
    // A drawing lists a wire's two ends together and mostly starts the next wire where one
    // ended: the last few keys answer those lookups without a probe of the large table, whose
    // every probe misses the caches once it holds a million points.
    for (const RecentKey& recent : m_recent) {
        if (recent.node >= 0 && recent.key == key)
            return recent.node;
    }
    // One probe of the table whether the key is new or not: large drawings spend their time
    // in these lookups.
    const qsizetype known = m_index.size();
    int& slot = m_index[key];
    int node = slot;
    if (m_index.size() != known) {
        node = m_sets.add();
        slot = node;
        m_nodeKeys.append(key);
        m_pointOfNode.append(-1);
    }
    m_recent[m_nextRecent] = {key, node};
    m_nextRecent = (m_nextRecent + 1) % m_recent.size();
    return node;
}

PointKey PointUnionFind::addPoint(const QPointF& point)
{
    return m_nodeKeys.at(addPointNode(point));
}

int PointUnionFind::addPointNode(const QPointF& point)
{
    const PointKey k = key(point);
    const int nodes = m_sets.size();
    const int node = nodeOf(k);
    if (node == nodes) {
        m_pointOfNode[node] = m_points.size();
        m_points.append(point);
        m_keys.append(k);
    }
    return node;
}

void PointUnionFind::reserve(qsizetype points)
{
    m_index.reserve(m_index.size() + points);
    m_nodeKeys.reserve(m_nodeKeys.size() + points);
    m_pointOfNode.reserve(m_pointOfNode.size() + points);
    m_points.reserve(m_points.size() + points);
    m_keys.reserve(m_keys.size() + points);
}

PointKey PointUnionFind::root(const PointKey& key)
{
    const auto it = m_index.constFind(key);
    if (it == m_index.constEnd())
        return key;
    return m_nodeKeys.at(m_sets.root(it.value()));
}

void PointUnionFind::unite(const PointKey& a, const PointKey& b)
{
    const int na = nodeOf(a);
    uniteNodes(na, nodeOf(b));
}

void PointUnionFind::uniteNodes(int a, int b)
{
    const int ra = m_sets.root(a);
    const int rb = m_sets.root(b);
    if (!m_sets.unite(ra, rb))
        return;
    const auto absorbed = m_labels.constFind(rb);
    if (absorbed != m_labels.constEnd() && !absorbed->name.isEmpty() && m_labels.value(ra).name.isEmpty())
        m_labels.insert(ra, absorbed.value());
}

int PointUnionFind::attachPointNode(const QPointF& point)
{
    const PointKey k = key(point);
    if (const auto it = m_index.constFind(k); it != m_index.constEnd())
        return it.value();
    double best = std::numeric_limits<double>::infinity();
    qsizetype bestIndex = -1;
    const auto consider = [&](qsizetype i) {
        const double dx = m_points.at(i).x() - point.x();
        const double dy = m_points.at(i).y() - point.y();
        const double d = dx * dx + dy * dy;
        if (d < best || (d == best && i < bestIndex)) {
            best = d;
            bestIndex = i;
        }
    };
    // Every point within reach lies within `reach` cells of the point's own cell (one more for
    // rounding). On a coarse grid the cells around are fewer than the points: look there only.
    const double reachCells = std::ceil(kAttachDistance * m_cellsPerUnit) + 1.0;
    const double neighbourCells = (2.0 * reachCells + 1.0) * (2.0 * reachCells + 1.0);
    if (neighbourCells < double(m_points.size())) {
        const qint64 reach = qint64(reachCells);
        for (qint64 i = -reach; i <= reach; ++i) {
            for (qint64 j = -reach; j <= reach; ++j) {
                const auto it = m_index.constFind(PointKey{k.x + i, k.y + j});
                if (it != m_index.constEnd() && m_pointOfNode.at(it.value()) >= 0)
                    consider(m_pointOfNode.at(it.value()));
            }
        }
    } else {
        for (qsizetype i = 0; i < m_points.size(); ++i)
            consider(i);
    }
    if (bestIndex >= 0 && best <= kAttachDistance * kAttachDistance)
        return m_index.value(m_keys.at(bestIndex));
    return addPointNode(point);
}

PointUnionFind::Label PointUnionFind::label(const PointKey& root) const
{
    const auto it = m_index.constFind(root);
    return it == m_index.constEnd() ? Label() : m_labels.value(it.value());
}

void PointUnionFind::setLabel(const PointKey& root, const Label& label)
{
    m_labels.insert(nodeOf(root), label);
}
