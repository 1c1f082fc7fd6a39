// Whole synthetic schematics through the wire, net, remap and layout stages and through the
// pipeline driver: every expected net and pin edge is known from how the picture was drawn.

#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "phase3/helpers_stages.h"
#include "phase3/helpers_synth.h"

namespace {

struct Expected
{
    stages::Partition nets;
    std::map<std::string, std::string> edges;
};

void expectOutcome(const stages::Outcome& o, const Expected& e)
{
    std::set<std::string> names;
    for (const auto& net : o.nets)
        EXPECT_TRUE(names.insert(net.name).second) << "net name used twice: " << net.name;
    EXPECT_EQ(stages::partitionOf(o.nets), e.nets);
    EXPECT_EQ(stages::edgesOf(o.detections), e.edges);
    // Every member's own pin-to-net entry names the net it is listed in.
    for (const auto& net : o.nets)
        for (const auto& [ref, pin] : net.pins) {
            const auto& d = stages::byRef(o.detections, ref);
            const auto it = d.pinNet.find(pin);
            ASSERT_NE(it, d.pinNet.end()) << ref << "." << pin;
            EXPECT_EQ(it->second, net.name) << ref << "." << pin;
        }
}

// Stage by stage, and end to end through the driver from files.
void expectBoth(const synth::Schematic& s, const Expected& e)
{
    {
        SCOPED_TRACE("stages");
        expectOutcome(stages::run(s), e);
    }
    {
        SCOPED_TRACE("runPipeline");
        expectOutcome(stages::runEndToEnd(s), e);
    }
}

// Supply at the top, a T with a dot in the middle, and two separately wired grounds.
synth::Schematic divider(int stroke)
{
    synth::Schematic s(320, 400);
    s.stroke = stroke;
    s.supply("", {100, 60}, "VCC");
    s.wire({100, 60}, {100, 100});
    s.twoTerminal("resistor", "R1", {100, 100}, {100, 180});
    s.wire({100, 180}, {100, 240});
    s.wire({100, 220}, {220, 220});
    s.dot({100, 220});
    s.twoTerminal("resistor", "R2", {100, 240}, {100, 320});
    s.wire({100, 320}, {100, 340});
    s.ground("", {100, 340});
    s.wire({220, 220}, {220, 240});
    s.twoTerminal("capacitor", "C1", {220, 240}, {220, 320});
    s.wire({220, 320}, {220, 340});
    s.ground("", {220, 340});
    return s;
}

// Two wires crossing at (200, 140); each resistor's outer end goes to a ground symbol.
synth::Schematic crossing(int stroke, bool dot)
{
    synth::Schematic s(400, 300);
    s.stroke = stroke;
    s.twoTerminal("resistor", "R1", {40, 140}, {120, 140});
    s.wire({120, 140}, {280, 140});
    s.twoTerminal("resistor", "R2", {280, 140}, {360, 140});
    s.twoTerminal("resistor", "R3", {200, 40}, {200, 100});
    s.wire({200, 100}, {200, 180});
    s.twoTerminal("resistor", "R4", {200, 180}, {200, 240});
    if (dot)
        s.dot({200, 140});
    s.polyline({{40, 140}, {20, 140}, {20, 230}});
    s.ground("", {20, 230});
    s.polyline({{360, 140}, {380, 140}, {380, 230}});
    s.ground("", {380, 230});
    s.wire({200, 240}, {200, 255});
    s.ground("", {200, 255});
    s.polyline({{200, 40}, {200, 20}, {280, 20}, {280, 60}});
    s.ground("", {280, 60});
    return s;
}

// An IC with pins on all four sides, each wired to its own part.
synth::Schematic icBoard(int stroke)
{
    synth::Schematic s(600, 420);
    s.stroke = stroke;
    s.ic("U1", cv::Rect(200, 150, 160, 160), {240, 320}, {200, 260}, {280}, {230});
    // Top pins: resistor and capacitor to two separate supply symbols of one name.
    s.wire({240, 150}, {240, 120});
    s.twoTerminal("resistor", "R1", {240, 50}, {240, 120});
    s.wire({240, 50}, {240, 40});
    s.supply("", {240, 40}, "VCC");
    s.wire({320, 150}, {320, 120});
    s.twoTerminal("capacitor", "C1", {320, 50}, {320, 120});
    s.wire({320, 50}, {320, 40});
    s.supply("", {320, 40}, "VCC");
    // Right pins: two resistors whose far ends join (with a dot) and go to ground.
    s.wire({360, 200}, {420, 200});
    s.twoTerminal("resistor", "R2", {420, 200}, {500, 200});
    s.wire({360, 260}, {420, 260});
    s.twoTerminal("resistor", "R3", {420, 260}, {500, 260});
    s.polyline({{500, 200}, {540, 200}, {540, 330}});
    s.wire({500, 260}, {540, 260});
    s.dot({540, 260});
    s.ground("", {540, 330});
    // Bottom pin straight to ground; left pin through a resistor to a +5V symbol.
    s.wire({280, 310}, {280, 360});
    s.ground("", {280, 360});
    s.wire({200, 230}, {140, 230});
    s.twoTerminal("resistor", "R4", {60, 230}, {140, 230});
    s.polyline({{60, 230}, {40, 230}, {40, 190}});
    s.supply("", {40, 190}, "+5V");
    return s;
}

// An upright transistor whose drain or source side goes to the supply.
synth::Schematic transistorBoard(int stroke, const std::string& className, bool supplyBelow)
{
    synth::Schematic s(300, 380);
    s.stroke = stroke;
    s.transistor(className, "Q1", {200, 200});
    // Top lead through R1 to the supply (or ground) above.
    s.wire({200, 160}, {200, 140});
    s.twoTerminal("resistor", "R1", {200, 80}, {200, 140});
    if (supplyBelow) {
        s.polyline({{200, 80}, {200, 50}, {260, 50}, {260, 70}});
        s.ground("", {260, 70});
        s.polyline({{200, 240}, {200, 340}, {260, 340}, {260, 300}});
        s.supply("", {260, 300}, "VCC");
    } else {
        s.wire({200, 80}, {200, 40});
        s.supply("", {200, 40}, "VCC");
        s.wire({200, 240}, {200, 300});
        s.ground("", {200, 300});
    }
    // Gate (base) through R2 to its own ground.
    s.wire({175, 200}, {140, 200});
    s.twoTerminal("resistor", "R2", {60, 200}, {140, 200});
    s.polyline({{60, 200}, {40, 200}, {40, 300}});
    s.ground("", {40, 300});
    return s;
}

// R6 - R5 - R7 in a row, grounded at both ends. R5's left lead is broken: either a gap in the
// lead itself next to the body, or the wire stopping short of the lead.
synth::Schematic brokenLead(int stroke, int gap, bool wireShort)
{
    synth::Schematic s(640, 220);
    s.stroke = stroke;
    s.twoTerminal("resistor", "R6", {100, 100}, {180, 100});
    s.wire({180, 100}, {wireShort ? 300 - gap : 300, 100});
    s.twoTerminal("resistor", "R5", {300, 100}, {380, 100});
    if (!wireShort)
        s.image(cv::Rect(321 - gap, 95, gap, 11)).setTo(cv::Scalar(255, 255, 255));
    s.wire({380, 100}, {460, 100});
    s.twoTerminal("resistor", "R7", {460, 100}, {540, 100});
    s.polyline({{100, 100}, {80, 100}, {80, 160}});
    s.ground("", {80, 160});
    s.polyline({{540, 100}, {560, 100}, {560, 160}});
    s.ground("", {560, 160});
    return s;
}

Expected horizontalParts(Expected e, std::initializer_list<const char*> refs)
{
    for (const char* r : refs) {
        e.edges[std::string(r) + ".1"] = "left";
        e.edges[std::string(r) + ".2"] = "right";
    }
    return e;
}

Expected verticalParts(Expected e, std::initializer_list<const char*> refs)
{
    for (const char* r : refs) {
        e.edges[std::string(r) + ".1"] = "top";
        e.edges[std::string(r) + ".2"] = "bottom";
    }
    return e;
}

} // namespace

