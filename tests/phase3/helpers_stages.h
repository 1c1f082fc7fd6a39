#pragma once

// Runs the wire, net and layout stages on a synthetic schematic in the pipeline's order, and
// reduces the outcome to what the tests compare: the net partition and the pin edges.

#include <map>
#include <set>
#include <string>
#include <vector>

#include "phase3/helpers_synth.h"
#include "phase3/records.h"

namespace stages {

struct Outcome
{
    std::vector<phase3::Detection> detections;
    std::vector<phase3::DetectedNet> nets;
    phase3::WireGraph graph;
};

// The sidecar boxes of a schematic as the reader would give them.
std::vector<phase3::Detection> detectionsOf(const synth::Schematic& schematic);

// The stages one by one, in the driver's order: the ink and the drawing's scale, orientation,
// pins, both wire graphs, shrinking, continuity, nets, pin remap with the driver's net renaming,
// layout and tracing.
Outcome run(const synth::Schematic& schematic);

// The same through the pipeline driver, from a picture and sidecar written to a temporary
// folder (both output files written too). The wire graph is not returned. Throws on a failed run.
Outcome runEndToEnd(const synth::Schematic& schematic);

// Net name -> members written "REF.PIN".
using Partition = std::map<std::string, std::set<std::string>>;
Partition partitionOf(const std::vector<phase3::DetectedNet>& nets);

// "REF.PIN" -> edge text ("-" for an edge without a value), over every referenced detection.
std::map<std::string, std::string> edgesOf(const std::vector<phase3::Detection>& detections);

// The detection with this reference; throws when there is none.
const phase3::Detection& byRef(const std::vector<phase3::Detection>& detections, const std::string& ref);

} // namespace stages
