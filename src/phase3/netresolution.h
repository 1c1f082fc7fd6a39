#pragma once

// Stage [3e]: pins to wire components to nets.

#include <vector>

#include "phase3/records.h"

namespace phase3 {

// Fills every detection's pinEdge and pinNet and returns the nets in the order of their first
// member. Net names are unique: wire components that carry the same power name form one net.
std::vector<DetectedNet> resolveNets(std::vector<Detection>& detections, const WireGraph& graph);

} // namespace phase3
