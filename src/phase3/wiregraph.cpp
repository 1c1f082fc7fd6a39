#include "phase3/wiregraph.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <numeric>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>
#include <tuple>
#include <unordered_map>

#ifdef __linux__
#include <sys/mman.h>
#endif

#include <opencv2/imgproc.hpp>

#include "phase3/classtables.h"
#include "phase3/imagecodecs.h"

namespace phase3 {

namespace {

struct BoxRecord
{
    int left = 0;
    int top = 0;
    int right = 0;  // exclusive
    int bottom = 0; // exclusive
    std::string className;
};

enum Arm { ArmUp = 1, ArmDown = 2, ArmLeft = 4, ArmRight = 8 };

struct Meeting
{
    int x = 0;
    int y = 0;
    bool hasDot = false;
    int extent = 0; // larger side of the meeting's candidate blob, in pixels
    int arms = 0;   // Arm bits seen at the meeting point
};

cv::Mat greyOf(const cv::Mat& image);

bool dotNear(const std::vector<cv::Point>& dots, int x, int y, int reach)
{
    return std::any_of(dots.begin(), dots.end(),
                       [&](const cv::Point& d) { return std::abs(d.x - x) <= reach && std::abs(d.y - y) <= reach; });
}

// Stroke width of the wire mask: the 75th percentile of the inner distances, doubled. The
// distances are taken band by band with an overlap, which keeps every distance below 30 pixels
// exact (far more than any stroke) without a picture-sized float buffer.
int estimateStrokeWidth(const cv::Mat& mask, int dilateRadius)
{
    // Ink more than 10 pixels from paper is a filled area (a logo, a shadow in a photograph),
    // not a wire; its inner distances would swell the estimate, and with it the reach that
    // meetings need and the size of every cut, for the whole sheet.
    constexpr float kSolid = 10.0f;
    constexpr int kBand = 256;
    constexpr int kOverlap = 32;
    std::vector<float> values;
    values.reserve(static_cast<size_t>(mask.total() / 4));
    cv::Mat buffer(std::min(mask.rows, kBand + 2 * kOverlap), mask.cols, CV_32F);
    for (int core = 0; core < mask.rows; core += kBand) {
        const int coreEnd = std::min(core + kBand, mask.rows);
        if (cv::countNonZero(mask.rowRange(core, coreEnd)) == 0)
            continue;
        const int top = std::max(core - kOverlap, 0);
        const int bottom = std::min(coreEnd + kOverlap, mask.rows);
        cv::Mat dist = buffer.rowRange(0, bottom - top);
        cv::distanceTransform(mask.rowRange(top, bottom), dist, cv::DIST_L2, 3, CV_32F);
        for (int r = core; r < coreEnd; ++r) {
            const float* p = dist.ptr<float>(r - top);
            const uchar* m = mask.ptr<uchar>(r);
            for (int c = 0; c < dist.cols; ++c)
                if (m[c] && p[c] > 0.5f && p[c] <= kSolid)
                    values.push_back(p[c]);
        }
    }
    if (values.empty())
        return 2 * dilateRadius + 3;
    const size_t k = static_cast<size_t>(std::floor(0.75 * double(values.size() - 1)));
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(k), values.end());
    return static_cast<int>(std::ceil(2.0 * values[k] + 1.0));
}

// Creates a picture-sized buffer. Where the system offers it, the buffer is backed by huge
// pages: first touching a fresh buffer page by page costs more than the work done in it.
void allocateLarge(cv::Mat& m, int rows, int cols, int type)
{
    m.create(rows, cols, type);
#ifdef __linux__
    constexpr uintptr_t kHuge = uintptr_t(2) << 20;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(m.data) + kHuge - 1) & ~(kHuge - 1);
    const uintptr_t end = reinterpret_cast<uintptr_t>(m.data + m.total() * m.elemSize()) & ~(kHuge - 1);
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#endif
}

