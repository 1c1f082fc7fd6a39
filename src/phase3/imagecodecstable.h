#pragma once

// The functions the image codecs module hands to phase3. Both sides are built from this header
// in one build; the version only catches a module left over from another build.

#include <cstddef>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace phase3 {

inline constexpr int kImageCodecsTableVersion = 1;
inline constexpr const char* kImageCodecsEntry = "kelvoraImageCodecs";

struct ImageCodecsTable
{
    int version;
    // cv::imdecode of `size` bytes; empty when they are no picture. Throws as OpenCV does.
    cv::Mat (*decode)(const unsigned char* bytes, std::size_t size, int flags);
    // cv::imwrite; false when OpenCV wrote nothing. Throws as OpenCV does.
    bool (*write)(const std::string& path, const cv::Mat& picture, const std::vector<int>& params);
};

using ImageCodecsEntry = const ImageCodecsTable* (*)();

} // namespace phase3
