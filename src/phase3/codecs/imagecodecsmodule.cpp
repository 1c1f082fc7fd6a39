// The one place that links OpenCV's image codecs. Built as a module beside the executable and
// opened by phase3 on the first picture read or written, so that the codecs' many libraries
// cost nothing to runs that never touch a picture.

#include "phase3/imagecodecstable.h"

#include <climits>

#include <opencv2/imgcodecs.hpp>

namespace {

cv::Mat decode(const unsigned char* bytes, std::size_t size, int flags, cv::Mat& into)
{
    if (size == 0 || size > static_cast<std::size_t>(INT_MAX))
        return {};
    // A header over the caller's bytes: imdecode reads them in place.
    const cv::Mat buffer(1, static_cast<int>(size), CV_8U, const_cast<unsigned char*>(bytes));
    // A picture whose header cannot be read leaves `into` as it was: empty, as it must come back.
    into.release();
    return cv::imdecode(buffer, flags, &into);
}

bool encode(const std::string& extension, const cv::Mat& picture, const std::vector<int>& params,
            std::vector<unsigned char>& bytes)
{
    return cv::imencode(extension, picture, bytes, params);
}

const phase3::ImageCodecsTable kTable = {phase3::kImageCodecsTableVersion, decode, encode};

} // namespace

extern "C" __attribute__((visibility("default"))) const phase3::ImageCodecsTable* kelvoraImageCodecs()
{
    return &kTable;
}
