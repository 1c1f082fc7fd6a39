/*
 * Turns the labelled wire pixels of each net into horizontal and vertical line segments. The pins
 * of a net select the wire components to trace; each component is thinned to a skeleton, its
 * straight runs are put on a grid, merged and joined at corners, and the result is treated as a
 * graph. Shortest paths between the pin anchors then decide which pieces stay, so branches that
 * lead to no pin fall away. Where that graph gives no usable path, the merged runs are returned as
 * they are. Label 0 means "no wire" throughout.
 */
#include "phase3/polylines.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <queue>
#include <set>
#include <string>
#include <tuple>

#include <opencv2/imgproc.hpp>

#include "phase3/wirecomponents.h"

namespace phase3 {

namespace {

constexpr int kGridStep = 15;
constexpr int kMinRun = 8;
constexpr int kTerminalReach = 60;

// The tracing sizes at the drawing's scale: the grid the runs are put on, the shortest run kept
// and how far an anchor may lie from the traced graph.
struct TraceSizes
{
    int step;
    int minRun;
    int reach;
};

TraceSizes traceSizes(const DrawingScale& scale)
{
    return {scale.px(kGridStep, 4), scale.px(kMinRun, 3), scale.px(kTerminalReach, 15)};
}

using Node = std::pair<int, int>; // (x, y), ordered by x then y
using EdgeKey = std::pair<Node, Node>;

// Nearest multiple of the step; the division is done in double so it does not truncate. With a
// step of 15, 22 goes to 15 and 23 goes to 30.
int grid(int v, int step)
{
    return step * roundHalfEven(v / double(step));
}

Polyline twoPoints(double x1, double y1, double x2, double y2)
{
    return {cv::Point2d(x1, y1), cv::Point2d(x2, y2)};
}

// Skeleton of one wire component, cut out around its bounding box. One row and column of
// paper around the component make the crop behave as the whole picture would.
cv::Mat componentSkeleton(const cv::Mat& labels, int label, cv::Rect bounds, cv::Point& origin)
{
    // The margin matters because cv::erode by default ignores pixels outside the image: ink
    // touching the crop's edge would not be thinned from that side.
    bounds.x -= 1;
    bounds.y -= 1;
    bounds.width += 2;
    bounds.height += 2;
    bounds &= cv::Rect(0, 0, labels.cols, labels.rows);
    // Read after clipping, so a component at the picture's left border gets x 0 and not -1. Adding
    // this origin to a skeleton position gives the picture position.
    origin = bounds.tl();
    if (bounds.empty())
        return cv::Mat();
    const cv::Mat mask = labels(bounds) == label;
    return skeletonize(mask);
}

// Without a statistics row for the label, the whole picture serves as bounds; that gives the same
// mask, just from a larger area.
cv::Rect labelBounds(const WireGraph& graph, int label)
{
    if (label < graph.stats.rows && graph.stats.cols >= 4)
        return {graph.stats.at<int>(label, cv::CC_STAT_LEFT), graph.stats.at<int>(label, cv::CC_STAT_TOP),
                graph.stats.at<int>(label, cv::CC_STAT_WIDTH), graph.stats.at<int>(label, cv::CC_STAT_HEIGHT)};
    return {0, 0, graph.labels.cols, graph.labels.rows};
}

// Horizontal, then vertical skeleton runs of at least the shortest run, put on the grid.
std::vector<Polyline> skeletonRuns(const cv::Mat& skel, cv::Point origin, const TraceSizes& sizes)
{
    std::vector<Polyline> out;
    // Limits both scans to the rows and columns that hold skeleton pixels.
    const cv::Rect box = cv::boundingRect(skel);
    if (box.empty())
        return out;
    for (int r = box.y; r < box.y + box.height; ++r) {
        const uchar* p = skel.ptr<uchar>(r);
        for (int c = box.x; c < box.x + box.width;) {
            if (!p[c]) {
                ++c;
                continue;
            }
            // `e` is the last set pixel of the run, inclusive, hence the + 1 in the length and in
            // the next start.
            int e = c;
            while (e + 1 < box.x + box.width && p[e + 1])
                ++e;
            // Also drops the places where this row merely crosses a vertical line, which are a
            // pixel or so long.
            if (e - c + 1 >= sizes.minRun) {
                const int gs = grid(c + origin.x, sizes.step), ge = grid(e + origin.x, sizes.step);
                const int gy = grid(r + origin.y, sizes.step);
                // Both ends may round to the same grid line. With a step of 15, a run from 8 to 20
                // collapses to 15 and is dropped, while one from 3 to 10 becomes 0 to 15.
                if (gs != ge)
                    out.push_back(twoPoints(gs, gy, ge, gy));
            }
            c = e + 1;
        }
    }
    // The same scan along columns. A slanted stroke breaks into short runs in both scans and so
    // tends to leave nothing.
    for (int c = box.x; c < box.x + box.width; ++c) {
        for (int r = box.y; r < box.y + box.height;) {
            if (!skel.at<uchar>(r, c)) {
                ++r;
                continue;
            }
            int e = r;
            while (e + 1 < box.y + box.height && skel.at<uchar>(e + 1, c))
                ++e;
            if (e - r + 1 >= sizes.minRun) {
                const int gs = grid(r + origin.y, sizes.step), ge = grid(e + origin.y, sizes.step);
                const int gx = grid(c + origin.x, sizes.step);
                if (gs != ge)
                    out.push_back(twoPoints(gx, gs, gx, ge));
            }
            r = e + 1;
        }
    }
    return out;
}

// The skeleton bends away from a line near an L-bend or a T, so the gridded runs of two wires
// that meet there can stop one grid step short of each other. A horizontal and a vertical run
// whose ends come within `reach` of the other are extended to meet.
std::vector<Polyline> joinNearCorners(std::vector<Polyline> runs, double reach)
{
    // Distances are tested on the untouched `runs` and extensions written to `out`, so one
    // extension does not bring further runs within reach and spread.
    std::vector<Polyline> out = runs;
    for (size_t i = 0; i < runs.size(); ++i) {
        const Polyline& h = runs[i];
        if (std::abs(h[0].y - h[1].y) >= 0.5)
            continue;
        const double y = h[0].y;
        for (size_t j = 0; j < runs.size(); ++j) {
            const Polyline& v = runs[j];
            if (std::abs(v[0].x - v[1].x) >= 0.5 || std::abs(v[0].y - v[1].y) < 0.5)
                continue;
            const double x = v[0].x;
            const double hLo = std::min(h[0].x, h[1].x), hHi = std::max(h[0].x, h[1].x);
            const double vLo = std::min(v[0].y, v[1].y), vHi = std::max(v[0].y, v[1].y);
            // Runs that already touch need nothing. With a reach of 15, a horizontal run from x 0
            // to 45 at y 30 and a vertical one at x 60 from y 30 to 90 pass the test, and the
            // horizontal run grows to x 60.
            const bool meet = x >= hLo && x <= hHi && y >= vLo && y <= vHi;
            if (meet || x < hLo - reach || x > hHi + reach || y < vLo - reach || y > vHi + reach)
                continue;
            Polyline& ho = out[i];
            Polyline& vo = out[j];
            // Starts from the current ends in `out`, so a run that meets several others keeps its
            // earlier extensions.
            ho = twoPoints(std::min({ho[0].x, ho[1].x, x}), y, std::max({ho[0].x, ho[1].x, x}), y);
            vo = twoPoints(x, std::min({vo[0].y, vo[1].y, y}), x, std::max({vo[0].y, vo[1].y, y}));
        }
    }
    // Extended runs can now overlap or touch others on the same line, so they are merged once
    // more.
    return simplifyPolyline(out, reach);
}

std::vector<Polyline> traceComponent(const WireGraph& graph, int label, const std::vector<cv::Point2d>& anchors)
{
    cv::Point origin;
    const cv::Mat skel = componentSkeleton(graph.labels, label, labelBounds(graph, label), origin);
    if (skel.empty())
        return {};
    const TraceSizes sizes = traceSizes(graph.scale);
    const std::vector<Polyline> runs = skeletonRuns(skel, origin, sizes);
    if (runs.empty())
        return {};
    // Merging first closes small breaks along a line, so that corners are joined between whole
    // lines; the walk comes last because it needs the lines to meet to see them as connected.
    return walkSkeletonGraph(joinNearCorners(simplifyPolyline(runs, sizes.step), sizes.step), anchors, graph.scale);
}

// Points into the caller's detections and owns nothing; the list must not be resized while a
// reference is held.
struct PinRef
{
    const Detection* detection = nullptr;
    const DetectionPin* pin = nullptr;
};

// Component label of the wire at a pin, or 0. Only ground and supply symbols get the second
// attempt, which goes by the symbol as a whole and not by the pin.
int pinLabel(const PinRef& ref, const WireGraph& graph)
{
    int label = assignPinComponent(*ref.pin, *ref.detection, graph, graph.scale.px(22, 6), true);
    if (label == 0 && (ref.detection->className == "gnd" || ref.detection->className == "pwr"))
        label = ringDominantLabel(*ref.detection, graph, graph.scale.px(6, 2), true);
    return label;
}

// Both coordinates at zero mean that no wire point was set; one non-zero coordinate is enough, so
// (0, 40) is used as a wire point.
cv::Point2d anchorOf(const DetectionPin& pin)
{
    if (pin.wireX != 0.0 || pin.wireY != 0.0)
        return {pin.wireX, pin.wireY};
    return {pin.x, pin.y};
}

} // namespace

// Morphological skeleton: each pass keeps what an opening would remove, then erodes by one more
// pixel. On a long line three pixels wide, the first pass keeps just the corners and the second
// keeps the centre row, which has nothing left to erode to.
cv::Mat skeletonize(const cv::Mat& mask)
{
    // The comparison creates a new 0/255 image, so the caller's mask is not modified.
    cv::Mat img = mask != 0;
    cv::Mat skel(img.size(), CV_8U, cv::Scalar(0));
    const cv::Mat cross = cv::getStructuringElement(cv::MORPH_CROSS, {3, 3});
    cv::Mat eroded, opened;
    // Each pass peels one pixel from every side. The bound of 64 passes limits the work on large
    // filled areas, whose remaining core is then not added.
    for (int i = 0; i < 64; ++i) {
        cv::erode(img, eroded, cross);
        cv::dilate(eroded, opened, cross);
        cv::subtract(img, opened, opened);
        cv::bitwise_or(skel, opened, skel);
        std::swap(img, eroded);
        if (cv::countNonZero(img) == 0)
            break;
    }
    return skel;
}

// Merges pieces lying on the same line when the space between them is at most `gap`. Just the
// first and last point of a polyline count, and slanted ones are dropped. Horizontal results come
// first, ordered by y, then vertical ones by x.
std::vector<Polyline> simplifyPolyline(const std::vector<Polyline>& polylines, double gap)
{
    // Keyed by the rounded position of the line, so tiny differences do not keep pieces of one
    // line apart; the values are start and end along it.
    std::map<double, std::vector<std::pair<double, double>>> horizontal, vertical;
    for (const Polyline& pl : polylines) {
        if (pl.size() < 2)
            continue;
        const cv::Point2d a = pl.front(), b = pl.back();
        if (std::abs(a.y - b.y) < 0.5)
            horizontal[roundTo1Decimal(a.y)].emplace_back(std::min(a.x, b.x), std::max(a.x, b.x));
        else if (std::abs(a.x - b.x) < 0.5)
            vertical[roundTo1Decimal(a.x)].emplace_back(std::min(a.y, b.y), std::max(a.y, b.y));
    }
    std::vector<Polyline> out;
    auto merge = [&](auto& byKey, bool isHorizontal) {
        for (auto& [key, intervals] : byKey) {
            std::sort(intervals.begin(), intervals.end());
            std::vector<std::pair<double, double>> merged;
            for (const auto& iv : intervals) {
                // Sorted by start, so comparing with the last merged interval is enough. With a
                // gap of 15, 0 to 30 and 45 to 60 become 0 to 60, but a start at 46 stays
                // separate. The max keeps a long interval from being cut by one inside it.
                if (!merged.empty() && iv.first <= merged.back().second + gap)
                    merged.back().second = std::max(merged.back().second, iv.second);
                else
                    merged.push_back(iv);
            }
            for (const auto& [s, e] : merged) {
                if (e <= s)
                    continue;
                out.push_back(isHorizontal ? twoPoints(s, key, e, key) : twoPoints(key, s, key, e));
            }
        }
    };
    merge(horizontal, true);
    merge(vertical, false);
    return out;
}

// Keeps the parts of the segments that lie on shortest paths between anchors. With fewer than two
// anchors there is no path to look for, so the input comes back unchanged, as it does when no
// edge, terminal pair or path results.
std::vector<Polyline> walkSkeletonGraph(const std::vector<Polyline>& polylines, const std::vector<cv::Point2d>& anchors,
                                        const DrawingScale& scale)
{
    const TraceSizes sizes = traceSizes(scale);
    if (polylines.empty() || anchors.size() < 2)
        return polylines;

    struct Segment
    {
        bool horizontal = true;
        int fixed = 0; // y of a horizontal segment, x of a vertical one
        int lo = 0;
        int hi = 0;
        // Positions along the segment where it is cut into graph edges: its ends, crossings and
        // anchors.
        std::vector<int> stops;
    };
    std::vector<Segment> segments;
    for (const Polyline& pl : polylines) {
        if (pl.size() < 2)
            continue;
        const int x1 = roundHalfEven(pl.front().x), y1 = roundHalfEven(pl.front().y);
        const int x2 = roundHalfEven(pl.back().x), y2 = roundHalfEven(pl.back().y);
        if (x1 == x2 && y1 == y2)
            continue;
        Segment s;
        if (y1 == y2) {
            s = {true, y1, std::min(x1, x2), std::max(x1, x2), {}};
        } else if (x1 == x2) {
            s = {false, x1, std::min(y1, y2), std::max(y1, y2), {}};
        } else {
            continue;
        }
        s.stops = {s.lo, s.hi};
        segments.push_back(std::move(s));
    }
    for (Segment& h : segments) {
        if (!h.horizontal)
            continue;
        for (Segment& v : segments) {
            if (v.horizontal)
                continue;
            // The limits are inclusive, so a corner where two ends touch connects as well as a
            // crossing does. Both segments get the stop, otherwise they would share no node.
            if (v.fixed >= h.lo && v.fixed <= h.hi && h.fixed >= v.lo && h.fixed <= v.hi) {
                h.stops.push_back(v.fixed);
                v.stops.push_back(h.fixed);
            }
        }
    }
    // Rounded to integers like the segments, so that nodes can be compared exactly.
    std::vector<Node> anchorNodes;
    for (const cv::Point2d& a : anchors)
        anchorNodes.emplace_back(roundHalfEven(a.x), roundHalfEven(a.y));
    for (Segment& s : segments)
        for (const Node& a : anchorNodes) {
            const int along = s.horizontal ? a.first : a.second;
            const int across = s.horizontal ? a.second : a.first;
            // Makes an anchor on the line a node of its own, so a path can end there and not at
            // the next corner.
            if (across == s.fixed && along >= s.lo && along <= s.hi)
                s.stops.push_back(along);
        }

    std::map<EdgeKey, int> edges;
    for (Segment& s : segments) {
        // Neighbouring stops become edges: 0, 60, 45 and 15 sort to 0, 15, 45, 60 and give edges
        // of 15, 30 and 15. Repeated stops, as at a corner, are skipped.
        std::sort(s.stops.begin(), s.stops.end());
        for (size_t i = 0; i + 1 < s.stops.size(); ++i) {
            const int a = s.stops[i], b = s.stops[i + 1];
            if (a == b)
                continue;
            const Node p = s.horizontal ? Node(a, s.fixed) : Node(s.fixed, a);
            const Node q = s.horizontal ? Node(b, s.fixed) : Node(s.fixed, b);
            // The smaller node goes first, so an edge has one key whichever way it is met.
            const EdgeKey key = p < q ? EdgeKey(p, q) : EdgeKey(q, p);
            const int w = b - a;
            const auto it = edges.find(key);
            if (it == edges.end() || w < it->second)
                edges[key] = w;
        }
    }
    if (edges.empty())
        return polylines;

    std::map<Node, std::vector<std::pair<Node, int>>> adjacency;
    for (const auto& [key, w] : edges) {
        adjacency[key.first].emplace_back(key.second, w);
        adjacency[key.second].emplace_back(key.first, w);
    }

    std::vector<Node> terminals;
    for (const Node& a : anchorNodes) {
        if (adjacency.count(a)) {
            terminals.push_back(a);
            continue;
        }
        // An anchor off the graph moves to the nearest node by horizontal plus vertical distance,
        // or is dropped beyond the reach. On a tie the first node in x, y order stays.
        const Node* best = nullptr;
        int bestD = 0;
        for (const auto& [node, nbrs] : adjacency) {
            const int d = std::abs(node.first - a.first) + std::abs(node.second - a.second);
            if (!best || d < bestD) {
                best = &node;
                bestD = d;
            }
        }
        if (best && bestD <= sizes.reach)
            terminals.push_back(*best);
    }
    if (terminals.size() < 2)
        return polylines;

    std::set<EdgeKey> used;
    using QueueItem = std::tuple<long long, int, int>;
    // Dijkstra's search from each terminal except the last, whose pairs the earlier ones have
    // covered. Ties in the queue resolve by x, then y, so the result is repeatable.
    for (size_t i = 0; i + 1 < terminals.size(); ++i) {
        std::map<Node, long long> dist;
        std::map<Node, Node> pred;
        std::priority_queue<QueueItem, std::vector<QueueItem>, std::greater<QueueItem>> queue;
        dist[terminals[i]] = 0;
        queue.emplace(0, terminals[i].first, terminals[i].second);
        while (!queue.empty()) {
            const auto [d, x, y] = queue.top();
            queue.pop();
            const Node n(x, y);
            // A shorter way to this node was found after the entry was queued; the entry is
            // outdated.
            if (d > dist[n])
                continue;
            for (const auto& [next, w] : adjacency[n]) {
                const long long nd = d + w;
                const auto it = dist.find(next);
                if (it == dist.end() || nd < it->second) {
                    dist[next] = nd;
                    pred[next] = n;
                    queue.emplace(nd, next.first, next.second);
                }
            }
        }
        for (size_t j = i + 1; j < terminals.size(); ++j) {
            // Terminals in a separate piece of the graph have no distance and are passed over.
            if (!dist.count(terminals[j]))
                continue;
            Node at = terminals[j];
            // Follows the predecessors back to the start. Two anchors on the same node give no
            // edges, and the set stores an edge shared by several paths once.
            while (at != terminals[i]) {
                const Node from = pred.at(at);
                used.insert(from < at ? EdgeKey(from, at) : EdgeKey(at, from));
                at = from;
            }
        }
    }
    if (used.empty())
        return polylines;
    std::vector<Polyline> paths;
    for (const EdgeKey& e : used)
        paths.push_back(twoPoints(e.first.first, e.first.second, e.second.first, e.second.second));
    // Joins the short edges between stops back into long lines.
    return simplifyPolyline(paths, sizes.step);
}

void traceWirePolylines(std::vector<DetectedNet>& nets, const std::vector<Detection>& detections,
                        const WireGraph& graph)
{
    // Finds the pin behind a net member by reference and pin number. If two pins share both, the
    // later one is used.
    std::map<std::pair<std::string, std::string>, PinRef> index;
    for (const Detection& d : detections) {
        if (!d.refdes || d.refdes->empty())
            continue;
        for (const DetectionPin& pin : d.pins)
            index[{*d.refdes, pin.number}] = {&d, &pin};
    }

    // Per net, the labels of its pins in member order (0 where a pin found none). Only power
    // nets, which may span several wire groups, look past the first pin with a wire.
    std::vector<std::vector<std::pair<int, cv::Point2d>>> pinLabels(nets.size());
    std::vector<int> primary(nets.size(), 0);
    for (size_t n = 0; n < nets.size(); ++n) {
        // Names starting with "Net-(" are the automatic ones; any other name is taken as a power
        // net.
        const bool wholeNet = nets[n].name.rfind("Net-(", 0) != 0;
        for (const auto& member : nets[n].pins) {
            const auto it = index.find(member);
            if (it == index.end())
                continue;
            // Once an automatic net has its component, its remaining pins skip the label search
            // and get 0, but their anchors are still recorded.
            const int label = (primary[n] == 0 || wholeNet) ? pinLabel(it->second, graph) : 0;
            pinLabels[n].emplace_back(label, anchorOf(*it->second.pin));
            if (primary[n] == 0 && label > 0)
                primary[n] = label;
        }
    }
    // Filled from all nets before tracing starts, so a power net cannot take a component that is
    // another net's first choice, whatever their order. A 0 in it does no harm, since just labels
    // above 0 are looked up.
    std::set<int> claimed(primary.begin(), primary.end());

    for (size_t n = 0; n < nets.size(); ++n) {
        DetectedNet& net = nets[n];
        net.segments.clear();
        if (primary[n] == 0)
            continue;
        // Further components of this net, without repeats: pin labels 3, 0, 7, 3 give 3 as primary
        // and 7 as extra, unless 7 is claimed.
        std::vector<int> extra;
        for (const auto& [label, anchor] : pinLabels[n])
            if (label > 0 && !claimed.count(label) && std::find(extra.begin(), extra.end(), label) == extra.end())
                extra.push_back(label);
        // With a single component every anchor is passed on, including those of pins labelled 0;
        // the reach test in the walk drops those too far away.
        if (extra.empty()) {
            std::vector<cv::Point2d> anchors;
            for (const auto& [label, anchor] : pinLabels[n])
                anchors.push_back(anchor);
            net.segments = traceComponent(graph, primary[n], anchors);
            continue;
        }
        // A net over several wire groups: each group is traced between its own pins.
        extra.insert(extra.begin(), primary[n]);
        for (int label : extra) {
            // Claimed at once, so that a later net does not trace the same component again.
            claimed.insert(label);
            std::vector<cv::Point2d> anchors;
            for (const auto& [l, anchor] : pinLabels[n])
                if (l == label)
                    anchors.push_back(anchor);
            for (Polyline& pl : traceComponent(graph, label, anchors))
                net.segments.push_back(std::move(pl));
        }
    }
}

} // namespace phase3
