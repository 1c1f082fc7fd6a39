// Scene work on a generated 2,000-component sheet. Targets: a full rebuild (symbol fit, items,
// junctions) under 200 ms; one move of a selection with its geometry re-sync under 16 ms, also
// on a 20,000-component sheet (the re-sync touches only the moved parts).
#include "canvas/movecmd.h"
#include "canvas/schematicscene.h"
#include "generatedsheet.h"
#include "widgetbenchmain.h"

#include "model/project.h"
#include "symbols/symbolfit.h"
#include "symbols/symbollibrary.h"

#include <QApplication>
#include <QUndoStack>
#include <QtMath>

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

using benchsheet::library;
using benchsheet::makeSheet;

void BM_SceneRebuild(benchmark::State& state)
{
    Project project = makeSheet(int(state.range(0)));
    SchematicScene scene;
    scene.setLibrary(const_cast<SymbolLibrary*>(&library()));
    scene.rebuildFromProject(&project);
    QCoreApplication::processEvents();
    for (auto _ : state) {
        scene.rebuildFromProject(&project);
        benchmark::DoNotOptimize(scene.junctionCount());
        // The scene defers item polishing and index updates to the event loop; count them too,
        // as the window's event loop runs them right after the edit.
        QCoreApplication::processEvents();
    }
    state.counters["items"] = double(scene.items().size());
    state.counters["junctions"] = double(scene.junctionCount());
}
BENCHMARK(BM_SceneRebuild)->Arg(2000)->Unit(benchmark::kMillisecond);
// Growth of the rebuild with sheet size (linear growth gives 2 and 4 against 10,000).
BENCHMARK(BM_SceneRebuild)->Arg(10000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond)->Iterations(3);

// Two rebuilds in one event-loop turn (an edit handler that refreshes twice).
void BM_SceneRebuildBackToBack(benchmark::State& state)
{
    Project project = makeSheet(int(state.range(0)));
    SchematicScene scene;
    scene.setLibrary(const_cast<SymbolLibrary*>(&library()));
    scene.rebuildFromProject(&project);
    for (auto _ : state) {
        scene.rebuildFromProject(&project);
        benchmark::DoNotOptimize(scene.junctionCount());
    }
}
BENCHMARK(BM_SceneRebuildBackToBack)->Arg(2000)->Unit(benchmark::kMillisecond);

// The select tool's release of a component drag: one MoveCmd pushed, then the item geometry
// re-synced (no rebuild). Twenty parts move one grid step, back and forth.
void BM_MoveAndSync(benchmark::State& state)
{
    Project project = makeSheet(int(state.range(0)));
    SchematicScene scene;
    scene.setLibrary(const_cast<SymbolLibrary*>(&library()));
    scene.rebuildFromProject(&project);
    QCoreApplication::processEvents();
    QUndoStack stack;
    QList<int> indices;
    for (int i = 1000; i < 1020; ++i)
        indices.append(i);
    double step = 12.7;
    for (auto _ : state) {
        QList<QPointF> from, to;
        for (int i : indices) {
            from.append(project.components[i].xy);
            to.append(project.components[i].xy + QPointF(step, 0));
        }
        stack.push(new MoveCmd(&project, indices, from, to));
        scene.syncItemGeometry(indices);
        step = -step;
        state.PauseTiming();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MoveAndSync)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return runWidgetBenchmarks(argc, argv);
}
