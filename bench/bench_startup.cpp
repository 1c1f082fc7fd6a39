// Start-up cost of `kelvora --help` against a minimal Qt Widgets program built beside it, both
// run as processes in turn within one run so that the machine's drift hits both alike. The
// ratio of the medians is the figure the start-up is judged by; peak memory comes from the
// children's resource usage.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

std::filesystem::path binDir()
{
    return std::filesystem::read_symlink("/proc/self/exe").parent_path();
}

struct Run
{
    double ms = 0;
    double peakMiB = 0;
    bool ok = false;
};

// Runs `program --help` with its output thrown away.
Run runHelp(const std::filesystem::path& program)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const std::string path = program.string();
    char help[] = "--help";
    char* argv[] = {const_cast<char*>(path.c_str()), help, nullptr};
    Run run;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ) == 0) {
        int status = 0;
        rusage usage{};
        if (wait4(pid, &status, 0, &usage) == pid) {
            run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
            run.peakMiB = usage.ru_maxrss / 1024.0;
        }
    }
    run.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    posix_spawn_file_actions_destroy(&actions);
    return run;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

void BM_HelpStartup(benchmark::State& state)
{
    const std::filesystem::path anchor = binDir() / "minimal_qt_widgets";
    const std::filesystem::path kelvora = binDir() / "kelvora";
    std::vector<double> anchorMs, kelvoraMs;
    double anchorMiB = 0, kelvoraMiB = 0;
    // One untimed run of each warms the page cache.
    runHelp(anchor);
    runHelp(kelvora);
    for (auto _ : state) {
        const Run a = runHelp(anchor);
        const Run k = runHelp(kelvora);
        if (!a.ok || !k.ok) {
            state.SkipWithError(("cannot run " + (a.ok ? kelvora : anchor).string() + " --help").c_str());
            return;
        }
        anchorMs.push_back(a.ms);
        kelvoraMs.push_back(k.ms);
        anchorMiB = std::max(anchorMiB, a.peakMiB);
        kelvoraMiB = std::max(kelvoraMiB, k.peakMiB);
    }
    const double a = median(anchorMs);
    const double k = median(kelvoraMs);
    state.counters["minimal_qt_ms"] = a;
    state.counters["kelvora_help_ms"] = k;
    state.counters["ratio"] = a > 0 ? k / a : 0;
    state.counters["minimal_qt_MiB"] = anchorMiB;
    state.counters["kelvora_help_MiB"] = kelvoraMiB;
}

} // namespace

BENCHMARK(BM_HelpStartup)->Unit(benchmark::kMillisecond)->Iterations(100);

BENCHMARK_MAIN();
