// Annotation on the import road: a generated sheet whose parts all read "R?", "C?" ... (as an
// unannotated KiCad sheet has them) against the same sheet annotated, each landed on a fresh
// session as `--load-test` lands an imported file (staging accepted, the sheet replaced). The
// figure judged is the time of the unannotated import over the annotated one at 20,000 parts
// (target within 3); the growth of the unannotated import from 5,000 to 20,000 parts is printed
// beside it (linear steps by 2).

#include "generatedsheet.h"
#include "growthtable.h"
#include "widgetbenchmain.h"

#include "cli/headlesssession.h"
#include "session/acceptedstaging.h"
#include "session/importlanding.h"
#include "session/projectsession.h"

#include <QApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

namespace {

// The sheet with every reference turned into its letters and "?", in the parts and the nets.
Project unannotated(Project sheet)
{
    const auto letters = [](const QString& reference) {
        qsizetype n = 0;
        while (n < reference.size() && reference.at(n).isLetter())
            ++n;
        return reference.left(n) + QLatin1Char('?');
    };
    for (Component& c : sheet.components)
        c.refdes = letters(c.refdes);
    for (Net& net : sheet.nets) {
        for (auto& entry : net.pins)
            entry.first = letters(entry.first);
    }
    return sheet;
}

// Lands `importSet` on a fresh session; the milliseconds of the landing alone, or -1.
double timeLanding(const Project& importSet)
{
    HeadlessSession headless;
    ProjectSession& session = headless.session();
    session.newProject();
    ImportLanding landing(session);
    landing.staging = [&session](Project* set, const QString&, QString* why) {
        return acceptStagedRows(set, session.libraries(), why) ? ImportOutcome::Done : ImportOutcome::Failed;
    };
    landing.chooseDestination = [](const QStringList&, const QString&, ImportDestination* choice) {
        *choice = ImportDestination{ImportDestination::Replace, 0, {}};
        return true;
    };
    Project copy = importSet;
    QString error;
    const auto start = std::chrono::steady_clock::now();
    const ImportOutcome outcome = landing.runImport(&copy, QStringLiteral("generated"), QString(), &error);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (outcome != ImportOutcome::Done) {
        std::fprintf(stderr, "import failed: %s\n", qPrintable(error));
        return -1;
    }
    return ms;
}

void BM_UnannotatedAgainstAnnotated(benchmark::State& state)
{
    const int parts = int(state.range(0));
    const Project annotated = benchsheet::makeSheet(parts);
    const Project bare = unannotated(annotated);
    QList<double> best;
    for (auto _ : state)
        best = benchgrowth::bestOfRounds(2, 3, [&](qsizetype i) { return timeLanding(i == 0 ? annotated : bare); });
    if (best.isEmpty()) {
        state.SkipWithError("an import failed");
        return;
    }
    state.counters["annotated_ms"] = best.at(0);
    state.counters["unannotated_ms"] = best.at(1);
    state.counters["ratio"] = best.at(1) / best.at(0);
    std::printf("\n%d parts: annotated %.0f ms, \"?\" references %.0f ms, ratio %.2f (target within 3)\n", parts,
                best.at(0), best.at(1), best.at(1) / best.at(0));
    std::fflush(stdout);
}

void BM_UnannotatedGrowth(benchmark::State& state)
{
    const QList<int> sizes = {5000, 10000, 20000};
    QList<Project> sheets;
    for (int size : sizes)
        sheets.append(unannotated(benchsheet::makeSheet(size)));
    QList<double> best;
    for (auto _ : state)
        best = benchgrowth::bestOfRounds(sizes.size(), 2, [&](qsizetype i) { return timeLanding(sheets.at(i)); });
    if (best.isEmpty()) {
        state.SkipWithError("an import failed");
        return;
    }
    benchgrowth::report(state, "Import of a sheet of \"?\" references", sizes, best);
}

} // namespace

BENCHMARK(BM_UnannotatedAgainstAnnotated)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_UnannotatedGrowth)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

int main(int argc, char** argv)
{
    // The landings write generated symbols and stored parts: into a folder of the run's own,
    // never the user's configuration.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    return runWidgetBenchmarks(argc, argv, [] {
        QApplication::setOrganizationName(QStringLiteral("Tavimet Systems"));
        QApplication::setApplicationName(QStringLiteral("kelvora"));
    });
}
