#pragma once

// Questions that the stages after the wire graph ask of its label image: which components lie
// in a window or strip, which one a pin touches, and whether a component really leaves a box
// side. Box corners and pin positions are rounded half to even where pixels are needed.

#include <map>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

#include "phase3/records.h"

namespace phase3 {

struct LabelHit
{
    int label = 0;
    int x = 0; // column
    int y = 0; // row
    bool found = false;
};

struct SidePosition
{
    std::string side;
    int position = 0;
};

// Side text -> (label, pixel count); (0, 0) for a side without a component.
using SideTable = std::map<std::string, std::pair<int, int>>;

// View of rows [rowBegin, rowEnd) x columns [colBegin, colEnd), clamped; empty when nothing is left.
cv::Mat clipRoi(const cv::Mat& image, int rowBegin, int rowEnd, int colBegin, int colEnd);

std::map<int, int> labelHistogram(const cv::Mat& labels);
// perRow true: one count per row; false: one per column.
std::vector<int> labelCountProfile(const cv::Mat& labels, bool perRow, int label);
// perColumn true: one flag per column; false: one per row.
std::vector<bool> labelPresenceBits(const cv::Mat& labels, bool perColumn, int label);
int argmaxIndex(const std::vector<int>& values);
int nearestPositiveBin(const std::vector<int>& profile, int offset, int target);

std::string sideOfPoint(const DetectionPin& pin, const Detection& detection);
SidePosition sideAndPosition(const DetectionPin& pin, const Detection& detection);
LabelHit nearestLabel(const DetectionPin& pin, const cv::Mat& labels, int radius);

int labelPositionOnSide(const Detection& detection, const std::string& side, int label, const cv::Mat& labels,
                        int outerDepth, int innerDepth, int targetPosition);

bool scanSideComponents(const Detection& detection, const std::string& side, int position, int label,
                        const WireGraph& graph, int outerDepth, int innerDepth, double minOuterFraction,
                        double minInkFraction, int halfBand, int outerDepthOverride, int twoPinMode);

SideTable sideDominantLabels(const Detection& detection, const WireGraph& graph, int outerDepth, int innerDepth,
                             bool validate);
int ringDominantLabel(const Detection& detection, const WireGraph& graph, int margin, bool validate);

// The wire component a pin attaches to, 0 for none. Prints a line when the tight-bias choice
// differs from the component with most pixels around the pin.
int assignPinComponent(const DetectionPin& pin, const Detection& detection, const WireGraph& graph, int radius,
                       bool tightBias);

} // namespace phase3
