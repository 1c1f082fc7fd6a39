#include <gtest/gtest.h>

#include "phase3/wirecomponents.h"

namespace {

phase3::Detection box(double x1, double y1, double x2, double y2, const std::string& cls = "ic")
{
    phase3::Detection d;
    d.className = cls;
    d.refdes = "U1";
    d.x1 = x1;
    d.y1 = y1;
    d.x2 = x2;
    d.y2 = y2;
    return d;
}

phase3::DetectionPin pinAt(double x, double y, const std::string& number = "1")
{
    phase3::DetectionPin p;
    p.number = number;
    p.x = x;
    p.y = y;
    return p;
}

// A label image (and matching ink) of the given size with rectangles of labels painted in.
struct Canvas
{
    phase3::WireGraph g;
    Canvas(int w, int h)
    {
        g.labels = cv::Mat(h, w, CV_32S, cv::Scalar(0));
        g.binary = cv::Mat(h, w, CV_8U, cv::Scalar(0));
    }
    void paint(cv::Rect r, int label, bool ink = true)
    {
        g.labels(r).setTo(label);
        if (ink)
            g.binary(r).setTo(255);
    }
};

} // namespace

TEST(WireComponents, ClipRoiClampsAndSharesPixels)
{
    cv::Mat img(10, 20, CV_32S, cv::Scalar(0));
    EXPECT_TRUE(phase3::clipRoi(img, 12, 15, 0, 5).empty());
    EXPECT_TRUE(phase3::clipRoi(img, 5, 5, 0, 5).empty());
    EXPECT_TRUE(phase3::clipRoi(img, 0, 5, -10, -2).empty());
    cv::Mat v = phase3::clipRoi(img, -3, 4, 18, 30);
    ASSERT_EQ(v.size(), cv::Size(2, 4));
    v.at<int>(0, 0) = 7;
    EXPECT_EQ(img.at<int>(0, 18), 7);
}

