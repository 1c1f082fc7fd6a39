// Runs a program as its own child and writes that child's exit status, peak memory (KiB) and
// processor time (user and system, microseconds) as one line to the file descriptor named first:
// `measured_run FD PROGRAM ARGS...`. A process started straight from a benchmark inherits the
// benchmark's peak through exec (Linux keeps the larger of the two), so a benchmark holding a large
// input would read its own memory as the program's; forked from this small image, the child's
// figure is its own.
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc < 3)
        return 64;
    const int report = std::atoi(argv[1]);
    const pid_t pid = fork();
    if (pid == 0) {
        close(report);
        execv(argv[2], argv + 2);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid)
        return 70;
    const auto us = [](const timeval& t) { return static_cast<long long>(t.tv_sec) * 1000000 + t.tv_usec; };
    dprintf(report, "%d %ld %lld\n", WIFEXITED(status) ? WEXITSTATUS(status) : -1, usage.ru_maxrss,
            us(usage.ru_utime) + us(usage.ru_stime));
    return 0;
}
