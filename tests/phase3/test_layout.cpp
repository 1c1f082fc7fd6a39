#include <gtest/gtest.h>

#include "phase3/layout.h"

namespace {

phase3::Detection part(const std::string& cls, std::map<std::string, std::optional<std::string>> edges,
                       const std::string& raw = "unknown")
{
    phase3::Detection d;
    d.className = cls;
    d.x1 = 10.5;
    d.y1 = 20;
    d.x2 = 51.5;
    d.y2 = 41.25;
    d.rawOrientation = raw;
    d.pinEdge = std::move(edges);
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

TEST(Layout, OrientationFromPinSides)
{
    using E = std::optional<std::string>;
    const struct
    {
        const char* cls;
        std::map<std::string, E> edges;
        const char* expected;
    } cases[] = {
        {"resistor", {}, "unknown"},
        {"resistor", {{"1", std::nullopt}, {"2", E("")}}, "unknown"},
        {"resistor", {{"1", E("left")}, {"2", E("right")}}, "horizontal"},
        {"resistor", {{"1", E("top")}}, "vertical"},
        {"resistor", {{"1", E("left")}, {"2", E("right")}, {"3", E("top")}}, "horizontal"},
        {"resistor", {{"1", E("left")}, {"2", E("top")}}, "unknown"},
        {"ic", {{"1", E("top")}, {"2", E("bottom")}, {"3", E("left")}}, "vertical"},
        {"resistor", {{"1", E("Left")}}, "unknown"},
        {"gnd", {{"1", E("top")}, {"2", E("left")}}, "unknown"},
        {"gnd", {{"1", E("top")}}, "vertical"},
        {"pwr", {{"1", E("left")}, {"2", E("right")}, {"3", E("top")}}, "unknown"},
        {"pwr", {{"1", E("right")}}, "horizontal"},
    };
    for (const auto& c : cases) {
        std::vector<phase3::Detection> dets = {part(c.cls, c.edges)};
        phase3::deriveLayoutAndSnap(dets, nullptr);
        EXPECT_EQ(dets[0].layoutOrientation, c.expected) << c.cls << " " << dets[0].pinEdge.size();
        EXPECT_DOUBLE_EQ(dets[0].layoutX, 31.0);
        EXPECT_DOUBLE_EQ(dets[0].layoutY, 30.6); // 30.625 written with one decimal
    }
}

TEST(Layout, PinsSnapToTheWireOnTheirSide)
{
    // Box 100..200 x 100..160; a wire comes down onto the top side at columns 138..141.
    phase3::WireGraph g;
    g.labels = cv::Mat(300, 300, CV_32S, cv::Scalar(0));
    g.binary = cv::Mat(300, 300, CV_8U, cv::Scalar(0));
    g.labels(cv::Rect(138, 40, 4, 60)).setTo(3);
    g.binary(cv::Rect(138, 40, 4, 60)).setTo(255);
    g.labels(cv::Rect(250, 200, 3, 3)).setTo(7); // a stray blob below right
    phase3::Detection d;
    d.className = "resistor";
    d.refdes = "R1";
    d.x1 = 100;
    d.y1 = 100.5;
    d.x2 = 200;
    d.y2 = 160;
    d.pins = {pinAt("1", 150, 100.5), pinAt("2", 210, 190), pinAt("3", 30, 280)};
    d.pinEdge = {{"1", "top"}, {"2", "bottom"}, {"3", std::nullopt}};
    std::vector<phase3::Detection> dets = {d};
    phase3::deriveLayoutAndSnap(dets, &g);
    // On the top side: the row of the rounded edge (100.5 -> 100), the nearest wire column.
    EXPECT_EQ(dets[0].pins[0].wireX, 141);
    EXPECT_EQ(dets[0].pins[0].wireY, 100);
    // Nothing in the strip below the box: the nearest wire pixel within 80.
    EXPECT_EQ(dets[0].pins[1].wireX, 250);
    EXPECT_EQ(dets[0].pins[1].wireY, 200);
    // No edge and no wire within 80: the pin itself.
    EXPECT_EQ(dets[0].pins[2].wireX, 30);
    EXPECT_EQ(dets[0].pins[2].wireY, 280);
}

TEST(Layout, SideStripWeighsDeviationAlongTheSide)
{
    cv::Mat labels(200, 200, CV_32S, cv::Scalar(0));
    phase3::Detection d;
    d.x1 = -20;
    d.y1 = 50;
    d.x2 = 60;
    d.y2 = 100;
    // Left of the box is outside the picture: nothing.
    EXPECT_FALSE(phase3::sideStripLabels(d, "left", labels, 14, pinAt("1", -20, 70), 0).found);
    // On the right: label 2 is one row off the pin far out; label 5 is 3 rows off, close in.
    labels.at<int>(71, 73) = 2;
    labels.at<int>(73, 60) = 5;
    labels.at<int>(73, 61) = 5;
    phase3::StripHit hit = phase3::sideStripLabels(d, "right", labels, 14, pinAt("1", 60, 70), 0);
    ASSERT_TRUE(hit.found);
    EXPECT_EQ(hit.x, 60); // 5 has more pixels; its pixel next to the box is nearer
    EXPECT_EQ(hit.y, 73);
    hit = phase3::sideStripLabels(d, "right", labels, 14, pinAt("1", 60, 70), 2);
    EXPECT_EQ(hit.x, 73);
    EXPECT_EQ(hit.y, 71);
    EXPECT_FALSE(phase3::sideStripLabels(d, "Right", labels, 14, pinAt("1", 60, 70), 0).found);
    // A pin far outside the picture (a wild sidecar box) still gets the nearest pixel.
    labels.at<int>(45, 5) = 3;
    labels.at<int>(45, 55) = 3;
    EXPECT_EQ(phase3::sideStripLabels(d, "top", labels, 14, pinAt("1", 1e12, 50), 3).x, 55);
    EXPECT_EQ(phase3::sideStripLabels(d, "top", labels, 14, pinAt("1", -1e12, 50), 3).x, 5);
}
