#pragma once

// The drawn test sheets shared by the schematic tests and the degradation table: each one built
// at a given stroke, with the nets it was drawn with.

#include <string>

#include "phase3/helpers_stages.h"
#include "phase3/helpers_synth.h"

namespace sheets {

// Supply at the top, a T with a dot in the middle, and two separately wired grounds.
synth::Schematic divider(int stroke);
stages::Partition dividerNets();

// Two wires crossing at (200, 140), joined only when `dot`; each resistor's outer end goes to a
// ground symbol.
synth::Schematic crossing(int stroke, bool dot);
stages::Partition crossingNets(bool dot);

// An IC with pins on all four sides, each wired to its own part.
synth::Schematic icBoard(int stroke);
stages::Partition icBoardNets();

// An upright transistor whose drain or source side goes to the supply (nets after the pin
// remap: the mosfet case of the schematic tests).
synth::Schematic transistorBoard(int stroke, const std::string& className, bool supplyBelow);

// R6 - R5 - R7 in a row, grounded at both ends. R5's left lead is broken: either a gap in the
// lead itself next to the body, or the wire stopping short of the lead.
synth::Schematic brokenLead(int stroke, int gap, bool wireShort);
stages::Partition brokenLeadNets();

// Two buses fed by dotted T meetings, a wire crossing the upper bus without a dot and joining
// the lower one at a dotted crossing, and L bends.
synth::Schematic junctionLadder(int stroke);
stages::Partition junctionLadderNets();

} // namespace sheets
