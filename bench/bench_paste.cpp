// Copying every part of a generated sheet and pasting them in the shown window, with the paste's
// undo and redo, on sheets of 1,000 / 2,000 / 4,000 / 8,000 parts: below the sheet, where the copies meet
// nothing, and on top of the parts they copy, where every pasted pin meets the pin it copies and
// their nets are joined. Target: each grows with the parts pasted (a step of 2 per doubling).
#include "generatedsheet.h"
#include "growthtable.h"
#include "widgetbenchmain.h"

#include "canvas/schematicscene.h"
#include "mainwindow/actionregistry.h"
#include "mainwindow/mainwindow.h"
#include "session/projectsession.h"

#include <QApplication>
#include <QPainterPath>
#include <QUndoStack>

#include <benchmark/benchmark.h>

#include <chrono>
#include <iterator>

namespace {

template <typename Step> double timed(Step step)
{
    const auto start = std::chrono::steady_clock::now();
    step();
    // The window brings its views up to date in the event loop after each step.
    QCoreApplication::processEvents();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Paste, undo and redo of every part of the sheet, in milliseconds; empty when the sheet did not
// open or the paste placed another number of parts than the sheet has.
QList<double> pasteEverything(int parts, bool onTop)
{
    MainWindow window;
    window.resize(1280, 800);
    window.show();
    QCoreApplication::processEvents();
    QString error;
    if (!window.loadNetlistFile(benchsheet::sheetFile(parts), &error))
        return {};
    QCoreApplication::processEvents();
    SchematicScene* scene = window.scene();
    QPainterPath everything;
    everything.addRect(scene->sceneRect());
    scene->setSelectionArea(everything, Qt::ReplaceSelection, Qt::IntersectsItemShape);
    window.actions().action(ActionId::Copy)->trigger();
    // The first copy lands on the grid point nearest the cursor: on the part it copies, or
    // below the sheet.
    const Project* project = window.session().project();
    const QPointF first = project->components.first().xy;
    window.onCursorMoved(onTop ? first : QPointF(first.x(), scene->sceneRect().bottom() + 1000.0));
    const auto trigger = [&window](ActionId id) { return [&window, id] { window.actions().action(id)->trigger(); }; };
    const double paste = timed(trigger(ActionId::Paste));
    if (window.session().project()->components.size() != 2 * parts)
        return {};
    const double undo = timed(trigger(ActionId::Undo));
    const double redo = timed(trigger(ActionId::Redo));
    return {paste, undo, redo};
}

void growth(benchmark::State& state, const QList<int>& sizes, bool onTop, const char* where)
{
    const char* const measures[] = {"paste", "its undo", "its redo"};
    QList<QList<double>> best;
    for (auto _ : state) {
        best = benchgrowth::bestOfRoundsEach(sizes.size(), 2, std::size(measures), [&](qsizetype i) {
            const QList<double> ms = pasteEverything(sizes.at(i), onTop);
            return ms.isEmpty() ? QList<double>{-1.0, -1.0, -1.0} : ms;
        });
        if (best.isEmpty()) {
            state.SkipWithError("the sheet did not open or the paste placed another number of parts");
            return;
        }
    }
    for (qsizetype m = 0; m < best.size(); ++m) {
        const QString title =
            QStringLiteral("Every part copied and pasted %1: %2 (linear: steps 2)").arg(where, measures[m]);
        benchgrowth::report(state, qPrintable(title), sizes, best[m]);
    }
}

void BM_PasteApartGrowth(benchmark::State& state)
{
    growth(state, {1000, 2000, 4000, 8000}, false, "below the sheet");
}
BENCHMARK(BM_PasteApartGrowth)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_PasteOnTopGrowth(benchmark::State& state)
{
    growth(state, {1000, 2000, 4000, 8000}, true, "on top of the parts it copies");
}
BENCHMARK(BM_PasteOnTopGrowth)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    return runWidgetBenchmarks(argc, argv);
}
