#include "phase3/imageheader.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace phase3 {

namespace {

using Bytes = std::span<const unsigned char>;

std::uint32_t big16(Bytes b, std::size_t at)
{
    return (std::uint32_t(b[at]) << 8) | b[at + 1];
}
std::uint32_t big32(Bytes b, std::size_t at)
{
    return (big16(b, at) << 16) | big16(b, at + 2);
}
std::uint32_t little16(Bytes b, std::size_t at)
{
    return (std::uint32_t(b[at + 1]) << 8) | b[at];
}
std::uint32_t little32(Bytes b, std::size_t at)
{
    return (little16(b, at + 2) << 16) | little16(b, at);
}

bool startsWith(Bytes b, const char* prefix, std::size_t length)
{
    return b.size() >= length && std::memcmp(b.data(), prefix, length) == 0;
}

// libpng insists on IHDR as the first chunk.
ImageHeader pngHeader(Bytes b)
{
    ImageHeader h{ImageFormat::Png};
    if (b.size() >= 24 && std::memcmp(b.data() + 12, "IHDR", 4) == 0) {
        h.width = big32(b, 16);
        h.height = big32(b, 20);
    }
    return h;
}

bool isStartOfFrame(unsigned marker)
{
    return marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
}

// Markers without a length: a stuffed zero, TEM and the restart markers.
bool isStandalone(unsigned marker)
{
    return marker == 0x00 || marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7);
}

// The next marker from `i` on, as libjpeg finds it: bytes before it and fill bytes are skipped.
// Leaves `i` just past the marker code; none when the data ends first.
std::optional<unsigned> nextJpegMarker(Bytes b, std::size_t& i)
{
    while (i < b.size() && b[i] != 0xff)
        ++i;
    while (i < b.size() && b[i] == 0xff)
        ++i;
    if (i >= b.size())
        return std::nullopt;
    return b[i++];
}

// Walks the markers as libjpeg does up to the first start of frame: bytes between markers are
// skipped, fill bytes and stuffed zeros too, and a scan or end of image before it means no frame.
ImageHeader jpegHeader(Bytes b)
{
    ImageHeader h{ImageFormat::Jpeg};
    std::size_t i = 2;
    while (i < b.size()) {
        const std::optional<unsigned> next = nextJpegMarker(b, i);
        if (!next)
            break;
        const unsigned marker = *next;
        if (isStandalone(marker))
            continue;
        if (marker == 0xd8 || marker == 0xd9 || marker == 0xda || i + 2 > b.size())
            break;
        const std::size_t length = big16(b, i);
        if (length < 2)
            break;
        if (isStartOfFrame(marker)) {
            if (i + 7 <= b.size()) {
                h.height = big16(b, i + 3);
                h.width = big16(b, i + 5);
            }
            break;
        }
        i += length;
    }
    return h;
}

// OpenCV reads the core header's 16-bit size, or from 36 bytes on the info header's signed
// 32-bit size whose negative height means top-down rows.
ImageHeader bmpHeader(Bytes b)
{
    ImageHeader h{ImageFormat::Bmp};
    if (b.size() < 18)
        return h;
    const std::uint32_t infoSize = little32(b, 14);
    if (infoSize >= 36 && infoSize <= 0x7fffffff && b.size() >= 26) {
        const auto magnitude = [](std::uint32_t v) {
            const std::int64_t s = static_cast<std::int32_t>(v);
            return static_cast<std::uint64_t>(s < 0 ? -s : s);
        };
        h.width = magnitude(little32(b, 18));
        h.height = magnitude(little32(b, 22));
    } else if (infoSize == 12 && b.size() >= 22) {
        h.width = little16(b, 18);
        h.height = little16(b, 20);
    }
    return h;
}

// The first directory, the page OpenCV reads. Width and height must be single values of an
// integer type that fits the entry; a repeated tag counts with its largest value, whichever
// one libtiff keeps.
ImageHeader tiffHeader(Bytes b)
{
    ImageHeader h{ImageFormat::Tiff};
    const bool big = b[0] == 'M';
    const auto u16 = [&](std::size_t at) { return big ? big16(b, at) : little16(b, at); };
    const auto u32 = [&](std::size_t at) { return big ? big32(b, at) : little32(b, at); };
    if (b.size() < 8)
        return h;
    const std::uint64_t directory = u32(4);
    if (directory + 2 > b.size())
        return h;
    const std::uint64_t entries = u16(directory);
    std::uint64_t width = 0, height = 0;
    for (std::uint64_t k = 0; k < entries; ++k) {
        const std::uint64_t at = directory + 2 + 12 * k;
        if (at + 12 > b.size())
            return h;
        const std::uint32_t tag = u16(at);
        if (tag != 256 && tag != 257)
            continue;
        const std::uint32_t type = u16(at + 2);
        if (u32(at + 4) != 1)
            return h;
        std::uint64_t value = 0;
        switch (type) {
        case 1: // BYTE
        case 6: // SBYTE
            value = b[at + 8];
            break;
        case 3: // SHORT
        case 8: // SSHORT
            value = u16(at + 8);
            break;
        case 4:  // LONG
        case 9:  // SLONG
        case 13: // IFD
            value = u32(at + 8);
            break;
        default:
            return h;
        }
        std::uint64_t& size = tag == 256 ? width : height;
        size = std::max(size, value);
    }
    h.width = width;
    h.height = height;
    return h;
}

} // namespace

bool jpegReachesEnd(std::span<const unsigned char> b)
{
    if (!startsWith(b, "\xff\xd8", 2))
        return false;
    // Entropy-coded data after a scan header is skipped like bytes between markers: inside it a
    // 0xff is followed by a stuffed zero or a restart marker, which do not end it.
    std::size_t i = 2;
    while (i < b.size()) {
        const std::optional<unsigned> next = nextJpegMarker(b, i);
        if (!next)
            return false;
        const unsigned marker = *next;
        if (marker == 0xd9)
            return true;
        if (isStandalone(marker))
            continue;
        if (marker == 0xd8 || i + 2 > b.size() || big16(b, i) < 2)
            return false;
        i += big16(b, i);
    }
    return false;
}

ImageHeader readImageHeader(std::span<const unsigned char> bytes)
{
    if (startsWith(bytes, "\x89PNG\r\n\x1a\n", 8))
        return pngHeader(bytes);
    if (startsWith(bytes, "\xff\xd8\xff", 3))
        return jpegHeader(bytes);
    if (startsWith(bytes, "BM", 2))
        return bmpHeader(bytes);
    if (startsWith(bytes, "II*\0", 4) || startsWith(bytes, "MM\0*", 4))
        return tiffHeader(bytes);
    return {};
}

} // namespace phase3
