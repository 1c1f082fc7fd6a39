#pragma once

#include <QString>

#include <new>

// An allocation that fails throws std::bad_alloc. Uncaught it ends the process with an abort, so
// the top of every road catches it: the process entry and the application's event delivery, and
// the body of each worker thread, which turns it into the failure its caller reports.

// The message every road reports an allocation failure with.
inline QString outOfMemoryMessage()
{
    return QStringLiteral("Out of memory: the work was stopped before it finished.");
}

// Runs `work`; true when it ended in an allocation failure, which is caught.
template <typename Work> bool ranOutOfMemory(Work&& work)
{
    try {
        work();
        return false;
    } catch (const std::bad_alloc&) {
        return true;
    }
}