cv::Mat greyOf(const cv::Mat& image)
{
    if (image.channels() != 3 && image.channels() != 4)
        return image;
    cv::Mat grey;
    allocateLarge(grey, image.rows, image.cols, CV_8U);
    cv::cvtColor(image, grey, image.channels() == 3 ? cv::COLOR_BGR2GRAY : cv::COLOR_BGRA2GRAY);
    return grey;
}

struct Candidate
{
    int x = 0;
    int y = 0;
    int arms = 0;
};

// Scans the wire mask for meeting candidates: wire pixels with wire running at least `reach`
// pixels on in all four directions (crossings) or in exactly three (T meetings). Outside the
// picture counts as paper. Run lengths replace four picture-sized erosions.
void scanMeetingCandidates(const cv::Mat& mask, int reach, std::vector<Candidate>& crossings,
                           std::vector<Candidate>& ts)
{
    const int rows = mask.rows, cols = mask.cols;
    const int need = reach + 1; // the pixel itself and `reach` more
    // Upward run lengths of the last need rows, ring-indexed by row.
    std::vector<std::vector<uint16_t>> up(need, std::vector<uint16_t>(cols, 0));
    std::vector<uint16_t> leftRun(cols, 0);
    auto evaluate = [&](int y, const std::vector<uint16_t>* downRow) {
        const uchar* m = mask.ptr<uchar>(y);
        const std::vector<uint16_t>& upRow = up[y % need];
        uint16_t run = 0;
        for (int x = 0; x < cols; ++x) {
            run = m[x] == 255 ? static_cast<uint16_t>(std::min(run + 1, 65535)) : 0;
            leftRun[x] = run;
        }
        for (int x = 0; x < cols; ++x) {
            if (m[x] != 255)
                continue;
            int arms = 0;
            if (upRow[x] >= need)
                arms |= ArmUp;
            if (downRow && (*downRow)[x] >= need)
                arms |= ArmDown;
            if (leftRun[x] >= need)
                arms |= ArmLeft;
            if (x + reach < cols && leftRun[x + reach] >= need)
                arms |= ArmRight;
            const int count = std::popcount(static_cast<unsigned>(arms));
            if (count == 4)
                crossings.push_back({x, y, arms});
            else if (count == 3)
                ts.push_back({x, y, arms});
        }
    };
    for (int r = 0; r < rows; ++r) {
        const uchar* m = mask.ptr<uchar>(r);
        const std::vector<uint16_t>& prev = up[(r + need - 1) % need];
        std::vector<uint16_t>& cur = up[r % need];
        for (int x = 0; x < cols; ++x)
            cur[x] = m[x] == 255 ? static_cast<uint16_t>(std::min(r > 0 ? prev[x] + 1 : 1, 65535)) : 0;
        // A downward run of need pixels from row r - reach ends at row r.
        if (r - reach >= 0)
            evaluate(r - reach, &cur);
    }
    for (int y = std::max(rows - reach, 0); y < rows; ++y)
        evaluate(y, nullptr);
}

// Connected groups of raster-ordered points, two points joining when they lie within `reach`
// pixels in both directions. Groups come out in the order of their first point.
std::vector<std::vector<int>> groupPoints(const std::vector<cv::Point>& points, int reach)
{
    const int n = static_cast<int>(points.size());
    std::vector<int> parent(n);
    std::iota(parent.begin(), parent.end(), 0);
    auto find = [&](int a) {
        while (parent[a] != a)
            a = parent[a] = parent[parent[a]];
        return a;
    };
    std::unordered_map<long long, int> at;
    at.reserve(points.size() * 2);
    auto key = [](int x, int y) { return (static_cast<long long>(y) << 32) | unsigned(x); };
    for (int i = 0; i < n; ++i) {
        for (int dy = -reach; dy <= 0; ++dy)
            for (int dx = -reach; dx <= reach; ++dx) {
                if (dy == 0 && dx >= 0)
                    break;
                const auto it = at.find(key(points[i].x + dx, points[i].y + dy));
                if (it != at.end()) {
                    const int a = find(i), b = find(it->second);
                    if (a != b)
                        parent[std::max(a, b)] = std::min(a, b);
                }
            }
        at.emplace(key(points[i].x, points[i].y), i);
    }
    std::map<int, std::vector<int>> groups;
    for (int i = 0; i < n; ++i)
        groups[find(i)].push_back(i);
    std::vector<std::vector<int>> out;
    out.reserve(groups.size());
    for (auto& [root, members] : groups)
        out.push_back(std::move(members));
    return out;
}

