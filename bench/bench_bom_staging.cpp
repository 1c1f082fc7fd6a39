// Staging generated BOMs of distinct rows (1,000 to 8,000, every part a row of its own) read from
// CSV against the shipped Device library, resolving every row without a fetch, and placing them
// on a sheet. Targets: 1,000 rows stage, resolve and import within 2 s, 8,000 within 16 s; the
// growth tables from 1k to 64k rows show whether the road is linear (each doubling at most 2.3
// times). Each run prints the rows it really staged.
#include "bom/bomimporterdialog.h"
#include "bom/stagedrowresolver.h"
#include "growthtable.h"
#include "session/stagedbom.h"
#include "widgetbenchmain.h"

#include "mainwindow/bomstagingcontroller.h"
#include "model/bomcsv.h"
#include "model/project.h"
#include "session/importlanding.h"
#include "session/projectsession.h"
#include "symbols/libraryworkspace.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <memory>

#include <malloc.h>

#include "threadclock.h"

namespace {

struct Kind
{
    const char* cls;
    const char* prefix;
};

const Kind kKinds[] = {
    {"resistor", "R"},  {"resistor", "R"}, {"resistor", "R"}, {"capacitor", "C"}, {"capacitor", "C"}, {"inductor", "L"},
    {"diode-uni", "D"}, {"led", "D"},      {"npn", "Q"},      {"ic", "U"},        {"connector", "J"},
};

constexpr int kSizes[] = {1000, 2000, 4000, 8000};
// The growth tables go on doubling to sizes where a cost per row that grows with the table shows.
constexpr int kGrowthSizes[] = {1000, 2000, 4000, 8000, 16000, 32000, 64000};

// Every part a row of its own, or every part the same 10k resistor, so that staging merges them
// all into one row.
enum class Parts { Distinct, Alike };

// A sheet BOM of `count` parts, each with a value of its own, so that every part stays a row.
QByteArray generatedBom(int count, Parts parts)
{
    if (parts == Parts::Alike) {
        QByteArray csv = "Reference,Class,Value\n";
        for (int i = 0; i < count; ++i)
            csv += "R" + QByteArray::number(i + 1) + ",resistor,10k\n";
        return csv;
    }
    QByteArray csv = "Reference,Class,Value,MPN,Symbol,Library,Footprint,Description,Datasheet,MfgId,Website,X,Y,"
                     "Rotation,Mirrored\n";
    QHash<QString, int> numbers;
    for (int i = 0; i < count; ++i) {
        const Kind& kind = kKinds[i % std::size(kKinds)];
        const QString prefix = QString::fromLatin1(kind.prefix);
        const int n = ++numbers[prefix];
        QString value;
        if (QLatin1String(kind.cls) == QLatin1String("capacitor"))
            value = QStringLiteral("%1p|%2V").arg(i + 1).arg(16 + i % 3 * 9);
        else if (QLatin1String(kind.cls) == QLatin1String("resistor"))
            value = QStringLiteral("%1R").arg(i + 1);
        else
            value = QStringLiteral("%1-%2").arg(QLatin1String(kind.cls)).arg(i + 1);
        csv += QStringLiteral("%1%2,%3,\"%4\",,,,,,,,,,,,\n")
                   .arg(prefix)
                   .arg(n)
                   .arg(QLatin1String(kind.cls), value)
                   .toUtf8();
    }
    return csv;
}

// The shipped configuration copied into a temporary installation, loaded once.
struct Installation
{
    QTemporaryDir dir;
    std::unique_ptr<LibraryWorkspace> workspace;
    QMap<QPair<int, Parts>, QString> bomPaths; // by part count

    Installation()
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.filePath(QStringLiteral("settings")));
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.filePath(QStringLiteral("settings")));
        const QString source = QStringLiteral(KELVORA_SOURCE_DIR "/config");
        QDirIterator it(source, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            const QString target = dir.filePath(QStringLiteral("app/config/") + QDir(source).relativeFilePath(file));
            QDir().mkpath(QFileInfo(target).absolutePath());
            QFile::copy(file, target);
        }
        workspace = std::make_unique<LibraryWorkspace>(dir.filePath(QStringLiteral("app")));
        workspace->setSystemSymbolFolders({});
        workspace->loadSymbolLibraries();
    }

    QString bomPath(int count, Parts parts)
    {
        const QPair<int, Parts> key(count, parts);
        if (!bomPaths.contains(key)) {
            const QString path =
                dir.filePath(QStringLiteral("board%1%2.csv").arg(count).arg(parts == Parts::Alike ? "alike" : ""));
            QFile bom(path);
            if (!bom.open(QIODevice::WriteOnly) || bom.write(generatedBom(count, parts)) < 0)
                qFatal("cannot write the generated BOM");
            bomPaths.insert(key, path);
        }
        return bomPaths.value(key);
    }
};

Installation& installation()
{
    static Installation once;
    return once;
}

