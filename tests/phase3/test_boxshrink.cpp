/*
 * Checks that oversized boxes are pulled in to the ink they hold, and that IC pins without a wire
 * are dropped. Most cases draw a few exact pixels, build a wire graph around hand-made boxes and
 * compare the resulting corners as text. The last case takes its detections from a drawn sheet and
 * has to localize the pins before it builds the graph. Expected numbers follow from the drawn ink
 * plus a margin of 3 pixels.
 */
#include <gtest/gtest.h>

#include "phase3/boxshrink.h"
#include "phase3/helpers_stages.h"
#include "phase3/helpers_synth.h"
#include "phase3/pinlocalisation.h"
#include "phase3/wiregraph.h"

namespace {

phase3::Detection boxOf(const std::string& cls, double x1, double y1, double x2, double y2)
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

// A hollow square of ink covering columns [x0, x1) and rows [y0, y1), 2 pixels thick.
void hollow(synth::Schematic& s, int x0, int y0, int x1, int y1)
{
    const cv::Scalar black(0, 0, 0);
    s.image(cv::Rect(x0, y0, x1 - x0, 2)).setTo(black);
    s.image(cv::Rect(x0, y1 - 2, x1 - x0, 2)).setTo(black);
    s.image(cv::Rect(x0, y0, 2, y1 - y0)).setTo(black);
    s.image(cv::Rect(x1 - 2, y0, 2, y1 - y0)).setTo(black);
}

// Returns the number of boxes counted as shrunk and edits `dets` in place. Without maskBoxes the
// graph gets no boxes, so ink inside them is taken as wire too.
int shrink(const synth::Schematic& s, std::vector<phase3::Detection>& dets, bool maskBoxes = true)
{
    const phase3::WireGraph g =
        phase3::buildWireGraph(s.image, maskBoxes ? dets : std::vector<phase3::Detection>{}, 0, 1, {}, "p");
    return phase3::shrinkOversizedBoxes(dets, s.image, g, 3);
}

// Whole numbers print without decimals, so a corner left at 10.5 would show up in the comparison.
std::string corners(const phase3::Detection& d)
{
    std::ostringstream o;
    o << d.x1 << "," << d.y1 << "," << d.x2 << "," << d.y2;
    return o.str();
}

} // namespace

TEST(BoxShrink, BoxesShrinkToTheirInkWithRoomWhereWiresArrive)
{
    synth::Schematic s(200, 200);
    hollow(s, 60, 70, 100, 110);
    std::vector<phase3::Detection> dets = {boxOf("ic", 40, 50, 120, 130)};
    EXPECT_EQ(shrink(s, dets), 1);
    // The ink spans 60 to 100 and 70 to 110, and each side keeps 3 pixels.
    EXPECT_EQ(corners(dets[0]), "57,67,103,113");

    // The wire's last column is 39, right next to the box edge at 40. Only that side gets a margin
    // of 6, so x1 becomes 54 instead of 57.
    s.wire({5, 90}, {39, 90});
    dets = {boxOf("ic", 40, 50, 120, 130)};
    EXPECT_EQ(shrink(s, dets), 1);
    EXPECT_EQ(corners(dets[0]), "54,67,103,113");
}

TEST(BoxShrink, BoxesWithoutOwnInkOrTooSmallStay)
{
    synth::Schematic empty(200, 200);
    std::vector<phase3::Detection> dets = {boxOf("ic", 40, 50, 120, 130)};
    EXPECT_EQ(shrink(empty, dets), 0);
    EXPECT_EQ(corners(dets[0]), "40,50,120,130");

    // Unmasked, every ink pixel in the box belongs to a wire component.
    synth::Schematic wired(200, 200);
    // The wire runs straight through the box and out on both sides, leaving no ink that belongs to
    // the symbol alone.
    wired.wire({5, 90}, {190, 90});
    dets = {boxOf("ic", 40, 50, 120, 130)};
    EXPECT_EQ(shrink(wired, dets, false), 0);
    EXPECT_EQ(corners(dets[0]), "40,50,120,130");

    // Three pixels wide is too narrow to shrink, whatever it holds.
    synth::Schematic narrow(200, 200);
    narrow.wire({51, 80}, {51, 100}, 1);
    dets = {boxOf("ic", 50, 50, 53, 150)};
    EXPECT_EQ(shrink(narrow, dets), 0);
    EXPECT_EQ(corners(dets[0]), "50,50,53,150");
}

TEST(BoxShrink, HalfPixelMovesAreSetButNotCounted)
{
    synth::Schematic s(100, 100);
    hollow(s, 14, 14, 57, 57);
    // Ink from 14 to 57 with a margin of 3 asks for 11 and 60, half a pixel from each given
    // corner. The box is updated, yet the count stays 0.
    std::vector<phase3::Detection> dets = {boxOf("ic", 10.5, 10.5, 60.5, 60.5)};
    EXPECT_EQ(shrink(s, dets), 0);
    EXPECT_EQ(corners(dets[0]), "11,11,60,60");

    // Single-pixel ink still gives an extent through the fallback count of 1.
    synth::Schematic dots(100, 100);
    // at() takes the row first, so the dots lie at x = 40, y = 30 and x = 60, y = 50. The far ends
    // are exclusive: 61 + 3 = 64 and 51 + 3 = 54.
    dots.image.at<cv::Vec3b>(30, 40) = cv::Vec3b(0, 0, 0);
    dots.image.at<cv::Vec3b>(50, 60) = cv::Vec3b(0, 0, 0);
    dets = {boxOf("ic", 10, 10, 90, 90)};
    EXPECT_EQ(shrink(dots, dets), 1);
    EXPECT_EQ(corners(dets[0]), "37,27,64,54");
}

TEST(BoxShrink, StubsWithoutWiresAreDroppedAndPinsRenumbered)
{
    synth::Schematic s(400, 300);
    const cv::Rect box(100, 100, 200, 120);
    s.ic("U1", box, {140, 200, 260}, {140, 180}, {}, {});
    // Pins run clockwise from the top left: 1..3 on top, 4 and 5 on the right.
    s.wire({141, 60}, {141, 100});
    // At stroke 2 a wire centred on 261 covers columns 260 and 261, exactly those of the stub
    // listed at 260. The stubs at x = 200 and y = 140 get no wire.
    s.wire({261, 60}, {261, 100});
    s.wire({300, 181}, {360, 181});
    s.twoTerminal("resistor", "R1", {20, 250}, {80, 250});
    std::vector<phase3::Detection> dets = stages::detectionsOf(s);
    phase3::localizePins(dets, s.image);
    ASSERT_EQ(dets[0].pins.size(), 5u);
    const phase3::WireGraph g = phase3::buildWireGraph(s.image, dets, 0, 1, {}, "3d");
    // Pins 2 and 4 go, so the old pin 3 becomes 2 and the old pin 5 becomes 3.
    EXPECT_EQ(phase3::dropDiscontinuousStubs(dets, g), 2);
    ASSERT_EQ(dets[0].pins.size(), 3u);
    EXPECT_EQ(dets[0].pins[0].number, "1");
    EXPECT_EQ(dets[0].pins[0].x, 140);
    EXPECT_EQ(dets[0].pins[1].number, "2");
    EXPECT_EQ(dets[0].pins[1].x, 260);
    EXPECT_EQ(dets[0].pins[2].number, "3");
    EXPECT_EQ(dets[0].pins[2].y, 180);
    // Template parts keep their pins, wired or not.
    EXPECT_EQ(dets[1].pins.size(), 2u);
}
