// Runs the kelvora executable beside the benchmark as a process, its output thrown away, and
// reads its wall time, processor time and peak memory from its own resource usage.
#pragma once

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace benchprocess {

struct Run
{
    bool ok = false; // exited with status 0
    double wallMs = 0;
    double cpuMs = 0; // user and system
    double peakMiB = 0;
};

inline Run runKelvora(const std::vector<std::string>& args)
{
    const std::string program = (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "kelvora").string();
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    Run run;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
        int status = -1;
        rusage usage{};
        if (wait4(pid, &status, 0, &usage) == pid) {
            const auto ms = [](const timeval& t) { return double(t.tv_sec) * 1000.0 + double(t.tv_usec) / 1000.0; };
            run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
            run.cpuMs = ms(usage.ru_utime) + ms(usage.ru_stime);
            run.peakMiB = double(usage.ru_maxrss) / 1024.0;
        }
    }
    run.wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    posix_spawn_file_actions_destroy(&actions);
    return run;
}

} // namespace benchprocess
