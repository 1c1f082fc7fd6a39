// Reads one picture as the pipeline does, in a process of its own, and prints "W x H" or the
// error. The tests run it on hostile files (to watch its memory and so that a blocking read
// cannot stop them) and from a folder without the image codecs module.

#include <cstdio>
#include <exception>
#include <string>

#include "phase3/imageread.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: phase3_probe_readimage <picture>\n", stderr);
        return 2;
    }
    try {
        const cv::Mat image = phase3::readSchematicImage(argv[1]);
        if (image.empty()) {
            std::printf("cv::imread failed: %s\n", argv[1]);
            return 1;
        }
        std::printf("%d x %d\n", image.cols, image.rows);
        return 0;
    } catch (const std::exception& e) {
        std::printf("%s\n", e.what());
        return 1;
    }
}
