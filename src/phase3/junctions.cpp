#include "phase3/junctions.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <numeric>
#include <tuple>
#include <unordered_map>

#include <opencv2/imgproc.hpp>

#include "phase3/records.h"

namespace phase3 {

namespace {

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

} // namespace

const Dot* deepestDotNear(const std::vector<Dot>& dots, int x, int y, int reach)
{
    const Dot* best = nullptr;
    for (const Dot& d : dots)
        if (std::abs(d.at.x - x) <= reach && std::abs(d.at.y - y) <= reach && (!best || d.depth > best->depth))
            best = &d;
    return best;
}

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

// Dots: solid blobs whose core (at least coreDepth from paper) covers at least coreArea
// pixels. Paper within k pixels in either direction lies at most 1.37 k away, so a core pixel
// has none within the largest k below coreDepth / 1.37 (2 at the native depth of 3): a
// (2k + 1)-square erosion finds every place that can hold one, and distances are only taken
// around those places. The erosion runs band by band into one small buffer; outside the picture
// counts as ink, as it does for distances.
std::vector<Dot> findDots(const cv::Mat& binary, float coreDepth, int coreArea)
{
    constexpr int kBand = 256;
    const int k = std::max(1, static_cast<int>(std::ceil(coreDepth / 1.3693f)) - 1);
    const cv::Mat kernel = cv::getStructuringElement(cv::MORPH_RECT, {2 * k + 1, 2 * k + 1});
    std::vector<cv::Point> seeds;
    cv::Mat buffer(std::min(binary.rows, kBand + 2 * k), binary.cols, CV_8U);
    for (int core = 0; core < binary.rows; core += kBand) {
        const int coreEnd = std::min(core + kBand, binary.rows);
        const int top = std::max(core - k, 0);
        const int bottom = std::min(coreEnd + k, binary.rows);
        cv::Mat eroded = buffer.rowRange(0, bottom - top);
        cv::erode(binary.rowRange(top, bottom), eroded, kernel);
        for (int r = core; r < coreEnd; ++r) {
            const uchar* p = eroded.ptr<uchar>(r - top);
            for (int c = 0; c < eroded.cols; ++c)
                if (p[c])
                    seeds.emplace_back(c, r);
        }
    }

    std::vector<Dot> dots;
    // The deepest point of every core label, `dist` being the distances of the labelled region.
    const auto depths = [](const cv::Mat& labels, const cv::Mat& dist, int count) {
        std::vector<float> deepest(count, 0.0f);
        for (int r = 0; r < labels.rows; ++r) {
            const int* l = labels.ptr<int>(r);
            const float* d = dist.ptr<float>(r);
            for (int c = 0; c < labels.cols; ++c)
                deepest[l[c]] = std::max(deepest[l[c]], d[c]);
        }
        return deepest;
    };
    if (seeds.size() > binary.total() / 64) {
        // Much solid ink (filled areas, the dark side of a photograph): one pass over the whole
        // picture is cheaper than a region per blob.
        cv::Mat dist;
        cv::distanceTransform(binary, dist, cv::DIST_L2, 3, CV_32F);
        const cv::Mat thick = dist >= coreDepth;
        cv::Mat tl, ts, tc;
        const int m = cv::connectedComponentsWithStats(thick, tl, ts, tc, 8, CV_32S);
        const std::vector<float> deepest = depths(tl, dist, m);
        for (int j = 1; j < m; ++j)
            if (ts.at<int>(j, cv::CC_STAT_AREA) >= coreArea)
                dots.push_back({{roundHalfEven(tc.at<double>(j, 0)), roundHalfEven(tc.at<double>(j, 1))}, deepest[j]});
        return dots;
    }

    struct Blob
    {
        cv::Point first; // raster-first pixel, for the picture-wide order
        cv::Point2d centroid;
        float depth;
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
        const std::vector<float> deepest = depths(tl, dist, m);
        for (int j = 1; j < m; ++j)
            if (ts.at<int>(j, cv::CC_STAT_AREA) >= coreArea)
                blobs.push_back({first[j], {tc.at<double>(j, 0) + roi.x, tc.at<double>(j, 1) + roi.y}, deepest[j]});
    }
    std::stable_sort(blobs.begin(), blobs.end(), [](const Blob& a, const Blob& b) {
        return std::tie(a.first.y, a.first.x) < std::tie(b.first.y, b.first.x);
    });
    for (const Blob& b : blobs)
        dots.push_back({{roundHalfEven(b.centroid.x), roundHalfEven(b.centroid.y)}, b.depth});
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

// How deep the ink lies where two strokes of this width cross: about 1.37 times half the stroke
// (the diagonal step of the distance transform). A plain stroke is never deeper.
float crossingDepth(int stroke)
{
    return 1.3693f * static_cast<float>((std::max(stroke, 1) + 1) / 2);
}

// How far from paper a dot's core lies. At the native size, strokes up to 4 pixels keep the
// fixed depth of 3, and only blobs deeper than a crossing of thicker strokes count. A smaller
// drawing has smaller dots: the depth shrinks with it, but never to a crossing's depth.
float dotCoreDepth(int stroke, double factor)
{
    const float native = stroke <= 4 ? 3.0f : crossingDepth(stroke) + 0.5f;
    if (factor >= 1.0)
        return native;
    return std::max(std::min(native, crossingDepth(stroke) + 0.5f), native * static_cast<float>(factor));
}

// Pixels a dot's core must cover: 4 at the native size, fewer in a smaller drawing.
int dotCoreArea(double factor)
{
    return std::max(1, roundHalfEven(4.0 * std::min(factor, 1.0) * std::min(factor, 1.0)));
}

MeetingInk inkAtMeeting(const cv::Mat& grey, double paperLevel, const Meeting& meeting, int radius, int band)
{
    const int outer = radius + band;
    const cv::Rect window = cv::Rect(meeting.x - outer, meeting.y - outer, 2 * outer + 1, 2 * outer + 1) &
        cv::Rect(0, 0, grey.cols, grey.rows);
    // Inside the square, and in the band beyond each side (right, left, down, up).
    double inside = 0.0;
    double beyond[4] = {0.0, 0.0, 0.0, 0.0};
    for (int y = window.y; y < window.y + window.height; ++y) {
        const uchar* p = grey.ptr<uchar>(y);
        const int dy = y - meeting.y;
        for (int x = window.x; x < window.x + window.width; ++x) {
            const int dx = x - meeting.x;
            const double dark = (paperLevel - p[x]) / 255.0;
            if (std::abs(dx) <= radius && std::abs(dy) <= radius)
                inside += dark;
            else if (std::abs(dy) <= radius)
                beyond[dx > 0 ? 0 : 1] += dark;
            else if (std::abs(dx) <= radius)
                beyond[dy > 0 ? 2 : 3] += dark;
        }
    }
    // Ink per unit length of the wires, the median over the meeting's arms, so that one arm
    // passing something else on its way counts little.
    std::vector<double> perLength;
    const int sideArm[4] = {ArmRight, ArmLeft, ArmDown, ArmUp};
    for (int side = 0; side < 4; ++side)
        if (meeting.arms & sideArm[side])
            perLength.push_back(beyond[side] / band);
    if (perLength.empty())
        return {};
    std::sort(perLength.begin(), perLength.end());
    const double width = perLength[perLength.size() / 2];
    // Each arm runs from the meeting's centre to the side of the square; where they overlap
    // (the whole width at a crossing, half of it where a T's stem meets its bar) the ink is there
    // once.
    const double arms = static_cast<double>(perLength.size());
    const double overlap = arms >= 4 ? width * width : arms == 3 ? width * width / 2.0 : 0.0;
    const double carried = arms * width * (radius + 0.5) - overlap;
    return {carried > 0.0 ? (inside - carried) / carried : 0.0, width};
}

} // namespace phase3
