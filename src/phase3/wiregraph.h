#pragma once

// Wire picture of a schematic image: the ink outside the component boxes, with open
// crossings and T meetings separated, labelled into connected wire components.

#include <filesystem>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "phase3/records.h"

namespace phase3 {

// Builds the wire graph. Throws std::runtime_error on an empty image. With a non-empty
// debugDir five pictures named prefix + "_01_binary.png" ... are written there.
WireGraph buildWireGraph(const cv::Mat& image, const std::vector<Detection>& detections, int margin, int dilateRadius,
                         const std::filesystem::path& debugDir, const std::string& prefix);

// Writes picture as debugDir / name through the checked writer; does nothing for an empty
// debugDir. A folder that cannot be created throws std::filesystem::filesystem_error; a failed
// write is ignored.
void writeDebugImage(const std::filesystem::path& debugDir, const std::string& name, const cv::Mat& picture);

} // namespace phase3
