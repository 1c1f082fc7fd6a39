#include "phase3/boxshrink.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <opencv2/imgproc.hpp>

#include "phase3/classtables.h"
#include "phase3/wirecomponents.h"

namespace phase3 {

namespace {

struct Extent
{
    int first = -1;
    int last = -1;
};

Extent extentOf(const std::vector<int>& counts, int minimum)
{
    Extent e;
    for (int i = 0; i < static_cast<int>(counts.size()); ++i)
        if (counts[i] >= minimum) {
            if (e.first < 0)
                e.first = i;
            e.last = i;
        }
    return e;
}

} // namespace

int shrinkOversizedBoxes(std::vector<Detection>& detections, const cv::Mat& image, const WireGraph& graph, int pad)
{
    // The graph's ink picture is the same Otsu binary of the same picture; take it when it is
    // there rather than thresholding the whole picture again.
    cv::Mat binary = graph.binary;
    if (binary.empty() || binary.size() != image.size()) {
        cv::Mat grey;
        if (image.channels() == 3)
            cv::cvtColor(image, grey, cv::COLOR_BGR2GRAY);
        else
            grey = image;
        cv::threshold(grey, binary, 0, 255, cv::THRESH_BINARY_INV | cv::THRESH_OTSU);
    }

    const int rows = graph.labels.rows;
    const int cols = graph.labels.cols;
    // A line of the box counts as the part's own when a stroke crosses it, which covers two
    // pixels at the native size; a smaller drawing's thin strokes may cover only one.
    const int lineInk = graph.scale.factor < 1.0 ? 1 : 2;
    const int spill = graph.scale.factor < 1.0 ? 2 : 0;
    int count = 0;
    for (Detection& d : detections) {
        const int X1 = roundHalfEven(d.x1), Y1 = roundHalfEven(d.y1);
        const int X2 = roundHalfEven(d.x2), Y2 = roundHalfEven(d.y2);
        const int x0 = std::max(std::min(X1, cols - 1), 0);
        const int x1 = std::max(std::min(X2, cols), x0 + 1);
        const int y0 = std::max(std::min(Y1, rows - 1), 0);
        const int y1 = std::max(std::min(Y2, rows), y0 + 1);
        if (x1 - x0 < 4 || y1 - y0 < 4)
            continue;
        // Guard against a label image and a picture of different sizes.
        const int cx1 = std::min(x1, std::min(cols, binary.cols));
        const int cy1 = std::min(y1, std::min(rows, binary.rows));

        // In a smaller drawing the part's own ink may reach a pixel past its box (a supply's bar
        // just above it): the small wire piece that this leaves outside, hugging the box, is
        // still the part's.
        const cv::Rect hug(x0 - spill, y0 - spill, x1 - x0 + 2 * spill, y1 - y0 + 2 * spill);
        const auto own = [&](int label) {
            if (label <= 0)
                return true;
            if (spill == 0 || label >= graph.stats.rows)
                return false;
            const cv::Rect piece(
                graph.stats.at<int>(label, cv::CC_STAT_LEFT), graph.stats.at<int>(label, cv::CC_STAT_TOP),
                graph.stats.at<int>(label, cv::CC_STAT_WIDTH), graph.stats.at<int>(label, cv::CC_STAT_HEIGHT));
            return (piece & hug) == piece;
        };
        std::vector<int> colCounts(x1 - x0, 0);
        std::vector<int> rowCounts(y1 - y0, 0);
        bool any = false;
        for (int r = y0; r < cy1; ++r) {
            const uchar* ink = binary.ptr<uchar>(r);
            const int* lab = graph.labels.ptr<int>(r);
            for (int c = x0; c < cx1; ++c)
                if (ink[c] && own(lab[c])) {
                    ++colCounts[c - x0];
                    ++rowCounts[r - y0];
                    any = true;
                }
        }
        if (!any)
            continue;

        Extent ec = extentOf(colCounts, lineInk);
        Extent er = extentOf(rowCounts, lineInk);
        if (ec.first < 0 || er.first < 0) {
            ec = extentOf(colCounts, 1);
            er = extentOf(rowCounts, 1);
        }
        int nx1 = std::max(x0, x0 + ec.first - pad);
        int ny1 = std::max(y0, y0 + er.first - pad);
        int nx2 = std::min(x1, x0 + ec.last + pad + 1);
        int ny2 = std::min(y1, y0 + er.last + pad + 1);

        // Sides where a wire arrives keep extra room for the pin stub.
        const SideTable sides = sideDominantLabels(d, graph, graph.scale.px(8, 3), graph.scale.px(4, 2), true);
        auto wired = [&](const char* side) {
            const auto it = sides.find(side);
            return it != sides.end() && it->second.first > 0;
        };
        if (wired("left"))
            nx1 = std::max(x0, nx1 - pad);
        if (wired("right"))
            nx2 = std::min(x1, nx2 + pad);
        if (wired("top"))
            ny1 = std::max(y0, ny1 - pad);
        if (wired("bottom"))
            ny2 = std::min(y1, ny2 + pad);

        if (nx2 - nx1 < 4 || ny2 - ny1 < 4)
            continue;
        if (nx1 == x0 && ny1 == y0 && nx2 == x1 && ny2 == y1)
            continue;
        if (std::abs(nx1 - d.x1) > 0.5 || std::abs(ny1 - d.y1) > 0.5 || std::abs(nx2 - d.x2) > 0.5 ||
            std::abs(ny2 - d.y2) > 0.5)
            ++count;
        d.x1 = nx1;
        d.y1 = ny1;
        d.x2 = nx2;
        d.y2 = ny2;
    }
    return count;
}

int dropDiscontinuousStubs(std::vector<Detection>& detections, const WireGraph& graph)
{
    int dropped = 0;
    for (Detection& d : detections) {
        if (!imagePinClasses.count(d.className) || d.pins.empty())
            continue;
        std::vector<DetectionPin> kept;
        for (const DetectionPin& pin : d.pins) {
            if (assignPinComponent(pin, d, graph, graph.scale.px(22, 6), true) <= 0)
                ++dropped;
            else
                kept.push_back(pin);
        }
        for (size_t i = 0; i < kept.size(); ++i)
            kept[i].number = std::to_string(i + 1);
        d.pins = std::move(kept);
    }
    return dropped;
}

} // namespace phase3
