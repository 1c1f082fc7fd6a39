// Start-up cost against a minimal Qt Widgets program built beside it, both run as processes in
// turn within one run so that the machine's drift hits both alike: `kelvora --help` against the
// minimal program creating its application object and printing a line (target 1.3), and the
// editor's empty window up to its canvas's first paint against a minimal main window with a
// graphics view up to its first paint (target 1.5). The ratio of the medians is the figure
// judged; peak memory comes from the children's resource usage. Without a display both run on
// the offscreen platform.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "processrun.h"

namespace {

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

// Alternating runs of the anchor and kelvora; medians, ratio and peak memory as counters.
void compare(benchmark::State& state, const std::vector<std::string>& anchorArgs,
             const std::vector<std::string>& kelvoraArgs)
{
    const std::filesystem::path anchor = benchprocess::binDir() / "minimal_qt_widgets";
    const std::filesystem::path kelvora = benchprocess::binDir() / "kelvora";
    std::vector<double> anchorMs, kelvoraMs;
    double anchorMiB = 0, kelvoraMiB = 0;
    // One untimed run of each warms the page cache.
    benchprocess::runProgram(anchor, anchorArgs);
    benchprocess::runProgram(kelvora, kelvoraArgs);
    for (auto _ : state) {
        const benchprocess::Run a = benchprocess::runProgram(anchor, anchorArgs);
        const benchprocess::Run k = benchprocess::runProgram(kelvora, kelvoraArgs);
        if (!a.ok || !k.ok) {
            state.SkipWithError(("cannot run " + (a.ok ? kelvora : anchor).string()).c_str());
            return;
        }
        anchorMs.push_back(a.wallMs);
        kelvoraMs.push_back(k.wallMs);
        anchorMiB = std::max(anchorMiB, a.peakMiB);
        kelvoraMiB = std::max(kelvoraMiB, k.peakMiB);
    }
    const double a = median(anchorMs);
    const double k = median(kelvoraMs);
    state.counters["minimal_qt_ms"] = a;
    state.counters["kelvora_ms"] = k;
    state.counters["ratio"] = a > 0 ? k / a : 0;
    state.counters["minimal_qt_MiB"] = anchorMiB;
    state.counters["kelvora_MiB"] = kelvoraMiB;
}

void BM_HelpStartup(benchmark::State& state)
{
    compare(state, {"--help"}, {"--help"});
}

// The empty editor window (no project, no recent one) up to its canvas's first paint.
void BM_FirstPaint(benchmark::State& state)
{
    compare(state, {"--first-paint-quit"}, {"--no-recent", "--first-paint-quit"});
}

} // namespace

BENCHMARK(BM_HelpStartup)->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_FirstPaint)->Unit(benchmark::kMillisecond)->Iterations(60);

int main(int argc, char** argv)
{
    if (std::getenv("QT_QPA_PLATFORM") == nullptr && std::getenv("DISPLAY") == nullptr &&
        std::getenv("WAYLAND_DISPLAY") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
