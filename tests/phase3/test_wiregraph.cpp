#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include <opencv2/imgproc.hpp>

#include "phase3/helpers_stages.h"
#include "phase3/helpers_synth.h"
#include "phase3/wiregraph.h"

namespace {

phase3::WireGraph graphOf(const synth::Schematic& s, const std::vector<phase3::Detection>& detections = {})
{
    return phase3::buildWireGraph(s.image, detections, 0, 1, {}, "t");
}

int labelAt(const phase3::WireGraph& g, int x, int y)
{
    return g.labels.at<int>(y, x);
}

// Ink pixels (of the picture before masking) that ended up in no wire component.
int unlabelledInk(const phase3::WireGraph& g)
{
    int n = 0;
    for (int r = 0; r < g.binary.rows; ++r)
        for (int c = 0; c < g.binary.cols; ++c)
            if (g.binary.at<uchar>(r, c) && g.labels.at<int>(r, c) <= 0)
                ++n;
    return n;
}

} // namespace

// A straight run or a plain bend is never mistaken for a meeting of wires, so never cut.
TEST(WireGraph, RunsAndBendsOfEveryStrokeStayWhole)
{
    struct Shape
    {
        const char* name;
        std::vector<cv::Point> points;
    };
    const Shape shapes[] = {
        {"horizontal", {{20, 60}, {180, 60}}},
        {"vertical", {{100, 15}, {100, 170}}},
        {"bend right-down", {{20, 30}, {150, 30}, {150, 170}}},
        {"bend down-right", {{30, 20}, {30, 150}, {180, 150}}},
        {"bend left-up", {{180, 160}, {40, 160}, {40, 20}}},
        {"bend up-left", {{160, 170}, {160, 40}, {20, 40}}},
        {"step", {{20, 40}, {90, 40}, {90, 140}, {180, 140}}},
    };
    for (int stroke = 1; stroke <= 4; ++stroke) {
        for (const Shape& shape : shapes) {
            SCOPED_TRACE(std::string(shape.name) + " stroke " + std::to_string(stroke));
            synth::Schematic s(200, 190);
            s.stroke = stroke;
            s.polyline(shape.points);
            const phase3::WireGraph g = graphOf(s);
            EXPECT_EQ(g.componentCount, 1);
            EXPECT_EQ(unlabelledInk(g), 0);
        }
    }
}

TEST(WireGraph, CrossingsJoinOnlyAtADotAndEachWireStaysContinuous)
{
    struct Case
    {
        int hStroke;
        int vStroke;
        bool dot;
    };
    std::vector<Case> cases;
    for (int stroke = 1; stroke <= 4; ++stroke) {
        cases.push_back({stroke, stroke, false});
        cases.push_back({stroke, stroke, true});
    }
    cases.push_back({1, 4, false});
    cases.push_back({4, 1, false});
    cases.push_back({2, 3, true});
    for (const Case& c : cases) {
        SCOPED_TRACE("strokes " + std::to_string(c.hStroke) + "/" + std::to_string(c.vStroke) +
                     (c.dot ? " with dot" : " without dot"));
        synth::Schematic s(200, 200);
        s.wire({20, 100}, {180, 100}, c.hStroke);
        s.wire({100, 20}, {100, 180}, c.vStroke);
        if (c.dot)
            s.dot({100, 100});
        const phase3::WireGraph g = graphOf(s);
        const int left = labelAt(g, 22, 100), right = labelAt(g, 178, 100);
        const int top = labelAt(g, 100, 22), bottom = labelAt(g, 100, 178);
        ASSERT_GT(left, 0);
        ASSERT_GT(top, 0);
        EXPECT_EQ(left, right);
        EXPECT_EQ(top, bottom);
        if (c.dot) {
            EXPECT_EQ(g.componentCount, 1);
            EXPECT_EQ(left, top);
        } else {
            EXPECT_EQ(g.componentCount, 2);
            EXPECT_NE(left, top);
        }
    }
}