// The arms seen at each meeting's candidate nearest its centroid (the first such candidate in
// raster order on ties); `group` gives each candidate's meeting.
void armsNearestCentroids(const std::vector<Candidate>& points, const std::vector<int>& group,
                          std::vector<Meeting>& meetings)
{
    std::vector<long long> best(meetings.size(), LLONG_MAX);
    for (size_t i = 0; i < points.size(); ++i) {
        Meeting& m = meetings[group[i]];
        const long long d =
            1LL * (points[i].x - m.x) * (points[i].x - m.x) + 1LL * (points[i].y - m.y) * (points[i].y - m.y);
        if (d < best[group[i]]) {
            best[group[i]] = d;
            m.arms = points[i].arms;
        }
    }
}

// The same grouping for many candidates (solid ink, such as a filled area or a dark part of
// a photograph, is a candidate at every pixel): the candidate map grown by one pixel is
// labelled as a picture, which costs a few whole-picture passes instead of a hash lookup per
// neighbour of every candidate.
std::vector<Meeting> meetingsOfDense(const std::vector<Candidate>& points, cv::Size size)
{
    cv::Mat map(size, CV_8U, cv::Scalar(0));
    for (const Candidate& c : points)
        map.at<uchar>(c.y, c.x) = 255;
    cv::dilate(map, map, cv::getStructuringElement(cv::MORPH_RECT, {3, 3}));
    cv::Mat labels, stats, centroids;
    const int n = cv::connectedComponentsWithStats(map, labels, stats, centroids, 8, CV_32S);
    std::vector<Meeting> out(std::max(n - 1, 0));
    for (int j = 1; j < n; ++j) {
        Meeting& m = out[j - 1];
        m.x = roundHalfEven(centroids.at<double>(j, 0));
        m.y = roundHalfEven(centroids.at<double>(j, 1));
        // The grown blob is one pixel wider on every side than its candidates.
        m.extent = std::max(stats.at<int>(j, cv::CC_STAT_WIDTH), stats.at<int>(j, cv::CC_STAT_HEIGHT)) - 2;
    }
    std::vector<int> group(points.size());
    for (size_t i = 0; i < points.size(); ++i)
        group[i] = labels.at<int>(points[i].y, points[i].x) - 1;
    armsNearestCentroids(points, group, out);
    return out;
}

