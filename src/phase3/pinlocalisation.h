#pragma once

// Stage [3c]: pins from class templates, or from the picture for ICs and connectors
// (a pin wherever a thin stub crosses the box edge).

#include <vector>

#include <opencv2/core.hpp>

#include "phase3/records.h"

namespace phase3 {

// Replaces the pin list of every detection.
void localizePins(std::vector<Detection>& detections, const cv::Mat& image);

// Pins placed on the box from the class template; empty for a class without one.
std::vector<DetectionPin> templatePins(const Detection& detection);

// Stubs crossing the edges of the box, numbered clockwise from the top-left corner.
std::vector<DetectionPin> localizeImagePins(const cv::Mat& image, double x1, double y1, double x2, double y2,
                                            int margin, int depth, int gap);

// Sorted values, keeping only those at least `gap` beyond the last kept one.
std::vector<int> dedupeByGap(std::vector<int> values, int gap);

} // namespace phase3
