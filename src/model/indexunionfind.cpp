/*
 * Sets are trees in one parent array, and an index that is its own parent is a root.
 */
#include "model/indexunionfind.h"

#include <cstddef>
#include <numeric>

IndexUnionFind::IndexUnionFind(int size)
    : m_parent(std::size_t(size > 0 ? size : 0))
{
    std::iota(m_parent.begin(), m_parent.end(), 0);
}

int IndexUnionFind::add()
{
    m_parent.push_back(int(m_parent.size()));
    return m_parent.back();
}

int IndexUnionFind::root(int index)
{
    while (m_parent[std::size_t(index)] != index) {
        m_parent[std::size_t(index)] = m_parent[std::size_t(m_parent[std::size_t(index)])];
        index = m_parent[std::size_t(index)];
    }
    return index;
}

bool IndexUnionFind::unite(int a, int b)
{
    a = root(a);
    b = root(b);
    if (a == b)
        return false;
    // Only roots are linked: if b was 5 under root 3, 3 now hangs under a and 5 follows.
    m_parent[std::size_t(b)] = a;
    return true;
}
