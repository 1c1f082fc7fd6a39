#pragma once

// Fixed vocabulary of detector classes. Class texts are compared exactly (case-sensitive).

#include <map>
#include <set>
#include <string>
#include <vector>

#include "phase3/records.h"

namespace phase3 {

// Offsets from the box centre as fractions of the box size, for the part drawn vertically
// (main terminals at the top and bottom edge); y grows downward.
struct PinTemplate
{
    std::string number;
    double dx = 0.0;
    double dy = 0.0;
};

extern const std::map<std::string, std::vector<PinTemplate>> classPinTemplates;
extern const std::set<std::string> twoPinClasses;
extern const std::set<std::string> imagePinClasses;

// Stage [3b]: "vertical", "horizontal" or "unknown" from the box's aspect ratio.
void resolveOrientation(std::vector<Detection>& detections);

} // namespace phase3
