#pragma once

// Stage [3e-active]: functional pin names (D/S/G, C/E/B) of transistor-like parts, decided
// from the sides their wires leave by and from supply nets.

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "phase3/records.h"

namespace phase3 {

void remapActivePins(std::vector<Detection>& detections);

// supplyRefs: upper-cased references of the "pwr" detections.
bool isSupplyNetName(const std::optional<std::string>& name, const std::set<std::string>& supplyRefs);

} // namespace phase3