// A sheet full of crossings (thousands of candidate pixels): every wire still stays whole and
// apart from the wires it crosses; dots join only their own crossing.
TEST(WireGraph, ManyCrossingsEachCutOpenOrJoined)
{
    for (int stroke : {1, 4}) {
        SCOPED_TRACE("stroke " + std::to_string(stroke));
        constexpr int kLines = 24, kPitch = 24, kSize = (kLines + 1) * kPitch;
        synth::Schematic s(kSize, kSize);
        s.stroke = stroke;
        for (int i = 1; i <= kLines; ++i) {
            s.wire({8, i * kPitch}, {kSize - 8, i * kPitch});
            s.wire({i * kPitch, 8}, {i * kPitch, kSize - 8});
        }
        // One dot in the middle of the sheet, far enough from the other crossings.
        const int mid = (kLines / 2) * kPitch;
        const phase3::WireGraph open = graphOf(s);
        EXPECT_EQ(open.componentCount, 2 * kLines);
        for (int i = 1; i <= kLines; ++i) {
            EXPECT_EQ(labelAt(open, 10, i * kPitch), labelAt(open, kSize - 10, i * kPitch)) << i;
            EXPECT_EQ(labelAt(open, i * kPitch, 10), labelAt(open, i * kPitch, kSize - 10)) << i;
            EXPECT_NE(labelAt(open, 10, i * kPitch), labelAt(open, i * kPitch, 10)) << i;
        }
        s.dot({mid, mid}, 4);
        const phase3::WireGraph dotted = graphOf(s);
        EXPECT_EQ(labelAt(dotted, 10, mid), labelAt(dotted, mid, 10));
        EXPECT_NE(labelAt(dotted, 10, mid - kPitch), labelAt(dotted, mid - kPitch, 10));
    }
}

// A large filled area (a logo, the dark side of a photograph) is solid ink everywhere; the
// crossings elsewhere are still judged by their own dots.
TEST(WireGraph, SolidInkElsewhereLeavesCrossingsAlone)
{
    synth::Schematic s(640, 640);
    s.image(cv::Rect(20, 20, 300, 300)).setTo(cv::Scalar::all(0));
    s.wire({360, 460}, {620, 460});
    s.wire({490, 340}, {490, 620});
    s.wire({360, 120}, {620, 120});
    s.wire({490, 20}, {490, 300});
    s.dot({490, 120});
    const phase3::WireGraph g = graphOf(s);
    EXPECT_EQ(labelAt(g, 362, 460), labelAt(g, 618, 460));
    EXPECT_EQ(labelAt(g, 490, 342), labelAt(g, 490, 618));
    EXPECT_NE(labelAt(g, 362, 460), labelAt(g, 490, 342));
    EXPECT_EQ(labelAt(g, 362, 120), labelAt(g, 490, 22));
    EXPECT_GT(labelAt(g, 100, 100), 0);
}

// Scanned at a high resolution, wires are thicker than 4 pixels: where two of them cross, the
// ink is deep enough to pass for a small dot, yet only a real dot joins them.
TEST(WireGraph, ThickWiresCrossApartUnlessDotted)
{
    for (int stroke = 5; stroke <= 8; ++stroke) {
        for (bool dot : {false, true}) {
            SCOPED_TRACE("stroke " + std::to_string(stroke) + (dot ? " with dot" : ""));
            synth::Schematic s(220, 220);
            s.wire({20, 110}, {200, 110}, stroke);
            s.wire({110, 20}, {110, 200}, stroke);
            if (dot)
                s.dot({110, 110}, stroke + 3);
            const phase3::WireGraph g = graphOf(s);
            EXPECT_EQ(labelAt(g, 22, 110), labelAt(g, 198, 110));
            EXPECT_EQ(labelAt(g, 110, 22), labelAt(g, 110, 198));
            EXPECT_EQ(labelAt(g, 22, 110) == labelAt(g, 110, 22), dot);
        }
    }
}

