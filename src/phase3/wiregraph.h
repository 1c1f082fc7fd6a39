#pragma once

// Wire picture of a schematic image: the ink outside the component boxes, with open
// crossings and T meetings separated, labelled into connected wire components.

#include <filesystem>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "phase3/lighting.h"
#include "phase3/records.h"

namespace phase3 {

// Builds the wire graph of a picture, its ink found as lighting.h tells. Throws
// std::runtime_error on an empty image. With a non-empty debugDir five pictures named prefix +
// "_01_binary.png" ... are written there. Every pixel size follows `scale`, which the graph
// keeps for the stages after it.
WireGraph buildWireGraph(const cv::Mat& image, const std::vector<Detection>& detections, int margin, int dilateRadius,
                         const std::filesystem::path& debugDir, const std::string& prefix,
                         const DrawingScale& scale = {});

// The same from the picture's ink, which the graph shares as its `binary`; the grey picture
// tells a junction dot from wires made fat by blur.
WireGraph buildWireGraph(const InkPicture& picture, const std::vector<Detection>& detections, int margin,
                         int dilateRadius, const std::filesystem::path& debugDir, const std::string& prefix,
                         const DrawingScale& scale = {});

// Writes picture as debugDir / name through the checked writer; does nothing for an empty
// debugDir. A folder that cannot be created throws std::filesystem::filesystem_error; a failed
// write is ignored.
void writeDebugImage(const std::filesystem::path& debugDir, const std::string& name, const cv::Mat& picture);

} // namespace phase3
