/*
 * Checks which net name each wire gets and which pins end up on it. Three tests draw a sheet with
 * synth::Schematic, send it through stages::run and compare pinNet, pinEdge or the partition of
 * nets. The other two call resolveNets directly on a hand-built or default WireGraph, where a
 * distance is exact to the pixel. Conflict, collision and rescue messages are read back from
 * stdout, so rewording one in the resolver breaks a test here.
 */
#include <gtest/gtest.h>

#include "phase3/helpers_stages.h"
#include "phase3/helpers_synth.h"
#include "phase3/netresolution.h"

namespace {

std::string pinNetOf(const std::vector<phase3::Detection>& dets, const std::string& ref, const std::string& pin)
{
    const auto& d = stages::byRef(dets, ref);
    const auto it = d.pinNet.find(pin);
    return it == d.pinNet.end() ? "<none>" : it->second;
}

struct Captured
{
    stages::Outcome o;
    std::string out;
};

// GoogleTest allows one stdout capture at a time, so a test that calls this must not have its own
// capture open.
Captured runCapturing(const synth::Schematic& s)
{
    testing::internal::CaptureStdout();
    Captured r;
    r.o = stages::run(s);
    r.out = testing::internal::GetCapturedStdout();
    return r;
}

} // namespace

TEST(NetResolution, PowerSymbolsNameTheirWire)
{
    using O = std::optional<std::string>;
    // The reference goes before the value: "+5v" beats "VCC". A gnd name is upper-cased ("agnd"
    // gives "AGND") and a blank one becomes "GND", while a pwr name keeps its case. A pwr symbol
    // with neither text names nothing, so the wire falls back to its part pin, Net-(R1-1).
    const struct
    {
        const char* cls;
        O ref;
        O value;
        const char* expected;
    } cases[] = {
        {"gnd", O(""), std::nullopt, "GND"},      {"gnd", O("agnd"), std::nullopt, "AGND"},
        {"gnd", std::nullopt, O("dgnd"), "DGND"}, {"pwr", O("+5v"), O("VCC"), "+5v"},
        {"pwr", std::nullopt, O("Vbus"), "Vbus"}, {"pwr", std::nullopt, std::nullopt, "Net-(R1-1)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.cls) + " " + c.ref.value_or("-") + " " + c.value.value_or("-"));
        synth::Schematic s(340, 260);
        s.twoTerminal("resistor", "R1", {120, 130}, {200, 130});
        synth::Part* symbol = nullptr;
        if (std::string(c.cls) == "gnd") {
            s.polyline({{120, 130}, {60, 130}, {60, 170}});
            symbol = &s.ground("", {60, 170});
        } else {
            s.polyline({{120, 130}, {60, 130}, {60, 90}});
            symbol = &s.supply("", {60, 90});
        }
        // Set here because the drawing call takes a plain string and the table needs nullopt as
        // distinct from "". It is done before the next ground is added, so the pointer need not
        // outlive growth of the sheet's parts.
        symbol->refdes = c.ref;
        symbol->refval = c.value;
        s.polyline({{200, 130}, {260, 130}, {260, 170}});
        s.ground("", {260, 170});
        const stages::Outcome o = stages::run(s);
        EXPECT_EQ(pinNetOf(o.detections, "R1", "1"), c.expected);
        EXPECT_EQ(pinNetOf(o.detections, "R1", "2"), "GND");
        // The symbol itself has an edge even without a reference.
        EXPECT_EQ(o.detections[1].pinEdge.at("1"), std::string(c.cls) == "gnd" ? "top" : "bottom");
    }
}

TEST(NetResolution, FirstPowerSymbolOnAWireWinsAndConflictsAreReported)
{
    // A bus at y = 60 with three grounds hanging from it and R1 down to a fourth.
    synth::Schematic s(340, 260);
    s.wire({20, 60}, {300, 60});
    for (int x : {40, 120, 200}) {
        s.wire({x, 60}, {x, 100});
        s.dot({x, 60});
    }
    s.ground("AGND", {40, 100});
    s.ground("DGND", {120, 100});
    // Differs from the second ground only in case. Both normalise to DGND, so the conflict message
    // must list that name once, while the partition still shows the reference as written, dgnd.1.
    s.ground("dgnd", {200, 100});
    s.wire({280, 60}, {280, 100});
    s.dot({280, 60});
    s.twoTerminal("resistor", "R1", {280, 100}, {280, 170});
    s.wire({280, 170}, {280, 190});
    s.ground("", {280, 190});
    const Captured r = runCapturing(s);
    EXPECT_EQ(stages::partitionOf(r.o.nets),
              (stages::Partition{{"AGND", {"AGND.1", "DGND.1", "R1.1", "dgnd.1"}}, {"GND", {"R1.2"}}}));
    // The number after CC# is left open, since it depends on labelling; the second search starts
    // at this position so that the names must follow the prefix.
    const auto line = r.out.find("  [stage3e] pwr-net conflict on CC#");
    ASSERT_NE(line, std::string::npos) << r.out;
    EXPECT_NE(r.out.find(": chose 'AGND', ignored ['DGND']\n", line), std::string::npos) << r.out;
}

TEST(NetResolution, SharedReferencesGiveDistinctNames)
{
    // Two copies of one circuit, ground - R5 or R6 - R1 - ground, both using the reference R1. The
    // middle wires each resolve to Net-(R1-1) and must stay two nets, so the second gets the
    // suffix _2. The ground wires, by contrast, share the one name GND.
    synth::Schematic s(340, 340);
    for (int y : {100, 260}) {
        s.polyline({{60, y}, {30, y}, {30, y + 40}});
        s.ground("", {30, y + 40});
        s.twoTerminal("resistor", y == 100 ? "R5" : "R6", {60, y}, {120, y});
        s.wire({120, y}, {160, y});
        s.twoTerminal("resistor", "R1", {160, y}, {240, y});
        s.polyline({{240, y}, {280, y}, {280, y + 40}});
        s.ground("", {280, y + 40});
    }
    const Captured r = runCapturing(s);
    EXPECT_EQ(stages::partitionOf(r.o.nets),
              (stages::Partition{{"GND", {"R1.2", "R5.1", "R6.1"}},
                                 {"Net-(R1-1)", {"R1.1", "R5.2"}},
                                 {"Net-(R1-1)_2", {"R1.1", "R6.2"}}}));
    EXPECT_NE(r.out.find("' -- distinct CCs sharing a name"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("both resolved to 'Net-(R1-1)'"), std::string::npos) << r.out;
}

TEST(NetResolution, DanglingPinRescueReachesEightyPixels)
{
    for (int distance : {80, 81}) {
        SCOPED_TRACE(distance);
        phase3::WireGraph g;
        g.labels = cv::Mat(200, 300, CV_32S, cv::Scalar(0));
        g.binary = cv::Mat(200, 300, CV_8U, cv::Scalar(0));
        // Pin 1 sits at (100,110), so the only labelled pixel is level with it, in column 20 for
        // distance 80 and column 19 for 81.
        g.labels.at<int>(110, 100 - distance) = 1;
        phase3::Detection d;
        d.className = "resistor";
        d.refdes = "R1";
        d.x1 = 100;
        d.y1 = 100;
        d.x2 = 160;
        d.y2 = 120;
        d.pins = {{"1", 100, 110, 0, 0}, {"2", 160, 110, 0, 0}};
        std::vector<phase3::Detection> dets = {d};
        testing::internal::CaptureStdout();
        const auto nets = phase3::resolveNets(dets, g);
        const std::string out = testing::internal::GetCapturedStdout();
        // Pin 2 is 140 or more pixels from the wire. It still gets a pinEdge entry, holding
        // nullopt, which is why at() does not throw.
        EXPECT_FALSE(dets[0].pinEdge.at("2").has_value());
        if (distance == 80) {
            ASSERT_EQ(nets.size(), 1u);
            EXPECT_EQ(nets[0].name, "Net-(R1-1)");
            EXPECT_EQ(out, "[3e-rescue] dangling-rescue R1.1: claimed CC#1 at (20,110) via edge=top\n");
            EXPECT_EQ(dets[0].pinEdge.at("1"), "top");
        } else {
            EXPECT_TRUE(nets.empty());
            EXPECT_EQ(out, "");
            EXPECT_FALSE(dets[0].pinEdge.at("1").has_value());
            EXPECT_TRUE(dets[0].pinNet.empty());
        }
    }
}

TEST(NetResolution, NoLabelImageChangesNothing)
{
    // Unlike an unconnected pin on a real label image, which gets a nullopt entry, this pin must
    // get no pinEdge entry at all.
    std::vector<phase3::Detection> dets(1);
    dets[0].className = "resistor";
    dets[0].pins = {{"1", 0, 0, 0, 0}};
    EXPECT_TRUE(phase3::resolveNets(dets, phase3::WireGraph{}).empty());
    EXPECT_TRUE(dets[0].pinEdge.empty());
}
