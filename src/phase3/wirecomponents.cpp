/*
 * Decides which connected wire component belongs to a box side, to a box as a whole or to a pin.
 * Labels are counted in strips or windows around the box or pin, ranked by their pixel counts, and
 * the candidates can then be checked in that order by scanSideComponents, which looks at how the
 * wire meets the box edge. The helpers read clipped views of the label picture, so strip positions
 * need the strip's origin added to become image positions. The graph is only read, and its labels
 * must be 32-bit integers because rows are accessed as int. A label result of 0 means no
 * component, and a position of -1 means the label was not met.
 */
#include "phase3/wirecomponents.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iostream>

#include "phase3/classtables.h"

namespace phase3 {

namespace {

// Side validation arguments shared by every caller in this file; the depths are native sizes,
// taken at the graph's scale.
constexpr int kScanOuterDepth = 35;
constexpr int kScanInnerDepth = 24;
// At 0 the fraction comparisons cannot reject anything, so the number of available lines and the
// unbroken run at the edge decide.
constexpr double kScanMinOuterFraction = 0.0;
// Share of the lines just inside the edge that must hold ink: of 24 lines, 10 are enough (0.417)
// and 9 are not (0.375).
constexpr double kScanMinInkFraction = 0.4;
// Gives a band of five pixels, from two before to two after the position. It is not scaled with
// the drawing.
constexpr int kScanHalfBand = 2;

// The order matters in ringDominantLabel, where the sides are tried in this sequence.
const char* const kSides[] = {"top", "bottom", "left", "right"};

// Box corners in whole pixels. The strips use x2 and y2 as exclusive ends.
struct IntBox
{
    int x1 = 0;
    int y1 = 0;
    int x2 = 0;
    int y2 = 0;
};

IntBox roundedBox(const Detection& d)
{
    return {roundHalfEven(d.x1), roundHalfEven(d.y1), roundHalfEven(d.x2), roundHalfEven(d.y2)};
}

// A clipped view together with the image position of its top-left pixel.
struct Strip
{
    // Shares its pixels with the source image; nothing is copied.
    cv::Mat view;
    int row0 = 0;
    int col0 = 0;
};

// The origin is clamped in the same way as in clipRoi, so index i of the view is image row row0 +
// i even when the requested range starts above the picture.
Strip clipStrip(const cv::Mat& image, int rowBegin, int rowEnd, int colBegin, int colEnd)
{
    Strip s;
    s.row0 = std::clamp(rowBegin, 0, image.rows);
    s.col0 = std::clamp(colBegin, 0, image.cols);
    s.view = clipRoi(image, rowBegin, rowEnd, colBegin, colEnd);
    return s;
}

// Any other text counts as a vertical side, so callers that accept arbitrary text must check it
// themselves.
bool horizontalSide(const std::string& side)
{
    return side == "top" || side == "bottom";
}

// The strip of a side reaching outerDepth outside and innerDepth inside the box edge.
Strip sideStrip(const cv::Mat& labels, const IntBox& b, const std::string& side, int outerDepth, int innerDepth)
{
    // With y1 = 100, an outer depth of 8 and an inner depth of 4, the top strip covers rows 92 to
    // 103.
    if (side == "top")
        return clipStrip(labels, b.y1 - outerDepth, b.y1 + innerDepth, b.x1, b.x2);
    if (side == "bottom")
        return clipStrip(labels, b.y2 - innerDepth, b.y2 + outerDepth, b.x1, b.x2);
    if (side == "left")
        return clipStrip(labels, b.y1, b.y2, b.x1 - outerDepth, b.x1 + innerDepth);
    if (side == "right")
        return clipStrip(labels, b.y1, b.y2, b.x2 - innerDepth, b.x2 + outerDepth);
    // An unknown side gives an empty view, which callers treat as a side without wire.
    return {};
}

// Histogram entries as (label, count), greatest count first, ties in ascending label order.
std::vector<std::pair<int, int>> sortedByCount(const std::map<int, int>& hist)
{
    // The map iterates in ascending label order and the sort is stable, which is what settles
    // ties.
    std::vector<std::pair<int, int>> pairs(hist.begin(), hist.end());
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    return pairs;
}

// Lines of a region: rows when lines run along a top or bottom side, columns otherwise.
int lineCount(const cv::Mat& region, bool rowsAreLines)
{
    if (region.empty())
        return 0;
    return rowsAreLines ? region.rows : region.cols;
}

int linesWithLabel(const cv::Mat& region, bool rowsAreLines, int label)
{
    if (region.empty())
        return 0;
    // The flag is negated because labelPresenceBits asks for columns, whereas rowsAreLines asks
    // for rows. Each line counts once, however thick the stroke is.
    const std::vector<bool> bits = labelPresenceBits(region, !rowsAreLines, label);
    return static_cast<int>(std::count(bits.begin(), bits.end(), true));
}

int linesWithInk(const cv::Mat& region, bool rowsAreLines)
{
    if (region.empty())
        return 0;
    int hits = 0;
    if (rowsAreLines) {
        for (int r = 0; r < region.rows; ++r)
            hits += cv::countNonZero(region.row(r)) > 0 ? 1 : 0;
    } else {
        for (int c = 0; c < region.cols; ++c)
            hits += cv::countNonZero(region.col(c)) > 0 ? 1 : 0;
    }
    return hits;
}

bool regionHasLabel(const cv::Mat& region, int label)
{
    for (int r = 0; r < region.rows; ++r) {
        const int* p = region.ptr<int>(r);
        for (int c = 0; c < region.cols; ++c)
            if (p[c] == label)
                return true;
    }
    return false;
}

// Name for log output: the reference if there is one, otherwise a question mark and the detection
// index, such as ?3.
std::string pinOwnerName(const Detection& d)
{
    if (d.refdes)
        return *d.refdes;
    // Appended rather than prefixed: "?" + string trips a false -Wrestrict in GCC 12.
    std::string name = "?";
    name += std::to_string(d.detIndex);
    return name;
}

} // namespace

// The ends are exclusive and each bound is clamped on its own, so rows -10 to 5 become rows 0 to
// 4. A range that is reversed or wholly outside gives an empty Mat; a cv::Rect beyond the image
// would make OpenCV throw. The result is a view on the same pixels.
cv::Mat clipRoi(const cv::Mat& image, int rowBegin, int rowEnd, int colBegin, int colEnd)
{
    const int r0 = std::clamp(rowBegin, 0, image.rows);
    const int r1 = std::clamp(rowEnd, 0, image.rows);
    const int c0 = std::clamp(colBegin, 0, image.cols);
    const int c1 = std::clamp(colEnd, 0, image.cols);
    if (r0 >= r1 || c0 >= c1)
        return cv::Mat();
    return image(cv::Rect(c0, r0, c1 - c0, r1 - r0));
}

// Background is left out, so an empty map means that the region holds no wire.
std::map<int, int> labelHistogram(const cv::Mat& labels)
{
    std::map<int, int> hist;
    for (int r = 0; r < labels.rows; ++r) {
        const int* p = labels.ptr<int>(r);
        for (int c = 0; c < labels.cols; ++c)
            if (p[c] > 0)
                ++hist[p[c]];
    }
    return hist;
}

// Pixels of the label per row or per column; index 0 is the first line of the view, not of the
// picture.
std::vector<int> labelCountProfile(const cv::Mat& labels, bool perRow, int label)
{
    if (labels.empty())
        return {};
    std::vector<int> profile(perRow ? labels.rows : labels.cols, 0);
    for (int r = 0; r < labels.rows; ++r) {
        const int* p = labels.ptr<int>(r);
        for (int c = 0; c < labels.cols; ++c)
            if (p[c] == label)
                ++profile[perRow ? r : c];
    }
    return profile;
}

// Note the flag: true means one bit per column, the opposite sense of perRow in labelCountProfile.
std::vector<bool> labelPresenceBits(const cv::Mat& labels, bool perColumn, int label)
{
    if (labels.empty())
        return {};
    std::vector<bool> bits(perColumn ? labels.cols : labels.rows, false);
    for (int r = 0; r < labels.rows; ++r) {
        const int* p = labels.ptr<int>(r);
        for (int c = 0; c < labels.cols; ++c)
            if (p[c] == label)
                bits[perColumn ? c : r] = true;
    }
    return bits;
}

// The first maximum wins, so {2, 5, 5} gives 1. An empty list also gives 0, so callers must rule
// that out if the difference matters.
int argmaxIndex(const std::vector<int>& values)
{
    if (values.empty())
        return 0;
    return static_cast<int>(std::max_element(values.begin(), values.end()) - values.begin());
}

// Returns the image position of the non-empty bin closest to target, the lower one on a tie, or
// the fullest bin when target is negative. For the profile {0, 3, 0, 4} with offset 10, target 12
// gives 11 (11 and 13 are equally near) and target -1 gives 13. With no positive bin the result is
// -1.
int nearestPositiveBin(const std::vector<int>& profile, int offset, int target)
{
    if (std::none_of(profile.begin(), profile.end(), [](int v) { return v > 0; }))
        return -1;
    if (target < 0)
        return offset + argmaxIndex(profile);
    int best = -1;
    long long bestDist = 0;
    for (int i = 0; i < static_cast<int>(profile.size()); ++i) {
        if (profile[i] <= 0)
            continue;
        const long long dist = std::llabs(static_cast<long long>(offset) + i - target);
        if (best < 0 || dist < bestDist) {
            best = i;
            bestDist = dist;
        }
    }
    return offset + best;
}

std::string sideOfPoint(const DetectionPin& pin, const Detection& d)
{
    const double dx = pin.x - (d.x1 + d.x2) / 2.0;
    const double hw = (d.x2 - d.x1) / 2.0;
    const double dy = pin.y - (d.y1 + d.y2) / 2.0;
    const double hh = (d.y2 - d.y1) / 2.0;
    if (std::abs(dx) / std::max(hw, 1.0) >= std::abs(dy) / std::max(hh, 1.0))
        return dx < 0 ? "left" : "right";
    return dy < 0 ? "top" : "bottom";
}

// The position runs along the side: x for top and bottom, y for left and right.
SidePosition sideAndPosition(const DetectionPin& pin, const Detection& d)
{
    SidePosition sp;
    sp.side = sideOfPoint(pin, d);
    sp.position = horizontalSide(sp.side) ? roundHalfEven(pin.x) : roundHalfEven(pin.y);
    return sp;
}

// Searches square rings of growing size and stops at the first one holding wire. A pixel 3 right
// and 3 down (ring 3) therefore wins over one 4 straight to the right (ring 4); distance decides
// only within a ring.
LabelHit nearestLabel(const DetectionPin& pin, const cv::Mat& labels, int radius)
{
    const int px = roundHalfEven(pin.x);
    const int py = roundHalfEven(pin.y);
    if (labels.empty() || px < 0 || py < 0 || px >= labels.cols || py >= labels.rows)
        return {};
    if (labels.at<int>(py, px) > 0)
        return {labels.at<int>(py, px), px, py, true};
    for (int r = 1; r <= radius; ++r) {
        const int r0 = std::max(py - r, 0);
        const int r1 = std::min(py + r + 1, labels.rows);
        const int c0 = std::max(px - r, 0);
        const int c1 = std::min(px + r + 1, labels.cols);
        // Only the ring of the square is new; scanning it in row-major order keeps the
        // first-met tie rule of a full scan because inner pixels held no wire.
        LabelHit best;
        long long bestD = 0;
        auto consider = [&](const int* p, int row, int col) {
            if (p[col] <= 0)
                return;
            const long long d =
                static_cast<long long>(col - px) * (col - px) + static_cast<long long>(row - py) * (row - py);
            // The strict comparison keeps the first pixel met among equally near ones.
            if (!best.found || d < bestD) {
                best = {p[col], col, row, true};
                bestD = d;
            }
        };
        for (int row = r0; row < r1; ++row) {
            const int* p = labels.ptr<int>(row);
            // Only the ring's own top and bottom rows are scanned in full. When the top row lies
            // above the picture, the clamped row 0 fails this test and is rightly treated as a row
            // that has just the two end columns.
            if (row == py - r || row == py + r) {
                for (int col = c0; col < c1; ++col)
                    consider(p, row, col);
            } else {
                if (px - r >= 0)
                    consider(p, row, px - r);
                if (px + r < labels.cols)
                    consider(p, row, px + r);
            }
        }
        if (best.found)
            return best;
    }
    return {};
}

// Finds where along the side the label lies, as an image coordinate nearest to targetPosition, or
// -1 when the strip is empty or does not hold the label.
int labelPositionOnSide(const Detection& detection, const std::string& side, int label, const cv::Mat& labels,
                        int outerDepth, int innerDepth, int targetPosition)
{
    const IntBox b = roundedBox(detection);
    const Strip s = sideStrip(labels, b, side, outerDepth, innerDepth);
    if (s.view.empty())
        return -1;
    const bool alongColumns = horizontalSide(side);
    const std::vector<int> profile = labelCountProfile(s.view, !alongColumns, label);
    return nearestPositiveBin(profile, alongColumns ? s.col0 : s.row0, targetPosition);
}

// Tells whether the label really meets the box at this position, judged in a narrow band across
// the side. The main evidence is the unbroken run of lines going outwards from the edge: a long
// run is accepted, a short one refused, and one in between needs support from inside the box or
// from its opposite side. Boxes in two-pin mode are judged by the run alone.
bool scanSideComponents(const Detection& detection, const std::string& side, int position, int label,
                        const WireGraph& graph, int outerDepth, int innerDepth, double minOuterFraction,
                        double minInkFraction, int halfBand, int outerDepthOverride, int twoPinMode)
{
    // A negative override means that the normal outer depth applies.
    const int L = outerDepthOverride >= 0 ? outerDepthOverride : outerDepth;
    const int t = innerDepth;
    if (label < 1)
        return false;
    const IntBox b = roundedBox(detection);
    // A negative mode looks the class up in the table; 0 and positive values force the answer.
    const bool twoPin = twoPinMode < 0 ? twoPinClasses.count(detection.className) > 0 : twoPinMode != 0;
    const cv::Mat& labels = graph.labels;
    const cv::Mat& ink = graph.binary;
    const bool rowsAreLines = horizontalSide(side);
    // Needed because horizontalSide is false for unknown text too, and the last branch below would
    // take that for the right side.
    if (!rowsAreLines && side != "left" && side != "right")
        return false;

    int bandBegin = 0;
    int bandEnd = 0;
    if (rowsAreLines) {
        bandBegin = std::max(position - halfBand, 0);
        bandEnd = std::min(position + halfBand + 1, labels.cols);
    } else {
        bandBegin = std::max(position - halfBand, 0);
        bandEnd = std::min(position + halfBand + 1, labels.rows);
    }
    // A position far enough outside the picture leaves no band.
    if (bandEnd <= bandBegin)
        return false;

    // Ranges across the side (rows for top/bottom, columns for left/right).
    int outerA = 0, outerB = 0, innerA = 0, innerB = 0, farA = 0, farB = 0, thruA = 0, thruB = 0;
    int extent = 0;
    // Outer lies just outside the side, inner just inside, far beyond the opposite side, and thru
    // spans the box. For the top side with y1 = 100, y2 = 160, L = 35 and t = 24 these are rows 65
    // to 99, 100 to 123, 160 to 194 and 100 to 159, and extent is 60.
    if (side == "top") {
        outerA = b.y1 - L;
        outerB = b.y1;
        innerA = b.y1;
        innerB = b.y1 + t;
        farA = b.y2;
        farB = b.y2 + L;
        thruA = b.y1;
        thruB = b.y2;
        extent = b.y2 - b.y1;
    } else if (side == "bottom") {
        outerA = b.y2;
        outerB = b.y2 + L;
        innerA = b.y2 - t;
        innerB = b.y2;
        farA = b.y1 - L;
        farB = b.y1;
        thruA = b.y1;
        thruB = b.y2;
        extent = b.y2 - b.y1;
    } else if (side == "left") {
        outerA = b.x1 - L;
        outerB = b.x1;
        innerA = b.x1;
        innerB = b.x1 + t;
        farA = b.x2;
        farB = b.x2 + L;
        thruA = b.x1;
        thruB = b.x2;
        extent = b.x2 - b.x1;
    } else {
        outerA = b.x2;
        outerB = b.x2 + L;
        innerA = b.x2 - t;
        innerB = b.x2;
        farA = b.x1 - L;
        farB = b.x1;
        thruA = b.x1;
        thruB = b.x2;
        extent = b.x2 - b.x1;
    }
    auto region = [&](const cv::Mat& img, int a, int bEnd) {
        if (img.empty())
            return cv::Mat();
        return rowsAreLines ? clipRoi(img, a, bEnd, bandBegin, bandEnd) : clipRoi(img, bandBegin, bandEnd, a, bEnd);
    };

    const cv::Mat outer = region(labels, outerA, outerB);
    const int outerLines = lineCount(outer, rowsAreLines);
    const int outerHits = linesWithLabel(outer, rowsAreLines, label);
    const double outerFraction = outerLines > 0 ? double(outerHits) / outerLines : 0.0;
    // Too little picture outside the edge refuses the side: with L = 35 at least 17 lines are
    // needed, so a box whose top is at row 10 fails on its top side.
    if (outerLines < std::max(L / 2, 1) || outerFraction < minOuterFraction)
        return false;

    std::vector<bool> bits = labelPresenceBits(outer, !rowsAreLines, label);
    // Bits run from top to bottom or left to right. They are turned round for top and left so that
    // bit 0 is always the line next to the box edge.
    if (side == "top" || side == "left")
        std::reverse(bits.begin(), bits.end());
    int k = 0;
    // A gap directly at the edge gives 0, even if the label continues further out.
    while (k < static_cast<int>(bits.size()) && bits[k])
        ++k;

    const DrawingScale& scale = graph.scale;
    if (twoPin)
        return k >= 3;
    // If the two scaled limits come out as 12 and 5, runs of 12 or more are accepted, runs up to 5
    // are refused, and 6 to 11 go on to the checks below.
    if (k >= scale.px(12, 4))
        return true;
    if (k <= scale.px(5, 2))
        return false;

    const cv::Mat inner = region(labels, innerA, innerB);
    if (inner.empty() || !regionHasLabel(inner, label))
        return false;

    // Accepts a component that also appears beyond the opposite side while ink runs through the
    // whole box in the same band.
    auto throughTest = [&]() {
        const cv::Mat far = region(labels, farA, farB);
        const int farLines = lineCount(far, rowsAreLines);
        if (farLines < std::max(L / 2, 1))
            return false;
        const double farFraction = double(linesWithLabel(far, rowsAreLines, label)) / farLines;
        if (farFraction < minOuterFraction || ink.empty())
            return false;
        const cv::Mat through = region(ink, thruA, thruB);
        if (through.empty())
            return false;
        const int lines = lineCount(through, rowsAreLines);
        // One line without ink is tolerated: a box of 60 lines needs 59 with ink.
        return linesWithInk(through, rowsAreLines) >= std::max(lines - 1, 1);
    };

    const cv::Mat inkStrip = region(ink, innerA, innerB);
    if (!ink.empty() && !inkStrip.empty()) {
        const int inkLines = lineCount(inkStrip, rowsAreLines);
        const int inkHits = linesWithInk(inkStrip, rowsAreLines);
        // The share counts only if at least half of the inner depth lies inside the picture.
        if (inkLines >= std::max(t / 2, 1) && double(inkHits) / inkLines >= minInkFraction)
            return true;
        // In a box this large, weak ink at the edge is final; only smaller boxes get the through
        // test.
        if (extent >= scale.px(59))
            return false;
        return throughTest();
    }
    return throughTest();
}

// Every side gets an entry, {0, 0} when no label qualifies. Without validation the most frequent
// label wins; with it, the first one in count order that passes the scan does, so a smaller
// component can displace a larger one that merely runs past.
SideTable sideDominantLabels(const Detection& detection, const WireGraph& graph, int outerDepth, int innerDepth,
                             bool validate)
{
    SideTable table;
    const IntBox b = roundedBox(detection);
    for (const char* sideText : kSides) {
        const std::string side = sideText;
        table[side] = {0, 0};
        const Strip s = sideStrip(graph.labels, b, side, outerDepth, innerDepth);
        if (s.view.empty())
            continue;
        const auto pairs = sortedByCount(labelHistogram(s.view));
        if (pairs.empty())
            continue;
        if (!validate) {
            table[side] = pairs.front();
            continue;
        }
        const bool alongColumns = horizontalSide(side);
        for (const auto& [label, count] : pairs) {
            const std::vector<int> profile = labelCountProfile(s.view, !alongColumns, label);
            // The scan is placed on the row or column where this label is densest, converted to an
            // image coordinate.
            const int position = argmaxIndex(profile) + (alongColumns ? s.col0 : s.row0);
            if (scanSideComponents(detection, side, position, label, graph, graph.scale.px(kScanOuterDepth, 8),
                                   graph.scale.px(kScanInnerDepth, 6), kScanMinOuterFraction, kScanMinInkFraction,
                                   kScanHalfBand, -1, -1)) {
                table[side] = {label, count};
                break;
            }
        }
    }
    return table;
}

// Sums the labels of four strips around the box and returns the most frequent one or, when
// validating, the most frequent one that passes the scan on some side; otherwise 0.
int ringDominantLabel(const Detection& detection, const WireGraph& graph, int margin, bool validate)
{
    const cv::Mat& labels = graph.labels;
    const IntBox b = roundedBox(detection);
    const int c0 = std::max(b.x1 - margin, 0);
    const int c1 = std::min(b.x2 + margin, labels.cols);
    const int r0 = std::max(b.y1 - margin, 0);
    const int r1 = std::min(b.y2 + margin, labels.rows);
    if (c0 >= c1 || r0 >= r1)
        return 0;
    // The strips overlap at the corners, so wire there counts twice. The max keeps the top and
    // left strips at least one line deep when the box starts at the picture's border.
    const cv::Mat strips[] = {
        clipRoi(labels, r0, std::max(r0 + 1, b.y1), c0, c1),
        clipRoi(labels, b.y2, r1, c0, c1),
        clipRoi(labels, r0, r1, c0, std::max(c0 + 1, b.x1)),
        clipRoi(labels, r0, r1, b.x2, c1),
    };
    std::map<int, int> total;
    for (const cv::Mat& s : strips)
        for (const auto& [label, count] : labelHistogram(s))
            total[label] += count;
    if (total.empty())
        return 0;
    const auto pairs = sortedByCount(total);
    if (!validate)
        return pairs.front().first;
    for (const auto& [label, count] : pairs) {
        for (const char* sideText : kSides) {
            const std::string side = sideText;
            // The scan is tried only at the middle of each side, unlike in sideDominantLabels,
            // which uses the label's own position.
            const int position = horizontalSide(side) ? (b.x1 + b.x2) / 2 : (b.y1 + b.y2) / 2;
            if (scanSideComponents(detection, side, position, label, graph, graph.scale.px(kScanOuterDepth, 8),
                                   graph.scale.px(kScanInnerDepth, 6), kScanMinOuterFraction, kScanMinInkFraction,
                                   kScanHalfBand, -1, -1))
                return label;
        }
    }
    return 0;
}

// Ranks the components in a window around the pin. Without tightBias the best score is returned
// directly; with it, a candidate must also lie on the pin's side and pass the scan, and 0 is
// returned if none does, even though wire is near.
int assignPinComponent(const DetectionPin& pin, const Detection& detection, const WireGraph& graph, int radius,
                       bool tightBias)
{
    const cv::Mat& labels = graph.labels;
    const int px = roundHalfEven(pin.x);
    const int py = roundHalfEven(pin.y);
    const int r = radius;
    const int c0 = std::max(px - r, 0);
    const int c1 = std::min(px + r + 1, labels.cols);
    const int r0 = std::max(py - r, 0);
    const int r1 = std::min(py + r + 1, labels.rows);
    if (c0 >= c1 || r0 >= r1)
        return 0;
    const std::map<int, int> wide = labelHistogram(labels(cv::Rect(c0, r0, c1 - c0, r1 - r0)));
    if (wide.empty())
        return 0;
    const int near = graph.scale.px(4, 2);
    const std::map<int, int> tight =
        labelHistogram(clipRoi(labels, py - near, py + near + 1, px - near, px + near + 1));

    std::vector<std::pair<int, std::int64_t>> scored;
    scored.reserve(wide.size());
    for (const auto& [label, count] : wide) {
        const auto it = tight.find(label);
        const std::int64_t t = it == tight.end() ? 0 : it->second;
        // Pixels close to the pin outweigh the wide count: 3 near and 40 wide give 3040, ahead of
        // 0 near and 900 wide. Equal scores go to the lower label, since the map is ordered and
        // the sort stable.
        scored.emplace_back(label, t * 1000 + count);
    }
    std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    if (!tightBias)
        return scored.front().first;

    const SidePosition sp = sideAndPosition(pin, detection);
    // The label with the most pixels in the wide window serves only the log message below, not the
    // choice.
    int modal = 0;
    int modalCount = -1;
    for (const auto& [label, count] : wide)
        if (count > modalCount) {
            modal = label;
            modalCount = count;
        }
    for (const auto& [label, score] : scored) {
        // The search strip is much shallower than the one used by the scan, and the place nearest
        // to the pin is taken, so the scan runs where the wire meets the side and not at the pin's
        // own coordinate.
        const int e = labelPositionOnSide(detection, sp.side, label, labels, graph.scale.px(8, 3), graph.scale.px(4, 2),
                                          sp.position);
        if (e < 0)
            continue;
        if (!scanSideComponents(detection, sp.side, e, label, graph, graph.scale.px(kScanOuterDepth, 8),
                                graph.scale.px(kScanInnerDepth, 6), kScanMinOuterFraction, kScanMinInkFraction,
                                kScanHalfBand, -1, -1))
            continue;
        const auto it = tight.find(label);
        // Logs the cases where closeness to the pin overruled the sheer pixel count; the result is
        // the same either way.
        if (label != modal && it != tight.end() && it->second >= 1) {
            std::cout << "[3e-merge] tight-bias rescued " << pinOwnerName(detection) << "." << pin.number
                      << ": chose CC#" << label << " over wide-modal CC#" << modal << "\n"
                      << std::flush;
        }
        return label;
    }
    return 0;
}

} // namespace phase3