// Groups candidates as the connected blobs of the candidate map grown by one pixel (points
// closer than 4 pixels in both directions), one meeting at each blob's rounded centroid.
std::vector<Meeting> meetingsOf(const std::vector<Candidate>& points, cv::Size size)
{
    // Sparse candidates (wires meeting) are grouped point by point; a picture pass pays off
    // once they cover a noticeable part of the picture.
    if (points.size() > std::max<size_t>(4096, static_cast<size_t>(size.area()) / 64))
        return meetingsOfDense(points, size);
    std::vector<cv::Point> xy;
    xy.reserve(points.size());
    for (const Candidate& c : points)
        xy.emplace_back(c.x, c.y);
    std::vector<Meeting> out;
    for (const std::vector<int>& members : groupPoints(xy, 3)) {
        int x0 = INT_MAX, y0 = INT_MAX, x1 = INT_MIN, y1 = INT_MIN;
        for (int i : members) {
            x0 = std::min(x0, points[i].x);
            x1 = std::max(x1, points[i].x);
            y0 = std::min(y0, points[i].y);
            y1 = std::max(y1, points[i].y);
        }
        // The grown blob: every point with its eight neighbours.
        cv::Mat blob(y1 - y0 + 3, x1 - x0 + 3, CV_8U, cv::Scalar(0));
        for (int i : members)
            blob(cv::Rect(points[i].x - x0, points[i].y - y0, 3, 3)).setTo(1);
        double sx = 0, sy = 0, area = 0;
        for (int r = 0; r < blob.rows; ++r) {
            const uchar* p = blob.ptr<uchar>(r);
            for (int c = 0; c < blob.cols; ++c)
                if (p[c]) {
                    sx += c;
                    sy += r;
                    ++area;
                }
        }
        Meeting m;
        m.x = roundHalfEven(sx / area + (x0 - 1));
        m.y = roundHalfEven(sy / area + (y0 - 1));
        m.extent = std::max(x1 - x0, y1 - y0) + 1;
        // The arms seen at the point nearest the centroid.
        int best = members.front();
        long long bestD = LLONG_MAX;
        for (int i : members) {
            const long long d =
                1LL * (points[i].x - m.x) * (points[i].x - m.x) + 1LL * (points[i].y - m.y) * (points[i].y - m.y);
            if (d < bestD) {
                best = i;
                bestD = d;
            }
        }
        m.arms = points[best].arms;
        out.push_back(m);
    }
    return out;
}

// Dots: solid blobs whose core (at least coreDepth from paper, never less than 3) covers at
// least 4 pixels. A core pixel has no paper within 2 pixels in either direction, so a 5 x 5
// erosion finds every place that can hold one, and distances are only taken around those
// places. The erosion runs band by band into one small buffer; outside the picture counts as
// ink, as it does for distances.
std::vector<cv::Point> findDots(const cv::Mat& binary, float coreDepth)
{
    constexpr int kBand = 256;
    const cv::Mat kernel = cv::getStructuringElement(cv::MORPH_RECT, {5, 5});
    std::vector<cv::Point> seeds;
    cv::Mat buffer(std::min(binary.rows, kBand + 4), binary.cols, CV_8U);
    for (int core = 0; core < binary.rows; core += kBand) {
        const int coreEnd = std::min(core + kBand, binary.rows);
        const int top = std::max(core - 2, 0);
        const int bottom = std::min(coreEnd + 2, binary.rows);
        cv::Mat eroded = buffer.rowRange(0, bottom - top);
        cv::erode(binary.rowRange(top, bottom), eroded, kernel);
        for (int r = core; r < coreEnd; ++r) {
            const uchar* p = eroded.ptr<uchar>(r - top);
            for (int c = 0; c < eroded.cols; ++c)
                if (p[c])
                    seeds.emplace_back(c, r);
        }
    }

    std::vector<cv::Point> dots;
    if (seeds.size() > binary.total() / 64) {
        // Much solid ink (filled areas, the dark side of a photograph): one pass over the whole
        // picture is cheaper than a region per blob.
        cv::Mat dist;
        cv::distanceTransform(binary, dist, cv::DIST_L2, 3, CV_32F);
        const cv::Mat thick = dist >= coreDepth;
        dist.release();
        cv::Mat tl, ts, tc;
        const int m = cv::connectedComponentsWithStats(thick, tl, ts, tc, 8, CV_32S);
        for (int j = 1; j < m; ++j)
            if (ts.at<int>(j, cv::CC_STAT_AREA) >= 4)
                dots.emplace_back(roundHalfEven(tc.at<double>(j, 0)), roundHalfEven(tc.at<double>(j, 1)));
        return dots;
    }

    struct Blob
    {
        cv::Point first; // raster-first pixel, for the picture-wide order
        cv::Point2d centroid;
    };
    std::vector<Blob> blobs;
    const int margin = std::max(6, static_cast<int>(std::ceil(coreDepth)) + 3);
    for (const std::vector<int>& group : groupPoints(seeds, 1)) {
        int x0 = INT_MAX, y0 = INT_MAX, x1 = INT_MIN, y1 = INT_MIN;
        for (int i : group) {
            x0 = std::min(x0, seeds[i].x);
            x1 = std::max(x1, seeds[i].x);
            y0 = std::min(y0, seeds[i].y);
            y1 = std::max(y1, seeds[i].y);
        }
        const cv::Rect roi = cv::Rect(x0 - margin, y0 - margin, x1 - x0 + 1 + 2 * margin, y1 - y0 + 1 + 2 * margin) &
            cv::Rect(0, 0, binary.cols, binary.rows);
        // Distances up to the core depth, the ones that decide, only see paper that close, all
        // of it inside the region.
        cv::Mat dist;
        cv::distanceTransform(binary(roi), dist, cv::DIST_L2, 3, CV_32F);
        cv::Mat thick(roi.size(), CV_8U, cv::Scalar(0));
        for (int i : group)
            if (dist.at<float>(seeds[i].y - roi.y, seeds[i].x - roi.x) >= coreDepth)
                thick.at<uchar>(seeds[i].y - roi.y, seeds[i].x - roi.x) = 255;
        cv::Mat tl, ts, tc;
        const int m = cv::connectedComponentsWithStats(thick, tl, ts, tc, 8, CV_32S);
        // Raster-first pixel of every label, in one pass.
        std::vector<cv::Point> first(m, cv::Point(-1, -1));
        for (int r = 0; r < tl.rows; ++r) {
            const int* p = tl.ptr<int>(r);
            for (int c = 0; c < tl.cols; ++c)
                if (p[c] > 0 && first[p[c]].x < 0)
                    first[p[c]] = {c + roi.x, r + roi.y};
        }
        for (int j = 1; j < m; ++j)
            if (ts.at<int>(j, cv::CC_STAT_AREA) >= 4)
                blobs.push_back({first[j], {tc.at<double>(j, 0) + roi.x, tc.at<double>(j, 1) + roi.y}});
    }
    std::stable_sort(blobs.begin(), blobs.end(), [](const Blob& a, const Blob& b) {
        return std::tie(a.first.y, a.first.x) < std::tie(b.first.y, b.first.x);
    });
    for (const Blob& b : blobs)
        dots.emplace_back(roundHalfEven(b.centroid.x), roundHalfEven(b.centroid.y));
    return dots;
}