TEST(WireComponents, HistogramsProfilesAndBins)
{
    cv::Mat img = (cv::Mat_<int>(2, 3) << 0, 2, 2, -1, 3, 2);
    EXPECT_EQ(phase3::labelHistogram(img), (std::map<int, int>{{2, 3}, {3, 1}}));
    EXPECT_EQ(phase3::labelCountProfile(img, true, 2), (std::vector<int>{2, 1}));
    EXPECT_EQ(phase3::labelCountProfile(img, false, 2), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(phase3::labelPresenceBits(img, true, 3), (std::vector<bool>{false, true, false}));
    EXPECT_EQ(phase3::labelPresenceBits(img, false, 3), (std::vector<bool>{false, true}));
    EXPECT_TRUE(phase3::labelHistogram(cv::Mat()).empty());

    EXPECT_EQ(phase3::argmaxIndex({1, 5, 5, 2}), 1);
    EXPECT_EQ(phase3::argmaxIndex({}), 0);
    EXPECT_EQ(phase3::nearestPositiveBin({0, 0}, 10, 3), -1);
    EXPECT_EQ(phase3::nearestPositiveBin({1, 4, 0, 4}, 10, -1), 11);
    // Equally far from the target: the lower position wins.
    EXPECT_EQ(phase3::nearestPositiveBin({1, 0, 1}, 10, 11), 10);
    EXPECT_EQ(phase3::nearestPositiveBin({1, 0, 1}, 10, 30), 12);
}

TEST(WireComponents, SideOfPoint)
{
    const phase3::Detection d = box(0, 0, 100, 40);
    const struct
    {
        double x, y;
        const char* side;
    } cases[] = {
        {50, 20, "right"},  {-5, 20, "left"}, {105, 20, "right"}, {50, -3, "top"},
        {50, 45, "bottom"}, {0, 0, "left"},   {100, 0, "right"},  {80, 39, "bottom"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(phase3::sideOfPoint(pinAt(c.x, c.y), d), c.side) << c.x << "," << c.y;
    // A box without width counts half a width of 1.
    const phase3::Detection thin = box(50, 0, 50, 40);
    EXPECT_EQ(phase3::sideOfPoint(pinAt(48, 0), thin), "left");
    const phase3::SidePosition sp = phase3::sideAndPosition(pinAt(50.5, -3), d);
    EXPECT_EQ(sp.side, "top");
    EXPECT_EQ(sp.position, 50);
}

TEST(WireComponents, NearestLabelSearchesTheSmallestSquareFirst)
{
    Canvas c(300, 300);
    c.paint({230, 100, 1, 1}, 4); // 80 to the right: found at radius 80
    EXPECT_EQ(phase3::nearestLabel(pinAt(150, 100), c.g.labels, 80).label, 4);
    EXPECT_FALSE(phase3::nearestLabel(pinAt(149, 100), c.g.labels, 80).found);
    // Within one square the Euclidean-nearest pixel wins, not the first met.
    c.paint({153, 97, 1, 1}, 5);
    c.paint({153, 100, 1, 1}, 6);
    const phase3::LabelHit hit = phase3::nearestLabel(pinAt(150, 100), c.g.labels, 80);
    EXPECT_EQ(hit.label, 6);
    EXPECT_EQ(hit.x, 153);
    EXPECT_EQ(hit.y, 100);
    // A pin whose pixel lies outside the picture finds nothing.
    EXPECT_FALSE(phase3::nearestLabel(pinAt(-1, 100), c.g.labels, 80).found);
}

TEST(WireComponents, SideScanNeedsARunOutsideTheBox)
{
    // Box 100..160 x 100..160; a wire leaves the left side at row 130 for `run` pixels.
    for (int run : {2, 3, 5, 6, 11, 12}) {
        for (const char* cls : {"resistor", "ic"}) {
            SCOPED_TRACE(std::string(cls) + " run " + std::to_string(run));
            Canvas c(300, 300);
            c.paint({100 - run, 129, run, 3}, 1);
            const phase3::Detection d = box(100, 100, 160, 160, cls);
            const bool twoPin = std::string(cls) == "resistor";
            const bool got = phase3::scanSideComponents(d, "left", 130, 1, c.g, 35, 24, 0.0, 0.4, 2, -1, -1);
            // Runs of 6 to 11 need the wire inside the box too, which this one lacks.
            EXPECT_EQ(got, twoPin ? run >= 3 : run >= 12);
        }
    }
}

TEST(WireComponents, SideScanMiddleRunsNeedInkInside)
{
    // An "ic" pin stub: 8 pixels of wire outside, the stub drawn 30 pixels into the box.
    Canvas c(300, 300);
    c.paint({92, 129, 8, 3}, 1);
    c.paint({100, 129, 30, 3}, 1);
    const phase3::Detection d = box(100, 100, 200, 200);
    EXPECT_TRUE(phase3::scanSideComponents(d, "left", 130, 1, c.g, 35, 24, 0.0, 0.4, 2, -1, -1));
    // Without ink inside the box the wide box (100 pixels, over 58) rejects it.
    Canvas bare(300, 300);
    bare.paint({92, 129, 8, 3}, 1);
    bare.g.labels(cv::Rect(100, 129, 1, 3)).setTo(1);
    EXPECT_FALSE(phase3::scanSideComponents(d, "left", 130, 1, bare.g, 35, 24, 0.0, 0.4, 2, -1, -1));
    // Too close to the picture's top edge for enough outer lines.
    Canvas top(300, 300);
    top.paint({129, 0, 3, 16}, 1);
    const phase3::Detection high = box(100, 16, 160, 80, "resistor");
    EXPECT_FALSE(phase3::scanSideComponents(high, "top", 130, 1, top.g, 35, 24, 0.0, 0.4, 2, -1, -1));
}

TEST(WireComponents, SideTablesAndRing)
{
    Canvas c(300, 300);
    c.paint({60, 128, 40, 4}, 1);  // left wire, long
    c.paint({160, 140, 40, 4}, 2); // right wire
    c.paint({170, 90, 2, 10}, 3);  // a short stroke near the top right corner, outside
    const phase3::Detection d = box(100, 100, 160, 160, "resistor");
    const phase3::SideTable t = phase3::sideDominantLabels(d, c.g, 8, 4, true);
    EXPECT_EQ(t.at("left"), std::make_pair(1, 32));
    EXPECT_EQ(t.at("right"), std::make_pair(2, 32));
    EXPECT_EQ(t.at("top"), std::make_pair(0, 0));
    EXPECT_EQ(t.at("bottom"), std::make_pair(0, 0));
    EXPECT_EQ(phase3::ringDominantLabel(d, c.g, 6, false), 1);
    // Ring validation tests each side at its middle: the thick stroke at the top left corner
    // has more ring pixels but leaves through no side's middle.
    Canvas r(300, 300);
    r.paint({160, 128, 40, 4}, 2);
    r.paint({96, 40, 8, 60}, 1);
    EXPECT_EQ(phase3::ringDominantLabel(d, r.g, 6, false), 1);
    EXPECT_EQ(phase3::ringDominantLabel(d, r.g, 6, true), 2);
}

TEST(WireComponents, AssignPinPrefersTheWireAtThePin)
{
    // Pin on the left side of an "ic" at row 130; a long wire 10 rows lower dominates the wide
    // window, a short stub runs out at the pin itself.
    Canvas c(400, 300);
    c.paint({50, 139, 120, 4}, 1);
    c.paint({80, 129, 40, 3}, 2);
    c.paint({120, 129, 30, 3}, 2); // the stub continues into the box
    const phase3::Detection d = box(120, 100, 220, 200);
    testing::internal::CaptureStdout();
    EXPECT_EQ(phase3::assignPinComponent(pinAt(120, 130), d, c.g, 22, true), 2);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[3e-merge] tight-bias rescued U1.1: chose CC#2 over wide-modal CC#1\n");

    // No candidate validates: 0 with the bias, the best-scored one without it.
    Canvas weak(400, 300);
    weak.paint({114, 129, 6, 3}, 5);
    EXPECT_EQ(phase3::assignPinComponent(pinAt(120, 130), d, weak.g, 22, true), 0);
    EXPECT_EQ(phase3::assignPinComponent(pinAt(120, 130), d, weak.g, 22, false), 5);
    EXPECT_EQ(phase3::assignPinComponent(pinAt(-50, -50), d, weak.g, 22, false), 0);
}
