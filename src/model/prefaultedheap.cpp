#include "model/prefaultedheap.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

PrefaultedHeap::PrefaultedHeap(size_t bytes)
{
#if defined(__GLIBC__) && defined(MADV_POPULATE_WRITE)
    // Blocks under glibc's smallest threshold for giving a block a mapping of its own, so that
    // they come from the thread's heap, one after the other.
    constexpr size_t kBlock = 64 * 1024;
    const size_t count = fillable(bytes) / kBlock + 1;
    if (count < 2)
        return;
    std::vector<char*> blocks;
    blocks.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        auto* block = static_cast<char*>(std::malloc(kBlock));
        if (!block)
            break;
        blocks.push_back(block);
    }
    if (blocks.empty())
        return;
    // The last block stays, shrunk in place, as the fence above the others.
    char* last = blocks.back();
    blocks.pop_back();
    void* fence = std::realloc(last, 64);
    m_fence = fence ? fence : last;

    const auto page = uintptr_t(sysconf(_SC_PAGESIZE));
    const auto fill = [&](const char* from, const char* to) {
        const uintptr_t begin = (uintptr_t(from) + page - 1) & ~(page - 1);
        const uintptr_t end = uintptr_t(to) & ~(page - 1);
        if (end > begin && madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE) == 0)
            m_filled += end - begin;
    };
    // Neighbouring blocks are filled in one call; a gap (a block from elsewhere) starts a new run.
    size_t first = 0;
    for (size_t i = 1; i <= blocks.size(); ++i) {
        const auto at = [&blocks](size_t k) { return uintptr_t(blocks[k]); };
        if (i < blocks.size() && at(i) > at(i - 1) && at(i) - at(i - 1) <= kBlock + 64)
            continue;
        fill(blocks[first], blocks[i - 1] + kBlock);
        first = i;
    }
    // Freed, they merge into one stretch below the fence, which later blocks are cut from.
    for (char* block : blocks)
        std::free(block);
#else
    (void)bytes;
#endif
}

size_t PrefaultedHeap::fillable(size_t bytes)
{
    const long freePages = sysconf(_SC_AVPHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (freePages <= 0 || pageSize <= 0)
        return 0;
    return std::min(bytes, size_t(freePages) / 4 * size_t(pageSize));
}

PrefaultedHeap::~PrefaultedHeap()
{
    std::free(m_fence);
}
