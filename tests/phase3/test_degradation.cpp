// The drawn sheets as a camera or a scanner would hand them over: smaller, unevenly lit, noisy,
// compressed, blurred, skewed, and two of these at once. The detector's boxes follow the
// picture; every run through the pipeline driver must find the nets the sheet was drawn with.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "phase3/helpers_degrade.h"
#include "phase3/helpers_sheets.h"
#include "phase3/helpers_stages.h"

namespace {

struct Sheet
{
    std::string name;
    synth::Schematic schematic;
    stages::Partition nets;
};

std::vector<Sheet> drawnSheets()
{
    return {
        {"divider", sheets::divider(2), sheets::dividerNets()},
        {"open crossing", sheets::crossing(2, false), sheets::crossingNets(false)},
        {"dotted crossing", sheets::crossing(2, true), sheets::crossingNets(true)},
        {"ic board", sheets::icBoard(2), sheets::icBoardNets()},
        {"transistor",
         sheets::transistorBoard(2, "mosfet", false),
         {{"VCC", {"R1.1"}},
          {"Net-(Q1-D)", {"Q1.D", "R1.2"}},
          {"GND", {"Q1.S", "R2.1"}},
          {"Net-(Q1-G)", {"Q1.G", "R2.2"}}}},
        {"broken lead", sheets::brokenLead(2, 3, false), sheets::brokenLeadNets()},
        {"junction ladder", sheets::junctionLadder(2), sheets::junctionLadderNets()},
    };
}

} // namespace

TEST(Degradation, EveryDegradedSheetKeepsItsNets)
{
    const std::vector<degrade::Degradation> table = degrade::table();
    for (const Sheet& sheet : drawnSheets()) {
        for (const degrade::Degradation& d : table) {
            SCOPED_TRACE(sheet.name + ", " + d.name);
            const synth::Schematic s = degrade::applied(sheet.schematic, d);
            EXPECT_EQ(stages::partitionOf(stages::runEndToEnd(s).nets), sheet.nets);
        }
    }
}
