#pragma once

#include <cstddef>

// Has the calling thread's allocator hold about `bytes` of memory that the system has filled in
// with one call, instead of taking a page fault for each 4 KiB page the thread later writes. On
// the virtual machines this runs on a page fault costs about 12 µs and a page filled in bulk under
// 1 µs, and a load of the installed symbol libraries writes tens of megabytes of fresh records.
// While the object lives, a small block it keeps above that memory stops the allocator from
// merging it into the free top of the heap, which it would give back to the system.
// It only ever saves time: with another allocator or without bulk filling it fills nothing, and
// it never fills more than a quarter of the memory the system has free, so that a large request
// cannot push other programs' memory out.
class PrefaultedHeap
{
public:
    explicit PrefaultedHeap(size_t bytes);
    ~PrefaultedHeap();
    PrefaultedHeap(const PrefaultedHeap&) = delete;
    PrefaultedHeap& operator=(const PrefaultedHeap&) = delete;

    // Bytes the system filled in.
    size_t filled() const { return m_filled; }

    // The part of a request of `bytes` that is filled: at most a quarter of the free memory.
    static size_t fillable(size_t bytes);

private:
    void* m_fence = nullptr;
    size_t m_filled = 0;
};
