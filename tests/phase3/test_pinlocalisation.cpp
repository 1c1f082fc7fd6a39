/*
 * Checks where pins are placed on a detection and how they are numbered. Sheets are drawn with
 * synth::Schematic, their parts are turned into detections, and localizePins fills in the pins: ic
 * and connector boxes are read from the picture, other classes get template positions. Further
 * tests call localizeImagePins and dedupeByGap directly. Coordinates are compared exactly, so a
 * shift of one pixel fails.
 */
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "phase3/classtables.h"
#include "phase3/helpers_synth.h"
#include "phase3/pinlocalisation.h"

using phase3::Detection;
using phase3::DetectionPin;
using Expected = std::vector<std::tuple<std::string, double, double>>;

namespace {

// The far corner is x + width and y + height, one past the last pixel of the box: a 200 by 160 box
// at (100,100) ends at (300,260), which is where the right and bottom pins are expected.
Detection fromPart(const synth::Part& p)
{
    Detection d;
    d.className = p.className;
    d.refdes = p.refdes;
    d.x1 = p.box.x;
    d.y1 = p.box.y;
    d.x2 = p.box.x + p.box.width;
    d.y2 = p.box.y + p.box.height;
    return d;
}

// Keeps the drawing order, which the tests rely on when they index the result.
std::vector<Detection> detectionsOf(const synth::Schematic& s)
{
    std::vector<Detection> out;
    for (const auto& p : s.parts)
        out.push_back(fromPart(p));
    return out;
}

void expectPins(const std::vector<DetectionPin>& pins, const Expected& expected)
{
    // A fatal assertion leaves only this helper, not the calling test; it is needed here to keep
    // the loop from reading past the shorter list.
    ASSERT_EQ(pins.size(), expected.size());
    for (std::size_t i = 0; i < pins.size(); ++i) {
        SCOPED_TRACE("pin " + std::to_string(i));
        EXPECT_EQ(pins[i].number, std::get<0>(expected[i]));
        EXPECT_EQ(pins[i].x, std::get<1>(expected[i]));
        EXPECT_EQ(pins[i].y, std::get<2>(expected[i]));
    }
}

// An IC at (100,100)-(300,260) with stubs on all four sides.
const Expected kIcPins{{"1", 140, 100}, {"2", 200, 100}, {"3", 300, 150}, {"4", 300, 220},
                       {"5", 260, 260}, {"6", 130, 260}, {"7", 100, 180}};

synth::Schematic icSheet(int stubWidth, int outside)
{
    synth::Schematic s(520, 420);
    // Top and bottom positions are passed unsorted, so the numbering cannot simply follow the
    // drawing order. Pins run clockwise from the top left: top left to right, right side
    // downwards, bottom right to left, then the left side.
    s.ic("U1", cv::Rect(100, 100, 200, 160), {200, 140}, {150, 220}, {130, 260}, {180}, 20, stubWidth, outside);
    return s;
}

} // namespace

TEST(PinLocalisation, IcStubsAreNumberedClockwiseForEveryStubWidth)
{
    for (int width : {1, 2, 3}) {
        // Covers stubs that stop at the box and stubs that go on 15 pixels beyond it; neither that
        // nor the width may move a pin.
        for (int outside : {0, 15}) {
            SCOPED_TRACE("stub width " + std::to_string(width) + ", outside " + std::to_string(outside));
            const auto sheet = icSheet(width, outside);
            auto detections = detectionsOf(sheet);
            phase3::resolveOrientation(detections);
            phase3::localizePins(detections, sheet.image);
            expectPins(detections[0].pins, kIcPins);
        }
    }
}

