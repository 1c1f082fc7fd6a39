#pragma once

#include <QHash>
#include <QList>
#include <QPointF>
#include <QString>

#include <array>

#include "model/indexunionfind.h"

// Which points of a drawing join: one union-find over points on an integer grid, shared by the
// schematic readers, the KiCad writer's checks and the canvas's junction dots. A point's key is
// its cell on the grid; points that share a cell are one point. Each user picks the grid its
// tolerance needs:
//   kReaderGrid  4 scene units (0.4 mm, one LTspice unit): wire ends of a read file that
//                coincide up to rounding;
//   kSceneGrid   whole scene units: the rounded points the junction dots are counted on;
//   kFileGrid    0.0001 mm, the resolution of a KiCad file: exact coincidence in the file.

// A cell of the grid: each coordinate times the grid's cells per scene unit, rounded to the
// nearest integer with halves away from zero.
struct PointKey
{
    qint64 x = 0;
    qint64 y = 0;

    bool operator==(const PointKey&) const = default;
};

inline size_t qHash(const PointKey& key, size_t seed = 0)
{
    return qHashMulti(seed, key.x, key.y);
}

inline constexpr double kReaderGrid = 0.25;
inline constexpr double kSceneGrid = 1.0;
inline constexpr double kFileGrid = 1000.0;

// The cell of `point` (scene units) on a grid of `cellsPerUnit` cells per scene unit. A
// coordinate that is not finite lands in cell 0; one too large for 64 bits in the edge cell.
PointKey pointKey(const QPointF& point, double cellsPerUnit);

class PointUnionFind
{
public:
    // A set's net label: the name the set carries, where the label stands and whether it is global.
    struct Label
    {
        QString name;
        QPointF position;
        bool global = false;
    };

    explicit PointUnionFind(double cellsPerUnit = kReaderGrid);

    PointKey key(const QPointF& point) const { return pointKey(point, m_cellsPerUnit); }

    // Registers the point's cell when it is new (the first point in a cell stands for it);
    // returns its key.
    PointKey addPoint(const QPointF& point);
    // The same, returning the cell's node: a reader that keeps the nodes of its points joins and
    // finds sets by them without looking the cells up again.
    int addPointNode(const QPointF& point);
    // Room for `points` more cells, so that a large drawing's tables are sized once.
    void reserve(qsizetype points);
    bool contains(const PointKey& key) const { return m_index.contains(key); }
    // The node of a registered key; -1 for a key never registered.
    int nodeOfKey(const PointKey& key) const { return m_index.value(key, -1); }

    // Root of the key's set; halves the paths it walks. A key never registered is its own root.
    PointKey root(const PointKey& key);
    // Joins the two sets; the first key's root survives. It takes the other set's label when it
    // has no name of its own. Unregistered keys are registered without a point.
    void unite(const PointKey& a, const PointKey& b);
    // unite and root by the nodes addPointNode gave.
    void uniteNodes(int a, int b);
    PointKey rootOfNode(int node) { return m_nodeKeys.at(m_sets.root(node)); }
    PointKey keyOfNode(int node) const { return m_nodeKeys.at(node); }
    // The node of the set a pin at `point` joins: its own cell's when registered, else the
    // nearest registered point's within kAttachDistance scene units (the earliest wins a tie),
    // else a new set of its own.
    int attachPointNode(const QPointF& point);

    // Nodes, numbered from 0 in the order their keys were first registered: a reader that
    // walks its sets by node looks no key up.
    int nodeCount() const { return m_sets.size(); }
    // False for a node registered without a point (by unite or setLabel).
    bool hasPoint(int node) const { return m_pointOfNode.at(node) >= 0; }
    int rootNode(int node) { return m_sets.root(node); }
    // The label of a set by its root node; an empty label when it has none.
    Label labelOfNode(int root) const { return m_labels.value(root); }

    // The label of a set, by its root; an empty label when it has none.
    Label label(const PointKey& root) const;
    void setLabel(const PointKey& root, const Label& label);
    QString name(const PointKey& root) const { return label(root).name; }

    // Registered points (the first point of each cell) and their keys, in registration order.
    const QList<QPointF>& points() const { return m_points; }
    const QList<PointKey>& keys() const { return m_keys; }

    static constexpr double kAttachDistance = 4.0;

private:
    int nodeOf(const PointKey& key);

    struct RecentKey
    {
        PointKey key;
        int node = -1; // -1: empty
    };

    double m_cellsPerUnit;
    QHash<PointKey, int> m_index;
    std::array<RecentKey, 8> m_recent{};
    size_t m_nextRecent = 0;
    QList<PointKey> m_nodeKeys; // every node's key, points registered without one included
    IndexUnionFind m_sets;
    QList<qsizetype> m_pointOfNode; // index in m_points by node; -1 for a node without a point
    QHash<int, Label> m_labels;     // by root node; an entry under a node no longer a root is stale
    QList<QPointF> m_points;
    QList<PointKey> m_keys;
};
