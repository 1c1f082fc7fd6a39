#pragma once

// The functions the image codecs module hands to phase3. Both sides are built from this header
// in one build; the version only catches a module left over from another build.

#include <cstddef>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace phase3 {

inline constexpr int kImageCodecsTableVersion = 3;
inline constexpr const char* kImageCodecsEntry = "kelvoraImageCodecs";

struct ImageCodecsTable
{
    int version;
    // cv::imdecode of `size` bytes into `into`, emptied first so that its allocator makes the
    // pixels; empty when they are no picture. Throws as OpenCV does.
    cv::Mat (*decode)(const unsigned char* bytes, std::size_t size, int flags, cv::Mat& into);
    // cv::imencode with the format of `extension` (".png"); false when OpenCV made nothing.
    // Throws as OpenCV does.
    bool (*encode)(const std::string& extension, const cv::Mat& picture, const std::vector<int>& params,
                   std::vector<unsigned char>& bytes);
};

using ImageCodecsEntry = const ImageCodecsTable* (*)();

} // namespace phase3
