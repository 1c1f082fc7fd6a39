#include "phase3/imageread.h"

#include <cstdint>
#include <cstring>
#include <fstream>

#include <opencv2/imgcodecs.hpp>

namespace phase3 {

namespace {

std::uint32_t bigEndian32(const unsigned char* p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | std::uint32_t(p[3]);
}

// The alpha plane of a decoded picture as 8 bits, or an empty matrix when it has none.
cv::Mat alphaPlane(const cv::Mat& raw)
{
    if (raw.channels() != 2 && raw.channels() != 4)
        return {};
    cv::Mat alpha;
    cv::extractChannel(raw, alpha, raw.channels() - 1);
    if (alpha.depth() == CV_16U)
        alpha.convertTo(alpha, CV_8U, 1.0 / 257.0);
    else if (alpha.depth() != CV_8U)
        return {};
    return alpha;
}

} // namespace

bool pngHasTransparency(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    unsigned char signature[8];
    static const unsigned char kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (!in.read(reinterpret_cast<char*>(signature), 8) || std::memcmp(signature, kPng, 8) != 0)
        return false;
    // Chunks before the image data: IHDR first (its colour type tells about alpha), then
    // possibly tRNS. A damaged file simply ends the walk.
    for (int chunk = 0; chunk < 4096; ++chunk) {
        unsigned char head[8];
        if (!in.read(reinterpret_cast<char*>(head), 8))
            return false;
        const std::uint32_t length = bigEndian32(head);
        const std::string type(reinterpret_cast<const char*>(head + 4), 4);
        if (type == "IDAT" || type == "IEND")
            return false;
        if (type == "tRNS")
            return true;
        if (type == "IHDR" && length >= 13) {
            unsigned char ihdr[13];
            if (!in.read(reinterpret_cast<char*>(ihdr), 13))
                return false;
            const unsigned colourType = ihdr[9];
            if (colourType == 4 || colourType == 6)
                return true;
            in.seekg(std::streamoff(length) - 13 + 4, std::ios::cur);
        } else {
            in.seekg(std::streamoff(length) + 4, std::ios::cur);
        }
        if (!in)
            return false;
    }
    return false;
}

cv::Mat readSchematicImage(const std::filesystem::path& path)
{
    cv::Mat image = cv::imread(path.string(), cv::IMREAD_COLOR);
    if (image.empty() || !pngHasTransparency(path))
        return image;
    // The colour read drops alpha and keeps whatever colour lies under transparent pixels,
    // often black: a transparent page would read as solid ink. Lay it on white paper.
    const cv::Mat alpha = alphaPlane(cv::imread(path.string(), cv::IMREAD_UNCHANGED));
    if (alpha.empty() || alpha.size() != image.size())
        return image;
    for (int r = 0; r < image.rows; ++r) {
        cv::Vec3b* p = image.ptr<cv::Vec3b>(r);
        const uchar* a = alpha.ptr<uchar>(r);
        for (int c = 0; c < image.cols; ++c) {
            const int opaque = a[c];
            for (int k = 0; k < 3; ++k)
                p[c][k] = static_cast<uchar>((p[c][k] * opaque + 255 * (255 - opaque) + 127) / 255);
        }
    }
    return image;
}

} // namespace phase3