TEST(Schematics, DividerWithTJunctionAndTwoGrounds)
{
    Expected e;
    e.nets = {{"VCC", {"R1.1"}}, {"Net-(C1-1)", {"C1.1", "R1.2", "R2.1"}}, {"GND", {"C1.2", "R2.2"}}};
    e = verticalParts(e, {"R1", "R2", "C1"});
    for (int stroke = 1; stroke <= 4; ++stroke) {
        SCOPED_TRACE("stroke " + std::to_string(stroke));
        expectBoth(divider(stroke), e);
    }
}

TEST(Schematics, CrossingWiresJoinOnlyAtADot)
{
    Expected open;
    open.nets = {
        {"GND", {"R1.1", "R2.2", "R3.1", "R4.2"}}, {"Net-(R1-2)", {"R1.2", "R2.1"}}, {"Net-(R3-2)", {"R3.2", "R4.1"}}};
    open = horizontalParts(verticalParts(open, {"R3", "R4"}), {"R1", "R2"});
    Expected joined = open;
    joined.nets = {{"GND", {"R1.1", "R2.2", "R3.1", "R4.2"}}, {"Net-(R1-2)", {"R1.2", "R2.1", "R3.2", "R4.1"}}};
    for (int stroke = 1; stroke <= 4; ++stroke) {
        for (bool dot : {false, true}) {
            SCOPED_TRACE("stroke " + std::to_string(stroke) + (dot ? " with dot" : ""));
            expectBoth(crossing(stroke, dot), dot ? joined : open);
        }
    }
}

