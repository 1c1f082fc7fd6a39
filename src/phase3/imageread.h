#pragma once

// Reading the schematic picture for the pipeline: three 8-bit channels (BGR), as OpenCV's
// colour read gives it, with transparent areas of a PNG shown on white paper.

#include <filesystem>
#include <string>

#include <opencv2/core.hpp>

namespace phase3 {

// Empty when the file cannot be read or decoded.
cv::Mat readSchematicImage(const std::filesystem::path& path);

// Whether the file is a PNG that carries transparency (an alpha channel or a tRNS chunk);
// reads only the chunk headers before the image data.
bool pngHasTransparency(const std::filesystem::path& path);

} // namespace phase3
