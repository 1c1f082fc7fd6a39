#include "phase3/pinlocalisation.h"

#include <algorithm>
#include <functional>
#include <string>

#include <opencv2/imgproc.hpp>

#include "phase3/classtables.h"

namespace phase3 {

namespace {

constexpr int kMargin = 8;
constexpr int kDepth = 6;
constexpr int kGap = 14;
// A box edge may lie this far outside where its stubs begin (a skewed picture, a loose box).
constexpr int kSlack = 2;
constexpr float kThinStroke = 1.5f;
constexpr int kMinRegion = 4;

// Edge scans over the thin-ink mask of one region. `direction` is the outward direction of
// the edge (-1 top/left, +1 bottom/right); results are region coordinates along the edge.
struct StubScanner
{
    const cv::Mat& mask;
    int L, T, R, B;
    int depth;
    int slack; // rows (columns) inside the edge where a stub may begin when the box is a little off

    bool set(int row, int col) const
    {
        return row >= 0 && row < mask.rows && col >= 0 && col < mask.cols && mask.at<uchar>(row, col) != 0;
    }

    // `at(i)` reads position i across the edge (rows for a row scan, columns for a column scan).
    template <typename At> bool acceptStub(int inner, int outer, int extent, int d, At at) const
    {
        int start;
        bool fromInner;
        if (inner >= 0 && inner < extent && at(inner)) {
            start = inner;
            fromInner = true;
        } else if (outer >= 0 && outer < extent && at(outer)) {
            start = outer;
            fromInner = false;
        } else {
            start = -1;
            fromInner = true;
            for (int k = 1; k <= slack && start < 0; ++k) {
                const int i = inner - k * d;
                if (i >= 0 && i < extent && at(i))
                    start = i;
            }
            if (start < 0)
                return false;
        }
        if (depth <= 1)
            return true;
        int run = 0;
        for (int i = start; i >= 0 && i < extent && at(i); i -= d)
            if (++run >= depth)
                return true;
        if (fromInner)
            return false;
        // A start just outside the edge: a break right inside it may be a gap in the stroke.
        int votes = 0;
        for (int k = 0; k < depth; ++k) {
            const int i = start - k * d;
            if (i < 0 || i >= extent)
                return false;
            if (at(i))
                ++votes;
        }
        return votes >= std::max(2, depth / 2);
    }

    std::vector<int> scanStubRows(int r, int d) const
    {
        std::vector<int> found;
        if (r < 0 || r >= mask.rows)
            return found;
        const int end = std::min(R + 1, mask.cols);
        for (int x = std::max(L, 0); x < end; ++x) {
            if (acceptStub(r - d, r + d, mask.rows, d, [&](int row) { return set(row, x); }))
                found.push_back(x);
        }
        return found;
    }

