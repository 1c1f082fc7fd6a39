// Whole synthetic schematics through the wire, net, remap and layout stages and through the
// pipeline driver: every expected net and pin edge is known from how the picture was drawn.

#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "phase3/helpers_sheets.h"
#include "phase3/helpers_stages.h"
#include "phase3/helpers_synth.h"

namespace {

// Nets go by name with members written as "ref.pin", and edges map "ref.pin" to a side. Both are
// compared for equality, so an extra net or pin fails just as a missing one does.
struct Expected
{
    stages::Partition nets;
    std::map<std::string, std::string> edges;
};

void expectOutcome(const stages::Outcome& o, const Expected& e)
{
    std::set<std::string> names;
    // pinNet refers to nets by name alone, so two nets with one name could not be told apart
    // there.
    for (const auto& net : o.nets)
        EXPECT_TRUE(names.insert(net.name).second) << "net name used twice: " << net.name;
    EXPECT_EQ(stages::partitionOf(o.nets), e.nets);
    EXPECT_EQ(stages::edgesOf(o.detections), e.edges);
    // Every member's own pin-to-net entry names the net it is listed in.
    for (const auto& net : o.nets)
        for (const auto& [ref, pin] : net.pins) {
            const auto& d = stages::byRef(o.detections, ref);
            const auto it = d.pinNet.find(pin);
            // This must stop before the end iterator is dereferenced. It returns from this
            // function only, so expectBoth still goes on to its second route.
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

using sheets::brokenLead;
using sheets::crossing;
using sheets::divider;
using sheets::icBoard;
using sheets::transistorBoard;

// Pin 1 is the left one and pin 2 the right. The expectation is taken and returned by value, so
// calls can be nested to add parts of both directions.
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
    e.nets = sheets::dividerNets();
    e = verticalParts(e, {"R1", "R2", "C1"});
    // Line width must not change the outcome, so one expectation serves all four strokes.
    for (int stroke = 1; stroke <= 4; ++stroke) {
        SCOPED_TRACE("stroke " + std::to_string(stroke));
        expectBoth(divider(stroke), e);
    }
}

TEST(Schematics, CrossingWiresJoinOnlyAtADot)
{
    Expected open;
    open.nets = sheets::crossingNets(false);
    open = horizontalParts(verticalParts(open, {"R3", "R4"}), {"R1", "R2"});
    // A dot changes which wires join but no pin's side, so the edges are copied and only the nets
    // replaced.
    Expected joined = open;
    joined.nets = sheets::crossingNets(true);
    for (int stroke = 1; stroke <= 4; ++stroke) {
        for (bool dot : {false, true}) {
            SCOPED_TRACE("stroke " + std::to_string(stroke) + (dot ? " with dot" : ""));
            expectBoth(crossing(stroke, dot), dot ? joined : open);
        }
    }
}

TEST(Schematics, DottedMeetingsJoinAndPlainCrossingsStayApart)
{
    Expected e;
    e.nets = sheets::junctionLadderNets();
    e = horizontalParts(verticalParts(e, {"R1", "R2", "R3", "R4"}), {"R5"});
    for (int stroke = 1; stroke <= 4; ++stroke) {
        SCOPED_TRACE("stroke " + std::to_string(stroke));
        expectBoth(sheets::junctionLadder(stroke), e);
    }
}

TEST(Schematics, IcWithPinsOnEverySide)
{
    Expected e;
    e.nets = sheets::icBoardNets();
    e = horizontalParts(verticalParts(e, {"R1", "C1"}), {"R2", "R3", "R4"});
    // The helpers above cover two-pin parts only, so the six pins of U1 are listed by hand and
    // added to the entries already made.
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
        // When set, the bottom pin is on VCC and the top pin reaches GND through R1; otherwise VCC
        // is behind R1 and the bottom pin is on GND.
        bool supplyBelow;
        Expected e;
    };
    auto make = [](std::string top, std::string bottom, std::string control, stages::Partition nets) {
        Expected e;
        e.nets = std::move(nets);
        e.edges = {{"Q1." + top, "top"}, {"Q1." + bottom, "bottom"}, {"Q1." + control, "left"}};
        return horizontalParts(verticalParts(e, {"R1"}), {"R2"});
    };
    // With the supply above, Q1's top pin sees VCC only through R1, so no pin is on a supply net
    // and the top one leads as D or C. With it below, the bottom pin is directly on VCC and takes
    // D. The expected net names carry the new pin names, so the renaming after the remap is
    // covered as well.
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
    e.nets = sheets::brokenLeadNets();
    e = horizontalParts(e, {"R5", "R6", "R7"});
    struct Case
    {
        // Size of the break in pixels; it lies in the wire outside the part when wireShort is set
        // and in the lead otherwise.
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
            // Guards pl[1] below and states that a traced run is a plain two-point piece, so a
            // bend shows as separate runs.
            ASSERT_EQ(pl.size(), 2u);
            // Runs are added in the order the net holds them, so the texts below fix that order
            // too. A net that was never traced reads as an empty string through operator[] and
            // fails its comparison.
            traced[net.name] += "(" + std::to_string(int(pl[0].x)) + "," + std::to_string(int(pl[0].y)) + ")-(" +
                std::to_string(int(pl[1].x)) + "," + std::to_string(int(pl[1].y)) + ") ";
        }
    // The branch to C1 bends at (220, 220); its gridded runs are joined at the corner.
    EXPECT_EQ(traced["Net-(C1-1)"], "(105,225)-(225,225) (105,180)-(105,240) (225,225)-(225,240) ");
    // The two ground wires are one net; each is traced.
    EXPECT_EQ(traced["GND"], "(225,315)-(225,345) (105,315)-(105,345) ");
    EXPECT_EQ(traced["VCC"], "(105,60)-(105,105) ");
}
