/*
 * Checks the steps that need no picture: the class tables, the orientation taken from a box's
 * proportions, the template pins placed on that box, and the rounding helper. Detections are built
 * by hand and passed straight to the functions. The tables include inverted, empty and huge input,
 * because the expected results there are part of the behaviour to keep.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "phase3/classtables.h"
#include "phase3/pinlocalisation.h"

using phase3::Detection;

namespace {

// Corners are stored as given, without sorting, so a case can pass an inverted box on purpose.
Detection box(const std::string& cls, double x1, double y1, double x2, double y2,
              const std::string& orientation = "horizontal")
{
    Detection d;
    d.className = cls;
    d.x1 = x1;
    d.y1 = y1;
    d.x2 = x2;
    d.y2 = y2;
    d.rawOrientation = orientation;
    return d;
}

} // namespace

TEST(ClassTables, VocabularyIsExactAndCaseSensitive)
{
    EXPECT_EQ(phase3::classPinTemplates.size(), 12u);
    EXPECT_EQ(phase3::twoPinClasses.size(), 7u);
    EXPECT_EQ(phase3::imagePinClasses, (std::set<std::string>{"connector", "ic"}));
    // The three counts are summed, so a single entry with the wrong case in any of the tables
    // makes the total non-zero.
    EXPECT_EQ(phase3::classPinTemplates.count("IC") + phase3::imagePinClasses.count("IC") +
                  phase3::twoPinClasses.count("Resistor"),
              0u);
    // at() throws for a missing key, so this also proves that every two-pin class has a template.
    for (const auto& cls : phase3::twoPinClasses)
        EXPECT_EQ(phase3::classPinTemplates.at(cls).size(), 2u) << cls;
}

TEST(Orientation, AspectRatioDecides)
{
    struct Case
    {
        double x1, y1, x2, y2;
        const char* expected;
    };
    // The longer side must exceed 1.4 times the shorter: 140 by 100 is still unknown, 141 by 100
    // is not. Extents keep their sign: {10, 0, 5, 2} has width -5 and height 2 and counts as
    // vertical, whereas an absolute width of 5 would make it horizontal.
    const Case cases[] = {
        {0, 0, 100, 140, "unknown"}, {0, 0, 100, 141, "vertical"},        {0, 0, 141, 100, "horizontal"},
        {10, 0, 5, 2, "vertical"},   {0, 0, 50, 50, "unknown"},           {7, 7, 7, 7, "unknown"},
        {0, 10, 2, 5, "horizontal"}, {0, 0, 1e300, -1e300, "horizontal"},
    };
    std::vector<Detection> detections;
    // Starting from "stale" shows that "unknown" is actually written, not just left over from
    // before.
    for (const Case& c : cases)
        detections.push_back(box("resistor", c.x1, c.y1, c.x2, c.y2, "stale"));
    phase3::resolveOrientation(detections);
    for (std::size_t i = 0; i < detections.size(); ++i)
        EXPECT_EQ(detections[i].rawOrientation, cases[i].expected) << "case " << i;
}

TEST(TemplatePins, PlacedOnTheBoxByOrientation)
{
    using Pins = std::vector<std::tuple<std::string, double, double>>;
    struct Case
    {
        Detection d;
        Pins expected;
    };
    // Only the exact word "horizontal" puts the first two pins on the left and right; "unknown"
    // and "Horizontal" are laid out as vertical. The third pin goes to the middle of the left
    // side, or of the top when horizontal. For the transistor at (10,20)-(60,100) the middle is
    // (35,60), giving D (35,20), S (35,100) and G (10,60). Classes without a template, ic among
    // them, give no pins.
    const Case cases[] = {
        {box("resistor", 0, 0, 20, 100, "vertical"), {{"1", 10, 0}, {"2", 10, 100}}},
        {box("resistor", 0, 0, 100, 20, "horizontal"), {{"1", 0, 10}, {"2", 100, 10}}},
        {box("capacitor", 0, 0, 40, 40, "unknown"), {{"1", 20, 0}, {"2", 20, 40}}},
        {box("diode-uni", 0, 0, 40, 40, "Horizontal"), {{"A", 20, 0}, {"K", 20, 40}}},
        {box("transistor", 10, 20, 60, 100, "vertical"), {{"D", 35, 20}, {"S", 35, 100}, {"G", 10, 60}}},
        {box("transistor", 0, 0, 100, 40, "horizontal"), {{"D", 0, 20}, {"S", 100, 20}, {"G", 50, 0}}},
        {box("mosfet", 0, 0, 50, 80, "vertical"), {{"D", 25, 0}, {"S", 25, 80}, {"G", 0, 40}}},
        {box("bjt", 0, 0, 50, 80, "unknown"), {{"C", 25, 0}, {"E", 25, 80}, {"B", 0, 40}}},
        {box("gnd", 0, 0, 30, 24, "unknown"), {{"1", 15, 0}}},
        {box("pwr", 0, 0, 30, 24, "unknown"), {{"1", 15, 24}}},
        // Unclamped: an inverted box mirrors its pins.
        {box("fuse", 0, 100, 20, 0, "vertical"), {{"1", 10, 100}, {"2", 10, 0}}},
        {box("IC", 0, 0, 20, 20), {}},
        {box("?", 0, 0, 20, 20), {}},
        {box("ic", 0, 0, 20, 20), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.d.className + " " + c.d.rawOrientation);
        const auto pins = phase3::templatePins(c.d);
        ASSERT_EQ(pins.size(), c.expected.size());
        for (std::size_t i = 0; i < pins.size(); ++i) {
            EXPECT_EQ(pins[i].number, std::get<0>(c.expected[i]));
            EXPECT_DOUBLE_EQ(pins[i].x, std::get<1>(c.expected[i]));
            EXPECT_DOUBLE_EQ(pins[i].y, std::get<2>(c.expected[i]));
            // Templates know nothing of wires, so the wire position must stay zero at this stage.
            EXPECT_EQ(pins[i].wireX, 0.0);
            EXPECT_EQ(pins[i].wireY, 0.0);
        }
    }
}

TEST(Rounding, HalfToEven)
{
    // Ties go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. Results are limited to plus
    // or minus 1000000000, because converting a double beyond the range of int is undefined in
    // C++; NaN becomes 0 for the same reason.
    const std::pair<double, int> cases[] = {
        {0.5, 0},
        {1.5, 2},
        {2.5, 2},
        {3.5, 4},
        {-0.5, 0},
        {-1.5, -2},
        {-2.5, -2},
        {2.4999, 2},
        {2.5001, 3},
        {-2.6, -3},
        {7.0, 7},
        {1e12, 1000000000},
        {-1e12, -1000000000},
        {std::numeric_limits<double>::infinity(), 1000000000},
        {std::nan(""), 0},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(phase3::roundHalfEven(in), out) << in;
}
