#pragma once

// Reading the schematic picture for the pipeline: three 8-bit channels (BGR), as OpenCV's
// colour read gives it, with transparent areas of a PNG shown on white paper. PNG, JPEG, BMP and
// TIFF pages are read; the file and the picture are bounded before any pixel is decoded.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include <opencv2/core.hpp>

#include "phase3/imagelimits.h"

namespace phase3 {

// Empty when the file cannot be opened or holds no picture OpenCV can decode. Throws
// std::runtime_error for a path that is no regular file (FIFO, folder, device), a file over
// kMaxImageFileBytes and a picture over maxPixels; none of them is read or decoded.
cv::Mat readSchematicImage(const std::filesystem::path& path, std::uint64_t maxPixels = kMaxImagePixels);

// Throws as readSchematicImage does for a file that is no regular file, too large, or a picture
// over maxPixels, reading only the file's first megabyte: a check to make before handing the
// picture to anything else. A header not found there passes; the read itself checks again.
void checkSchematicImageSize(const std::filesystem::path& path, std::uint64_t maxPixels = kMaxImagePixels);

// The same for a file's bytes already in memory; `name` only labels the errors.
cv::Mat decodeSchematicImage(std::span<const unsigned char> bytes, const std::string& name,
                             std::uint64_t maxPixels = kMaxImagePixels);

// Whether the bytes (or the file) are a PNG that carries transparency (an alpha channel or a
// tRNS chunk); reads only the chunk headers before the image data.
bool pngHasTransparency(std::span<const unsigned char> bytes);
bool pngHasTransparency(const std::filesystem::path& path);

} // namespace phase3
