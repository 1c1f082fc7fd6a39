#include "phase3/imageread.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "phase3/imagecodecs.h"
#include "phase3/imageheader.h"
#include "phase3/largebuffer.h"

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

class FileDescriptor
{
public:
    explicit FileDescriptor(int fd)
        : m_fd(fd)
    { }
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// The whole file (its first `most` bytes), or nothing when it cannot be opened or read. Opened
// without blocking so that a FIFO with no writer answers at once, and the open file itself is
// examined so that nothing can be swapped in between the test and the read.
std::optional<std::vector<unsigned char>> readImageFile(const std::filesystem::path& path,
                                                        std::uint64_t most = kMaxImageFileBytes)
{
    const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat info;
    if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0)
        return std::nullopt;
    if (!S_ISREG(info.st_mode))
        throw std::runtime_error("phase3::readSchematicImage: " + path.string() + " is not a regular file");
    if (std::uint64_t(info.st_size) > kMaxImageFileBytes)
        throw std::runtime_error("phase3::readSchematicImage: " + path.string() + " is " +
                                 std::to_string(info.st_size) + " bytes, more than the limit of " +
                                 std::to_string(kMaxImageFileBytes >> 20) + " MiB");
    // A file that grows meanwhile is read to its size at the test; one that shrinks, to its end.
    std::vector<unsigned char> bytes(static_cast<std::size_t>(std::min<std::uint64_t>(info.st_size, most)));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd.get(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    bytes.resize(done);
    return bytes;
}

std::string megapixels(std::uint64_t pixels)
{
    std::ostringstream text;
    text << double(pixels) / 1e6;
    return text.str();
}

void refuseOverLimit(const ImageHeader& header, const std::string& name, std::uint64_t maxPixels)
{
    if (header.pixels() > maxPixels)
        throw std::runtime_error("phase3::decodeSchematicImage: " + name + " is " + std::to_string(header.width) +
                                 " x " + std::to_string(header.height) + " pixels, more than the limit of " +
                                 megapixels(maxPixels) + " megapixels");
}

} // namespace

bool pngHasTransparency(std::span<const unsigned char> bytes)
{
    static const unsigned char kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (bytes.size() < 8 || std::memcmp(bytes.data(), kPng, 8) != 0)
        return false;
    // Chunks before the image data: IHDR first (its colour type tells about alpha), then
    // possibly tRNS. A damaged file simply ends the walk.
    std::size_t at = 8;
    for (int chunk = 0; chunk < 4096; ++chunk) {
        if (bytes.size() - at < 8)
            return false;
        const std::uint32_t length = bigEndian32(bytes.data() + at);
        const std::string type(reinterpret_cast<const char*>(bytes.data() + at + 4), 4);
        at += 8;
        if (type == "IDAT" || type == "IEND")
            return false;
        if (type == "tRNS")
            return true;
        if (type == "IHDR" && length >= 13) {
            if (bytes.size() - at < 13)
                return false;
            const unsigned colourType = bytes[at + 9];
            if (colourType == 4 || colourType == 6)
                return true;
        }
        if (bytes.size() - at < std::uint64_t(length) + 4)
            return false;
        at += std::size_t(length) + 4;
    }
    return false;
}

bool pngHasTransparency(const std::filesystem::path& path)
{
    try {
        const auto bytes = readImageFile(path);
        return bytes && pngHasTransparency(*bytes);
    } catch (const std::runtime_error&) {
        return false;
    }
}

cv::Mat decodeSchematicImage(std::span<const unsigned char> bytes, const std::string& name, std::uint64_t maxPixels)
{
    // Sized from the header first: a few hundred kilobytes of PNG can unpack to gigabytes.
    const ImageHeader header = readImageHeader(bytes);
    if (header.format == ImageFormat::Unknown || header.pixels() == 0)
        return {};
    refuseOverLimit(header, name, maxPixels);
    if (header.format == ImageFormat::Jpeg && !jpegReachesEnd(bytes))
        throw std::runtime_error("phase3::decodeSchematicImage: " + name +
                                 " ends before its picture does; the file looks truncated");
    // Decoded into a buffer that can take huge pages: a fresh picture-sized buffer otherwise
    // costs more in page faults than the decoding itself. The decoder sizes it, so a picture
    // it cannot read still comes back empty.
    cv::Mat pixels;
    pixels.allocator = largeBufferAllocator();
    cv::Mat image = decodeImage(bytes, cv::IMREAD_COLOR, pixels);
    if (image.empty() || !pngHasTransparency(bytes))
        return image;
    // The colour read drops alpha and keeps whatever colour lies under transparent pixels,
    // often black: a transparent page would read as solid ink. Lay it on white paper.
    const cv::Mat alpha = alphaPlane(decodeImage(bytes, cv::IMREAD_UNCHANGED));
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

void checkSchematicImageSize(const std::filesystem::path& path, std::uint64_t maxPixels)
{
    // Headers come first; a JPEG's frame follows its metadata segments, each under 64 KiB.
    constexpr std::uint64_t kHeaderBytes = std::uint64_t(1) << 20;
    if (const std::optional<std::vector<unsigned char>> bytes = readImageFile(path, kHeaderBytes))
        refuseOverLimit(readImageHeader(*bytes), path.string(), maxPixels);
}

cv::Mat readSchematicImage(const std::filesystem::path& path, std::uint64_t maxPixels)
{
    const std::optional<std::vector<unsigned char>> bytes = readImageFile(path);
    if (!bytes)
        return {};
    return decodeSchematicImage(*bytes, path.string(), maxPixels);
}

} // namespace phase3
