#include "canvas/netcolouring.h"

#include "canvas/itempainting.h"
#include "model/project.h"

#include <QList>

#include <algorithm>
#include <cstdlib>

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
    struct Placed
    {
        Area area;
        int hue;
    };
    QList<Placed> placed;
    for (auto it = colours.cbegin(); it != colours.cend(); ++it) {
        const auto area = areas.constFind(it.key());
        if (area != areas.cend() && it.value().hsvSaturation() > 60)
            placed.append({*area, it.value().hsvHue()});
    }
    for (const QString& name : std::as_const(names)) {
        const int own = netHue(name);
        if (own < 0) {
            const QColor fixed = netColor(name);
            colours.insert(name, fixed);
            if (fixed.hsvSaturation() > 60)
                placed.append({areas.value(name), fixed.hsvHue()});
            continue;
        }
        const Area area = areas.value(name);
        QList<int> nearby;
        for (const Placed& other : std::as_const(placed)) {
            if (area.near(other.area))
                nearby.append(other.hue);
        }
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
        placed.append({area, best});
    }
    return colours;
}
