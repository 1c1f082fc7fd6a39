/*
 * Gives each detection a layout centre and orientation, and each of its pins a point on the wires.
 * For a pin with a known box side, the strip of wire labels just outside that side is searched
 * first; a nearest-label search and then the pin's own rounded position are the fallbacks. The
 * orientation comes from the sides the pins sit on, not from the snapped points. Results are
 * written into the detections passed in, while the label picture is only read.
 */
#include "phase3/layout.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>

#include "phase3/wirecomponents.h"

namespace phase3 {

namespace {

constexpr int kStripWidth = 14;
constexpr int kRescueRadius = 80;

std::string orientationOf(const Detection& d)
{
    // A set, so a side counts once however many pins it holds: five pins on the left and one on
    // top give h = 1 and v = 1, a tie that keeps the raw orientation.
    std::set<std::string> edges;
    for (const auto& [number, edge] : d.pinEdge)
        if (edge && !edge->empty())
            edges.insert(*edge);
    if (edges.empty())
        return d.rawOrientation;
    const bool L = edges.count("left"), R = edges.count("right");
    const bool T = edges.count("top"), B = edges.count("bottom");
    const bool H = L || R, V = T || B;
    const int h = int(L) + int(R), v = int(T) + int(B);
    // For these two classes pins on both axes settle nothing: the raw orientation stands, without
    // the majority vote used below.
    if (d.className == "gnd" || d.className == "pwr") {
        if (V && !H)
            return "vertical";
        if (H && !V)
            return "horizontal";
        return d.rawOrientation;
    }
    if (H && !V)
        return "horizontal";
    if (V && !H)
        return "vertical";
    // Sides on both axes: left, right and top give h = 2 against v = 1, so horizontal.
    if (H && V) {
        if (h > v)
            return "horizontal";
        if (h < v)
            return "vertical";
    }
    return d.rawOrientation;
}

} // namespace

// Finds the pixel of one wire label in the strip `width` pixels deep outside the named side,
// favouring pixels level with the pin. Not found for an unknown side name, an empty strip or a
// strip without labels.
StripHit sideStripLabels(const Detection& detection, const std::string& edge, const cv::Mat& labels, int width,
                         const DetectionPin& pin, int preferredLabel)
{
    const int X1 = roundHalfEven(detection.x1), Y1 = roundHalfEven(detection.y1);
    const int X2 = roundHalfEven(detection.x2), Y2 = roundHalfEven(detection.y2);
    const int PX = roundHalfEven(pin.x), PY = roundHalfEven(pin.y);
    const int rows = labels.rows, cols = labels.cols;
    int r0 = 0, r1 = 0, c0 = 0, c1 = 0, refX = 0, refY = 0;
    bool alongRow = false; // the side runs along a row ("top", "bottom")
    if (edge == "top") {
        r0 = std::max(0, Y1 - width);
        r1 = Y1;
        c0 = X1;
        c1 = X2;
        refX = PX;
        refY = Y1;
        alongRow = true;
    } else if (edge == "bottom") {
        r0 = Y2;
        r1 = std::min(rows, Y2 + width);
        c0 = X1;
        c1 = X2;
        refX = PX;
        refY = Y2;
        alongRow = true;
    } else if (edge == "left") {
        r0 = Y1;
        r1 = Y2;
        c0 = std::max(0, X1 - width);
        c1 = X1;
        refX = X1;
        refY = PY;
    } else if (edge == "right") {
        r0 = Y1;
        r1 = Y2;
        c0 = X2;
        c1 = std::min(cols, X2 + width);
        refX = X2;
        refY = PY;
    } else {
        return {};
    }
    // The branches bound only the outer end of the strip; a box reaching past the picture needs
    // all four limits clamped before rows are read.
    r0 = std::clamp(r0, 0, rows);
    r1 = std::clamp(r1, 0, rows);
    c0 = std::clamp(c0, 0, cols);
    c1 = std::clamp(c1, 0, cols);
    if (r0 >= r1 || c0 >= c1)
        return {};

    std::map<int, int> hist;
    for (int r = r0; r < r1; ++r) {
        const int* p = labels.ptr<int>(r);
        for (int c = c0; c < c1; ++c)
            if (p[c] > 0)
                ++hist[p[c]];
    }
    if (hist.empty())
        return {};
    int target = 0;
    // The preferred label wins only if it occurs in the strip; otherwise the most frequent label
    // does, the lowest number on a tie, as the map iterates in ascending order.
    if (preferredLabel > 0 && hist.count(preferredLabel)) {
        target = preferredLabel;
    } else {
        int best = -1;
        for (const auto& [label, count] : hist)
            if (count > best) {
                target = label;
                best = count;
            }
    }

    // A pin far outside the picture puts the reference up to 1e9 pixels away: 64 dx² then
    // exceeds 64 bits.
    using Cost = __int128;
    StripHit hit;
    Cost bestCost = 0;
    for (int r = r0; r < r1; ++r) {
        const int* p = labels.ptr<int>(r);
        for (int c = c0; c < c1; ++c) {
            if (p[c] != target)
                continue;
            const Cost dx = Cost(c) - refX, dy = Cost(r) - refY;
            // A pixel of offset along the side weighs as much as eight away from it. On a top
            // side, 2 along and 0 away costs 256, while 0 along and 14 away costs 196 and wins.
            const Cost cost = alongRow ? dy * dy + 64 * dx * dx : 64 * dy * dy + dx * dx;
            if (!hit.found || cost < bestCost) {
                hit = {c, r, true};
                bestCost = cost;
            }
        }
    }
    return hit;
}

// With a side hit, the wire gives only the coordinate along the side; the other is the box's edge,
// so the point stays on the outline.
cv::Point snapPinToWire(const DetectionPin& pin, const Detection& detection, const WireGraph& graph)
{
    const auto it = detection.pinEdge.find(pin.number);
    if (it != detection.pinEdge.end() && it->second && !it->second->empty()) {
        const std::string& edge = *it->second;
        const int label = assignPinComponent(pin, detection, graph, graph.scale.px(22, 6), true);
        const StripHit hit = sideStripLabels(detection, edge, graph.labels, graph.scale.px(kStripWidth, 4), pin, label);
        if (hit.found) {
            if (edge == "top")
                return {hit.x, roundHalfEven(detection.y1)};
            if (edge == "bottom")
                return {hit.x, roundHalfEven(detection.y2)};
            if (edge == "left")
                return {roundHalfEven(detection.x1), hit.y};
            // Only "right" can reach this, since other names never yield a hit.
            return {roundHalfEven(detection.x2), hit.y};
        }
    }
    const LabelHit n = nearestLabel(pin, graph.labels, graph.scale.px(kRescueRadius, 20));
    if (n.found && n.label > 0)
        return {n.x, n.y};
    return {roundHalfEven(pin.x), roundHalfEven(pin.y)};
}

void deriveLayoutAndSnap(std::vector<Detection>& detections, const WireGraph* graph)
{
    for (Detection& d : detections) {
        d.layoutX = roundTo1Decimal((d.x1 + d.x2) * 0.5);
        d.layoutY = roundTo1Decimal((d.y1 + d.y2) * 0.5);
        for (DetectionPin& pin : d.pins) {
            // Without a graph the pin's rounded position stands in, so wireX and wireY are set
            // either way.
            const cv::Point p =
                graph ? snapPinToWire(pin, d, *graph) : cv::Point(roundHalfEven(pin.x), roundHalfEven(pin.y));
            pin.wireX = p.x;
            pin.wireY = p.y;
        }
        d.layoutOrientation = orientationOf(d);
    }
}

} // namespace phase3
