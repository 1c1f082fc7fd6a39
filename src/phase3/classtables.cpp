/*
 * Holds the lookup tables that tie detector classes to pin positions and pin handling, and derives
 * a detection's orientation from its box. The tables are keyed by class name, so a class missing
 * from one simply is not found there.
 */
#include "phase3/classtables.h"

#include <algorithm>

namespace phase3 {

namespace {
// Defined ahead of the map, which copies these lists while it is initialised.
const std::vector<PinTemplate> kTwoTerminal{{"1", 0.0, -0.5}, {"2", 0.0, 0.5}};
const std::vector<PinTemplate> kDiode{{"A", 0.0, -0.5}, {"K", 0.0, 0.5}};
const std::vector<PinTemplate> kFet{{"D", 0.0, -0.5}, {"S", 0.0, 0.5}, {"G", -0.5, 0.0}};
} // namespace

const std::map<std::string, std::vector<PinTemplate>> classPinTemplates{
    {"resistor", kTwoTerminal},
    {"capacitor", kTwoTerminal},
    {"inductor", kTwoTerminal},
    {"fuse", kTwoTerminal},
    {"diode-bi", kDiode},
    {"diode-uni", kDiode},
    {"crystal", kTwoTerminal},
    {"transistor", kFet},
    {"mosfet", kFet},
    {"bjt", {{"C", 0.0, -0.5}, {"E", 0.0, 0.5}, {"B", -0.5, 0.0}}},
    {"gnd", {{"1", 0.0, -0.5}}},
    {"pwr", {{"1", 0.0, 0.5}}},
};

const std::set<std::string> twoPinClasses{"resistor",  "capacitor", "inductor", "diode-bi",
                                          "diode-uni", "fuse",      "crystal"};

const std::set<std::string> imagePinClasses{"ic", "connector"};

void resolveOrientation(std::vector<Detection>& detections)
{
    for (Detection& d : detections) {
        // A box of zero or negative extent counts as one pixel in that direction.
        const double width = std::max(d.x2 - d.x1, 1.0);
        const double height = std::max(d.y2 - d.y1, 1.0);
        // The long side must exceed 1.4 times the other: 20 by 30 is vertical (30 > 28), while 25
        // by 30 stays unknown (30 < 35).
        if (height > 1.4 * width)
            d.rawOrientation = "vertical";
        else if (width > 1.4 * height)
            d.rawOrientation = "horizontal";
        else
            d.rawOrientation = "unknown";
    }
}

} // namespace phase3
