#pragma once

// Picture-sized buffers. Where the system offers it, such a buffer is backed by huge pages:
// first touching a fresh buffer page by page can cost more than the work done in it.

#include <opencv2/core.hpp>

namespace phase3 {

// OpenCV's own allocator, with each new buffer's whole huge pages offered to the system before
// it is first touched. Set it as a Mat's allocator to have whoever creates the Mat's pixels
// (a decoder, say) create them so. Lives as long as the process.
cv::MatAllocator* largeBufferAllocator();

// m.create(rows, cols, type) through largeBufferAllocator().
void allocateLarge(cv::Mat& m, int rows, int cols, int type);

} // namespace phase3
