#pragma once

#include <vector>

// Which of a list of numbered items join: a union-find over the indices 0 .. size() - 1 with
// path halving. PointUnionFind keeps its sets in one; the Altium writer joins its points and
// labels with it directly.
class IndexUnionFind
{
public:
    // `size` indices, each a set of its own.
    explicit IndexUnionFind(int size = 0);

    // A new index, in a set of its own.
    int add();
    int size() const { return int(m_parent.size()); }

    // Root of the index's set; points every index it passes at its grandparent.
    int root(int index);
    // Joins the two sets; the first index's root stays the root. False when they were one set.
    bool unite(int a, int b);

private:
    std::vector<int> m_parent;
};