// The most common width of the wire strokes: the most frequent length of the short ink runs
// (at most 20 pixels) across rows and columns. Long runs along a wire and filled areas do not
// count, so crossings, dots and logos leave it alone. 0 when there is no such run.
int typicalStrokeWidth(const cv::Mat& mask)
{
    constexpr int kLongest = 20;
    std::vector<long long> histogram(kLongest + 1, 0);
    const auto count = [&](int run) {
        if (run > 0 && run <= kLongest)
            ++histogram[run];
    };
    std::vector<int> down(mask.cols, 0); // the vertical run ending in each column
    for (int r = 0; r < mask.rows; ++r) {
        const uchar* p = mask.ptr<uchar>(r);
        int run = 0;
        for (int c = 0; c < mask.cols; ++c) {
            if (p[c]) {
                ++run;
                ++down[c];
            } else {
                count(run);
                count(down[c]);
                run = 0;
                down[c] = 0;
            }
        }
        count(run);
    }
    for (int run : down)
        count(run);
    int best = 0;
    for (int w = 1; w <= kLongest; ++w)
        if (histogram[w] > (best ? histogram[best] : 0))
            best = w;
    return best;
}

// How far from paper a dot's core lies. Strokes up to 4 pixels keep the fixed depth of 3. A
// thicker stroke has a core of its own along its middle and a deeper one where two of them
// cross (about 1.37 times half the stroke: the diagonal step of the distance transform), so
// only blobs deeper than such a crossing count as dots.
float dotCoreDepth(int stroke)
{
    if (stroke <= 4)
        return 3.0f;
    return 1.3693f * static_cast<float>((stroke + 1) / 2) + 0.5f;
}

