#pragma once

// The size a picture's header announces, read without decoding, so that a picture too large to
// hold is refused before any pixel memory is taken. Only the page formats the pipeline reads
// are recognised, by the same leading bytes OpenCV picks its decoder by.

#include <cstdint>
#include <span>

namespace phase3 {

enum class ImageFormat { Unknown, Png, Jpeg, Bmp, Tiff };

struct ImageHeader
{
    ImageFormat format = ImageFormat::Unknown;
    std::uint64_t width = 0;
    std::uint64_t height = 0;

    std::uint64_t pixels() const { return width * height; }
};

// Format Unknown when the bytes begin no PNG, JPEG, BMP or TIFF; a zero size when the header
// is cut short or damaged so that its decoder could not size the picture either.
ImageHeader readImageHeader(std::span<const unsigned char> bytes);

// Whether a JPEG's markers run on to its end-of-image marker. libjpeg decodes a file cut short
// with only a warning, the missing rows grey; this tells such a file from a whole one. Segment
// contents (an EXIF thumbnail's own end marker included) are skipped by their lengths, and
// whatever follows the end marker is not looked at.
bool jpegReachesEnd(std::span<const unsigned char> bytes);

} // namespace phase3