TEST(PinLocalisation, GreyAndBgraPicturesGiveTheSamePins)
{
    const auto sheet = icSheet(2, 10);
    cv::Mat grey, bgra;
    cv::cvtColor(sheet.image, grey, cv::COLOR_BGR2GRAY);
    cv::cvtColor(sheet.image, bgra, cv::COLOR_BGR2BGRA);
    // The sheet itself has three channels, so these two pictures cover the one-channel and
    // four-channel input.
    const auto& b = sheet.parts[0].box;
    for (const cv::Mat* picture : {&grey, &bgra}) {
        const auto pins = phase3::localizeImagePins(*picture, b.x, b.y, b.x + b.width, b.y + b.height, 8, 6, 14);
        expectPins(pins, kIcPins);
    }
}

TEST(PinLocalisation, MixedSheetUsesTemplatesAndThePicture)
{
    synth::Schematic s(600, 420);
    s.ic("U1", cv::Rect(100, 100, 200, 160), {200, 140}, {150, 220}, {130, 260}, {180}, 20, 2, 15);
    s.twoTerminal("resistor", "R1", {400, 40}, {400, 140});
    s.twoTerminal("resistor", "R2", {380, 180}, {500, 180});
    s.transistor("transistor", "Q1", {450, 320});
    s.transistor("bjt", "Q2", {540, 320});
    s.ground("#PWR1", {560, 60});
    s.ic("J1", cv::Rect(20, 330, 60, 60), {}, {350, 370}, {}, {}, 12, 2, 6, "connector");
    auto detections = detectionsOf(s);
    phase3::resolveOrientation(detections);
    phase3::localizePins(detections, s.image);

    // Indices follow the drawing calls above: U1, R1, R2, Q1, Q2, #PWR1, J1. Numbering starts
    // again at 1 for each part.
    expectPins(detections[0].pins, kIcPins);
    EXPECT_EQ(detections[1].rawOrientation, "vertical");
    expectPins(detections[1].pins, {{"1", 400, 40}, {"2", 400, 140}});
    EXPECT_EQ(detections[2].rawOrientation, "horizontal");
    expectPins(detections[2].pins, {{"1", 380, 180}, {"2", 500, 180}});
    expectPins(detections[3].pins, {{"D", 450, 280}, {"S", 450, 360}, {"G", 425, 320}});
    expectPins(detections[4].pins, {{"C", 540, 280}, {"E", 540, 360}, {"B", 515, 320}});
    expectPins(detections[5].pins, {{"1", 560, 60}});
    expectPins(detections[6].pins, {{"1", 80, 350}, {"2", 80, 370}});
}

