// KiCad schematic export of a generated 2,000-component sheet, and reading the largest
// installed KiCad demo schematic.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>

#include "io/kicadschexporter.h"
#include "io/kicadschimporter.h"
#include "model/project.h"
#include "symbols/symbolbinding.h"
#include "symbols/symbolfit.h"
#include "symbols/symbollibrary.h"

namespace {

// Times writing a KiCad schematic and reading one back, with separate inputs for the two. The
// export side builds one synthetic sheet from the shipped symbol library, keeps both in a shared
// fixture and writes the sheet to the fixture's temporary folder on each pass. The import side
// searches the demo folder for its biggest schematic and reads it into an empty project each time,
// or skips when there is none. Input is prepared before the timed loops, so only the exporter or
// importer work is measured.
constexpr int kComponents = 2000;

// Resistors and op-amps in every orientation on a 50-column grid, each op-amp's output wired
// to the next part's first pin through an elbow, resistor second pins joined in rows by a
// trunk with branches (T junctions), and every part's remaining pins on nets without wires.
Project makeSheet(const SymbolLibrary& library)
{
    Project p;
    p.components.reserve(kComponents);
    for (int i = 0; i < kComponents; ++i) {
        const bool opamp = i % 4 == 0;
        Component c;
        // The number runs across both kinds (U1, R2, R3, R4, U5), so no two parts share a
        // reference.
        c.refdes = (opamp ? QStringLiteral("U") : QStringLiteral("R")) + QString::number(i + 1);
        c.cls = opamp ? QStringLiteral("opamp") : QStringLiteral("resistor");
        c.value = opamp ? QStringLiteral("LM358") : QStringLiteral("%1k").arg(i % 47 + 1);
        c.symbolRef = opamp ? QStringLiteral("Device:Opamp") : QStringLiteral("Device:R");
        // Part 53, for example, is in column 3 of row 1, at (1016, 508).
        c.xy = QPointF(254.0 * (i % 50) + 254.0, 254.0 * (i / 50) + 254.0);
        // Four consecutive parts share one orientation, so an op-amp is turned like the resistor
        // it drives: parts 4 to 7 are at 90 degrees and mirrored.
        c.rotation = (i / 4 % 4) * 90;
        c.mirrored = i % 8 >= 4;
        const SymbolDef* symbol = library.find(c.symbolRef);
        applySymbol(c, *symbol);
        for (int k = 0; k < c.pins.size(); ++k) {
            const SymbolPin& sp = symbol->pins.at(k);
            // Uses the position, rotation and mirroring set above, so those must be final before
            // the pins are placed.
            c.pins[k].wireXy = symbolPinScenePos(c.xy, c.rotation, c.mirrored, QPointF(sp.x, sp.y));
        }
        p.components.append(c);
    }
    // Records a net on both sides, in its own pin list and in each member pin's net name. The last
    // loop relies on that name to tell which pins are still free.
    const auto join = [&](const QString& name, QList<std::pair<int, int>> members, QList<QList<QPointF>> wires) {
        Net net;
        net.name = name;
        net.userNamed = true;
        for (const auto& [ci, pi] : members) {
            Component& c = p.components[ci];
            net.pins.append({c.refdes, c.pins[pi].number});
            c.pins[pi].net = name;
        }
        net.segments = std::move(wires);
        p.nets.append(net);
    };
    // The index is even and a row holds 50 parts, so a part and its successor are in the same row.
    for (int i = 0; i + 1 < kComponents; i += 4) {
        const QPointF a = p.components[i].pins[2].wireXy;
        const QPointF b = p.components[i + 1].pins[0].wireXy;
        join(QStringLiteral("OUT%1").arg(i), {{i, 2}, {i + 1, 0}}, {{a, {b.x(), a.y()}, b}});
    }
    for (int row = 0; row < kComponents / 50; ++row) {
        QList<std::pair<int, int>> members;
        QList<QList<QPointF>> wires;
        // Half a grid step below the row's centres: 381 for row 0, between parts at 254 and 508.
        const double trunk = 254.0 * row + 254.0 + 127.0;
        QList<QPointF> taps;
        for (int col = 2; col < 50; col += 4) {
            const int i = row * 50 + col;
            members.append({i, 1});
            taps.append(p.components[i].pins[1].wireXy);
        }
        wires.append({{taps.first().x(), trunk}, {taps.last().x(), trunk}});
        for (const QPointF& t : taps)
            wires.append({t, {t.x(), trunk}});
        join(QStringLiteral("ROW%1").arg(row), members, wires);
    }
    // Has to come after the wired nets, because it gives every pin still without a net one of its
    // own.
    int n = 0;
    for (int i = 0; i < kComponents; ++i) {
        for (int k = 0; k < p.components[i].pins.size(); ++k) {
            if (p.components[i].pins[k].net.isEmpty())
                join(QStringLiteral("N%1").arg(n++), {{i, k}}, {});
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

// Built on the first call, so a run that filters out the export does not pay for the sheet.
Fixture& fixture()
{
    static Fixture f;
    return f;
}

void BM_ExportKicad2000(benchmark::State& state)
{
    Fixture& f = fixture();
    KicadSchExporter exporter;
    exporter.project = &f.sheet;
    exporter.library = &f.library;
    exporter.outDir = f.dir.path();
    exporter.baseName = QStringLiteral("big");
    for (auto _ : state) {
        QString error;
        if (!exporter.exportTo(&error))
            state.SkipWithError(qPrintable(error));
    }
    state.counters["file_MB"] = QFileInfo(f.dir.filePath("big.kicad_sch")).size() / 1e6;
}
BENCHMARK(BM_ExportKicad2000)->Unit(benchmark::kMillisecond);

QString largestDemo()
{
    QString best;
    // Starting below zero lets even an empty file be chosen; on equal sizes the first one found
    // stays.
    qint64 size = -1;
    QDirIterator it(QStringLiteral("/usr/share/kicad/demos"), {QStringLiteral("*.kicad_sch")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        if (info.size() > size) {
            size = info.size();
            best = info.filePath();
        }
    }
    return best;
}

void BM_ReadLargestDemo(benchmark::State& state)
{
    const QString path = largestDemo();
    if (path.isEmpty()) {
        state.SkipWithError("KiCad demos not installed (/usr/share/kicad/demos)");
        return;
    }
    for (auto _ : state) {
        // A new library and project for each pass, so no import meets the results of the one
        // before.
        SymbolLibrary library;
        Project project;
        QString message;
        if (!KicadSchImporter::importSchematic(path, &project, &message, &library))
            state.SkipWithError(qPrintable(message));
        benchmark::DoNotOptimize(project.nets.size());
    }
    // The file depends on the installed demos, so the label shows which one the time belongs to.
    state.SetLabel(QFileInfo(path).fileName().toStdString());
}
BENCHMARK(BM_ReadLargestDemo)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