TEST(Schematics, IcWithPinsOnEverySide)
{
    Expected e;
    e.nets = {{"VCC", {"C1.1", "R1.1"}},        {"Net-(R1-2)", {"R1.2", "U1.1"}},
              {"Net-(C1-2)", {"C1.2", "U1.2"}}, {"Net-(R2-1)", {"R2.1", "U1.3"}},
              {"Net-(R3-1)", {"R3.1", "U1.4"}}, {"GND", {"R2.2", "R3.2", "U1.5"}},
              {"Net-(R4-2)", {"R4.2", "U1.6"}}, {"+5V", {"R4.1"}}};
    e = horizontalParts(verticalParts(e, {"R1", "C1"}), {"R2", "R3", "R4"});
    e.edges.insert(
        {{"U1.1", "top"}, {"U1.2", "top"}, {"U1.3", "right"}, {"U1.4", "right"}, {"U1.5", "bottom"}, {"U1.6", "left"}});
    for (int stroke = 1; stroke <= 4; ++stroke) {
        SCOPED_TRACE("stroke " + std::to_string(stroke));
        expectBoth(icBoard(stroke), e);
    }
}

TEST(Schematics, TransistorPinsNamedFromTheirWires)
{
    struct Case
    {
        const char* className;
        bool supplyBelow;
        Expected e;
    };
    auto make = [](std::string top, std::string bottom, std::string control, stages::Partition nets) {
        Expected e;
        e.nets = std::move(nets);
        e.edges = {{"Q1." + top, "top"}, {"Q1." + bottom, "bottom"}, {"Q1." + control, "left"}};
        return horizontalParts(verticalParts(e, {"R1"}), {"R2"});
    };
    const Case cases[] = {
        {"mosfet", false,
         make("D", "S", "G",
              {{"VCC", {"R1.1"}},
               {"Net-(Q1-D)", {"Q1.D", "R1.2"}},
               {"GND", {"Q1.S", "R2.1"}},
               {"Net-(Q1-G)", {"Q1.G", "R2.2"}}})},
        {"transistor", true,
         make("S", "D", "G",
              {{"GND", {"R1.1", "R2.1"}},
               {"Net-(Q1-S)", {"Q1.S", "R1.2"}},
               {"VCC", {"Q1.D"}},
               {"Net-(Q1-G)", {"Q1.G", "R2.2"}}})},
        {"bjt", false,
         make("C", "E", "B",
              {{"VCC", {"R1.1"}},
               {"Net-(Q1-C)", {"Q1.C", "R1.2"}},
               {"GND", {"Q1.E", "R2.1"}},
               {"Net-(Q1-B)", {"Q1.B", "R2.2"}}})},
    };
    for (const Case& c : cases) {
        for (int stroke = 1; stroke <= 4; ++stroke) {
            SCOPED_TRACE(std::string(c.className) + (c.supplyBelow ? " supply below" : "") + " stroke " +
                         std::to_string(stroke));
            expectBoth(transistorBoard(stroke, c.className, c.supplyBelow), c.e);
        }
    }
}

TEST(Schematics, BrokenLeadStillJoinsItsWire)
{
    Expected e;
    e.nets = {{"GND", {"R6.1", "R7.2"}}, {"Net-(R5-1)", {"R5.1", "R6.2"}}, {"Net-(R5-2)", {"R5.2", "R7.1"}}};
    e = horizontalParts(e, {"R5", "R6", "R7"});
    struct Case
    {
        int gap;
        bool wireShort;
    };
    // A wire stopping 3 pixels short of the part still reaches it once dilated; a gap in the
    // lead inside the box does not matter, even when a thin lead lets the box shrink to the
    // body and the lead becomes wire.
    const Case cases[] = {{3, false}, {8, false}, {3, true}};
    for (int stroke = 1; stroke <= 4; ++stroke) {
        for (const Case& c : cases) {
            SCOPED_TRACE("stroke " + std::to_string(stroke) + " gap " + std::to_string(c.gap) +
                         (c.wireShort ? " wire short" : " lead broken"));
            expectBoth(brokenLead(stroke, c.gap, c.wireShort), e);
        }
    }
}

TEST(Schematics, TracedWiresFollowEveryBranchAndEveryGroundGroup)
{
    const stages::Outcome o = stages::run(divider(2));
    std::map<std::string, std::string> traced;
    for (const auto& net : o.nets)
        for (const auto& pl : net.segments) {
            ASSERT_EQ(pl.size(), 2u);
            traced[net.name] += "(" + std::to_string(int(pl[0].x)) + "," + std::to_string(int(pl[0].y)) + ")-(" +
                std::to_string(int(pl[1].x)) + "," + std::to_string(int(pl[1].y)) + ") ";
        }
    // The branch to C1 bends at (220, 220); its gridded runs are joined at the corner.
    EXPECT_EQ(traced["Net-(C1-1)"], "(105,225)-(225,225) (105,180)-(105,240) (225,225)-(225,240) ");
    // The two ground wires are one net; each is traced.
    EXPECT_EQ(traced["GND"], "(225,315)-(225,345) (105,315)-(105,345) ");
    EXPECT_EQ(traced["VCC"], "(105,60)-(105,105) ");
}
