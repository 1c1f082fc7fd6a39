/*
 * Renames the three pins of transistor-like parts by role, from the side in pinEdge and the net
 * name in pinNet stored under each pin's number. Two pins on one axis become the main path and the
 * lone pin on the other axis the control; a supply net, or else position, tells the main pair
 * apart. Both maps must be filled beforehand and are re-keyed together with the pins. Net member
 * lists are not touched here, so they still hold the old numbers afterwards.
 */
#include "phase3/pinremap.h"

#include <array>
#include <map>

namespace phase3 {

namespace {

std::string upperAscii(std::string s)
{
    for (char& ch : s)
        if (ch >= 'a' && ch <= 'z')
            ch = static_cast<char>(ch - 'a' + 'A');
    return s;
}

bool isSideText(const std::string& s)
{
    return s == "top" || s == "bottom" || s == "left" || s == "right";
}

} // namespace

bool isSupplyNetName(const std::optional<std::string>& name, const std::set<std::string>& supplyRefs)
{
    static const std::array<std::string, 6> supplyNames = {"VSUPPLY", "VCC", "VDD", "VBUS", "VIN", "V+"};
    if (!name || name->empty())
        return false;
    const std::string u = upperAscii(*name);
    // Tested first, so a "pwr" part whose reference is GND does not turn ground into a supply.
    if (u == "GND")
        return false;
    // References must match as a whole, while the fixed names below match anywhere in the text:
    // "vcc_io" becomes "VCC_IO" and counts because it contains "VCC".
    if (supplyRefs.count(u))
        return true;
    for (const std::string& s : supplyNames)
        if (u.find(s) != std::string::npos)
            return true;
    return false;
}

void remapActivePins(std::vector<Detection>& detections)
{
    // Collected over the whole list before the main loop, so a supply listed after a transistor
    // still counts.
    std::set<std::string> supplyRefs;
    for (const Detection& d : detections)
        if (d.className == "pwr" && d.refdes && !d.refdes->empty())
            supplyRefs.insert(upperAscii(*d.refdes));

    for (Detection& d : detections) {
        const bool bjt = d.className == "bjt";
        if (!(bjt || d.className == "transistor" || d.className == "mosfet") || d.pins.size() != 3)
            continue;

        std::map<std::string, std::vector<DetectionPin*>> groups;
        for (DetectionPin& pin : d.pins) {
            const auto it = d.pinEdge.find(pin.number);
            if (it != d.pinEdge.end() && it->second && isSideText(*it->second))
                groups[*it->second].push_back(&pin);
        }
        std::vector<DetectionPin*> h = groups["left"];
        h.insert(h.end(), groups["right"].begin(), groups["right"].end());
        std::vector<DetectionPin*> v = groups["top"];
        v.insert(v.end(), groups["bottom"].begin(), groups["bottom"].end());
        // A pin without a known side leaves the split undecided, so the part keeps its numbers.
        if (h.size() + v.size() < 3)
            continue;

        DetectionPin* control = nullptr;
        DetectionPin* first = nullptr;
        DetectionPin* second = nullptr;
        bool axisX = true;
        if (h.size() == 2 && v.size() == 1) {
            control = v[0];
            first = h[0];
            second = h[1];
        } else if (v.size() == 2 && h.size() == 1) {
            control = h[0];
            first = v[0];
            second = v[1];
            axisX = false;
        } else {
            continue;
        }

        auto netOf = [&](const DetectionPin* p) -> std::optional<std::string> {
            const auto it = d.pinNet.find(p->number);
            if (it == d.pinNet.end())
                return std::nullopt;
            return it->second;
        };
        const bool s1 = isSupplyNetName(netOf(first), supplyRefs);
        const bool s2 = isSupplyNetName(netOf(second), supplyRefs);
        // The pin on a supply goes first, as drain or collector. With both or neither on one, the
        // smaller coordinate goes first: for a vertical pair at y 10 and y 50, the pin at 10 gets
        // D or C.
        if (s2 && !s1) {
            std::swap(first, second);
        } else if (s1 == s2) {
            const double a = axisX ? first->x : first->y;
            const double b = axisX ? second->x : second->y;
            if (b < a)
                std::swap(first, second);
        }

        // Keyed by pin address, which holds because d.pins is not resized below.
        std::map<const DetectionPin*, std::string> role;
        // Built, then moved in: assigning the literal trips a false -Wrestrict in GCC 12.
        role[first] = std::string(bjt ? "C" : "D");
        role[second] = std::string(bjt ? "E" : "S");
        role[control] = std::string(bjt ? "B" : "G");
        bool unchanged = true;
        for (const DetectionPin& pin : d.pins)
            unchanged = unchanged && pin.number == role[&pin];
        if (unchanged)
            continue;

        // Fresh maps, because old and new numbers may overlap: with D and S exchanged, re-keying
        // in place would overwrite one entry before it was read.
        std::map<std::string, std::optional<std::string>> newEdges;
        std::map<std::string, std::string> newNets;
        for (DetectionPin& pin : d.pins) {
            const std::string& next = role[&pin];
            const auto e = d.pinEdge.find(pin.number);
            newEdges[next] = e == d.pinEdge.end() ? std::nullopt : e->second;
            const auto n = d.pinNet.find(pin.number);
            if (n != d.pinNet.end())
                newNets[next] = n->second;
            pin.number = next;
        }
        d.pinEdge = std::move(newEdges);
        d.pinNet = std::move(newNets);
    }
}

} // namespace phase3