// Labels the wire mask (8-connected) with the per-label table of left, top, width, height and
// area; the statistics are gathered in one pass of our own, which is much cheaper than
// OpenCV's statistics variant.
int labelWithStats(const cv::Mat& mask, cv::Mat& labels, cv::Mat& stats)
{
    allocateLarge(labels, mask.rows, mask.cols, CV_32S);
    const int n = cv::connectedComponents(mask, labels, 8, CV_32S);
    stats.create(n, 5, CV_32S);
    std::vector<int> left(n, INT_MAX), top(n, INT_MAX), right(n, INT_MIN), bottom(n, INT_MIN), area(n, 0);
    for (int r = 0; r < labels.rows; ++r) {
        const int* p = labels.ptr<int>(r);
        for (int c = 0; c < labels.cols; ++c) {
            const int l = p[c];
            if (l == 0) {
                ++area[0];
                continue;
            }
            ++area[l];
            left[l] = std::min(left[l], c);
            right[l] = std::max(right[l], c);
            top[l] = std::min(top[l], r);
            bottom[l] = std::max(bottom[l], r);
        }
    }
    // The background row spans the picture, as OpenCV's table has it.
    left[0] = 0;
    top[0] = 0;
    right[0] = labels.cols - 1;
    bottom[0] = labels.rows - 1;
    for (int i = 0; i < n; ++i) {
        stats.at<int>(i, cv::CC_STAT_LEFT) = left[i];
        stats.at<int>(i, cv::CC_STAT_TOP) = top[i];
        stats.at<int>(i, cv::CC_STAT_WIDTH) = right[i] - left[i] + 1;
        stats.at<int>(i, cv::CC_STAT_HEIGHT) = bottom[i] - top[i] + 1;
        stats.at<int>(i, cv::CC_STAT_AREA) = area[i];
    }
    return n;
}

bool nearBoxEdge(const std::vector<BoxRecord>& boxes, int x, int y)
{
    for (const BoxRecord& b : boxes) {
        if (b.left - 5 <= x && x <= b.right + 5 && (std::abs(y - b.top) <= 5 || std::abs(y - b.bottom) <= 5))
            return true;
        if (b.top - 5 <= y && y <= b.bottom + 5 && (std::abs(x - b.left) <= 5 || std::abs(x - b.right) <= 5))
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
        const int up = (m.arms & ArmUp) ? dominantLabelIn(labels, m.y - r - kProbe, m.y - r, m.x - r, m.x + r + 1) : 0;
        const int down =
            (m.arms & ArmDown) ? dominantLabelIn(labels, m.y + r + 1, m.y + r + 1 + kProbe, m.x - r, m.x + r + 1) : 0;
        const int left =
            (m.arms & ArmLeft) ? dominantLabelIn(labels, m.y - r, m.y + r + 1, m.x - r - kProbe, m.x - r) : 0;
        const int right =
            (m.arms & ArmRight) ? dominantLabelIn(labels, m.y - r, m.y + r + 1, m.x + r + 1, m.x + r + 1 + kProbe) : 0;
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

void writeJunctionPicture(const std::filesystem::path& debugDir, const std::string& prefix, const cv::Mat& mask,
                          const std::vector<cv::Point>& dots, const std::vector<Meeting>& crossings,
                          const std::vector<Meeting>& ts)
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
    const std::string text = "dots=" + std::to_string(dots.size()) + "  junctions(+)=" + std::to_string(counts[0]) +
        "  splits(+)=" + std::to_string(counts[1]) + "  junctions(T)=" + std::to_string(counts[2]) +
        "  splits(T)=" + std::to_string(counts[3]);
    cv::putText(pic, text, {5, 15}, cv::FONT_HERSHEY_SIMPLEX, 0.45, cv::Scalar(255, 255, 255), 1, cv::LINE_AA);
    writeDebugImage(debugDir, prefix + "_05_junctions.png", pic);
}

void writeLabelPicture(const std::filesystem::path& debugDir, const std::string& prefix, const cv::Mat& labels, int n)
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

} // namespace

