// Feeds arbitrary bytes to the image pipeline's picture reader: the header sizing, the size
// limit and OpenCV's decoders behind the codecs module must end in a picture, an empty result
// or a thrown error, whatever the bytes.
#include "phase3/imageread.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try {
        // A small limit keeps every decode quick and far below the fuzzer's memory limit.
        const cv::Mat image = phase3::decodeSchematicImage({data, size}, "input", 4'000'000);
        if (!image.empty() && image.type() != CV_8UC3) {
            std::fprintf(stderr, "fuzz: a picture of type %d, not 8-bit BGR\n", image.type());
            std::abort();
        }
    } catch (const std::exception&) {
        // A clear failure is a valid outcome.
    }
    return 0;
}
