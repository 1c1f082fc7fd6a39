/*
 * Turns a drawn schematic into detections, takes them through the recognition stages and reduces
 * the result to plain maps that tests can compare. The staged route works on a single Outcome,
 * each step using the detections, graph or nets left by the steps before it, so the order of calls
 * matters. The end-to-end route reaches its detections and nets through files on disk and the
 * pipeline driver instead.
 */
#include "phase3/helpers_stages.h"

#include <stdexcept>

#include "phase3/boxshrink.h"
#include "phase3/classtables.h"
#include "phase3/layout.h"
#include "phase3/lighting.h"
#include "phase3/netresolution.h"
#include "phase3/pinlocalisation.h"
#include "phase3/pinremap.h"
#include "phase3/pipeline.h"
#include "phase3/polylines.h"
#include "phase3/wiregraph.h"

namespace stages {

std::vector<phase3::Detection> detectionsOf(const synth::Schematic& schematic)
{
    std::vector<phase3::Detection> out;
    int index = 0;
    // detIndex is the part's position in schematic.parts, so the order of the drawing calls
    // decides it.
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
        // The same confidence that writeSidecar writes, so both routes start from equal
        // detections.
        d.conf = 0.9;
        out.push_back(std::move(d));
    }
    return out;
}

Outcome run(const synth::Schematic& schematic)
{
    Outcome o;
    o.detections = detectionsOf(schematic);
    const phase3::InkPicture picture = phase3::findInk(schematic.image);
    const phase3::DrawingScale scale = phase3::measureDrawingScale(o.detections);
    phase3::resolveOrientation(o.detections);
    phase3::localizePinsOnInk(o.detections, picture.ink, scale);
    // This first graph serves only the shrinking below. The boxes are an input to the graph, so it
    // is built anew once they are final.
    const phase3::WireGraph prelim = phase3::buildWireGraph(picture, o.detections, 0, 1, {}, "3c-prelim", scale);
    // The pins were found against the old boxes and are found again if any box counted as shrunk.
    if (phase3::shrinkOversizedBoxes(o.detections, picture.ink, prelim, scale.px(3)) > 0)
        phase3::localizePinsOnInk(o.detections, picture.ink, scale);
    o.graph = phase3::buildWireGraph(picture, o.detections, 0, 1, {}, "3d", scale);
    phase3::dropDiscontinuousStubs(o.detections, o.graph);
    o.nets = phase3::resolveNets(o.detections, o.graph);

    // Taken before remapActivePins changes the detections: the nets still carry the earlier pins,
    // and the renaming needs both states.
    const phase3::ActivePinSnapshot before = phase3::snapshotActivePins(o.detections);
    phase3::remapActivePins(o.detections);
    phase3::applyActivePinRenames(before, o.detections, o.nets);
    phase3::deriveLayoutAndSnap(o.detections, &o.graph);
    phase3::traceWirePolylines(o.nets, o.detections, o.graph);
    return o;
}

Outcome runEndToEnd(const synth::Schematic& schematic)
{
    synth::TempDir dir;
    schematic.writeImage(dir / "page.png");
    schematic.writeSidecar(dir / "page.refdes.json");
    phase3::PipelineResult r = phase3::runPipeline(dir / "page.refdes.json", dir / "page.png", dir / "page.bom.csv",
                                                   dir / "page.netlist.json", false, {}, {});
    if (!r.ok)
        throw std::runtime_error("pipeline failed: " + r.error);
    Outcome o;
    o.detections = std::move(r.detections);
    o.nets = std::move(r.nets);
    return o;
}

Partition partitionOf(const std::vector<phase3::DetectedNet>& nets)
{
    Partition p;
    for (const phase3::DetectedNet& net : nets) {
        // Nets sharing a name merge into one entry, and a net without pins still gets an empty
        // one.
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
        // Symbols drawn with an empty reference would share keys such as ".1" and overwrite each
        // other.
        if (!d.refdes || d.refdes->empty())
            continue;
        for (const auto& [pin, edge] : d.pinEdge)
            out[*d.refdes + "." + pin] = edge ? *edge : "-";
    }
    return out;
}

const phase3::Detection& byRef(const std::vector<phase3::Detection>& detections, const std::string& ref)
{
    // The first match wins. The result refers into the caller's vector, so that vector must
    // outlive it.
    for (const phase3::Detection& d : detections)
        if (d.refdes && *d.refdes == ref)
            return d;
    throw std::out_of_range("no detection " + ref);
}

} // namespace stages
