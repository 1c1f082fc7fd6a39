// Growth with sheet size: generated documents of 10,000, 20,000 and 40,000 components are
// loaded, exported to KiCad and saved as a project by the real executable, each run as a process
// so that start-up and teardown count. The figure judged is the 40,000/10,000 time ratio of the
// export run (linear growth gives 4), each size's best of three runs.

#include "generatedsheet.h"
#include "processrun.h"
#include "widgetbenchmain.h"

#include "cli/headlesssession.h"
#include "session/projectsession.h"

#include <QString>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace {

struct Fixture
{
    QTemporaryDir dir;
    std::map<int, std::string> documents;

    const std::string& document(int components)
    {
        auto it = documents.find(components);
        if (it != documents.end())
            return it->second;
        return documents[components] = benchsheet::sheetFile(components).toStdString();
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

// Runs kelvora with `args`; returns the wall time in ms, or -1 on failure.
double runKelvora(const std::vector<std::string>& args)
{
    const benchprocess::Run run = benchprocess::runKelvora(args);
    return run.ok ? run.wallMs : -1;
}

double timeRun(const char* mode, int components)
{
    Fixture& f = fixture();
    const std::string doc = f.document(components);
    if (std::string(mode) == "export") {
        const std::string out = f.dir.filePath(QStringLiteral("out%1").arg(components)).toStdString();
        return runKelvora({"--load-test", doc, "--export-kicad", out});
    }
    if (std::string(mode) == "save") {
        const std::string out = f.dir.filePath(QStringLiteral("saved%1.scprj").arg(components)).toStdString();
        return runKelvora({"--load-test", doc, "--save-project", out});
    }
    return runKelvora({"--load-test", doc});
}

// The runs of the two sizes alternate and each size keeps its fastest run: on a shared machine a
// single pair swings by a quarter either way.
void runScale(benchmark::State& state, const char* mode)
{
    constexpr int kRounds = 3;
    const int base = 10000;
    const int large = int(state.range(0));
    double baseMs = 0, largeMs = 0;
    for (auto _ : state) {
        baseMs = largeMs = std::numeric_limits<double>::infinity();
        for (int round = 0; round < kRounds; ++round) {
            const double b = timeRun(mode, base);
            const double l = timeRun(mode, large);
            if (b < 0 || l < 0) {
                state.SkipWithError("kelvora failed on a generated sheet");
                return;
            }
            baseMs = std::min(baseMs, b);
            largeMs = std::min(largeMs, l);
        }
    }
    state.counters["ms_10000"] = baseMs;
    state.counters["ms_large"] = largeMs;
    state.counters["ratio"] = largeMs / baseMs;
}

void BM_LoadOnly(benchmark::State& state)
{
    runScale(state, "load");
}
void BM_LoadExportKicad(benchmark::State& state)
{
    runScale(state, "export");
}
void BM_LoadSaveProject(benchmark::State& state)
{
    runScale(state, "save");
}

// In one process: saving the loaded 20,000-component sheet as a project archive against writing
// its netlist JSON (with the BOM beside it), the floor any save has to pay.
void BM_SaveProjectAgainstNetlist(benchmark::State& state)
{
    Fixture& f = fixture();
    const QString doc = QString::fromStdString(f.document(int(state.range(0))));
    HeadlessSession headless;
    ProjectSession& session = headless.session();
    QString error;
    if (!session.loadNetlist(doc, &error)) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    const QString archive = f.dir.filePath(QStringLiteral("timed.scprj"));
    const QString netlist = f.dir.filePath(QStringLiteral("timed.netlist.json"));
    const QString bom = f.dir.filePath(QStringLiteral("timed.bom.csv"));
    double projectMs = 0, netlistMs = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        if (!session.saveAs(archive, &error)) {
            state.SkipWithError(qPrintable(error));
            return;
        }
        projectMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        start = std::chrono::steady_clock::now();
        if (!session.project()->saveNetlistJson(netlist, bom, &error)) {
            state.SkipWithError(qPrintable(error));
            return;
        }
        netlistMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["save_project_ms"] = projectMs;
    state.counters["netlist_json_ms"] = netlistMs;
    state.counters["ratio"] = projectMs / netlistMs;
}

} // namespace

BENCHMARK(BM_SaveProjectAgainstNetlist)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_LoadOnly)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_LoadExportKicad)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_LoadSaveProject)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

int main(int argc, char** argv)
{
    return runWidgetBenchmarks(argc, argv);
}
