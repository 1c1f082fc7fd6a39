// Altium export (document, library and project) of a generated 2,000-component sheet.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cmath>

#include "io/altiumschexporter.h"
#include "model/project.h"
#include "symbols/symbolbinding.h"
#include "symbols/symbolfit.h"
#include "symbols/symbollibrary.h"

namespace {

constexpr int kComponents = 2000;
constexpr int kColumns = 50;

// A wire of 2.54 mm straight out of a pin, away from its part's origin, so that no wire runs
// over another net's pin (the export refuses a sheet on which nets would join).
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

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
