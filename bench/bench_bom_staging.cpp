// Staging generated BOMs of distinct rows (1,000 to 8,000, every part a row of its own) read from
// CSV against the shipped Device library, resolving every row without a fetch, and placing them
// on a sheet. Targets: 1,000 rows stage, resolve and import within 2 s, 8,000 within 16 s; the
// growth from 1k to 8k rows shows whether the road is linear. Each run prints the rows it
// really staged.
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
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>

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

// A sheet BOM of `count` parts, each with a value of its own, so that every part stays a row.
QByteArray generatedBom(int count)
{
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
    QHash<int, QString> bomPaths; // by part count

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
        for (const int count : kSizes) {
            const QString path = dir.filePath(QStringLiteral("board%1.csv").arg(count));
            QFile bom(path);
            if (!bom.open(QIODevice::WriteOnly) || bom.write(generatedBom(count)) < 0)
                qFatal("cannot write the generated BOM");
            bomPaths.insert(count, path);
        }
    }
};

Installation& installation()
{
    static Installation once;
    return once;
}

Project readBom(int count)
{
    Project set;
    int added = 0;
    if (!importBomListCsv(installation().bomPaths.value(count), set, &added, nullptr) || added != count)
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
        state.counters["rows"] = double(staging.rows.size());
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

// Staging, then resolving every row as Import does, without any fetch: power rows get their
// local power symbols, the other rows are placed on their Device symbols.
void BM_StageAndResolve(benchmark::State& state)
{
    Installation& inst = installation();
    const QStringList libraries = LibraryWorkspace::onDiskLibraryNames(inst.dir.filePath(QStringLiteral("app")));
    for (auto _ : state) {
        Project set = readBom(int(state.range(0)));
        auto dialog = std::make_unique<BomImporterDialog>(&set, inst.workspace->library(), libraries);
        auto* resolver = new StagedRowResolver(dialog.get(), inst.workspace.get());
        if (!resolver->fetchAll())
            state.SkipWithError("a row did not resolve");
        state.counters["rows"] = double(dialog->currentRows().size());
        dialog->applyToImportSet(&set);
        benchmark::DoNotOptimize(set.components.size());
        state.PauseTiming();
        discard(std::move(dialog));
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StageAndResolve)->Unit(benchmark::kMillisecond)->Arg(1000)->Arg(2000)->Arg(4000)->Arg(8000)->Iterations(1);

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

// The same road at every size in interleaved rounds, as a growth table: linear gives ratios 2, 4
// and 8; the targets are 2 s for 1,000 rows and 16 s for 8,000.
void BM_ImportGrowth(benchmark::State& state)
{
    const QList<int> sizes(std::begin(kSizes), std::end(kSizes));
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
    benchgrowth::report(state, "BOM CSV staged, resolved and imported into a sheet (linear: ratios 2, 4, 8)", sizes,
                        best);
}
BENCHMARK(BM_ImportGrowth)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return runWidgetBenchmarks(argc, argv);
}