TEST(PinLocalisation, StubSpacingAgainstTheGap)
{
    struct Case
    {
        int second;
        Expected expected;
    };
    // Columns 140 and 153 are 13 apart and merge into the first; 140 and 154 are 14 apart, which
    // is just enough for two pins.
    const Case cases[] = {
        {153, {{"1", 140, 100}}},
        {154, {{"1", 140, 100}, {"2", 154, 100}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.second);
        synth::Schematic s(400, 300);
        // One pixel wide: a wider stub would add its second column to the comparison.
        s.ic("U1", cv::Rect(100, 100, 150, 100), {140, c.second}, {}, {}, {}, 20, 1);
        auto detections = detectionsOf(s);
        phase3::localizePins(detections, s.image);
        expectPins(detections[0].pins, c.expected);
    }
    // Values are sorted, then each is compared with the last one kept, not with its neighbour.
    // From 1, 3, 5, 18, 20, 34 the 18 stays because 18 - 1 = 17, although it is only 13 from the
    // dropped 5.
    EXPECT_EQ(phase3::dedupeByGap({34, 5, 1, 3, 20, 18}, 14), (std::vector<int>{1, 18, 34}));
    EXPECT_TRUE(phase3::dedupeByGap({}, 14).empty());
    EXPECT_EQ(phase3::dedupeByGap({7, 7, 8}, 1), (std::vector<int>{7, 8}));
}

TEST(PinLocalisation, BrokenStubsAgainstTheRunAndTheVote)
{
    // Stubs on the top edge (row 100) that run 5 pixels outside the box: x=140 is broken on
    // the first row inside the box (found by the vote), x=200 is broken on the fourth row
    // inside (an inner start whose run ends early: rejected), x=260 is intact.
    synth::Schematic s(400, 300);
    s.ic("U1", cv::Rect(100, 100, 200, 120), {140, 200, 260}, {}, {}, {}, 20, 2, 5);
    // The gaps are painted white after the part is drawn and are two pixels wide, to cut the full
    // width of the stub.
    s.image(cv::Rect(140, 101, 2, 1)).setTo(cv::Scalar::all(255));
    s.image(cv::Rect(200, 104, 2, 1)).setTo(cv::Scalar::all(255));
    auto detections = detectionsOf(s);
    phase3::localizePins(detections, s.image);
    // The rejected stub uses up no number, so the one at x=260 becomes pin 2.
    expectPins(detections[0].pins, {{"1", 140, 100}, {"2", 260, 100}});
}

TEST(PinLocalisation, ClippedTinyAndEmptyPictures)
{
    synth::Schematic s(300, 200);
    // Box running off the left of the picture: the left edge lies outside, its stub is lost.
    s.ic("U1", cv::Rect(-30, 40, 150, 100), {60}, {90}, {}, {}, 20, 2, 5);
    auto detections = detectionsOf(s);
    detections[0].x1 = -30.0;
    // Both copies are taken before localizePins runs and differ from the first box only in their x
    // range, so that alone explains their empty results.
    detections.push_back(detections[0]);
    detections[1].x1 = 400; // entirely beyond the right edge
    detections[1].x2 = 500;
    detections.push_back(detections[0]);
    detections[2].x1 = -20; // region only 3 pixels wide after clipping
    detections[2].x2 = -13;
    phase3::localizePins(detections, s.image);
    expectPins(detections[0].pins, {{"1", 60, 40}, {"2", 120, 90}});
    EXPECT_TRUE(detections[1].pins.empty());
    EXPECT_TRUE(detections[2].pins.empty());

    // Black all over, so the empty result comes from the size of the picture and not from a lack
    // of ink.
    const cv::Mat tiny(3, 3, CV_8UC3, cv::Scalar::all(0));
    EXPECT_TRUE(phase3::localizeImagePins(tiny, 0, 0, 3, 3, 8, 6, 14).empty());

    // This copy already carries the two pins found above. Without a picture they must be cleared,
    // not kept, while the resistor still gets its template pins.
    std::vector<Detection> noPicture{detections[0]};
    noPicture.push_back(Detection{});
    noPicture[1].className = "resistor";
    noPicture[1].x2 = 100;
    noPicture[1].y2 = 10;
    phase3::localizePins(noPicture, cv::Mat());
    EXPECT_TRUE(noPicture[0].pins.empty());
    expectPins(noPicture[1].pins, {{"1", 0, 5}, {"2", 100, 5}});
}

TEST(PinLocalisation, ASecondRunReplacesEveryPin)
{
    synth::Schematic s(520, 420);
    s.ic("U1", cv::Rect(100, 100, 200, 160), {200, 140}, {150, 220}, {130, 260}, {180}, 20, 2, 15);
    auto detections = detectionsOf(s);
    // A made-up pin that must be gone after the first run; appending to the list instead of
    // replacing it would leave it in front.
    detections[0].pins = {{"99", 1, 1, 2, 2}};
    // A box too narrow at first: its right edge cuts through the body instead of the stubs.
    detections[0].x2 = 250;
    phase3::localizePins(detections, s.image);
    // Must be fatal, because the next check reads the first pin.
    ASSERT_FALSE(detections[0].pins.empty());
    EXPECT_NE(detections[0].pins[0].number, "99");
    EXPECT_NE(detections[0].pins.size(), kIcPins.size());
    // With the true edge back, the result must equal that of a fresh detection, so nothing from
    // the narrow run may carry over.
    detections[0].x2 = 300;
    phase3::localizePins(detections, s.image);
    expectPins(detections[0].pins, kIcPins);
}
