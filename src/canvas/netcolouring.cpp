#include "canvas/netcolouring.h"

#include "canvas/itempainting.h"
#include "model/project.h"

#include <QList>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <unordered_map>
#include <vector>

namespace {

constexpr double kNear = 50.0; // scene units: 5 mm
constexpr int kApart = 30;     // degrees of hue that tell two nets apart at a glance
constexpr int kHueStep = 30;   // the other hues a net may take, from its own one on

// Where a net lies: the bounds of its wire points and pins.
struct Area
{
    double left = 0, top = 0, right = 0, bottom = 0;
    bool set = false;

    void grow(const QPointF& p)
    {
        if (!set) {
            left = right = p.x();
            top = bottom = p.y();
            set = true;
            return;
        }
        left = std::min(left, p.x());
        right = std::max(right, p.x());
        top = std::min(top, p.y());
        bottom = std::max(bottom, p.y());
    }
    bool near(const Area& other) const
    {
        return set && other.set && left - kNear <= other.right && other.left - kNear <= right &&
            top - kNear <= other.bottom && other.top - kNear <= bottom;
    }
};

int hueDistance(int a, int b)
{
    const int d = std::abs(a - b) % 360;
    return std::min(d, 360 - d);
}

// The smallest distance from `hue` to any of `hues`; 360 for none.
int gap(int hue, const QList<int>& hues)
{
    int smallest = 360;
    for (int other : hues)
        smallest = std::min(smallest, hueDistance(hue, other));
    return smallest;
}

// The coloured nets so far, found by where they lie: each is filed under the cells of a grid its
// area (grown by the nearness distance) covers, so a net looks only at the nets of its own cells.
// A net spread over many cells (a ground bus across the sheet) is kept aside and always looked at.
class PlacedNets
{
public:
    void add(const Area& area, int hue)
    {
        const int index = int(m_hues.size());
        m_areas.push_back(area);
        m_hues.push_back(hue);
        m_seen.push_back(0);
        if (!area.set)
            return;
        const Cells c = cellsOf(area);
        if (!c.few) {
            m_wide.push_back(index);
            return;
        }
        for (qint64 x = c.left; x <= c.right; ++x) {
            for (qint64 y = c.top; y <= c.bottom; ++y)
                m_cells[key(x, y)].push_back(index);
        }
    }

    // The hues of the coloured nets near `area`.
    QList<int> huesNear(const Area& area)
    {
        QList<int> hues;
        if (!area.set)
            return hues;
        ++m_round;
        const auto look = [&](int index) {
            if (m_seen[index] == m_round)
                return;
            m_seen[index] = m_round;
            if (area.near(m_areas[index]))
                hues.append(m_hues[index]);
        };
        const Cells c = cellsOf(area);
        if (!c.few) {
            for (int index = 0; index < int(m_hues.size()); ++index)
                look(index);
            return hues;
        }
        for (int index : m_wide)
            look(index);
        for (qint64 x = c.left; x <= c.right; ++x) {
            for (qint64 y = c.top; y <= c.bottom; ++y) {
                const auto cell = m_cells.find(key(x, y));
                if (cell == m_cells.end())
                    continue;
                for (int index : cell->second)
                    look(index);
            }
        }
        return hues;
    }

private:
    static constexpr double kCell = 250.0; // scene units: 25 mm, a few small nets across
    static constexpr qint64 kMaxCells = 64;

    struct Cells
    {
        qint64 left = 0, top = 0, right = 0, bottom = 0;
        bool few = false;
    };

    // The cells an area grown by half the nearness distance covers: two areas are near exactly
    // when their grown areas meet, so they then share a cell. Nothing is filed for an area that
    // is not set, as it is near nothing.
    static Cells cellsOf(const Area& area)
    {
        // A unit more than half, so that rounding at a cell's edge can only add a candidate.
        const double half = kNear / 2 + 1.0;
        const double bounds[] = {area.left - half, area.top - half, area.right + half, area.bottom + half};
        for (double b : bounds) {
            if (!std::isfinite(b) || std::abs(b) > 1e12)
                return {};
        }
        Cells c;
        c.left = qint64(std::floor(bounds[0] / kCell));
        c.top = qint64(std::floor(bounds[1] / kCell));
        c.right = qint64(std::floor(bounds[2] / kCell));
        c.bottom = qint64(std::floor(bounds[3] / kCell));
        c.few = (c.right - c.left + 1) * (c.bottom - c.top + 1) <= kMaxCells;
        return c;
    }
    static quint64 key(qint64 x, qint64 y) { return (quint64(quint32(qint32(x))) << 32) | quint32(qint32(y)); }

    std::vector<Area> m_areas;
    std::vector<int> m_hues;
    std::vector<quint32> m_seen;
    quint32 m_round = 0;
    std::vector<int> m_wide;
    std::unordered_map<quint64, std::vector<int>> m_cells;
};

} // namespace

QHash<QString, QColor> colourNets(const Project& sheet, const QHash<QString, QColor>& kept)
{
    QHash<QString, Area> areas;
    for (const Net& net : sheet.nets) {
        Area& area = areas[net.name];
        for (const QList<QPointF>& polyline : net.segments) {
            for (const QPointF& p : polyline)
                area.grow(p);
        }
    }
    for (const Component& component : sheet.components) {
        for (const ComponentPin& pin : component.pins) {
            if (!pin.net.isEmpty() && areas.contains(pin.net))
                areas[pin.net].grow(pin.wireXy);
        }
    }

    QHash<QString, QColor> colours = kept;
    QStringList names;
    for (const Net& net : sheet.nets) {
        if (!colours.contains(net.name))
            names.append(net.name);
    }
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());

    // The coloured nets that take part in the comparison: the ones of this sheet with a hue.
    PlacedNets placed;
    for (auto it = colours.cbegin(); it != colours.cend(); ++it) {
        const auto area = areas.constFind(it.key());
        if (area != areas.cend() && it.value().hsvSaturation() > 60)
            placed.add(*area, it.value().hsvHue());
    }
    for (const QString& name : std::as_const(names)) {
        const int own = netHue(name);
        if (own < 0) {
            const QColor fixed = netColor(name);
            colours.insert(name, fixed);
            if (fixed.hsvSaturation() > 60)
                placed.add(areas.value(name), fixed.hsvHue());
            continue;
        }
        const Area area = areas.value(name);
        const QList<int> nearby = placed.huesNear(area);
        int best = own;
        int bestGap = gap(own, nearby);
        for (int step = kHueStep; bestGap < kApart && step < 360; step += kHueStep) {
            const int hue = (own + step) % 360;
            if (const int g = gap(hue, nearby); g > bestGap) {
                best = hue;
                bestGap = g;
            }
        }
        colours.insert(name, netColorOfHue(best));
        placed.add(area, best);
    }
    return colours;
}
