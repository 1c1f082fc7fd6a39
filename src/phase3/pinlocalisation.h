#pragma once

// Stage [3c]: pins from class templates, or from the picture for ICs and connectors
// (a pin wherever a thin stub crosses the box edge).

#include <vector>

#include <opencv2/core.hpp>

#include "phase3/records.h"

namespace phase3 {

// Replaces the pin list of every detection. The picture's stubs are looked for within sizes that
// follow `scale`; each box's surroundings are thresholded on their own.
void localizePins(std::vector<Detection>& detections, const cv::Mat& image, const DrawingScale& scale = {});

// The same on the picture's ink (8-bit, ink 255) as the driver finds it once for every stage.
void localizePinsOnInk(std::vector<Detection>& detections, const cv::Mat& ink, const DrawingScale& scale = {});

// Pins placed on the box from the class template; empty for a class without one.
std::vector<DetectionPin> templatePins(const Detection& detection);

// Stubs crossing the edges of the box, numbered clockwise from the top-left corner. A stub may
// begin up to `slack` pixels inside an edge.
std::vector<DetectionPin> localizeImagePins(const cv::Mat& image, double x1, double y1, double x2, double y2,
                                            int margin, int depth, int gap, int slack = 0);
std::vector<DetectionPin> localizeInkPins(const cv::Mat& ink, double x1, double y1, double x2, double y2, int margin,
                                          int depth, int gap, int slack = 0);

// Sorted values, keeping only those at least `gap` beyond the last kept one.
std::vector<int> dedupeByGap(std::vector<int> values, int gap);

} // namespace phase3
