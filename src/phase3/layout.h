#pragma once

// Stage [3e-post]: placement position and orientation of every detection, and the pixel where
// each pin meets its wire.

#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "phase3/records.h"

namespace phase3 {

struct StripHit
{
    int x = 0;
    int y = 0;
    bool found = false;
};

// graph may be null: then every wire point falls back to the pin position.
void deriveLayoutAndSnap(std::vector<Detection>& detections, const WireGraph* graph);

cv::Point snapPinToWire(const DetectionPin& pin, const Detection& detection, const WireGraph& graph);

// The pixel of the strip of the given width outside one box side that best matches the pin.
StripHit sideStripLabels(const Detection& detection, const std::string& edge, const cv::Mat& labels, int width,
                         const DetectionPin& pin, int preferredLabel);

} // namespace phase3
