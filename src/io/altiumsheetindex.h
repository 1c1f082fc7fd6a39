#pragma once

#include <QHash>
#include <QList>
#include <QPoint>

#include <algorithm>
#include <limits>
#include <numeric>
#include <utility>
#include <vector>

// Look-ups on an Altium sheet (integer points): which points lie on a wire, and which wire passes
// through a point. Both are sorted sweeps by line, so a net of many thousand pins on one long
// wire costs a binary search per wire plus the points found, never every point against every
// wire of its line.

// Points, each with what lies there, and found by the segment they lie on: a row's points
// sorted by x, a column's by y; a slanted segment walks its own lattice points.
template <typename Entry> class AltiumPointIndex
{
public:
    // The entry at `p`, created empty when new. Adding after a look-up by line needs sort().
    Entry& add(const QPoint& p)
    {
        const auto it = m_index.constFind(p);
        if (it != m_index.constEnd())
            return m_entries[it.value()];
        m_index.insert(p, int(m_entries.size()));
        m_points.append(p);
        m_entries.append(Entry());
        m_sorted = false;
        return m_entries.last();
    }

    const Entry* find(const QPoint& p) const
    {
        const auto it = m_index.constFind(p);
        return it == m_index.constEnd() ? nullptr : &m_entries.at(it.value());
    }
    int idOf(const QPoint& p) const { return m_index.value(p, -1); }
    const QPoint& pointOf(int id) const { return m_points.at(id); }
    const Entry& entry(int id) const { return m_entries.at(id); }
    Entry& entry(int id) { return m_entries[id]; }
    int size() const { return int(m_entries.size()); }

    // Calls visit(id) for each point on the closed segment ab, in order from a.
    template <typename Visit> void forEachOn(const QPoint& a, const QPoint& b, Visit visit) const
    {
        sort();
        if (a.y() == b.y()) {
            visitRange(m_rows, a.y(), a.x(), b.x(), visit);
        } else if (a.x() == b.x()) {
            visitRange(m_columns, a.x(), a.y(), b.y(), visit);
        } else {
            const qint64 dx = qint64(b.x()) - a.x();
            const qint64 dy = qint64(b.y()) - a.y();
            const qint64 steps = std::gcd(dx < 0 ? -dx : dx, dy < 0 ? -dy : dy);
            if (steps <= kWalkLimit) {
                for (qint64 i = 0; i <= steps; ++i) {
                    const int id = idOf(QPoint(int(a.x() + dx / steps * i), int(a.y() + dy / steps * i)));
                    if (id >= 0)
                        visit(id);
                }
                return;
            }
            // A long slanted segment: the points of its columns, kept when they lie on it.
            std::vector<std::pair<qint64, int>> found;
            const int x0 = std::min(a.x(), b.x());
            const int x1 = std::max(a.x(), b.x());
            auto it =
                std::lower_bound(m_columns.cbegin(), m_columns.cend(), Key{x0, std::numeric_limits<int>::min(), 0});
            for (; it != m_columns.cend() && it->line <= x1; ++it) {
                const QPoint& p = m_points.at(it->id);
                const qint64 cross = dx * (qint64(p.y()) - a.y()) - dy * (qint64(p.x()) - a.x());
                const bool within = p.y() >= std::min(a.y(), b.y()) && p.y() <= std::max(a.y(), b.y());
                if (cross == 0 && within)
                    found.push_back({std::abs(qint64(p.x()) - a.x()), it->id});
            }
            std::sort(found.begin(), found.end());
            for (const auto& f : found)
                visit(f.second);
        }
    }

private:
    static constexpr qint64 kWalkLimit = 4096;

    struct Key
    {
        int line;
        int along;
        int id;
        bool operator<(const Key& o) const { return line != o.line ? line < o.line : along < o.along; }
    };

    template <typename Visit>
    static void visitRange(const std::vector<Key>& keys, int line, int from, int to, Visit visit)
    {
        const bool reversed = from > to;
        const int lo = std::min(from, to);
        const int hi = std::max(from, to);
        auto first = std::lower_bound(keys.cbegin(), keys.cend(), Key{line, lo, 0});
        auto last = std::upper_bound(first, keys.cend(), Key{line, hi, 0});
        if (!reversed) {
            for (auto it = first; it != last; ++it)
                visit(it->id);
        } else {
            for (auto it = last; it != first;)
                visit((--it)->id);
        }
    }

    void sort() const
    {
        if (m_sorted)
            return;
        m_rows.clear();
        m_columns.clear();
        m_rows.reserve(size_t(m_points.size()));
        m_columns.reserve(size_t(m_points.size()));
        for (int id = 0; id < m_points.size(); ++id) {
            m_rows.push_back({m_points.at(id).y(), m_points.at(id).x(), id});
            m_columns.push_back({m_points.at(id).x(), m_points.at(id).y(), id});
        }
        std::sort(m_rows.begin(), m_rows.end());
        std::sort(m_columns.begin(), m_columns.end());
        m_sorted = true;
    }

    QHash<QPoint, int> m_index;
    QList<QPoint> m_points;
    QList<Entry> m_entries;
    mutable std::vector<Key> m_rows;
    mutable std::vector<Key> m_columns;
    mutable bool m_sorted = true;
};

