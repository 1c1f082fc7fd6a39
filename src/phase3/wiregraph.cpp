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

#include <opencv2/imgproc.hpp>

#include "phase3/classtables.h"
#include "phase3/imagecodecs.h"
#include "phase3/junctions.h"
#include "phase3/largebuffer.h"
#include "phase3/lighting.h"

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

bool nearBoxEdge(const std::vector<BoxRecord>& boxes, int x, int y, int near)
{
    for (const BoxRecord& b : boxes) {
        if (b.left - near <= x && x <= b.right + near &&
            (std::abs(y - b.top) <= near || std::abs(y - b.bottom) <= near))
            return true;
        if (b.top - near <= y && y <= b.bottom + near &&
            (std::abs(x - b.left) <= near || std::abs(x - b.right) <= near))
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

// Whether a dot joins a meeting. A dot found by its depth, on the meeting or off it within the
// reach a drawing's dot may be off, joins it as it always did where the picture is crisp. But
// where strokes have been made fat (blur, noise smoothed away, a picture scaled down), a blob on
// the meeting only a little deeper than a dot must be may be a small dot or only the fat wires
// crossing; and a small dot, softened, may lose its depth. There the ink amount tells: wires that
// merely cross hold no ink beyond their own, a dot holds more. What lies between, and a dot found
// by its ink alone, is reported.
class DotJudge
{
public:
    DotJudge(const InkPicture& picture, const std::vector<Dot>& dots, const DrawingScale& scale, int stroke,
             float coreDepth)
        : m_picture(picture)
        , m_dots(dots)
        , m_stroke(stroke)
        , m_reach(scale.px(20, 4))
        , m_radius(std::max(scale.px(10, 3), roundHalfEven(1.5 * stroke) + 2))
        , m_band(std::max(2, scale.px(3)))
        , m_shallow(coreDepth + kShallowDepth)
    { }

    void operator()(Meeting& m, std::vector<PipelineWarning>& warnings) const
    {
        const Dot* onMeeting = deepestDotNear(m_dots, m.x, m.y, m_radius);
        m.hasDot = onMeeting || deepestDotNear(m_dots, m.x, m.y, m_reach);
        if (m_picture.grey.empty() || (m.hasDot && !onMeeting) || (onMeeting && onMeeting->depth >= m_shallow))
            return;
        const MeetingInk ink = inkAtMeeting(m_picture.grey, m_picture.condition.paperLevel, m, m_radius, m_band);
        // Crisp strokes are as wide on the ink picture as their ink amount says; fat ones wider.
        const bool fat = m_stroke > kFatStroke * ink.width;
        bool doubtful = false;
        if (!onMeeting) {
            // No blob deep enough, yet the ink of a dot: one too small for its depth to show.
            m.hasDot = ink.extra >= kPlainDotInk;
            doubtful = ink.extra >= kDotInk;
        } else if (fat) {
            m.hasDot = ink.extra >= kPlainInk;
            doubtful = m.hasDot && ink.extra < kDotInk;
        } else {
            doubtful = ink.extra < kDotInk;
        }
        if (doubtful)
            warnings.push_back({"ambiguous junction at (" + std::to_string(m.x) + ", " + std::to_string(m.y) +
                                    "): a dot too small to tell from wires that only meet; taken as " +
                                    (m.hasDot ? "joined" : "not joined"),
                                double(m.x), double(m.y)});
    }

private:
    // Depth beyond the dot depth within which a blob is judged by its ink as well.
    static constexpr float kShallowDepth = 1.5f;
    // Strokes this much wider on the ink picture than their ink amount are fat.
    static constexpr double kFatStroke = 1.6;
    // Extra ink against the wires' own: wires that only meet measure about 0 (noise moves it by
    // up to 0.1), a dot twice the stroke wide 0.1 for thick strokes and 0.5 for thin ones.
    static constexpr double kPlainInk = 0.06;
    static constexpr double kDotInk = 0.15;
    // Extra ink that only a dot brings (no thick stroke's dot measures less where it lacks depth).
    static constexpr double kPlainDotInk = 0.3;

    const InkPicture& m_picture;
    const std::vector<Dot>& m_dots;
    int m_stroke;
    int m_reach;
    int m_radius;
    int m_band;
    float m_shallow;
};

void writeJunctionPicture(const std::filesystem::path& debugDir, const std::string& prefix, const cv::Mat& mask,
                          const std::vector<Dot>& dots, const std::vector<Meeting>& crossings,
                          const std::vector<Meeting>& ts)
{
    cv::Mat base = mask / 3;
    cv::Mat pic;
    cv::cvtColor(base, pic, cv::COLOR_GRAY2BGR);
    const cv::Scalar joined(255, 255, 0), open(0, 0, 255);
    for (const Dot& d : dots)
        cv::circle(pic, d.at, 3, cv::Scalar(0, 255, 0), cv::FILLED, cv::LINE_8);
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
                         const std::filesystem::path& debugDir, const std::string& prefix, const DrawingScale& scale)
{
    if (image.empty())
        throw std::runtime_error("phase3::buildWireGraph: empty image");
    return buildWireGraph(findInk(image), detections, margin, dilateRadius, debugDir, prefix, scale);
}

WireGraph buildWireGraph(const InkPicture& picture, const std::vector<Detection>& detections, int margin,
                         int dilateRadius, const std::filesystem::path& debugDir, const std::string& prefix,
                         const DrawingScale& scale)
{
    if (picture.ink.empty())
        throw std::runtime_error("phase3::buildWireGraph: empty image");
    WireGraph graph;
    graph.scale = scale;
    // `binary` shares the ink; the wire mask starts as a copy of it.
    graph.binary = picture.ink;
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
    graph.stroke = typicalStrokeWidth(mask);
    const float dotDepth = dotCoreDepth(graph.stroke, scale.factor);

    if (dilateRadius > 0) {
        const int k = 2 * dilateRadius + 1;
        cv::dilate(mask, mask, cv::getStructuringElement(cv::MORPH_RECT, {k, k}));
    }
    writeDebugImage(debugDir, prefix + "_03_dilated.png", mask);

    const std::vector<Dot> dots = findDots(graph.binary, dotDepth, dotCoreArea(scale.factor));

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
        const int near = scale.px(5, 2);
        const DotJudge judge(picture, dots, scale, graph.stroke, dotDepth);
        crossings = meetingsOf(crossPoints, mask.size());
        for (Meeting& c : crossings)
            judge(c, graph.warnings);
        for (Meeting t : meetingsOf(tPoints, mask.size())) {
            const bool nearCrossing = std::any_of(crossings.begin(), crossings.end(), [&](const Meeting& c) {
                return std::abs(c.x - t.x) <= near && std::abs(c.y - t.y) <= near;
            });
            if (nearCrossing || nearBoxEdge(boxes, t.x, t.y, near))
                continue;
            judge(t, graph.warnings);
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