void writeDebugImage(const std::filesystem::path& debugDir, const std::string& name, const cv::Mat& picture)
{
    if (debugDir.empty())
        return;
    std::error_code ec;
    std::filesystem::create_directories(debugDir, ec);
    if (ec)
        throw std::filesystem::filesystem_error("create_directories", debugDir, ec);
    // Through the checked writer: a link planted at the fixed name is replaced, not followed. A
    // debug picture that cannot be written is not worth failing the run for.
    writeImage(debugDir / std::filesystem::path(name), picture);
}

WireGraph buildWireGraph(const cv::Mat& image, const std::vector<Detection>& detections, int margin, int dilateRadius,
                         const std::filesystem::path& debugDir, const std::string& prefix)
{
    if (image.empty())
        throw std::runtime_error("phase3::buildWireGraph: empty image");
    WireGraph graph;
    // The grey picture is thresholded in place when it is our own copy; `binary` keeps the
    // thresholded picture and the wire mask starts as a copy of it.
    cv::Mat grey = greyOf(image);
    cv::threshold(grey, grey.data == image.data ? graph.binary : grey, 0, 255, cv::THRESH_BINARY_INV | cv::THRESH_OTSU);
    if (grey.data != image.data)
        graph.binary = grey;
    grey.release();
    cv::Mat mask;
    allocateLarge(mask, graph.binary.rows, graph.binary.cols, CV_8U);
    graph.binary.copyTo(mask);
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

    // Two-terminal parts drawn end to end keep the ink where their boxes overlap. The class
    // test is made once per box, not once per pair.
    std::vector<size_t> twoPin;
    for (size_t i = 0; i < boxes.size(); ++i)
        if (twoPinClasses.count(boxes[i].className))
            twoPin.push_back(i);
    for (size_t a = 0; a < twoPin.size(); ++a) {
        const size_t i = twoPin[a];
        for (size_t b = a + 1; b < twoPin.size(); ++b) {
            const size_t j = twoPin[b];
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
    const float dotDepth = dotCoreDepth(typicalStrokeWidth(mask));

    if (dilateRadius > 0) {
        const int k = 2 * dilateRadius + 1;
        cv::dilate(mask, mask, cv::getStructuringElement(cv::MORPH_RECT, {k, k}));
    }
    writeDebugImage(debugDir, prefix + "_03_dilated.png", mask);

    const std::vector<cv::Point> dots = findDots(graph.binary, dotDepth);

    const int width = estimateStrokeWidth(mask, dilateRadius);
    const int cutRadius = std::max(2, width / 2 + 1);

    std::vector<Meeting> crossings;
    std::vector<Meeting> ts;
    if (rows > 6 && cols > 6) {
        // Arms must reach past the thickest stroke drawn (4 pixels, grown by the dilation) and
        // past the measured stroke, so that a straight run or an L-bend never shows a third arm.
        const int reach = std::max({3, width + 1, 2 * dilateRadius + 5});
        std::vector<Candidate> crossPoints, tPoints;
        scanMeetingCandidates(mask, reach, crossPoints, tPoints);
        crossings = meetingsOf(crossPoints, mask.size());
        for (Meeting& c : crossings)
            c.hasDot = dotNear(dots, c.x, c.y, 20);
        for (Meeting t : meetingsOf(tPoints, mask.size())) {
            const bool nearCrossing = std::any_of(crossings.begin(), crossings.end(), [&](const Meeting& c) {
                return std::abs(c.x - t.x) <= 5 && std::abs(c.y - t.y) <= 5;
            });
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

    int n = labelWithStats(mask, graph.labels, graph.stats);
    if (!cuts.empty())
        n = rejoinCutWires(graph.labels, graph.stats, n, cuts, radii);
    graph.componentCount = std::max(n - 1, 0);

    if (!debugDir.empty())
        writeLabelPicture(debugDir, prefix, graph.labels, n);
    return graph;
}

} // namespace phase3