// Which owner's segment passes through a point, for segments of which no two owners overlap or
// touch (a drawing already kept apart): on each row the segments sorted by their left end with
// the furthest right end so far, likewise on each column; slanted segments by their lattice
// points.
class AltiumSegmentCover
{
public:
    static constexpr int kNone = std::numeric_limits<int>::min();

    void add(const QPoint& a, const QPoint& b, int owner)
    {
        m_sorted = false;
        if (a.y() == b.y()) {
            m_rows.push_back({a.y(), std::min(a.x(), b.x()), std::max(a.x(), b.x()), owner, 0, 0});
        } else if (a.x() == b.x()) {
            m_columns.push_back({a.x(), std::min(a.y(), b.y()), std::max(a.y(), b.y()), owner, 0, 0});
        } else {
            const qint64 dx = qint64(b.x()) - a.x();
            const qint64 dy = qint64(b.y()) - a.y();
            const qint64 steps = std::gcd(dx < 0 ? -dx : dx, dy < 0 ? -dy : dy);
            if (steps > kWalkLimit) {
                m_longSlanted.append({a, b, owner});
                return;
            }
            for (qint64 i = 0; i <= steps; ++i)
                m_slanted.insert(QPoint(int(a.x() + dx / steps * i), int(a.y() + dy / steps * i)), owner);
        }
    }

    // The owner of a segment through `p` (its ends included), or kNone.
    int ownerThrough(const QPoint& p) const
    {
        sort();
        if (const int o = find(m_rows, p.y(), p.x()); o != kNone)
            return o;
        if (const int o = find(m_columns, p.x(), p.y()); o != kNone)
            return o;
        if (const auto it = m_slanted.constFind(p); it != m_slanted.constEnd())
            return it.value();
        for (const Long& s : m_longSlanted) {
            const qint64 cross = (qint64(s.b.x()) - s.a.x()) * (qint64(p.y()) - s.a.y()) -
                (qint64(s.b.y()) - s.a.y()) * (qint64(p.x()) - s.a.x());
            if (cross == 0 && p.x() >= std::min(s.a.x(), s.b.x()) && p.x() <= std::max(s.a.x(), s.b.x()) &&
                p.y() >= std::min(s.a.y(), s.b.y()) && p.y() <= std::max(s.a.y(), s.b.y()))
                return s.owner;
        }
        return kNone;
    }

private:
    static constexpr qint64 kWalkLimit = 4096;

    struct Span
    {
        int line;
        int from;
        int to;
        int owner;
        int reach;      // the furthest `to` of the line's spans up to this one
        int reachOwner; // whose span reaches it
        bool operator<(const Span& o) const { return line != o.line ? line < o.line : from < o.from; }
    };
    struct Long
    {
        QPoint a, b;
        int owner;
    };

    static int find(const std::vector<Span>& spans, int line, int along)
    {
        auto it = std::upper_bound(spans.cbegin(), spans.cend(),
                                   Span{line, along, 0, 0, 0, 0}); // first span starting after `along`
        if (it == spans.cbegin())
            return kNone;
        --it;
        if (it->line != line || it->reach < along)
            return kNone;
        return it->reachOwner;
    }

    static void prepare(std::vector<Span>& spans)
    {
        std::sort(spans.begin(), spans.end());
        for (size_t i = 0; i < spans.size(); ++i) {
            Span& s = spans[i];
            if (i > 0 && spans[i - 1].line == s.line && spans[i - 1].reach >= s.to) {
                s.reach = spans[i - 1].reach;
                s.reachOwner = spans[i - 1].reachOwner;
            } else {
                s.reach = s.to;
                s.reachOwner = s.owner;
            }
        }
    }

    void sort() const
    {
        if (m_sorted)
            return;
        prepare(m_rows);
        prepare(m_columns);
        m_sorted = true;
    }

    mutable std::vector<Span> m_rows;
    mutable std::vector<Span> m_columns;
    QHash<QPoint, int> m_slanted;
    QList<Long> m_longSlanted;
    mutable bool m_sorted = true;
};
