#pragma once

#include <QList>

#include <algorithm>
#include <compare>
#include <limits>
#include <vector>

#include "model/pointunionfind.h"

// Wire segments of a KiCad file being written, in file units (0.0001 mm), found by the points
// that lie on them. The export's layout and its connectivity check share them.
namespace KicadFileGeometry {

using FilePoint = PointKey;

// True when p lies on the closed segment ab (exactly, in file units).
inline bool onSegment(const FilePoint& p, const FilePoint& a, const FilePoint& b)
{
    const __int128 cross = __int128(b.x - a.x) * (p.y - a.y) - __int128(b.y - a.y) * (p.x - a.x);
    if (cross != 0)
        return false;
    return p.x >= std::min(a.x, b.x) && p.x <= std::max(a.x, b.x) && p.y >= std::min(a.y, b.y) &&
        p.y <= std::max(a.y, b.y);
}

inline bool onInterior(const FilePoint& p, const FilePoint& a, const FilePoint& b)
{
    return !(p == a) && !(p == b) && onSegment(p, a, b);
}

struct Segment
{
    FilePoint a;
    FilePoint b;
    int owner = -1;
};

// Segments found by a point lying on them: horizontal ones by y and by stretch of x, vertical
// ones by x and by stretch of y, the rare slanted ones by a scan. A sheet's columns line up
// across its rows, so keying by the line alone made each look-up scan the whole column. The
// keys are one flat list per direction, sorted on the first look-up after an addition.
class SegmentIndex
{
public:
    int add(const FilePoint& a, const FilePoint& b, int owner)
    {
        const int id = int(m_segments.size());
        m_segments.append({a, b, owner});
        if (a.y == b.y)
            m_horizontal.add(a.y, a.x, b.x, id);
        else if (a.x == b.x)
            m_vertical.add(a.x, a.y, b.y, id);
        else
            m_slanted.append(id);
        return id;
    }

    // Room for every wire piece of `nets` (each a list of polylines, `segments`), so that a large
    // drawing's list is not copied as it grows. Returns the number of pieces.
    template <typename Nets> qsizetype reserveFor(const Nets& nets)
    {
        qsizetype pieces = 0;
        for (const auto& net : nets) {
            for (const auto& line : net.segments)
                pieces += std::max<qsizetype>(line.size() - 1, 0);
        }
        m_segments.reserve(m_segments.size() + pieces);
        return pieces;
    }

    const Segment& at(int id) const { return m_segments.at(id); }
    int size() const { return int(m_segments.size()); }

    // Segments are visited in the order they were added, as callers take the first match.
    template <typename Visit> void forEachOn(const FilePoint& p, Visit visit) const
    {
        const auto visitIfOn = [&](int id) {
            const Segment& s = m_segments.at(id);
            if (onSegment(p, s.a, s.b))
                visit(id, s);
        };
        m_horizontal.forEachNear(p.y, p.x, visitIfOn);
        m_vertical.forEachNear(p.x, p.y, visitIfOn);
        for (const int id : m_slanted)
            visitIfOn(id);
    }

private:
    class Line
    {
    public:
        void add(qint64 across, qint64 from, qint64 to, int id)
        {
            m_sorted = false;
            const qint64 first = stretchOf(std::min(from, to));
            const qint64 last = stretchOf(std::max(from, to));
            if (last - first >= kMaxStretches) {
                m_long.push_back({across, 0, id});
                return;
            }
            for (qint64 k = first; k <= last; ++k)
                m_keys.push_back({across, k, id});
        }

        // Ids of the segments on line `across` over the stretch of `along`, in id order.
        template <typename Visit> void forEachNear(qint64 across, qint64 along, Visit visit) const
        {
            if (!m_sorted) {
                std::sort(m_keys.begin(), m_keys.end());
                std::sort(m_long.begin(), m_long.end());
                m_sorted = true;
            }
            const Key lo{across, stretchOf(along), std::numeric_limits<int>::min()};
            const Key hi{across, stretchOf(along), std::numeric_limits<int>::max()};
            auto shortOne = std::lower_bound(m_keys.cbegin(), m_keys.cend(), lo);
            const auto shortEnd = std::upper_bound(shortOne, m_keys.cend(), hi);
            auto longOne = m_long.cend();
            auto longEnd = m_long.cend();
            if (!m_long.empty()) {
                longOne =
                    std::lower_bound(m_long.cbegin(), m_long.cend(), Key{across, 0, std::numeric_limits<int>::min()});
                longEnd = std::upper_bound(longOne, m_long.cend(), Key{across, 0, std::numeric_limits<int>::max()});
            }
            while (shortOne != shortEnd || longOne != longEnd) {
                if (longOne == longEnd || (shortOne != shortEnd && shortOne->id < longOne->id))
                    visit((shortOne++)->id);
                else
                    visit((longOne++)->id);
            }
        }

    private:
        static constexpr int kStretchBits = 18; // about 26 mm of file units
        static constexpr qint64 kMaxStretches = 64;

        struct Key
        {
            qint64 across;
            qint64 stretch;
            int id;
            auto operator<=>(const Key&) const = default;
        };

        static qint64 stretchOf(qint64 along) { return along >> kStretchBits; }

        mutable std::vector<Key> m_keys;
        mutable std::vector<Key> m_long; // segments too long to list under each of their stretches
        mutable bool m_sorted = true;
    };

    QList<Segment> m_segments;
    Line m_horizontal;
    Line m_vertical;
    QList<int> m_slanted;
};

} // namespace KicadFileGeometry
