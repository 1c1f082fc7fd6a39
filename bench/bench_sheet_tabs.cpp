// The sheet tabs of a shown window rebuilt for a project of 1,000 / 4,000 / 20,000 sheets, as
// opening such a project does. Target: 4,000 sheets in about 1 s.
#include "mainwindow/mainwindow.h"
#include "mainwindow/projectsession.h"
#include "model/project.h"
#include "widgetbenchmain.h"

#include <QApplication>
#include <QTabBar>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

void BM_SheetTabs(benchmark::State& state)
{
    MainWindow window;
    window.show();
    auto project = std::make_unique<Project>();
    for (int i = 0; i < state.range(0); ++i) {
        SheetEntry sheet;
        sheet.name = QStringLiteral("Sheet%1").arg(i + 1);
        project->sheets.append(sheet);
    }
    ProjectSession& session = window.session();
    session.adopt(std::move(project));
    QCoreApplication::processEvents();
    for (auto _ : state) {
        emit session.sheetsChanged();
        QCoreApplication::processEvents();
    }
    state.counters["tabs"] = double(window.sheetTabs()->count());
}
BENCHMARK(BM_SheetTabs)->Arg(1000)->Arg(4000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    return runWidgetBenchmarks(argc, argv);
}
