// Altium export (document, library and project). A 2,000-component sheet; then its growth, which
// must stay linear: one net of 8,000 / 16,000 / 32,000 pins, the pins of four long rows dropped
// onto a bus under each row (every drop a T on its row's bus), and generated sheets of 5,000 /
// 10,000 / 20,000 parts. Linear growth gives ratios of 2 and 4 against the smallest size.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>

#include "generatedsheet.h"
#include "growthtable.h"
#include "io/altiumschexporter.h"
#include "model/project.h"
#include "symbols/symbolbinding.h"
#include "symbols/symbolfit.h"
#include "symbols/symbollibrary.h"

namespace {

constexpr int kComponents = 2000;
constexpr int kColumns = 50;

// A wire of 2.54 mm straight out of a pin, away from its part's origin, so that no wire runs
// over another net's pin.
QList<QPointF> stub(const Component& c, const ComponentPin& pin)
{
    const QPointF d = pin.wireXy - c.xy;
    const QPointF out = std::abs(d.x()) >= std::abs(d.y()) ? QPointF(d.x() >= 0 ? 25.4 : -25.4, 0)
                                                           : QPointF(0, d.y() >= 0 ? 25.4 : -25.4);
    return {pin.wireXy, pin.wireXy + out};
}

// Resistors, transistors and op-amps in every orientation on a 50-column grid, each part's
// last pin on one net with the next part's first pin (a wire out of each, joined by the net's
// name), every tenth part a ground port on its neighbour's net, and the remaining pins on nets
// of their own without wires.
Project makeSheet(const SymbolLibrary& library)
{
    static const char* const ids[] = {"Device:R", "Device:Q_NPN_BCE", "Device:Opamp", "Device:C"};
    Project p;
    for (int i = 0; i < kComponents; ++i) {
        Component c;
        const bool ground = i % 10 == 9;
        c.symbolRef = QString::fromLatin1(ground ? "Device:GND" : ids[i % 4]);
        c.cls = ground ? QStringLiteral("gnd") : QStringLiteral("ic");
        c.refdes = (ground ? QStringLiteral("#PWR") : QStringLiteral("U")) + QString::number(i + 1);
        c.value = QStringLiteral("v%1").arg(i % 13);
        c.xy = QPointF(254.0 * (i % kColumns), 254.0 * (i / kColumns));
        c.rotation = (i / 4 % 4) * 90;
        c.mirrored = i % 8 >= 4;
        const SymbolDef* symbol = library.find(c.symbolRef);
        applySymbol(c, *symbol);
        for (int k = 0; k < c.pins.size(); ++k) {
            const SymbolPin& sp = symbol->pins.at(k);
            c.pins[k].wireXy = symbolPinScenePos(c.xy, c.rotation, c.mirrored, QPointF(sp.x, sp.y));
        }
        p.components.append(c);
    }
    int n = 0;
    for (int i = 0; i + 1 < kComponents; ++i) {
        Component& a = p.components[i];
        Component& b = p.components[i + 1];
        if (!a.pins.last().net.isEmpty())
            continue; // a ground port's one pin is already on its neighbour's net
        Net net;
        net.name = QStringLiteral("NET%1").arg(n++);
        net.segments = {stub(a, a.pins.last()), stub(b, b.pins.first())};
        net.pins = {{a.refdes, a.pins.last().number}, {b.refdes, b.pins.first().number}};
        a.pins.last().net = net.name;
        b.pins.first().net = net.name;
        p.nets.append(net);
    }
    for (Component& c : p.components) {
        for (ComponentPin& pin : c.pins) {
            if (!pin.net.isEmpty())
                continue;
            Net net;
            net.name = QStringLiteral("N$%1").arg(n++);
            net.pins = {{c.refdes, pin.number}};
            pin.net = net.name;
            p.nets.append(net);
        }
    }
    return p;
}

// `pins` resistors in four rows, 2.54 mm apart; pin 1 of each drops 2.54 mm onto its row's bus,
// one wire from the row's first drop to its last, and the buses hang on a spine at the left: one
// net of `pins` pins with `pins` T junctions on four lines. Each pin 2 is a net of its own.
Project makeLargeNet(const SymbolLibrary& library, int pins)
{
    const SymbolDef* symbol = library.find(QStringLiteral("Device:R"));
    constexpr int kRows = 4;
    const int perRow = pins / kRows;
    Project p;
    p.components.reserve(pins);
    Net bus;
    bus.name = QStringLiteral("BUS");
    QList<QPointF> spine;
    for (int i = 0; i < pins; ++i) {
        Component c;
        c.symbolRef = symbol->libId;
        c.cls = QStringLiteral("resistor");
        c.refdes = QStringLiteral("R%1").arg(i + 1);
        c.xy = QPointF(25.4 * (i % perRow), 254.0 * (i / perRow));
        applySymbol(c, *symbol);
        for (int k = 0; k < c.pins.size(); ++k)
            c.pins[k].wireXy = symbolPinScenePos(c.xy, 0, false, QPointF(symbol->pins.at(k).x, symbol->pins.at(k).y));
        ComponentPin& top = c.pins[0];
        top.net = bus.name;
        bus.pins.append({c.refdes, top.number});
        const QPointF onBus = top.wireXy - QPointF(0, 25.4);
        bus.segments.append({top.wireXy, onBus});
        if (i % perRow == 0)
            spine.append(onBus);
        if (i % perRow == perRow - 1)
            bus.segments.append({spine.last(), onBus});
        Net own;
        own.name = QStringLiteral("N$%1").arg(i + 1);
        own.pins = {{c.refdes, c.pins[1].number}};
        c.pins[1].net = own.name;
        p.nets.append(own);
        p.components.append(c);
    }
    bus.segments.append(spine);
    p.nets.append(bus);
    return p;
}

struct Fixture
{
    SymbolLibrary library;
    Project sheet;
    QTemporaryDir dir;

