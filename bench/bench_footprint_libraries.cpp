// The installed KiCad footprint libraries (about 140 libraries, 12,500 footprints). Target: the
// footprint chooser lists them all (scan and tree) in under 3 s; a footprint is read only when
// it is selected, so one read must stay far below a frame.
#include "panels/footprintchooserdialog.h"
#include "panels/footprintdrawing.h"
#include "panels/footprintlibraries.h"
#include "panels/kicadfootprint.h"
#include "widgetbenchmain.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QSettings>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

const QString footprintRoot = QStringLiteral("/usr/share/kicad/footprints");

QList<FootprintLibInfo> installedLibraries()
{
    static const QList<FootprintLibInfo> libraries = scanFootprintLibraries({footprintRoot});
    return libraries;
}

bool haveLibraries(benchmark::State& state)
{
    if (installedLibraries().isEmpty()) {
        state.SkipWithError("KiCad footprints not installed in /usr/share/kicad/footprints");
        return false;
    }
    return true;
}

void BM_FootprintScan(benchmark::State& state)
{
    if (!haveLibraries(state))
        return;
    qsizetype footprints = 0;
    for (auto _ : state) {
        const QList<FootprintLibInfo> libraries = scanFootprintLibraries({footprintRoot});
        footprints = 0;
        for (const FootprintLibInfo& library : libraries)
            footprints += library.footprints.size();
    }
    state.counters["libraries"] = double(installedLibraries().size());
    state.counters["footprints"] = double(footprints);
}
BENCHMARK(BM_FootprintScan)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the user waits for: the chooser opened on every installed library, its tree filled.
void BM_FootprintChooserListing(benchmark::State& state)
{
    if (!haveLibraries(state))
        return;
    int rows = 0;
    double seconds = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        FootprintChooserDialog dialog(QString(), {});
        rows = dialog.tree()->topLevelItemCount();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    // Wall time of one listing as a share of the 3 s target: below 1 meets it.
    state.counters["of_target"] = seconds / double(state.iterations()) / 3.0;
    state.counters["libraries"] = rows;
}
BENCHMARK(BM_FootprintChooserListing)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The worst first keystroke: a filter every library matches opens (and so describes) them all.
void BM_FootprintChooserFilterAll(benchmark::State& state)
{
    if (!haveLibraries(state))
        return;
    for (auto _ : state) {
        state.PauseTiming();
        FootprintChooserDialog dialog(QString(), {});
        state.ResumeTiming();
        dialog.filterEdit()->setText(QStringLiteral("_"));
    }
}
BENCHMARK(BM_FootprintChooserFilterAll)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// One selection in the chooser: read the file and draw the preview.
void BM_FootprintSelect(benchmark::State& state)
{
    if (!haveLibraries(state))
        return;
    const QString path = footprintRoot + QStringLiteral("/Package_QFP.pretty/LQFP-64_10x10mm_P0.5mm.kicad_mod");
    QImage image(400, 400, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        KicadFootprint footprint;
        QString error;
        if (!readKicadMod(path, footprint, &error)) {
            state.SkipWithError(qPrintable(error));
            return;
        }
        QPainter painter(&image);
        paintFootprintPreview(painter, image.size(), QApplication::font(), &footprint, QString());
    }
}
BENCHMARK(BM_FootprintSelect)->Unit(benchmark::kMillisecond);

// Every installed footprint read in full, for comparison: what a chooser that parsed eagerly
// would cost.
void BM_FootprintReadAll(benchmark::State& state)
{
    if (!haveLibraries(state))
        return;
    qsizetype pads = 0;
    for (auto _ : state) {
        pads = 0;
        for (const FootprintLibInfo& library : installedLibraries()) {
            for (const QString& path : library.footprints) {
                KicadFootprint footprint;
                readKicadMod(path, footprint, nullptr);
                pads += footprint.pads.size();
            }
        }
    }
    state.counters["pads"] = double(pads);
}
BENCHMARK(BM_FootprintReadAll)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    // The chooser reads the footprint folders from the settings: keep the user's own apart.
    QTemporaryDir settingsDir;
    return runWidgetBenchmarks(argc, argv, [&settingsDir] {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
        QCoreApplication::setOrganizationName(QStringLiteral("kelvora-bench"));
        QSettings().setValue(QStringLiteral("libraries/footprint_dirs"), QStringList{footprintRoot});
    });
}
