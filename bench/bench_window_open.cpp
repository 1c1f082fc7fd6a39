// Opening a generated sheet in the shown window and painting it: the netlist load, the scene,
// the BOM panel filled and the first paint of the canvas and of the BOM table, for 10,000,
// 20,000, 40,000 and 80,000 parts. Targets: the 10,000-part sheet within 2 s; 40,000 parts within
// 4.2 times 10,000 (linear growth gives 4) and 80,000 within 2.1 times 40,000.
// The same sheets opened as a user opens one on starting the editor: `kelvora <sheet>
// --first-paint-quit` as a process of its own, each with a fresh configuration folder, timed up
// to the end of the process; its heap starts empty, so each open pays for all its memory.
#include "generatedsheet.h"
#include "growthtable.h"
#include "processrun.h"
#include "widgetbenchmain.h"

#include "canvas/schematicview.h"
#include "mainwindow/mainwindow.h"
#include "panels/bomdock.h"
#include "panels/bommodel.h"
#include "panels/symbolpalettedock.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
#include <string>

namespace {

// One open in a fresh shown window; milliseconds, or -1 when the load failed or left the BOM
// panel empty.
double openAndPaint(int parts)
{
    const QString path = benchsheet::sheetFile(parts);
    MainWindow window;
    // The palette indexes the KiCad libraries on worker threads once the canvas has first painted
    // (measured by bench_startup); the open is timed in a window that has finished that, not
    // while the index competes with it. The wait starts before the window shows, as the index
    // may start, or end, within the first events.
    QEventLoop settle;
    QObject::connect(window.paletteDock(), &SymbolPaletteDock::systemIndexReady, &settle, &QEventLoop::quit);
    QTimer::singleShot(60000, &settle, &QEventLoop::quit);
    window.resize(1280, 800);
    window.show();
    settle.exec();
    QCoreApplication::processEvents();
    const auto start = std::chrono::steady_clock::now();
    QString error;
    if (!window.loadNetlistFile(path, &error))
        return -1;
    QCoreApplication::processEvents();
    window.view()->viewport()->repaint();
    window.bomDock()->treeView()->viewport()->repaint();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (window.bomDock()->bomModel()->rowCount() == 0)
        return -1;
    return ms;
}

void BM_OpenAndPaintGrowth(benchmark::State& state)
{
    const QList<int> sizes{10000, 20000, 40000, 80000};
    QList<double> best;
    for (auto _ : state) {
        best = benchgrowth::bestOfRounds(sizes.size(), 3, [&](qsizetype i) { return openAndPaint(sizes.at(i)); });
        if (best.isEmpty()) {
            state.SkipWithError("the generated sheet did not open");
            return;
        }
    }
    benchgrowth::report(state, "Opening and painting a sheet in the window (linear: ratios 2, 4 and 8, steps 2)", sizes,
                        best);
}
BENCHMARK(BM_OpenAndPaintGrowth)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// `kelvora --no-recent <sheet> --first-paint-quit` in a configuration folder of its own, sharing
// the start snapshots' cache folder with the other runs (a later start, as a user's); milliseconds
// of wall time, or -1 when the process failed.
double openAsProcess(const QString& sheet, const QString& configHome, const QString& cache)
{
    QDir().mkpath(configHome);
    const benchprocess::Run run = benchprocess::runKelvoraIn(
        configHome.toStdString(), cache.toStdString(), {"--no-recent", sheet.toStdString(), "--first-paint-quit"});
    return run.ok ? run.wallMs : -1;
}

void BM_OpenAsProcessGrowth(benchmark::State& state)
{
    const QList<int> sizes{10000, 20000, 40000, 80000};
    QTemporaryDir dir;
    const QString cache = dir.filePath(QStringLiteral("cache"));
    int run = 0;
    const auto freshHome = [&] { return dir.filePath(QStringLiteral("home%1").arg(run++)); };
    QList<double> best;
    for (auto _ : state) {
        // One untimed run fills the cache and brings the program's files into memory.
        if (openAsProcess(benchsheet::sheetFile(sizes.first()), freshHome(), cache) < 0) {
            state.SkipWithError("kelvora did not open the generated sheet");
            return;
        }
        best = benchgrowth::bestOfRounds(sizes.size(), 3, [&](qsizetype i) {
            return openAsProcess(benchsheet::sheetFile(sizes.at(i)), freshHome(), cache);
        });
        if (best.isEmpty()) {
            state.SkipWithError("kelvora did not open the generated sheet");
            return;
        }
    }
    benchgrowth::report(state, "Starting the editor on a sheet, up to its first paint, as a process", sizes, best);
}
BENCHMARK(BM_OpenAsProcessGrowth)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return runWidgetBenchmarks(argc, argv);
}
