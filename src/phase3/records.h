#pragma once

// Records shared by every stage of the schematic-image pipeline. Coordinates are image
// pixels held as doubles, x to the right and y downwards, origin at the top-left corner.

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

#include "phase3/drawingscale.h"

namespace phase3 {

struct DetectionPin
{
    std::string number; // "1", "2", ... or a name such as "A", "K", "G", "D", "S"
    double x = 0.0;
    double y = 0.0;
    double wireX = 0.0; // where the pin meets its wire; 0 until a stage sets it
    double wireY = 0.0;
};

struct Detection
{
    int detIndex = 0;
    std::string className;
    std::optional<std::string> refdes;
    std::optional<std::string> refval;
    double x1 = 0.0;
    double y1 = 0.0;
    double x2 = 0.0;
    double y2 = 0.0;
    double conf = 0.0;
    std::vector<std::string> ocrCandidates;
    std::string rawOrientation = "horizontal";
    std::vector<DetectionPin> pins;
    std::map<std::string, std::string> pinNet;                 // pin number -> net name
    std::map<std::string, std::optional<std::string>> pinEdge; // pin number -> box side
    std::string layoutOrientation = "unknown";
    double layoutX = 0.0;
    double layoutY = 0.0;
};

struct DetectedNet
{
    std::string name;
    std::vector<std::pair<std::string, std::string>> pins; // (reference, pin number)
    std::vector<std::vector<cv::Point2d>> segments;        // wire polylines
};

// Something the pipeline could not tell for sure, and where in the picture (image pixels).
struct PipelineWarning
{
    std::string message;
    double x = 0.0;
    double y = 0.0;
};

struct PipelineResult
{
    bool ok = false;
    std::string error;
    std::vector<Detection> detections;
    std::vector<DetectedNet> nets;
    int wireComponentCount = 0;
    std::vector<PipelineWarning> warnings; // of the final wire graph, in picture order
};

// The wire picture that the later stages share.
struct WireGraph
{
    cv::Mat labels;                        // CV_32S, 0 = no wire, 1..n-1 = connected wire components
    int componentCount = 0;                // n - 1, never below 0
    cv::Mat stats;                         // CV_32S, per label: left, top, width, height, area
    cv::Mat binary;                        // CV_8U, the picture's ink (255) before masking
    DrawingScale scale;                    // the drawing's size, which every later pixel size follows
    int stroke = 0;                        // the most common wire stroke width in pixels, 0 when there is no wire
    std::vector<PipelineWarning> warnings; // junctions that could not be told apart
};

// Pixel coordinate to integer, ties to the even neighbour (2.5 -> 2, 3.5 -> 4). Values beyond
// +-1e9 saturate there (and NaN gives 0), so adding a margin to the result cannot overflow.
int roundHalfEven(double x);

// One-decimal rounding of written coordinates: printed with "%.1f" and parsed back.
double roundTo1Decimal(double x);

} // namespace phase3