    std::vector<int> scanStubColumns(int c, int d) const
    {
        std::vector<int> found;
        if (c < 0 || c >= mask.cols)
            return found;
        const int end = std::min(B + 1, mask.rows);
        for (int y = std::max(T, 0); y < end; ++y) {
            if (acceptStub(c - d, c + d, mask.cols, d, [&](int col) { return set(y, col); }))
                found.push_back(y);
        }
        return found;
    }
};

} // namespace

std::vector<DetectionPin> templatePins(const Detection& detection)
{
    std::vector<DetectionPin> pins;
    const auto it = classPinTemplates.find(detection.className);
    if (it == classPinTemplates.end())
        return pins;
    const double cx = (detection.x1 + detection.x2) * 0.5;
    const double cy = (detection.y1 + detection.y2) * 0.5;
    const double w = detection.x2 - detection.x1;
    const double h = detection.y2 - detection.y1;
    // Templates describe the vertical drawing; a horizontal part exchanges the offsets.
    const bool horizontal = detection.rawOrientation == "horizontal";
    for (const PinTemplate& t : it->second) {
        DetectionPin pin;
        pin.number = t.number;
        if (horizontal) {
            pin.x = cx + t.dy * w;
            pin.y = cy + t.dx * h;
        } else {
            pin.x = cx + t.dx * w;
            pin.y = cy + t.dy * h;
        }
        pins.push_back(std::move(pin));
    }
    return pins;
}

std::vector<int> dedupeByGap(std::vector<int> values, int gap)
{
    std::vector<int> kept;
    if (values.empty())
        return kept;
    std::sort(values.begin(), values.end());
    kept.push_back(values.front());
    for (std::size_t i = 1; i < values.size(); ++i) {
        // 64-bit difference: values near the int limits must not overflow.
        if (static_cast<long long>(values[i]) - kept.back() >= gap)
            kept.push_back(values[i]);
    }
    return kept;
}

namespace {

// The region of interest: the box grown by `margin` and clipped; empty when too small.
cv::Rect regionOf(const cv::Mat& picture, double x1, double y1, double x2, double y2, int margin)
{
    const int left = std::max(roundHalfEven(x1) - margin, 0);
    const int top = std::max(roundHalfEven(y1) - margin, 0);
    const int width = std::min(roundHalfEven(x2) + margin, picture.cols) - left;
    const int height = std::min(roundHalfEven(y2) + margin, picture.rows) - top;
    if (picture.empty() || width < kMinRegion || height < kMinRegion)
        return {};
    return {left, top, width, height};
}

// Stubs of the region's ink (255), the region's top-left corner at `origin` in the picture.
std::vector<DetectionPin> stubPins(const cv::Mat& binary, cv::Point origin, double x1, double y1, double x2, double y2,
                                   int depth, int gap, int slack)
{
    const int X1 = roundHalfEven(x1);
    const int Y1 = roundHalfEven(y1);
    const int X2 = roundHalfEven(x2);
    const int Y2 = roundHalfEven(y2);
    cv::Mat distance;
    cv::distanceTransform(binary, distance, cv::DIST_L2, 3, CV_32F);
    // Strokes up to two pixels wide are thin across their whole width; wider ink keeps its rim.
    const cv::Mat mask = (distance > 0.0f) & (distance <= kThinStroke);

    const StubScanner scan{mask, X1 - origin.x, Y1 - origin.y, X2 - origin.x, Y2 - origin.y, depth, slack};
    const std::vector<int> topStubs = dedupeByGap(scan.scanStubRows(scan.T, -1), gap);
    const std::vector<int> bottomStubs = dedupeByGap(scan.scanStubRows(scan.B, +1), gap);
    const std::vector<int> leftStubs = dedupeByGap(scan.scanStubColumns(scan.L, -1), gap);
    const std::vector<int> rightStubs = dedupeByGap(scan.scanStubColumns(scan.R, +1), gap);

    // Clockwise from the top-left corner.
    std::vector<cv::Point> points;
    for (int x : topStubs)
        points.emplace_back(x, scan.T);
    for (int y : rightStubs)
        points.emplace_back(scan.R, y);
    for (auto it = bottomStubs.rbegin(); it != bottomStubs.rend(); ++it)
        points.emplace_back(*it, scan.B);
    for (auto it = leftStubs.rbegin(); it != leftStubs.rend(); ++it)
        points.emplace_back(scan.L, *it);

    std::vector<DetectionPin> pins;
    pins.reserve(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        DetectionPin pin;
        pin.number = std::to_string(i + 1);
        pin.x = static_cast<double>(points[i].x + origin.x);
        pin.y = static_cast<double>(points[i].y + origin.y);
        pins.push_back(std::move(pin));
    }
    return pins;
}

void localizeWith(std::vector<Detection>& detections, const DrawingScale& scale,
                  const std::function<std::vector<DetectionPin>(const Detection&, int, int, int, int)>& imagePins)
{
    const int margin = scale.px(kMargin, 2), depth = scale.px(kDepth, 2), gap = scale.px(kGap, 3);
    const int slack = scale.px(kSlack);
    for (Detection& d : detections) {
        if (imagePinClasses.count(d.className))
            d.pins = imagePins(d, margin, depth, gap, slack);
        else
            d.pins = templatePins(d);
    }
}

} // namespace

std::vector<DetectionPin> localizeImagePins(const cv::Mat& image, double x1, double y1, double x2, double y2,
                                            int margin, int depth, int gap, int slack)
{
    const cv::Rect roi = regionOf(image, x1, y1, x2, y2, margin);
    if (roi.empty())
        return {};
    const cv::Mat region = image(roi);
    cv::Mat grey;
    if (region.channels() == 3)
        cv::cvtColor(region, grey, cv::COLOR_BGR2GRAY);
    else if (region.channels() == 4)
        cv::cvtColor(region, grey, cv::COLOR_BGRA2GRAY);
    else
        grey = region;
    cv::Mat binary;
    cv::threshold(grey, binary, 0, 255, cv::THRESH_BINARY_INV | cv::THRESH_OTSU);
    return stubPins(binary, roi.tl(), x1, y1, x2, y2, depth, gap, slack);
}

std::vector<DetectionPin> localizeInkPins(const cv::Mat& ink, double x1, double y1, double x2, double y2, int margin,
                                          int depth, int gap, int slack)
{
    const cv::Rect roi = regionOf(ink, x1, y1, x2, y2, margin);
    if (roi.empty())
        return {};
    return stubPins(ink(roi), roi.tl(), x1, y1, x2, y2, depth, gap, slack);
}

void localizePins(std::vector<Detection>& detections, const cv::Mat& image, const DrawingScale& scale)
{
    localizeWith(detections, scale, [&](const Detection& d, int margin, int depth, int gap, int slack) {
        return localizeImagePins(image, d.x1, d.y1, d.x2, d.y2, margin, depth, gap, slack);
    });
}

void localizePinsOnInk(std::vector<Detection>& detections, const cv::Mat& ink, const DrawingScale& scale)
{
    localizeWith(detections, scale, [&](const Detection& d, int margin, int depth, int gap, int slack) {
        return localizeInkPins(ink, d.x1, d.y1, d.x2, d.y2, margin, depth, gap, slack);
    });
}

} // namespace phase3
