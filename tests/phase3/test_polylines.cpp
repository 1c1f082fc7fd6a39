/*
 * Checks how skeleton segments turn into the wire runs stored with each net: merging collinear
 * pieces, keeping only the paths between pins, thinning a mask to one pixel, and the full trace,
 * which puts runs on a 15-unit grid. Small hand-made geometry goes in and text() flattens most
 * results to a string, so the order of the runs is checked along with their coordinates.
 */
#include <gtest/gtest.h>

#include "phase3/polylines.h"

namespace {

using P = cv::Point2d;
using phase3::Polyline;

std::string text(const std::vector<Polyline>& pls)
{
    std::string s;
    for (const Polyline& pl : pls) {
        for (const P& p : pl) {
            s += '(';
            s += std::to_string(int(p.x));
            s += ',';
            s += std::to_string(int(p.y));
            s += ')';
        }
        s += " ";
    }
    return s;
}

phase3::Detection resistor(const std::string& ref, double x1, double y1, double x2, double y2)
{
    phase3::Detection d;
    d.className = "resistor";
    d.refdes = ref;
    d.x1 = x1;
    d.y1 = y1;
    d.x2 = x2;
    d.y2 = y2;
    return d;
}

phase3::DetectionPin pinAt(const std::string& number, double x, double y)
{
    phase3::DetectionPin p;
    p.number = number;
    p.x = x;
    p.y = y;
    return p;
}

} // namespace

// A gap equal to the tolerance still merges: 30 to 45 is 15. The gap from 30 to 60 is 30 and stays
// open.
TEST(Polylines, SimplifyMergesRunsOnOneLine)
{
    EXPECT_EQ(text(phase3::simplifyPolyline({{P(45, 30), P(90, 30)}, {P(0, 30), P(30, 30)}}, 15)), "(0,30)(90,30) ");
    EXPECT_EQ(text(phase3::simplifyPolyline({{P(0, 30), P(30, 30)}, {P(60, 30), P(90, 30)}}, 15)),
              "(0,30)(30,30) (60,30)(90,30) ");
    // Verticals after horizontals; diagonals, single points and zero lengths vanish.
    EXPECT_EQ(text(phase3::simplifyPolyline(
                  {{P(5, 0), P(5, 40)}, {P(0, 0), P(10, 10)}, {P(3, 3)}, {P(7, 7), P(7, 7)}, {P(0, 9), P(20, 9)}}, 15)),
              "(0,9)(20,9) (5,0)(5,40) ");
}

TEST(Polylines, WalkKeepsShortestPathsBetweenAnchors)
{
    // A T joining three pins plus a stub that leads nowhere.
    const std::vector<Polyline> segs = {{P(0, 30), P(90, 30)}, {P(45, 30), P(45, 90)}, {P(90, 30), P(90, 0)}};
    // Anchors snap to nearby nodes, (0,31) to (0,30) and (44,90) to (45,90). The branch starts
    // inside the horizontal segment, so (45,30) has to act as a node too. The piece up to (90,0)
    // goes because no anchor sits there.
    EXPECT_EQ(text(phase3::walkSkeletonGraph(segs, {P(0, 31), P(44, 90), P(90, 30)})), "(0,30)(90,30) (45,30)(45,90) ");
    // Fewer than two anchors, or anchors too far from every node: unchanged.
    EXPECT_EQ(text(phase3::walkSkeletonGraph(segs, {P(0, 30)})), text(segs));
    EXPECT_EQ(text(phase3::walkSkeletonGraph(segs, {P(0, 200), P(300, 300)})), text(segs));
    // Two anchors on one node: no path, unchanged.
    EXPECT_EQ(text(phase3::walkSkeletonGraph(segs, {P(0, 30), P(1, 31)})), text(segs));
}

TEST(Polylines, SkeletonOfAThickBarIsThin)
{
    cv::Mat mask(40, 80, CV_8U, cv::Scalar(0));
    mask(cv::Rect(10, 15, 60, 5)).setTo(1);
    const cv::Mat skel = phase3::skeletonize(mask);
    EXPECT_GT(cv::countNonZero(skel), 40);
    // The bar covers columns 10 to 69; the four at each end are left out, since thinning may eat
    // into the ends.
    for (int c = 14; c < 66; ++c)
        EXPECT_EQ(cv::countNonZero(skel.col(c)), 1) << c;
}

TEST(Polylines, TracedRunsGoOnTheGrid)
{
    // Label 1: a horizontal run on row 31 from column 22 to 52 between R1 and R2.
    phase3::WireGraph g;
    g.labels = cv::Mat(100, 100, CV_32S, cv::Scalar(0));
    g.binary = cv::Mat(100, 100, CV_8U, cv::Scalar(0));
    g.labels(cv::Rect(22, 31, 31, 1)).setTo(1);
    g.binary(cv::Rect(22, 31, 31, 1)).setTo(255);
    // Rows follow OpenCV's component statistics: left, top, width, height, area. Row 0 is the
    // background and row 1 the run.
    g.stats = (cv::Mat_<int>(2, 5) << 0, 0, 100, 100, 0, 22, 31, 31, 1, 31);
    std::vector<phase3::Detection> dets = {resistor("R1", 0, 25, 22, 37), resistor("R2", 53, 25, 80, 37),
                                           resistor("", 53, 25, 80, 37)};
    dets[0].pins = {pinAt("2", 22, 31)};
    dets[1].pins = {pinAt("1", 53, 31)};
    std::vector<phase3::DetectedNet> nets(3);
    nets[0].pins = {{"R1", "2"}, {"R2", "1"}};
    nets[0].segments = {{P(1, 1), P(2, 2)}};
    nets[1].pins = {{"X9", "1"}}; // no such pin
    nets[2].segments = {{P(1, 1), P(2, 2)}};
    phase3::traceWirePolylines(nets, dets, g);
    // Coordinates go to the nearest multiple of 15: 22 to 15, 52 to 45 and 31 to 30. The old
    // segment is replaced, and the nets without a usable pin end up with none.
    EXPECT_EQ(text(nets[0].segments), "(15,30)(45,30) ");
    EXPECT_TRUE(nets[1].segments.empty());
    EXPECT_TRUE(nets[2].segments.empty());

    // Seven pixels are too short for a run, eight are enough (from column 35, cell 30, to
    // column 42, cell 45).
    for (int length : {7, 8}) {
        g.labels.setTo(0);
        g.labels(cv::Rect(35, 60, length, 1)).setTo(1);
        g.stats = (cv::Mat_<int>(2, 5) << 0, 0, 100, 100, 0, 35, 60, length, 1, length);
        dets[0].pins = {pinAt("2", 35, 60)};
        dets[1].pins = {pinAt("1", 35 + length, 60)};
        dets[0].x2 = 35;
        dets[0].y1 = 55;
        dets[0].y2 = 65;
        dets[1].x1 = 35 + length;
        dets[1].y1 = 55;
        dets[1].y2 = 65;
        phase3::traceWirePolylines(nets, dets, g);
        // Seven pixels end at column 41, which also rounds to 45, so it is the length that rules
        // the run out. Since nets is reused, a count of 0 also shows that the earlier segments
        // were cleared.
        EXPECT_EQ(nets[0].segments.size(), length == 8 ? 1u : 0u) << length;
    }
}
