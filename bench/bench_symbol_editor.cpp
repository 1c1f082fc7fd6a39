// The symbol editor with a symbol of many pins (KiCad's largest FPGA symbols have 1,000 to
// 2,000): opening the library, one pin added on the canvas (its table is filled again), every pin
// selected on the canvas (the table selects their rows), one pin length for every pin and its
// undo, and closing the editor, at 250 to 2,000 pins. Each should grow with the pins, 2 a
// doubling.
#include "growthtable.h"
#include "symedit/symboleditor.h"
#include "symedit/symboleditorscene.h"
#include "symedit/symeditcommands.h"
#include "widgetbenchmain.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QFile>
#include <QPainterPath>
#include <QTemporaryDir>
#include <QUndoStack>

#include <benchmark/benchmark.h>

#include <chrono>
#include <iterator>
#include <memory>

namespace {

const QList<int> kPinCounts{250, 500, 1000, 2000};

// One symbol, a box with `pins` pins on its two sides, as KiCad writes a library.
QByteArray libraryWithPins(int pins)
{
    QByteArray text = "(kicad_symbol_lib (version 20220914) (generator bench)\n  (symbol \"BIG\" (in_bom yes) "
                      "(on_board yes)\n"
                      "    (property \"Reference\" \"U\" (at 0 2.54 0) (effects (font (size 1.27 1.27))))\n"
                      "    (property \"Value\" \"BIG\" (at 0 -2.54 0) (effects (font (size 1.27 1.27))))\n"
                      "    (symbol \"BIG_0_1\" (rectangle (start -7.62 2.54) (end 7.62 " +
        QByteArray::number(-(pins / 2 + 1) * 2.54) +
        ") (stroke (width 0.254) (type default)) (fill (type background))))\n    (symbol \"BIG_1_1\"\n";
    for (int i = 0; i < pins; ++i) {
        const bool left = i % 2 == 0;
        text += "      (pin bidirectional line (at " + QByteArray(left ? "-10.16 " : "10.16 ") +
            QByteArray::number(-(i / 2) * 2.54) + (left ? " 0" : " 180") + ") (length 2.54) (name \"P" +
            QByteArray::number(i + 1) + "\" (effects (font (size 1.27 1.27)))) (number \"" + QByteArray::number(i + 1) +
            "\" (effects (font (size 1.27 1.27)))))\n";
    }
    return text + "    )\n  )\n)\n";
}

// Until the window has painted what the step changed: a paint is asked for by posted events,
// some of which post more.
void settle()
{
    for (int pass = 0; pass < 3; ++pass) {
        QApplication::sendPostedEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }
}

double msSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void BM_SymbolEditorPinsGrowth(benchmark::State& state)
{
    QTemporaryDir dir;
    QStringList files;
    for (int pins : kPinCounts) {
        const QString path = dir.filePath(QStringLiteral("big%1.kicad_sym").arg(pins));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(libraryWithPins(pins)) < 0) {
            state.SkipWithError("cannot write the library");
            return;
        }
        files << path;
    }
    const char* const measures[] = {"open the library", "add a pin (the table filled again)",
                                    "select every pin", "one length for every pin",
                                    "its undo",         "close the editor"};
    QList<QList<double>> best;
    for (auto _ : state) {
        const auto timeOne = [&](qsizetype i) {
            auto editor = std::make_unique<SymbolEditor>();
            editor->resize(1366, 768);
            editor->show();
            settle();
            QString error;
            auto start = std::chrono::steady_clock::now();
            if (!editor->loadFromFile(files.at(i), &error))
                return QList<double>{-1};
            settle();
            const double opened = msSince(start);
            symedit::EditablePin pin;
            pin.number = QStringLiteral("X1");
            pin.name = QStringLiteral("EXTRA");
            start = std::chrono::steady_clock::now();
            editor->undoHistory()->push(new AddPinCmd(editor->canvasScene(), pin));
            settle();
            const double edited = msSince(start);

            // Every pin at once, as a rubber band over the whole symbol selects them.
            SymbolEditorScene* scene = editor->canvasScene();
            QPainterPath everything;
            everything.addRect(scene->itemsBoundingRect().adjusted(-10, -10, 10, 10));
            start = std::chrono::steady_clock::now();
            scene->setSelectionArea(everything);
            settle();
            const double selected = msSince(start);

            // One step that changes every pin, and its undo.
            auto* length = editor->findChild<QDoubleSpinBox*>(QStringLiteral("symedit_pinLengthSpin"));
            if (!length)
                return QList<double>{-1};
            start = std::chrono::steady_clock::now();
            length->setValue(5.08);
            settle();
            const double lengthened = msSince(start);
            start = std::chrono::steady_clock::now();
            editor->undoHistory()->undo();
            settle();
            const double undone = msSince(start);

            editor->undoHistory()->clear();
            editor->markSaved();
            start = std::chrono::steady_clock::now();
            editor.reset();
            settle();
            return QList<double>{opened, edited, selected, lengthened, undone, msSince(start)};
        };
        best = benchgrowth::bestOfRoundsEach(kPinCounts.size(), 3, std::size(measures), timeOne);
        if (best.isEmpty()) {
            state.SkipWithError("cannot open the library");
            return;
        }
    }
    for (qsizetype m = 0; m < best.size(); ++m)
        benchgrowth::report(state, measures[m], kPinCounts, best[m]);
}
BENCHMARK(BM_SymbolEditorPinsGrowth)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    return runWidgetBenchmarks(argc, argv);
}
