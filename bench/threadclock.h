#pragma once

// What the calling thread itself used: on a shared, loaded machine wall time says more about the
// neighbours than about the work measured.

#include <ctime>

#include <sys/resource.h>

// The calling thread's processor time in milliseconds.
inline double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Minor page faults of the calling thread so far: memory the kernel hands out on first touch.
inline long threadPageFaults()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}
