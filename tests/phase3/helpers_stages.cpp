#include "phase3/helpers_stages.h"

#include <stdexcept>

#include "phase3/boxshrink.h"
#include "phase3/classtables.h"
#include "phase3/layout.h"
#include "phase3/netresolution.h"
#include "phase3/pinlocalisation.h"
#include "phase3/pinremap.h"
#include "phase3/polylines.h"
#include "phase3/wiregraph.h"

namespace stages {

std::vector<phase3::Detection> detectionsOf(const synth::Schematic& schematic)
{
    std::vector<phase3::Detection> out;
    int index = 0;
    for (const synth::Part& p : schematic.parts) {
        phase3::Detection d;
        d.detIndex = index++;
        d.className = p.className;
        d.refdes = p.refdes;
        d.refval = p.refval;
        d.x1 = p.box.x;
        d.y1 = p.box.y;
        d.x2 = p.box.x + p.box.width;
        d.y2 = p.box.y + p.box.height;
        d.conf = 0.9;
        out.push_back(std::move(d));
    }
    return out;
}

namespace {

// The driver's renaming after the pin remap, reduced to what the tests need.
void renameRemappedPins(std::vector<phase3::Detection>& detections,
                        std::vector<phase3::DetectedNet>& nets,
                        const std::map<std::string, std::vector<std::string>>& before)
{
    std::map<std::string, std::map<std::string, std::string>> renames;
    for (const phase3::Detection& d : detections) {
        if (!d.refdes || !before.count(*d.refdes))
            continue;
        const auto& old = before.at(*d.refdes);
        if (old.size() != d.pins.size())
            continue;
        for (size_t i = 0; i < old.size(); ++i)
            if (old[i] != d.pins[i].number)
                renames[*d.refdes][old[i]] = d.pins[i].number;
    }
    std::map<std::string, std::string> netNames;
    for (phase3::DetectedNet& net : nets) {
        for (auto& [ref, pin] : net.pins)
            if (renames.count(ref) && renames[ref].count(pin))
                pin = renames[ref][pin];
        if (net.name.size() >= 6 && net.name.rfind("Net-(", 0) == 0) {
            const std::string inner = net.name.substr(5, net.name.size() - 6);
            const auto dash = inner.find('-');
            if (dash == std::string::npos)
                continue;
            const std::string ref = inner.substr(0, dash), pin = inner.substr(dash + 1);
            if (renames.count(ref) && renames[ref].count(pin)) {
                const std::string next = "Net-(" + ref + "-" + renames[ref][pin] + ")";
                netNames[net.name] = next;
                net.name = next;
            }
        }
    }
    for (phase3::Detection& d : detections)
        for (auto& [pin, name] : d.pinNet)
            if (netNames.count(name))
                name = netNames[name];
}

}  // namespace

Outcome run(const synth::Schematic& schematic)
{
    Outcome o;
    o.detections = detectionsOf(schematic);
    const cv::Mat& image = schematic.image;
    phase3::resolveOrientation(o.detections);
    phase3::localizePins(o.detections, image);
    const phase3::WireGraph prelim =
        phase3::buildWireGraph(image, o.detections, 0, 1, {}, "3c-prelim");
    if (phase3::shrinkOversizedBoxes(o.detections, image, prelim, 3) > 0)
        phase3::localizePins(o.detections, image);
    o.graph = phase3::buildWireGraph(image, o.detections, 0, 1, {}, "3d");
    phase3::dropDiscontinuousStubs(o.detections, o.graph);
    o.nets = phase3::resolveNets(o.detections, o.graph);

    std::map<std::string, std::vector<std::string>> before;
    for (const phase3::Detection& d : o.detections) {
        const bool active = d.className == "transistor" || d.className == "mosfet"
            || d.className == "bjt";
        if (!active || !d.refdes)
            continue;
        auto& numbers = before[*d.refdes];
        numbers.clear();
        for (const auto& p : d.pins)
            numbers.push_back(p.number);
    }
    phase3::remapActivePins(o.detections);
    renameRemappedPins(o.detections, o.nets, before);
    phase3::deriveLayoutAndSnap(o.detections, &o.graph);
    phase3::traceWirePolylines(o.nets, o.detections, o.graph);
    return o;
}

Partition partitionOf(const std::vector<phase3::DetectedNet>& nets)
{
    Partition p;
    for (const phase3::DetectedNet& net : nets) {
        auto& members = p[net.name];
        for (const auto& [ref, pin] : net.pins)
            members.insert(ref + "." + pin);
    }
    return p;
}

std::map<std::string, std::string> edgesOf(const std::vector<phase3::Detection>& detections)
{
    std::map<std::string, std::string> out;
    for (const phase3::Detection& d : detections) {
        if (!d.refdes || d.refdes->empty())
            continue;
        for (const auto& [pin, edge] : d.pinEdge)
            out[*d.refdes + "." + pin] = edge ? *edge : "-";
    }
    return out;
}

const phase3::Detection& byRef(const std::vector<phase3::Detection>& detections,
                               const std::string& ref)
{
    for (const phase3::Detection& d : detections)
        if (d.refdes && *d.refdes == ref)
            return d;
    throw std::out_of_range("no detection " + ref);
}

}  // namespace stages
