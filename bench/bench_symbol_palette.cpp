// The symbol palette over the installed KiCad symbol folder (about 210 libraries, 17,500
// symbols, 100 MB). Target: the full listing shows within 1 s; a library is read in full only
// when one of its symbols is first picked.
#include "panels/palettefilterproxy.h"
#include "panels/symbolindex.h"
#include "panels/symbolpalettedock.h"
#include "symbols/symbollibrary.h"
#include "widgetbenchmain.h"

#include <QApplication>
#include <QLineEdit>
#include <QSettings>
#include <QStandardItemModel>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

const QString symbolRoot = QStringLiteral("/usr/share/kicad/symbols");

bool haveLibraries(benchmark::State& state)
{
    if (!QFileInfo(symbolRoot + QStringLiteral("/Device.kicad_sym")).isFile()) {
        state.SkipWithError("KiCad symbols not installed in /usr/share/kicad/symbols");
        return false;
    }
    return true;
}

void BM_SymbolFolderIndex(benchmark::State& state)
{
    if (!haveLibraries(state))
        return;
    qsizetype symbols = 0;
    qsizetype libraries = 0;
    for (auto _ : state) {
        const QList<IndexedSymbolLibrary> index = indexSymbolFolder(symbolRoot);
        libraries = index.size();
        symbols = 0;
        for (const IndexedSymbolLibrary& library : index)
            symbols += library.symbols.size();
    }
    state.counters["libraries"] = double(libraries);
    state.counters["symbols"] = double(symbols);
}
BENCHMARK(BM_SymbolFolderIndex)->Unit(benchmark::kMillisecond)->UseRealTime();

// From nothing to the palette's tree holding every installed symbol.
void BM_PaletteSystemListing(benchmark::State& state)
{
    if (!haveLibraries(state))
        return;
    int groups = 0;
    double seconds = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        SymbolLibrary library;
        SymbolPaletteDock palette;
        palette.setSymbolLibrary(&library);
        palette.setSystemSymbolFolder(symbolRoot);
        groups = palette.model()->rowCount();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    // Wall time of one listing as a share of the 1 s target: below 1 meets it.
    state.counters["of_target"] = seconds / double(state.iterations()) / 1.0;
    state.counters["groups"] = groups;
}
BENCHMARK(BM_PaletteSystemListing)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Typing into the filter over the whole listing: every row tested, the tree expanded.
void BM_PaletteFilterSystem(benchmark::State& state)
{
    if (!haveLibraries(state))
        return;
    SymbolLibrary library;
    SymbolPaletteDock palette;
    palette.setSymbolLibrary(&library);
    palette.setSystemSymbolFolder(symbolRoot);
    palette.resize(300, 800);
    palette.show();
    int shown = 0;
    for (auto _ : state) {
        palette.filterEdit()->setText(QStringLiteral("op amp"));
        QCoreApplication::processEvents();
        shown = palette.proxy()->rowCount();
        state.PauseTiming();
        palette.filterEdit()->clear();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["groups_shown"] = shown;
}
BENCHMARK(BM_PaletteFilterSystem)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The first pick from an unread library reads that one file.
void BM_PaletteFirstPickRead(benchmark::State& state)
{
    if (!haveLibraries(state))
        return;
    SymbolPaletteDock palette;
    for (auto _ : state) {
        state.PauseTiming();
        SymbolLibrary library;
        palette.setSymbolLibrary(&library);
        palette.setSystemSymbolFolder(symbolRoot);
        const QString path = symbolRoot + QStringLiteral("/Device.kicad_sym");
        state.ResumeTiming();
        QString error;
        library.loadFile(path, &error);
        benchmark::DoNotOptimize(library.find(QStringLiteral("Device:R")));
    }
}
BENCHMARK(BM_PaletteFirstPickRead)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    // The palette keeps its recent list in the settings: keep the user's own apart.
    QTemporaryDir settingsDir;
    return runWidgetBenchmarks(argc, argv, [&settingsDir] {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
        QCoreApplication::setOrganizationName(QStringLiteral("kelvora-bench"));
    });
}