TEST(WireGraph, TMeetingWithoutDotSeparatesTheStemButKeepsTheBar)
{
    for (int stroke = 1; stroke <= 4; ++stroke) {
        for (bool dot : {false, true}) {
            SCOPED_TRACE("stroke " + std::to_string(stroke) + (dot ? " with dot" : ""));
            synth::Schematic s(200, 200);
            s.stroke = stroke;
            s.wire({20, 80}, {180, 80});
            s.wire({100, 80}, {100, 180});
            if (dot)
                s.dot({100, 80});
            const phase3::WireGraph g = graphOf(s);
            const int left = labelAt(g, 22, 80), right = labelAt(g, 178, 80);
            const int stem = labelAt(g, 100, 178);
            EXPECT_EQ(left, right);
            EXPECT_EQ(left == stem, dot);
            EXPECT_EQ(g.componentCount, dot ? 1 : 2);
        }
    }
}

TEST(WireGraph, DotJoinsACrossingWithinTwentyPixels)
{
    const struct
    {
        cv::Point dot;
        bool joined;
    } cases[] = {
        {{120, 120}, true},
        {{80, 80}, true},
        {{121, 120}, false},
        {{120, 121}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "dot at " << c.dot);
        synth::Schematic s(200, 200);
        s.wire({20, 100}, {180, 100});
        s.wire({100, 20}, {100, 180});
        s.dot(c.dot);
        const phase3::WireGraph g = graphOf(s);
        EXPECT_EQ(labelAt(g, 22, 100) == labelAt(g, 100, 22), c.joined);
    }
}

TEST(WireGraph, BoxesBlankTheirInkButOverlapsOfTwoTerminalPartsComeBack)
{
    for (int overlap : {4, 5}) {
        SCOPED_TRACE("overlap " + std::to_string(overlap));
        synth::Schematic s(120, 60);
        s.wire({5, 25}, {115, 25});
        std::vector<phase3::Detection> dets(2);
        dets[0].className = "resistor";
        dets[0].x1 = 10;
        dets[0].y1 = 10;
        dets[0].x2 = 60;
        dets[0].y2 = 40;
        dets[1].className = "capacitor";
        dets[1].x1 = 60 - overlap;
        dets[1].y1 = 10;
        dets[1].x2 = 100;
        dets[1].y2 = 40;
        const phase3::WireGraph g = graphOf(s, dets);
        EXPECT_EQ(labelAt(g, 30, 25), 0);
        EXPECT_EQ(labelAt(g, 58, 25) > 0, overlap >= 5);
        EXPECT_GT(labelAt(g, 7, 25), 0);
    }
}

TEST(WireGraph, TinyPictureStillGetsLabels)
{
    synth::Schematic s(6, 6);
    s.wire({1, 3}, {4, 3}, 1);
    const phase3::WireGraph g = graphOf(s);
    EXPECT_EQ(g.componentCount, 1);
    EXPECT_EQ(g.stats.rows, 2);
}

TEST(WireGraph, AllInkInsideBoxesGivesNoComponents)
{
    synth::Schematic s(100, 100);
    s.wire({20, 50}, {80, 50});
    std::vector<phase3::Detection> dets(1);
    dets[0].className = "ic";
    dets[0].x1 = 10;
    dets[0].y1 = 10;
    dets[0].x2 = 90;
    dets[0].y2 = 90;
    EXPECT_EQ(graphOf(s, dets).componentCount, 0);
}

TEST(WireGraph, EmptyPictureThrows)
{
    try {
        phase3::buildWireGraph(cv::Mat(), {}, 0, 1, {}, "t");
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "phase3::buildWireGraph: empty image");
    }
}