    Fixture()
    {
        QString error;
        if (!library.loadFile(QStringLiteral(KELVORA_SOURCE_DIR "/config/symbols/Device.kicad_sym"), &error))
            qFatal("cannot load the shipped library: %s", qPrintable(error));
        sheet = makeSheet(library);
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void BM_ExportAltium2000(benchmark::State& state)
{
    Fixture& f = fixture();
    const AltiumSchExporter exporter{&f.sheet, &f.library, f.dir.path(), QStringLiteral("big")};
    for (auto _ : state) {
        QString error;
        if (!exporter.exportTo(&error))
            state.SkipWithError(qPrintable(error));
    }
    state.counters["SchDoc_MB"] = QFileInfo(f.dir.filePath("big.SchDoc")).size() / 1e6;
}
BENCHMARK(BM_ExportAltium2000)->Unit(benchmark::kMillisecond);

// The export of each sheet, sizes interleaved over three rounds, each keeping its fastest.
void growth(benchmark::State& state, const char* what, const QList<int>& sizes, const std::function<Project(int)>& make)
{
    Fixture& f = fixture();
    QList<Project> sheets;
    for (const int size : sizes)
        sheets.append(make(size));
    QList<double> best;
    for (auto _ : state) {
        QString error;
        best = benchgrowth::bestOfRounds(sizes.size(), 3, [&](qsizetype i) {
            const AltiumSchExporter exporter{&sheets.at(i), &f.library, f.dir.path(), QStringLiteral("growth")};
            const auto start = std::chrono::steady_clock::now();
            if (!exporter.exportTo(&error))
                return -1.0;
            return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        });
        if (best.isEmpty()) {
            state.SkipWithError(qPrintable(error));
            return;
        }
    }
    benchgrowth::report(state, what, sizes, best);
}

void BM_LargeNetGrowth(benchmark::State& state)
{
    growth(state, "Altium export, pins on one net (linear: ratios 2 and 4)", {8000, 16000, 32000},
           [](int pins) { return makeLargeNet(fixture().library, pins); });
}
BENCHMARK(BM_LargeNetGrowth)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_SheetGrowth(benchmark::State& state)
{
    growth(state, "Altium export, generated sheets of parts (linear: ratios 2 and 4)", {5000, 10000, 20000},
           [](int parts) { return benchsheet::makeSheet(parts); });
}
BENCHMARK(BM_SheetGrowth)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
