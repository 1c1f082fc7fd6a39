#pragma once

// Stage [3d-post]: axis-aligned wire polylines of every net, traced from the wire components
// that its pins touch and kept to the shortest paths between those pins.

#include <vector>

#include <opencv2/core.hpp>

#include "phase3/records.h"

namespace phase3 {

using Polyline = std::vector<cv::Point2d>;

void traceWirePolylines(std::vector<DetectedNet>& nets, const std::vector<Detection>& detections,
                        const WireGraph& graph);

// Morphological skeleton (255 on skeleton pixels) of the non-zero pixels of an 8-bit mask.
cv::Mat skeletonize(const cv::Mat& mask);

// Merges the horizontal and the vertical two-point polylines into maximal runs; pieces closer
// than gap join. Horizontal results first, then vertical ones.
std::vector<Polyline> simplifyPolyline(const std::vector<Polyline>& polylines, double gap);

// Keeps the parts of the segment graph on shortest paths between the anchors; the grid step and
// how far an anchor may lie from the graph follow `scale`.
std::vector<Polyline> walkSkeletonGraph(const std::vector<Polyline>& polylines, const std::vector<cv::Point2d>& anchors,
                                        const DrawingScale& scale = {});

} // namespace phase3