TEST(WireGraph, DebugPicturesOnlyWithAFolder)
{
    synth::TempDir tmp;
    synth::Schematic s(200, 200);
    s.wire({20, 100}, {180, 100});
    s.wire({100, 20}, {100, 180});
    const auto folder = tmp / "debug" / "deep";
    const phase3::WireGraph withPictures = phase3::buildWireGraph(s.image, {}, 0, 1, folder, "3d");
    for (const char* name :
         {"3d_01_binary.png", "3d_02_masked.png", "3d_03_dilated.png", "3d_05_junctions.png", "3d_04_labels.png"})
        EXPECT_TRUE(std::filesystem::exists(folder / name)) << name;
    const phase3::WireGraph without = graphOf(s);
    EXPECT_EQ(cv::countNonZero(withPictures.labels != without.labels), 0);

    // The names are fixed, so a link planted at one (in a shared folder) must not be followed:
    // the picture replaces the link and its target keeps its bytes.
    synth::writeFile(tmp / "victim", "precious");
    std::filesystem::remove(folder / "3d_01_binary.png");
    std::filesystem::create_symlink(tmp / "victim", folder / "3d_01_binary.png");
    phase3::buildWireGraph(s.image, {}, 0, 1, folder, "3d");
    EXPECT_EQ(synth::readFile(tmp / "victim"), "precious");
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(folder / "3d_01_binary.png")));

    // A folder that cannot be created fails the build at the first picture.
    synth::writeFile(tmp / "file", "x");
    EXPECT_THROW(phase3::buildWireGraph(s.image, {}, 0, 1, tmp / "file" / "sub", "3d"),
                 std::filesystem::filesystem_error);
}

TEST(WireGraph, TMeetingAtABoxEdgeIsNeverCut)
{
    // The T at (100, 80) lies 4 rows above the top edge of a box that starts right of the stem.
    synth::Schematic s(220, 200);
    s.wire({20, 80}, {200, 80});
    s.wire({100, 80}, {100, 180});
    std::vector<phase3::Detection> dets(1);
    dets[0].className = "ic";
    dets[0].x1 = 104;
    dets[0].y1 = 84;
    dets[0].x2 = 180;
    dets[0].y2 = 150;
    const phase3::WireGraph g = graphOf(s, dets);
    EXPECT_EQ(g.componentCount, 1);
    EXPECT_EQ(labelAt(g, 22, 80), labelAt(g, 100, 178));
}

// A dot hardly wider than its wires, or wires made fat by blur, leave a meeting in doubt: the
// ink it holds beyond its wires decides where the strokes are fat, and what stays in doubt is
// reported with its position.
TEST(WireGraph, JunctionsThatCannotBeToldApartAreReported)
{
    struct Case
    {
        const char* name;
        int stroke;
        int dotRadius; // 0: no dot
        double blur;   // sigma, 0: sharp
        bool joined;
        bool reported;
    };
    const Case cases[] = {
        {"plain crossing", 2, 0, 0.0, false, false},           {"dotted crossing", 2, 5, 0.0, true, false},
        {"blurred plain crossing", 2, 0, 2.0, false, false},   {"blurred dotted crossing", 2, 5, 2.0, true, false},
        {"dot as wide as two strokes", 4, 4, 0.0, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        synth::Schematic s(220, 220);
        s.wire({20, 110}, {200, 110}, c.stroke);
        s.wire({110, 20}, {110, 200}, c.stroke);
        if (c.dotRadius > 0)
            s.dot({110, 110}, c.dotRadius);
        if (c.blur > 0)
            cv::GaussianBlur(s.image, s.image, cv::Size(), c.blur);
        const phase3::WireGraph g = graphOf(s);
        EXPECT_EQ(labelAt(g, 22, 110) == labelAt(g, 110, 22), c.joined);
        ASSERT_EQ(g.warnings.size(), c.reported ? 1u : 0u);
        if (c.reported) {
            EXPECT_NEAR(g.warnings[0].x, 110, 1);
            EXPECT_NEAR(g.warnings[0].y, 110, 1);
            EXPECT_EQ(g.warnings[0].message.rfind("ambiguous junction at (", 0), 0u) << g.warnings[0].message;
        }
    }
}
