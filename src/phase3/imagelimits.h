#pragma once

// The bounds of a schematic picture, shared by the pipeline and by the callers that check a
// picture before handing it over.

#include <cstdint>

namespace phase3 {

// What the pipeline handles in a few seconds and well under 2 GB: an A2 sheet scanned at 300 dpi,
// a 48-megapixel photograph. The size is read from the file's header, so a picture claiming more
// (a few kilobytes of JPEG or PNG can claim gigapixels) is refused before any pixel is decoded.
inline constexpr std::uint64_t kMaxImagePixels = 50'000'000;
inline constexpr std::uint64_t kMaxImageFileBytes = std::uint64_t(512) << 20;

} // namespace phase3
