#include "phase3/largebuffer.h"

#include <cstdint>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace phase3 {

namespace {

// Buffers are made and freed by OpenCV's standard allocator, which they keep as their owner;
// this one only advises the system about them in between.
class LargeBufferAllocator final : public cv::MatAllocator
{
public:
    cv::UMatData* allocate(int dims, const int* sizes, int type, void* data, size_t* step, cv::AccessFlag flags,
                           cv::UMatUsageFlags usage) const override
    {
        cv::UMatData* u = standard()->allocate(dims, sizes, type, data, step, flags, usage);
        if (u && !data)
            adviseHugePages(u->data, u->size);
        return u;
    }
    bool allocate(cv::UMatData* data, cv::AccessFlag flags, cv::UMatUsageFlags usage) const override
    {
        return standard()->allocate(data, flags, usage);
    }
    void deallocate(cv::UMatData* data) const override { standard()->deallocate(data); }

private:
    static cv::MatAllocator* standard() { return cv::Mat::getStdAllocator(); }

    static void adviseHugePages([[maybe_unused]] unsigned char* data, [[maybe_unused]] std::size_t size)
    {
#ifdef __linux__
        constexpr uintptr_t kHuge = uintptr_t(2) << 20;
        const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
        const uintptr_t end = reinterpret_cast<uintptr_t>(data + size) & ~(kHuge - 1);
        if (end > begin)
            madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#endif
    }
};

} // namespace

cv::MatAllocator* largeBufferAllocator()
{
    // Never destroyed: Mats made through it may outlive every static.
    static LargeBufferAllocator* const allocator = new LargeBufferAllocator;
    return allocator;
}

void allocateLarge(cv::Mat& m, int rows, int cols, int type)
{
    if (m.rows == rows && m.cols == cols && m.type() == type && m.data)
        return;
    m.release();
    m.allocator = largeBufferAllocator();
    m.create(rows, cols, type);
}

} // namespace phase3
