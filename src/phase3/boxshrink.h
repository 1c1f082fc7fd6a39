#pragma once

// Corrections around the final wire graph: boxes drawn too large are cut down to their own ink,
// and picture-found pins that lead into no wire are dropped.

#include <vector>

#include <opencv2/core.hpp>

#include "phase3/records.h"

namespace phase3 {

// graph is the preliminary wire graph. Returns the number of boxes moved by more than half a
// pixel.
int shrinkOversizedBoxes(std::vector<Detection>& detections, const cv::Mat& image, const WireGraph& graph, int pad);

// graph is the final wire graph. Returns the number of pins removed; the kept pins of a
// detection are numbered "1", "2", ... afresh.
int dropDiscontinuousStubs(std::vector<Detection>& detections, const WireGraph& graph);

} // namespace phase3
