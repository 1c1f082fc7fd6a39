#include "phase3/wiregraph.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "phase3/classtables.h"

namespace phase3 {

namespace {

struct BoxRecord {
    int left = 0;
    int top = 0;
    int right = 0;  // exclusive
    int bottom = 0; // exclusive
    std::string className;
};

enum Arm { ArmUp = 1, ArmDown = 2, ArmLeft = 4, ArmRight = 8 };

struct Meeting {
    int x = 0;
    int y = 0;
    bool hasDot = false;
    int extent = 0;  // larger side of the meeting's candidate blob, in pixels
    int arms = 0;    // Arm bits seen at the meeting point
};

cv::Mat greyOf(const cv::Mat& image)
{
    cv::Mat grey;
    if (image.channels() == 3)
        cv::cvtColor(image, grey, cv::COLOR_BGR2GRAY);
    else if (image.channels() == 4)
        cv::cvtColor(image, grey, cv::COLOR_BGRA2GRAY);
    else
        grey = image;
    return grey;
}

bool dotNear(const std::vector<cv::Point>& dots, int x, int y, int reach)
{
    return std::any_of(dots.begin(), dots.end(), [&](const cv::Point& d) {
        return std::abs(d.x - x) <= reach && std::abs(d.y - y) <= reach;
    });
}

// Stroke width of the wire mask: the 75th percentile of the inner distances, doubled.
int estimateStrokeWidth(const cv::Mat& mask, int dilateRadius)
{
    cv::Mat unit;
    cv::threshold(mask, unit, 0, 1, cv::THRESH_BINARY);
    cv::Mat dist;
    cv::distanceTransform(unit, dist, cv::DIST_L2, 3, CV_32F);
    std::vector<float> values;
    values.reserve(static_cast<size_t>(mask.total() / 4));
    for (int r = 0; r < dist.rows; ++r) {
        const float* p = dist.ptr<float>(r);
        for (int c = 0; c < dist.cols; ++c)
            if (p[c] > 0.5f)
                values.push_back(p[c]);
    }
    if (values.empty())
        return 2 * dilateRadius + 3;
    const size_t k = static_cast<size_t>(std::floor(0.75 * double(values.size() - 1)));
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(k),
                     values.end());
    return static_cast<int>(std::ceil(2.0 * values[k] + 1.0));
}

// Arm maps: a pixel is set in the map of a direction when the pixel and the next `reach` pixels
// that way are all wire. Outside the picture counts as paper.
cv::Mat armMap(const cv::Mat& v, Arm arm, int reach)
{
    cv::Size size;
    cv::Point anchor;
    switch (arm) {
    case ArmUp: size = {1, reach + 1}; anchor = {0, reach}; break;
    case ArmDown: size = {1, reach + 1}; anchor = {0, 0}; break;
    case ArmLeft: size = {reach + 1, 1}; anchor = {reach, 0}; break;
    case ArmRight: size = {reach + 1, 1}; anchor = {0, 0}; break;
    }
    cv::Mat out;
    cv::erode(v, out, cv::getStructuringElement(cv::MORPH_RECT, size), anchor, 1,
              cv::BORDER_CONSTANT, cv::Scalar(0));
    return out;
}

// Blobs of a candidate map, each one meeting at its rounded centroid.
std::vector<Meeting> meetingsOf(const cv::Mat& candidates, const cv::Mat& armBits)
{
    cv::Mat grown;
    cv::dilate(candidates, grown, cv::getStructuringElement(cv::MORPH_RECT, {3, 3}));
    cv::Mat lab, stats, centroids;
    const int n = cv::connectedComponentsWithStats(grown, lab, stats, centroids, 8, CV_32S);
    std::vector<Meeting> out;
    for (int i = 1; i < n; ++i) {
        Meeting m;
        m.x = roundHalfEven(centroids.at<double>(i, 0));
        m.y = roundHalfEven(centroids.at<double>(i, 1));
        // The blob was grown by one pixel on every side.
        m.extent = std::max(stats.at<int>(i, cv::CC_STAT_WIDTH),
                            stats.at<int>(i, cv::CC_STAT_HEIGHT)) - 2;
        if (m.x >= 0 && m.y >= 0 && m.x < armBits.cols && m.y < armBits.rows)
            m.arms = armBits.at<uchar>(m.y, m.x);
        out.push_back(m);
    }
    return out;
}

bool nearBoxEdge(const std::vector<BoxRecord>& boxes, int x, int y)
{
    for (const BoxRecord& b : boxes) {
        if (b.left - 5 <= x && x <= b.right + 5
            && (std::abs(y - b.top) <= 5 || std::abs(y - b.bottom) <= 5))
            return true;
        if (b.top - 5 <= y && y <= b.bottom + 5
            && (std::abs(x - b.left) <= 5 || std::abs(x - b.right) <= 5))
            return true;
    }
    return false;
}

// The label with most pixels in a window, ties to the smaller label; 0 when none.
int dominantLabelIn(const cv::Mat& labels, int rowBegin, int rowEnd, int colBegin, int colEnd)
{
    const int r0 = std::max(rowBegin, 0), r1 = std::min(rowEnd, labels.rows);
    const int c0 = std::max(colBegin, 0), c1 = std::min(colEnd, labels.cols);
    std::map<int, int> hist;
    for (int r = r0; r < r1; ++r) {
        const int* p = labels.ptr<int>(r);
        for (int c = c0; c < c1; ++c)
            if (p[c] > 0)
                ++hist[p[c]];
    }
    int best = 0, bestCount = 0;
    for (const auto& [label, count] : hist)
        if (count > bestCount) {
            best = label;
            bestCount = count;
        }
    return best;
}

int findRoot(std::vector<int>& parent, int a)
{
    while (parent[a] != a) {
        parent[a] = parent[parent[a]];
        a = parent[a];
    }
    return a;
}

void unite(std::vector<int>& parent, int a, int b)
{
    if (a <= 0 || b <= 0)
        return;
    a = findRoot(parent, a);
    b = findRoot(parent, b);
    if (a != b)
        parent[std::max(a, b)] = std::min(a, b);
}

// Cutting a meeting open leaves each wire in two pieces; the pieces that faced each other
// across the cut belong to one wire and get one label again. Returns the new label count.
int rejoinCutWires(cv::Mat& labels, cv::Mat& stats, int n, const std::vector<Meeting>& cuts,
                   const std::vector<int>& radii)
{
    std::vector<int> parent(n);
    std::iota(parent.begin(), parent.end(), 0);
    constexpr int kProbe = 3;
    for (size_t i = 0; i < cuts.size(); ++i) {
        const Meeting& m = cuts[i];
        const int r = radii[i];
        const int up = (m.arms & ArmUp)
            ? dominantLabelIn(labels, m.y - r - kProbe, m.y - r, m.x - r, m.x + r + 1) : 0;
        const int down = (m.arms & ArmDown)
            ? dominantLabelIn(labels, m.y + r + 1, m.y + r + 1 + kProbe, m.x - r, m.x + r + 1) : 0;
        const int left = (m.arms & ArmLeft)
            ? dominantLabelIn(labels, m.y - r, m.y + r + 1, m.x - r - kProbe, m.x - r) : 0;
        const int right = (m.arms & ArmRight)
            ? dominantLabelIn(labels, m.y - r, m.y + r + 1, m.x + r + 1, m.x + r + 1 + kProbe) : 0;
        unite(parent, up, down);
        unite(parent, left, right);
    }
    std::vector<int> remap(n, 0);
    int next = 1;
    bool changed = false;
    for (int i = 1; i < n; ++i) {
        const int root = findRoot(parent, i);
        if (root == i)
            remap[i] = next++;
        else {
            remap[i] = remap[root];
            changed = true;
        }
    }
    if (!changed)
        return n;
    for (int r = 0; r < labels.rows; ++r) {
        int* p = labels.ptr<int>(r);
        for (int c = 0; c < labels.cols; ++c)
            p[c] = remap[p[c]];
    }
    cv::Mat merged(next, 5, CV_32S, cv::Scalar(0));
    std::vector<bool> seen(next, false);
    stats.row(0).copyTo(merged.row(0));
    seen[0] = true;
    for (int i = 1; i < n; ++i) {
        const int j = remap[i];
        const int l = stats.at<int>(i, cv::CC_STAT_LEFT), t = stats.at<int>(i, cv::CC_STAT_TOP);
        const int rr = l + stats.at<int>(i, cv::CC_STAT_WIDTH);
        const int bb = t + stats.at<int>(i, cv::CC_STAT_HEIGHT);
        if (!seen[j]) {
            stats.row(i).copyTo(merged.row(j));
            seen[j] = true;
            continue;
        }
        const int ml = merged.at<int>(j, cv::CC_STAT_LEFT), mt = merged.at<int>(j, cv::CC_STAT_TOP);
        const int mr = ml + merged.at<int>(j, cv::CC_STAT_WIDTH);
        const int mb = mt + merged.at<int>(j, cv::CC_STAT_HEIGHT);
        const int nl = std::min(ml, l), nt = std::min(mt, t);
        merged.at<int>(j, cv::CC_STAT_LEFT) = nl;
        merged.at<int>(j, cv::CC_STAT_TOP) = nt;
        merged.at<int>(j, cv::CC_STAT_WIDTH) = std::max(mr, rr) - nl;
        merged.at<int>(j, cv::CC_STAT_HEIGHT) = std::max(mb, bb) - nt;
        merged.at<int>(j, cv::CC_STAT_AREA) += stats.at<int>(i, cv::CC_STAT_AREA);
    }
    stats = merged;
    return next;
}

void writeJunctionPicture(const std::filesystem::path& debugDir, const std::string& prefix,
                          const cv::Mat& mask, const std::vector<cv::Point>& dots,
                          const std::vector<Meeting>& crossings, const std::vector<Meeting>& ts)
{
    cv::Mat base = mask / 3;
    cv::Mat pic;
    cv::cvtColor(base, pic, cv::COLOR_GRAY2BGR);
    const cv::Scalar joined(255, 255, 0), open(0, 0, 255);
    for (const cv::Point& d : dots)
        cv::circle(pic, d, 3, cv::Scalar(0, 255, 0), cv::FILLED, cv::LINE_8);
    int counts[4] = {0, 0, 0, 0};
    for (const Meeting& c : crossings) {
        const cv::Scalar colour = c.hasDot ? joined : open;
        cv::line(pic, {c.x - 5, c.y}, {c.x + 5, c.y}, colour, 1, cv::LINE_8);
        cv::line(pic, {c.x, c.y - 5}, {c.x, c.y + 5}, colour, 1, cv::LINE_8);
        ++counts[c.hasDot ? 0 : 1];
    }
    for (const Meeting& t : ts) {
        const std::vector<cv::Point> tri = {{t.x, t.y - 6}, {t.x - 6, t.y + 6}, {t.x + 6, t.y + 6}};
        cv::fillConvexPoly(pic, tri, t.hasDot ? joined : open, cv::LINE_8);
        ++counts[t.hasDot ? 2 : 3];
    }
    const std::string text = "dots=" + std::to_string(dots.size())
        + "  junctions(+)=" + std::to_string(counts[0]) + "  splits(+)="
        + std::to_string(counts[1]) + "  junctions(T)=" + std::to_string(counts[2])
        + "  splits(T)=" + std::to_string(counts[3]);
    cv::putText(pic, text, {5, 15}, cv::FONT_HERSHEY_SIMPLEX, 0.45, cv::Scalar(255, 255, 255), 1,
                cv::LINE_AA);
    writeDebugImage(debugDir, prefix + "_05_junctions.png", pic);
}

void writeLabelPicture(const std::filesystem::path& debugDir, const std::string& prefix,
                       const cv::Mat& labels, int n)
{
    std::mt19937 rng(0);
    std::uniform_int_distribution<int> dist(64, 255);
    std::vector<cv::Vec3b> colours(std::max(n, 1), cv::Vec3b(0, 0, 0));
    for (int i = 1; i < n; ++i) {
        const int red = dist(rng);
        const int green = dist(rng);
        const int blue = dist(rng);
        colours[i] = cv::Vec3b(uchar(blue), uchar(green), uchar(red));
    }
    cv::Mat pic(labels.size(), CV_8UC3, cv::Scalar(0, 0, 0));
    for (int r = 0; r < labels.rows; ++r) {
        const int* p = labels.ptr<int>(r);
        cv::Vec3b* q = pic.ptr<cv::Vec3b>(r);
        for (int c = 0; c < labels.cols; ++c)
            if (p[c] >= 0 && p[c] < n)
                q[c] = colours[p[c]];
    }
    writeDebugImage(debugDir, prefix + "_04_labels.png", pic);
}

}  // namespace

