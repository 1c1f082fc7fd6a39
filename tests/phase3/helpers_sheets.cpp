#include "phase3/helpers_sheets.h"

namespace sheets {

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

stages::Partition dividerNets()
{
    return {{"VCC", {"R1.1"}}, {"Net-(C1-1)", {"C1.1", "R1.2", "R2.1"}}, {"GND", {"C1.2", "R2.2"}}};
}

stages::Partition crossingNets(bool dot)
{
    if (dot)
        return {{"GND", {"R1.1", "R2.2", "R3.1", "R4.2"}}, {"Net-(R1-2)", {"R1.2", "R2.1", "R3.2", "R4.1"}}};
    return {
        {"GND", {"R1.1", "R2.2", "R3.1", "R4.2"}}, {"Net-(R1-2)", {"R1.2", "R2.1"}}, {"Net-(R3-2)", {"R3.2", "R4.1"}}};
}

stages::Partition icBoardNets()
{
    return {{"VCC", {"C1.1", "R1.1"}},        {"Net-(R1-2)", {"R1.2", "U1.1"}},
            {"Net-(C1-2)", {"C1.2", "U1.2"}}, {"Net-(R2-1)", {"R2.1", "U1.3"}},
            {"Net-(R3-1)", {"R3.1", "U1.4"}}, {"GND", {"R2.2", "R3.2", "U1.5"}},
            {"Net-(R4-2)", {"R4.2", "U1.6"}}, {"+5V", {"R4.1"}}};
}

stages::Partition brokenLeadNets()
{
    return {{"GND", {"R6.1", "R7.2"}}, {"Net-(R5-1)", {"R5.1", "R6.2"}}, {"Net-(R5-2)", {"R5.2", "R7.1"}}};
}

synth::Schematic junctionLadder(int stroke)
{
    synth::Schematic s(600, 480);
    s.stroke = stroke;
    // Upper bus from the supply; R1 and R2 hang from it at dotted T meetings.
    s.supply("", {40, 140}, "VCC");
    s.wire({40, 140}, {560, 140});
    for (int x : {120, 240}) {
        s.wire({x, 140}, {x, 180});
        s.dot({x, 140});
        s.twoTerminal("resistor", x == 120 ? "R1" : "R2", {x, 180}, {x, 260});
        s.wire({x, 260}, {x, 320});
    }
    // Lower bus: an L bend at R1, a dotted T at R2, a dotted crossing at x = 360.
    s.wire({120, 320}, {480, 320});
    s.dot({240, 320});
    s.dot({360, 320});
    // R3 sits above the upper bus and is fed from its far end over the top; its lower lead
    // crosses the upper bus without a dot and runs on through the lower bus down to R4.
    s.twoTerminal("resistor", "R3", {360, 40}, {360, 100});
    s.polyline({{360, 40}, {360, 20}, {560, 20}, {560, 140}});
    s.wire({360, 100}, {360, 360});
    s.twoTerminal("resistor", "R4", {360, 360}, {360, 420});
    s.wire({360, 420}, {360, 440});
    s.ground("", {360, 440});
    s.twoTerminal("resistor", "R5", {480, 320}, {540, 320});
    s.polyline({{540, 320}, {570, 320}, {570, 440}});
    s.ground("", {570, 440});
    return s;
}

stages::Partition junctionLadderNets()
{
    return {{"VCC", {"R1.1", "R2.1", "R3.1"}},
            {"Net-(R1-2)", {"R1.2", "R2.2", "R3.2", "R4.1", "R5.1"}},
            {"GND", {"R4.2", "R5.2"}}};
}

} // namespace sheets
