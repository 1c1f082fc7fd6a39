// Memory filled in up front serves the thread's later allocations without page faults, and
// stays with the thread's heap while the object lives.
#include "model/prefaultedheap.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

long threadMinorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

struct Faults
{
    size_t filled = 0;
    long faults = 0;
};

// On a thread of its own: fills `reserve` bytes in up front, then writes 2 MiB of small blocks
// (as a library load writes records) and counts the page faults that writing took.
Faults writeSmallBlocks(size_t reserve)
{
    Faults result;
    std::thread worker([&] {
        PrefaultedHeap heap(reserve);
        result.filled = heap.filled();
        std::vector<void*> blocks;
        constexpr size_t kSize = 200;
        constexpr size_t kCount = (size_t(2) << 20) / kSize;
        blocks.reserve(kCount);
        const long before = threadMinorFaults();
        for (size_t i = 0; i < kCount; ++i) {
            void* block = std::malloc(kSize);
            std::memset(block, 0x5a, kSize);
            blocks.push_back(block);
        }
        result.faults = threadMinorFaults() - before;
        for (void* block : blocks)
            std::free(block);
    });
    worker.join();
    return result;
}

} // namespace

TEST(PrefaultedHeap, LaterSmallBlocksTakeNoPageFaults)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's allocator keeps its own heap";
#endif
#ifdef M_TRIM_THRESHOLD
    // glibc's threshold for giving back a free heap top as a fresh process has it: a free of a
    // large mapped block, as earlier tests make, raises it, and the fence would not be needed.
    mallopt(M_TRIM_THRESHOLD, 128 * 1024);
#endif
    const Faults filled = writeSmallBlocks(size_t(4) << 20);
    if (filled.filled == 0)
        GTEST_SKIP() << "this system cannot fill memory in bulk";
    EXPECT_GE(filled.filled, size_t(3) << 20);
    // 2 MiB is 512 pages; nearly all were filled in before the writes.
    EXPECT_LT(filled.faults, 64) << "faults while writing into filled memory";
}

TEST(PrefaultedHeap, NothingAskedNothingFilled)
{
    for (const size_t bytes : {size_t(0), size_t(1000)}) {
        const PrefaultedHeap heap(bytes);
        EXPECT_EQ(heap.filled(), 0u) << bytes;
    }
}

TEST(PrefaultedHeap, FillsAtMostAQuarterOfTheFreeMemory)
{
    const size_t quarter = size_t(sysconf(_SC_AVPHYS_PAGES)) / 4 * size_t(sysconf(_SC_PAGESIZE));
    ASSERT_GT(quarter, 0u);
    // Free memory moves while the test runs; a little above the quarter is noise, not the request.
    // A petabyte is far more than any machine has.
    EXPECT_LE(PrefaultedHeap::fillable(size_t(1) << 50), quarter * 5 / 4);
    EXPECT_EQ(PrefaultedHeap::fillable(size_t(1) << 20), size_t(1) << 20);
}