void writeDebugImage(const std::filesystem::path& debugDir, const std::string& name,
                     const cv::Mat& picture)
{
    if (debugDir.empty())
        return;
    std::error_code ec;
    std::filesystem::create_directories(debugDir, ec);
    if (ec)
        throw std::filesystem::filesystem_error("create_directories", debugDir, ec);
    const std::filesystem::path file = debugDir / std::filesystem::path(name);
    try {
        cv::imwrite(file.string(), picture);
    } catch (const cv::Exception&) {
        // A debug picture that cannot be written is not worth failing the run for.
    }
}

WireGraph buildWireGraph(const cv::Mat& image, const std::vector<Detection>& detections,
                         int margin, int dilateRadius, const std::filesystem::path& debugDir,
                         const std::string& prefix)
{
    if (image.empty())
        throw std::runtime_error("phase3::buildWireGraph: empty image");
    const cv::Mat grey = greyOf(image);
    cv::Mat mask;
    cv::threshold(grey, mask, 0, 255, cv::THRESH_BINARY_INV | cv::THRESH_OTSU);
    WireGraph graph;
    graph.binary = mask.clone();
    writeDebugImage(debugDir, prefix + "_01_binary.png", mask);

    const int rows = mask.rows;
    const int cols = mask.cols;
    std::vector<BoxRecord> boxes;
    for (const Detection& d : detections) {
        const int left = std::max(roundHalfEven(d.x1) - margin, 0);
        const int top = std::max(roundHalfEven(d.y1) - margin, 0);
        const int right = std::min(roundHalfEven(d.x2) + margin, cols);
        const int bottom = std::min(roundHalfEven(d.y2) + margin, rows);
        if (right > left && bottom > top) {
            mask(cv::Rect(left, top, right - left, bottom - top)).setTo(0);
            boxes.push_back({left, top, right, bottom, d.className});
        }
    }

    // Two-terminal parts drawn end to end keep the ink where their boxes overlap.
    for (size_t i = 0; i < boxes.size(); ++i) {
        if (!twoPinClasses.count(boxes[i].className))
            continue;
        for (size_t j = i + 1; j < boxes.size(); ++j) {
            if (!twoPinClasses.count(boxes[j].className))
                continue;
            const int ox1 = std::max(boxes[i].left, boxes[j].left);
            const int oy1 = std::max(boxes[i].top, boxes[j].top);
            const int ox2 = std::min(boxes[i].right, boxes[j].right);
            const int oy2 = std::min(boxes[i].bottom, boxes[j].bottom);
            if (ox2 > ox1 && oy2 > oy1 && std::min(ox2 - ox1, oy2 - oy1) >= 5) {
                const cv::Rect r(cv::Point(std::max(ox1 - 2, 0), std::max(oy1 - 2, 0)),
                                 cv::Point(std::min(ox2 + 2, cols), std::min(oy2 + 2, rows)));
                graph.binary(r).copyTo(mask(r));
            }
        }
    }
    writeDebugImage(debugDir, prefix + "_02_masked.png", mask);

    if (dilateRadius > 0) {
        const int k = 2 * dilateRadius + 1;
        cv::dilate(mask, mask, cv::getStructuringElement(cv::MORPH_RECT, {k, k}));
    }
    writeDebugImage(debugDir, prefix + "_03_dilated.png", mask);

    // Dots: solid blobs whose core (at least 3 pixels from paper) covers at least 4 pixels.
    std::vector<cv::Point> dots;
    {
        cv::Mat dist;
        cv::distanceTransform(graph.binary, dist, cv::DIST_L2, 3, CV_32F);
        cv::Mat thick = dist >= 3.0f;
        cv::Mat lab, stats, centroids;
        const int n = cv::connectedComponentsWithStats(thick, lab, stats, centroids, 8, CV_32S);
        for (int i = 1; i < n; ++i)
            if (stats.at<int>(i, cv::CC_STAT_AREA) >= 4)
                dots.emplace_back(roundHalfEven(centroids.at<double>(i, 0)),
                                  roundHalfEven(centroids.at<double>(i, 1)));
    }

    const int width = estimateStrokeWidth(mask, dilateRadius);
    const int cutRadius = std::max(2, width / 2 + 1);

    std::vector<Meeting> crossings;
    std::vector<Meeting> ts;
    if (rows > 6 && cols > 6) {
        // Arms must reach past the thickest stroke drawn (4 pixels, grown by the dilation) and
        // past the measured stroke, so that a straight run or an L-bend never shows a third arm.
        const int reach = std::max({3, width + 1, 2 * dilateRadius + 5});
        const cv::Mat v = mask == 255;
        const cv::Mat up = armMap(v, ArmUp, reach);
        const cv::Mat down = armMap(v, ArmDown, reach);
        const cv::Mat left = armMap(v, ArmLeft, reach);
        const cv::Mat right = armMap(v, ArmRight, reach);
        cv::Mat armBits(v.size(), CV_8U, cv::Scalar(0));
        armBits.setTo(ArmUp, up);
        cv::bitwise_or(armBits, cv::Scalar(ArmDown), armBits, down);
        cv::bitwise_or(armBits, cv::Scalar(ArmLeft), armBits, left);
        cv::bitwise_or(armBits, cv::Scalar(ArmRight), armBits, right);
        cv::Mat armCount = (up & 1) + (down & 1) + (left & 1) + (right & 1);
        const cv::Mat crossCand = armCount == 4;
        const cv::Mat tCand = (armCount == 3) & v;

        crossings = meetingsOf(crossCand, armBits);
        for (Meeting& c : crossings)
            c.hasDot = dotNear(dots, c.x, c.y, 20);
        for (Meeting t : meetingsOf(tCand, armBits)) {
            const bool nearCrossing = std::any_of(crossings.begin(), crossings.end(),
                [&](const Meeting& c) { return std::abs(c.x - t.x) <= 5 && std::abs(c.y - t.y) <= 5; });
            if (nearCrossing || nearBoxEdge(boxes, t.x, t.y))
                continue;
            t.hasDot = dotNear(dots, t.x, t.y, 20);
            ts.push_back(t);
        }
    }

    std::vector<Meeting> cuts;
    std::vector<int> radii;
    auto cut = [&](const Meeting& m) {
        if (m.hasDot)
            return;
        // A thick meeting needs a wider cut so that the four pieces do not touch diagonally.
        const int r = std::max(cutRadius, (m.extent + 1) / 2 + 2);
        const int c0 = std::max(m.x - r, 0), c1 = std::min(m.x + r + 1, cols);
        const int r0 = std::max(m.y - r, 0), r1 = std::min(m.y + r + 1, rows);
        if (c1 <= c0 || r1 <= r0)
            return;
        mask(cv::Rect(c0, r0, c1 - c0, r1 - r0)).setTo(0);
        cuts.push_back(m);
        radii.push_back(r);
    };
    for (const Meeting& c : crossings)
        cut(c);
    for (const Meeting& t : ts)
        cut(t);

    if (!debugDir.empty() && (!crossings.empty() || !ts.empty()))
        writeJunctionPicture(debugDir, prefix, mask, dots, crossings, ts);

    cv::Mat centroids;
    int n = cv::connectedComponentsWithStats(mask, graph.labels, graph.stats, centroids, 8, CV_32S);
    if (!cuts.empty())
        n = rejoinCutWires(graph.labels, graph.stats, n, cuts, radii);
    graph.componentCount = std::max(n - 1, 0);

    if (!debugDir.empty())
        writeLabelPicture(debugDir, prefix, graph.labels, n);
    return graph;
}

}  // namespace phase3
