// Runs a program beside the benchmark (the kelvora executable unless told) as a process, its output
// thrown away, and reads its wall time, processor time and peak memory from its own resource
// usage. The program is started by `measured_run` (measuredrun.cpp), so that the figures are the
// program's alone and never the benchmark's, whatever input the benchmark holds in memory.
#pragma once

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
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

inline std::filesystem::path binDir()
{
    return std::filesystem::read_symlink("/proc/self/exe").parent_path();
}

// `program` with `args`; `env` ("NAME=value" entries) replaces this process's environment when
// given.
inline Run runProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                      const std::vector<std::string>& env = {})
{
    const std::string runner = (binDir() / "measured_run").string();
    const std::string path = program.string();
    int report[2];
    if (pipe(report) != 0)
        return Run();
    const std::string reportFd = "3";
    std::vector<char*> argv{const_cast<char*>(runner.c_str()), const_cast<char*>(reportFd.c_str()),
                            const_cast<char*>(path.c_str())};
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, report[1], 3);
    Run run;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const bool spawned =
        posix_spawn(&pid, runner.c_str(), &actions, nullptr, argv.data(), env.empty() ? environ : envp.data()) == 0;
    close(report[1]);
    std::string line;
    char buffer[128];
    for (ssize_t n; spawned && (n = read(report[0], buffer, sizeof buffer)) > 0;)
        line.append(buffer, size_t(n));
    close(report[0]);
    int runnerStatus = -1;
    if (spawned && waitpid(pid, &runnerStatus, 0) == pid && WIFEXITED(runnerStatus) && WEXITSTATUS(runnerStatus) == 0) {
        int status = -1;
        long peakKiB = 0;
        long long cpuUs = 0;
        if (std::sscanf(line.c_str(), "%d %ld %lld", &status, &peakKiB, &cpuUs) == 3) {
            run.ok = status == 0;
            run.cpuMs = double(cpuUs) / 1000.0;
            run.peakMiB = double(peakKiB) / 1024.0;
        }
    }
    run.wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    posix_spawn_file_actions_destroy(&actions);
    return run;
}

inline Run runKelvora(const std::vector<std::string>& args, const std::vector<std::string>& env = {})
{
    return runProgram(binDir() / "kelvora", args, env);
}

// kelvora with `args` as on another machine: its configuration and cache folders are the ones
// given, none of this user's, and it runs on the offscreen platform.
inline Run runKelvoraIn(const std::string& configHome, const std::string& cacheHome,
                        const std::vector<std::string>& args)
{
    std::vector<std::string> variables;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (entry.rfind("XDG_CONFIG_HOME=", 0) != 0 && entry.rfind("XDG_CACHE_HOME=", 0) != 0 &&
            entry.rfind("QT_QPA_PLATFORM=", 0) != 0)
            variables.push_back(entry);
    }
    variables.push_back("XDG_CONFIG_HOME=" + configHome);
    variables.push_back("XDG_CACHE_HOME=" + cacheHome);
    variables.push_back("QT_QPA_PLATFORM=offscreen");
    return runKelvora(args, variables);
}

} // namespace benchprocess