Project readBom(int count, Parts parts = Parts::Distinct)
{
    Project set;
    int added = 0;
    if (!importBomListCsv(installation().bomPath(count, parts), set, &added, nullptr) || added != count)
        qFatal("the generated BOM did not read back");
    return set;
}

// As after the dialog was shown and closed: its pending events ran before it goes.
void discard(std::unique_ptr<BomImporterDialog> dialog)
{
    QCoreApplication::processEvents();
    dialog.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The rows alone, without the table.
void BM_StageRows(benchmark::State& state)
{
    Installation& inst = installation();
    for (auto _ : state) {
        const Project set = readBom(int(state.range(0)));
        StagedBom staging(inst.workspace->library());
        staging.loadRows(&set);
        state.counters["rows"] = double(staging.rows().size());
    }
}
BENCHMARK(BM_StageRows)->Unit(benchmark::kMillisecond)->Arg(1000)->Arg(2000)->Arg(4000)->Arg(8000)->Iterations(1);

// What the user waits for before the staging dialog shows: the CSV read, the rows and the table.
void BM_StageDialog(benchmark::State& state)
{
    Installation& inst = installation();
    const QStringList libraries = LibraryWorkspace::onDiskLibraryNames(inst.dir.filePath(QStringLiteral("app")));
    for (auto _ : state) {
        const Project set = readBom(int(state.range(0)));
        auto dialog = std::make_unique<BomImporterDialog>(&set, inst.workspace->library(), libraries);
        state.counters["rows"] = double(dialog->currentRows().size());
        state.PauseTiming();
        discard(std::move(dialog));
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StageDialog)->Unit(benchmark::kMillisecond)->Arg(1000)->Arg(2000)->Arg(4000)->Arg(8000)->Iterations(1);

// Staging, then resolving every row as the staging step does, without any fetch: the rows that
// need none resolve as the dialog opens, Import resolves the rest, and the rows are written back
// into the import set. What it took, from the import set read from the CSV (not timed: the
// reader's own cost) to the written import set.
struct Staged
{
    bool resolved = false;
    double rows = 0;  // the rows the dialog held
    double ms = 0;    // wall time
    double cpuMs = 0; // processor time of this thread
    long pageFaults = 0;
};

Staged stageAndResolve(int count, Parts parts = Parts::Distinct)
{
    Installation& inst = installation();
    const QStringList libraries = LibraryWorkspace::onDiskLibraryNames(inst.dir.filePath(QStringLiteral("app")));
    // The heap handed back first: a size staged after a larger one would otherwise reuse pages
    // that one faulted in.
    Project set = readBom(count, parts);
    malloc_trim(0);
    Staged staged;
    const long faultsBefore = threadPageFaults();
    const double cpuBefore = threadCpuMs();
    QElapsedTimer clock;
    clock.start();
    auto dialog = std::make_unique<BomImporterDialog>(&set, inst.workspace->library(), libraries);
    auto* resolver = new StagedRowResolver(dialog.get(), inst.workspace.get());
    resolver->resolveLocally();
    staged.resolved = resolver->fetchAll();
    staged.rows = double(dialog->currentRows().size());
    dialog->applyToImportSet(&set);
    benchmark::DoNotOptimize(set.components.size());
    staged.ms = double(clock.nsecsElapsed()) / 1e6;
    staged.cpuMs = threadCpuMs() - cpuBefore;
    staged.pageFaults = threadPageFaults() - faultsBefore;
    discard(std::move(dialog));
    return staged;
}

void BM_StageAndResolve(benchmark::State& state)
{
    for (auto _ : state) {
        const Staged staged = stageAndResolve(int(state.range(0)));
        if (!staged.resolved)
            state.SkipWithError("a row did not resolve");
        state.SetIterationTime(staged.ms / 1000.0);
        state.counters["rows"] = staged.rows;
    }
}
BENCHMARK(BM_StageAndResolve)
    ->Unit(benchmark::kMillisecond)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(4000)
    ->Arg(8000)
    ->Iterations(1)
    ->UseManualTime();

// Staging and resolving at every size of the growth in interleaved rounds, in processor time,
// each size's fastest kept (the smaller sizes several times a round, so that their best is not
// one unlucky run on a loaded machine): linear gives a step of 2 per doubling; the target is at
// most 2.3. The page faults of each size's fastest run tell whether the memory grew faster than
// the parts.
void stagingGrowth(benchmark::State& state, Parts parts, const char* what)
{
    const QList<int> sizes(std::begin(kGrowthSizes), std::end(kGrowthSizes));
    QList<double> best;
    QList<Staged> fastest(sizes.size());
    for (auto _ : state) {
        best = benchgrowth::bestOfRounds(sizes.size(), 3, [&](qsizetype i) {
            double cpuMs = std::numeric_limits<double>::infinity();
            for (int repeat = std::clamp(sizes.last() / sizes.at(i) / 4, 1, 4); repeat > 0; --repeat) {
                const Staged staged = stageAndResolve(sizes.at(i), parts);
                if (!staged.resolved)
                    return -1.0;
                cpuMs = std::min(cpuMs, staged.cpuMs);
                if (fastest[i].rows == 0 || staged.cpuMs < fastest[i].cpuMs)
                    fastest[i] = staged;
            }
            return cpuMs;
        });
        if (best.isEmpty())
            state.SkipWithError("a row did not resolve");
    }
    if (best.isEmpty())
        return;
    benchgrowth::report(state, what, sizes, best, "cpu ms");
    std::printf("%12s %12s %12s %8s\n", "parts", "rows", "page faults", "step");
    for (qsizetype i = 0; i < sizes.size(); ++i) {
        const long faults = fastest.at(i).pageFaults;
        const long before = i > 0 ? fastest.at(i - 1).pageFaults : 0;
        std::printf("%12d %12.0f %12ld %8.2f\n", sizes.at(i), fastest.at(i).rows, faults,
                    before > 0 ? double(faults) / double(before) : 1.0);
    }
}

void BM_StagingGrowth(benchmark::State& state)
{
    stagingGrowth(state, Parts::Distinct,
                  "BOM of distinct parts staged and every row resolved (linear: step 2 per doubling)");
}
BENCHMARK(BM_StagingGrowth)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// One row standing for every part: the merge and the write-back of a group of like parts.
void BM_StagingGrowthAlike(benchmark::State& state)
{
    stagingGrowth(state, Parts::Alike,
                  "BOM of like parts staged as one row and resolved (linear: step 2 per doubling)");
}
BENCHMARK(BM_StagingGrowthAlike)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The whole road of File > Import > BOM: the staging dialog with its table, Import (every row
// resolved, the staging file kept beside the project meanwhile), preparation, and the rows merged
// into the first sheet. Returns the milliseconds from reading the CSV to the merged sheet, or -1;
// `staged` and `placed` get the rows the dialog really showed and the parts on the sheet.
double importIntoSheet(int count, double* staged, double* placed)
{
    Installation& inst = installation();
    ProjectSession::setApplicationFolder(inst.dir.filePath(QStringLiteral("app")));
    ProjectSession session;
    session.libraries().setSystemSymbolFolders({});
    session.libraries().loadSymbolLibraries();
    session.newProject();
    QString error;
    if (!session.saveAs(inst.dir.filePath(QStringLiteral("board.scprj")), &error))
        return -1;
    ImportLanding landing(session);
    landing.chooseDestination = [](const QStringList&, const QString&, ImportDestination* choice) {
        *choice = ImportDestination{ImportDestination::Merge, 0, {}};
        return true;
    };
    BomStagingController controller(nullptr, session, landing);
    QObject::connect(&controller, &BomStagingController::stagingDialogOpened, [staged](BomImporterDialog* dialog) {
        *staged = double(dialog->currentRows().size());
        QTimer::singleShot(0, dialog, [dialog] { emit dialog->importRequested(); });
    });

    QElapsedTimer clock;
    clock.start();
    Project set = readBom(count);
    const bool landed = controller.runImport(&set, QStringLiteral("board"), &error) == ImportOutcome::Done;
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    *placed = double(session.project()->components.size());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ProjectSession::setApplicationFolder(QString());
    return landed ? ms : -1;
}

void BM_ImportIntoSheet(benchmark::State& state)
{
    for (auto _ : state) {
        double staged = 0;
        double placed = 0;
        const double ms = importIntoSheet(int(state.range(0)), &staged, &placed);
        if (ms < 0)
            state.SkipWithError("the import did not land");
        state.SetIterationTime(std::max(ms, 0.0) / 1000.0);
        state.counters["rows"] = staged;
        state.counters["placed"] = placed;
    }
}
BENCHMARK(BM_ImportIntoSheet)
    ->Unit(benchmark::kMillisecond)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(4000)
    ->Arg(8000)
    ->Iterations(1)
    ->UseManualTime();

// The same road at every size in interleaved rounds, as a growth table: linear gives a step of 2
// per doubling (at most 2.3 is the target); 2 s for 1,000 rows and 16 s for 8,000.
void BM_ImportGrowth(benchmark::State& state)
{
    const QList<int> sizes(std::begin(kGrowthSizes), std::end(kGrowthSizes));
    QList<double> best;
    QList<double> rows(sizes.size());
    QList<double> parts(sizes.size());
    for (auto _ : state) {
        best = benchgrowth::bestOfRounds(
            sizes.size(), 2, [&](qsizetype i) { return importIntoSheet(sizes.at(i), &rows[i], &parts[i]); });
        if (best.isEmpty())
            state.SkipWithError("an import did not land");
    }
    for (qsizetype i = 0; i < sizes.size(); ++i)
        std::printf("%d parts in the BOM: %.0f rows staged, %.0f parts placed\n", sizes.at(i), rows.at(i), parts.at(i));
    benchgrowth::report(state, "BOM CSV staged, resolved and imported into a sheet (linear: step 2 per doubling)",
                        sizes, best);
}
BENCHMARK(BM_ImportGrowth)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return runWidgetBenchmarks(argc, argv);
}
