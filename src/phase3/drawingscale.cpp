/*
 * Estimates how small a sheet is drawn from the typical size of its detected parts, then scales
 * pixel distances to match. The factor stays between 0.25 and 1, so distances shrink for small
 * drawings but never grow for large ones.
 */
#include "phase3/drawingscale.h"

#include <algorithm>
#include <cmath>

#include "phase3/classtables.h"

namespace phase3 {

namespace {

constexpr double kNativePartLength = 60.0;
constexpr double kNativeShortSide = 20.0;
constexpr double kSmallest = 0.25;

// The lower middle of the values, so that a sheet of two part sizes takes the smaller one.
double median(std::vector<double> values)
{
    // Needs at least one value. Four values give index 1, the second smallest.
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>((values.size() - 1) / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

} // namespace

int DrawingScale::px(int native, int minimum) const
{
    if (factor >= 1.0)
        return std::max(native, minimum);
    // At factor 0.25, 8 native pixels become 2, which a minimum of 3 raises to 3.
    return std::max(roundHalfEven(native * factor), minimum);
}

DrawingScale measureDrawingScale(const std::vector<Detection>& detections)
{
    std::vector<double> lengths, shortSides;
    for (const Detection& d : detections) {
        const double w = std::abs(d.x2 - d.x1), h = std::abs(d.y2 - d.y1);
        // NaN must stay out, as it would break the ordering the median relies on.
        if (!std::isfinite(w) || !std::isfinite(h) || w < 1.0 || h < 1.0)
            continue;
        if (twoPinClasses.count(d.className))
            lengths.push_back(std::max(w, h));
        shortSides.push_back(std::min(w, h));
    }
    DrawingScale scale;
    if (!lengths.empty())
        scale.factor = median(lengths) / kNativePartLength;
    else if (!shortSides.empty())
        scale.factor = median(shortSides) / kNativeShortSide;
    scale.factor = std::clamp(scale.factor, kSmallest, 1.0);
    return scale;
}

} // namespace phase3
