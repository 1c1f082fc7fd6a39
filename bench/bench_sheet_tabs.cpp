// The sheet tabs of a shown window built for a project of 1,000 / 4,000 / 20,000 sheets, as
// opening such a project does. Targets: 4,000 sheets in about 1 s, and linear growth.
#include "growthtable.h"
#include "mainwindow/mainwindow.h"
#include "model/project.h"
#include "session/projectsession.h"
#include "widgetbenchmain.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace {

// Milliseconds from handing a shown window a project of `sheets` sheets until its tabs are
// built; -1 when the tabs do not match.
double openSheets(int sheets)
{
    MainWindow window;
    window.show();
    QCoreApplication::processEvents();
    auto project = std::make_unique<Project>();
    for (int i = 0; i < sheets; ++i) {
        SheetEntry sheet;
        sheet.name = QStringLiteral("Sheet%1").arg(i + 1);
        project->sheets.append(sheet);
    }
    ProjectSession& session = window.session();
    const auto start = std::chrono::steady_clock::now();
    // As opening a project does: the document replaced, then its sheets announced.
    session.adopt(std::move(project));
    emit session.sheetsChanged();
    QCoreApplication::processEvents();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return window.sheetTabs()->count() == sheets ? ms : -1;
}

void BM_SheetTabsGrowth(benchmark::State& state)
{
    const QList<int> sizes{1000, 4000, 20000};
    QList<double> best;
    for (auto _ : state) {
        best = benchgrowth::bestOfRounds(sizes.size(), 2, [&](qsizetype i) { return openSheets(sizes.at(i)); });
        if (best.isEmpty()) {
            state.SkipWithError("the tabs do not match the sheets");
            return;
        }
    }
    benchgrowth::report(state, "Sheet tabs of a project opened in the window (linear: ratios 4 and 20)", sizes, best);
}
BENCHMARK(BM_SheetTabsGrowth)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return runWidgetBenchmarks(argc, argv);
}
