// Scene work on a generated 2,000-component sheet. Targets: a full rebuild (symbol fit, items,
// junctions) under 200 ms; one move of a selection with its geometry re-sync under 16 ms, also
// on 20,000 and 40,000-component sheets (the re-sync touches only the moved parts); 1,000
// moves of the same parts cost per move what the first 10 cost, and leave no wire points
// behind; a move of every part grows with the sheet.
#include "canvas/movecmd.h"
#include "canvas/schematicscene.h"
#include "generatedsheet.h"
#include "growthtable.h"
#include "widgetbenchmain.h"

#include "model/project.h"
#include "symbols/symbolfit.h"
#include "symbols/symbollibrary.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QUndoStack>
#include <QtMath>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>

namespace {

using benchsheet::library;
using benchsheet::makeSheet;

// The sheet's scene as the window shows it, with the library's symbols, its deferred work done.
void showSheet(SchematicScene& scene, Project& project)
{
    scene.setLibrary(const_cast<SymbolLibrary*>(&library()));
    scene.rebuildFromProject(&project);
    QCoreApplication::processEvents();
}

void BM_SceneRebuild(benchmark::State& state)
{
    Project project = makeSheet(int(state.range(0)));
    SchematicScene scene;
    showSheet(scene, project);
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

// As the window does after a move: the moved parts' items and the polylines the move (merged
// with the drags before it) rewrote are synced.
void syncAfterMove(SchematicScene& scene, const QUndoStack& stack, const QList<int>& indices)
{
    const auto* move = static_cast<const MoveCmd*>(stack.command(stack.index() - 1));
    scene.syncItemGeometry(indices, move->rewrittenPolylines());
}

// The select tool's release of a component drag: one MoveCmd pushed, then the item geometry
// re-synced (no rebuild). Twenty parts move one grid step, back and forth.
void BM_MoveAndSync(benchmark::State& state)
{
    Project project = makeSheet(int(state.range(0)));
    SchematicScene scene;
    showSheet(scene, project);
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
        // As the select tool does: the library's bodies are what dragged wires keep out of, and
        // the scene's grid says what lies near the moved parts.
        stack.push(new MoveCmd(&project, &library(), scene.sheetGrid(), indices, from, to));
        syncAfterMove(scene, stack, indices);
        step = -step;
        state.PauseTiming();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MoveAndSync)->Arg(2000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);

// Every part of the sheet selected and moved one grid step, with its geometry re-synced, as a
// drag of the whole selection ends: on sheets of 2,500 / 5,000 / 10,000 parts, best of three
// interleaved rounds (linear: step 2 per doubling).
void BM_MoveEverythingGrowth(benchmark::State& state)
{
    const QList<int> sizes{2500, 5000, 10000};
    QList<double> best;
    for (auto _ : state) {
        best = benchgrowth::bestOfRounds(sizes.size(), 3, [&](qsizetype i) {
            Project project = makeSheet(sizes.at(i));
            SchematicScene scene;
            showSheet(scene, project);
            QUndoStack stack;
            QList<int> indices;
            QList<QPointF> from, to;
            for (int c = 0; c < project.components.size(); ++c) {
                indices.append(c);
                from.append(project.components.at(c).xy);
                to.append(project.components.at(c).xy + QPointF(12.7, 0));
            }
            const auto start = std::chrono::steady_clock::now();
            stack.push(new MoveCmd(&project, &library(), scene.sheetGrid(), indices, from, to));
            syncAfterMove(scene, stack, indices);
            return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        });
    }
    benchgrowth::report(state, "Moving every part of the sheet one grid step (linear: step 2 per doubling)", sizes,
                        best);
}
BENCHMARK(BM_MoveEverythingGrowth)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// One 1280 x 800 pixel view of the sheet painted at 0.2 pixel per unit, the farthest zoom at
// which pins' dots are still drawn, so that the paint holds the most parts, wires and dots.
void BM_PaintView(benchmark::State& state)
{
    Project project = makeSheet(int(state.range(0)));
    SchematicScene scene;
    showSheet(scene, project);
    QImage image(1280, 800, QImage::Format_ARGB32_Premultiplied);
    const QRectF area(0, 0, 1280 / 0.2, 800 / 0.2);
    for (auto _ : state) {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        scene.render(&painter, QRectF(image.rect()), area);
    }
}
BENCHMARK(BM_PaintView)->Arg(2000)->Unit(benchmark::kMillisecond);

int wirePointCount(const Project& project)
{
    int points = 0;
    for (const Net& net : project.nets) {
        for (const QList<QPointF>& polyline : net.segments)
            points += int(polyline.size());
    }
    return points;
}

// The same twenty parts of a 10,000-part sheet dragged 1,000 times, as the select tool pushes
// them, alternating right, down, left and up by a grid step. Prints the mean
// cost of moves 1-10 and 991-1000 and the sheet's wire points before and after; the ratio is
// the figure judged (1 when a move costs the same however many came before).
void BM_RepeatedMoves(benchmark::State& state)
{
    constexpr int kMoves = 1000;
    Project project = makeSheet(10000);
    SchematicScene scene;
    showSheet(scene, project);
    const int pointsBefore = wirePointCount(project);
    QUndoStack stack;
    QList<int> indices;
    for (int i = 1000; i < 1020; ++i)
        indices.append(i);
    const QPointF steps[] = {{12.7, 0}, {0, 12.7}, {-12.7, 0}, {0, -12.7}};
    QList<double> ms;
    for (auto _ : state) {
        for (int move = 0; move < kMoves; ++move) {
            QList<QPointF> from, to;
            for (int i : indices) {
                from.append(project.components[i].xy);
                to.append(project.components[i].xy + steps[move % 4]);
            }
            const auto start = std::chrono::steady_clock::now();
            stack.push(new MoveCmd(&project, &library(), scene.sheetGrid(), indices, from, to));
            syncAfterMove(scene, stack, indices);
            ms.append(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            QCoreApplication::processEvents();
        }
    }
    const auto mean = [&ms](int from, int to) {
        double sum = 0;
        for (int i = from; i < to; ++i)
            sum += ms.at(i);
        return sum / (to - from);
    };
    const double first = mean(0, 10);
    const double last = mean(kMoves - 10, kMoves);
    std::printf("\nmoves      ms per move\n1-10       %8.2f\n991-1000   %8.2f\nratio      %8.2f\n"
                "wire points before %d, after %d\n",
                first, last, last / first, pointsBefore, wirePointCount(project));
    state.counters["first10_ms"] = first;
    state.counters["last10_ms"] = last;
    state.counters["ratio"] = last / first;
    state.counters["points_added"] = double(wirePointCount(project) - pointsBefore);
}
BENCHMARK(BM_RepeatedMoves)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return runWidgetBenchmarks(argc, argv);
}
