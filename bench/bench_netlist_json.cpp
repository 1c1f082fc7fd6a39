// Load and save of a large netlist JSON file: 5,000 components and 10,000 nets.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include "model/netlistload.h"
#include "model/project.h"

namespace {

// Measures how long a netlist JSON file takes to load and to save, using one generated project as
// the workload. The project is built and written to a temporary directory once, on first use, and
// both benchmarks then share that fixture. Loading reads the shared file into a fresh project on
// each pass, while saving writes the shared project to a second file, so neither benchmark
// disturbs the other's input. Setup happens before the timed loops and stays out of the figures.
constexpr int kComponents = 5000;
constexpr int kNets = 10000;

// Two-pin and four-pin parts on a grid; every pin on its own net, each net joining two pins.
Project makeProject()
{
    Project p;
    p.components.reserve(kComponents);
    int pinTotal = 0;
    for (int i = 0; i < kComponents; ++i) {
        Component c;
        const bool ic = i % 5 == 0;
        c.cls = ic ? QStringLiteral("ic") : QStringLiteral("resistor");
        c.refdes = (ic ? QStringLiteral("U") : QStringLiteral("R")) + QString::number(i + 1);
        // Resistor values cycle through 1k to 47k, the same range as the BOM keys below: i = 48
        // gives 48 % 47 + 1 = 2, so "2k" finds "resistor|2k".
        c.value = ic ? QStringLiteral("LM358") : QStringLiteral("%1k").arg(i % 47 + 1);
        c.symbolRef = ic ? QStringLiteral("kelvora:LM358") : QStringLiteral("Device:R");
        c.detIndex = i;
        c.conf = 0.5 + (i % 50) / 100.0;
        // Rows hold 70 parts: i = 71 is column 1, row 1, at (139.7, 152.4).
        c.xy = QPointF(127.0 * (i % 70) + 12.7, 127.0 * (i / 70) + 25.4);
        c.rawBbox = QRectF(c.xy.x() - 20, c.xy.y() - 10, 40.5, 20.5);
        c.rotation = (i % 4) * 90;
        c.rawOrientation = QStringLiteral("horizontal");
        c.orientation = QStringLiteral("horizontal");
        const int pins = ic ? 8 : 2;
        for (int k = 0; k < pins; ++k) {
            ComponentPin pin;
            pin.number = QString::number(k + 1);
            // Even k goes left and odd k right, one step further out per pair: k = 2 gives (-2.54,
            // 2.54), k = 3 gives (2.54, 2.54).
            pin.x = (k % 2 ? 1.27 : -1.27) * (k / 2 + 1);
            pin.y = 2.54 * (k / 2);
            pin.wireXy = c.xy + QPointF(pin.x * 10, pin.y * 10);
            pin.edge = k % 2 ? PinEdge::Right : PinEdge::Left;
            c.pins.append(pin);
            ++pinTotal;
        }
        p.components.append(c);
    }
    // Join consecutive pins pairwise into nets until every net has two members.
    QList<std::pair<int, int>> pinRefs;
    pinRefs.reserve(pinTotal);
    for (int i = 0; i < p.components.size(); ++i)
        for (int k = 0; k < p.components[i].pins.size(); ++k)
            pinRefs.append({i, k});
    p.nets.reserve(kNets);
    for (int n = 0; n < kNets; ++n) {
        Net net;
        for (int m = 0; m < 2; ++m) {
            // 1,000 ICs with 8 pins and 4,000 resistors with 2 give 16,000 pins for 20,000
            // memberships, so the modulo keeps the index in range: net 8000 starts again at pin 0.
            const auto [ci, pi] = pinRefs.at((2 * n + m) % pinRefs.size());
            Component& c = p.components[ci];
            net.pins.append({c.refdes, c.pins[pi].number});
            if (m == 0)
                net.name = QStringLiteral("Net-(%1-%2)").arg(c.refdes, c.pins[pi].number);
            // The name is set on the first pass (m == 0), so both members store the same one.
            c.pins[pi].net = net.name;
        }
        const QPointF a(12.7 * (n % 300), 25.4 * (n / 300));
        net.segments = {{a, a + QPointF(50.8, 0), a + QPointF(50.8, 38.1)}};
        p.nets.append(net);
    }
    for (int i = 0; i < 50; ++i) {
        TextAnnotation t;
        t.x = 1000 + 37 * i;
        t.y = 5000 + 11 * i;
        t.text = QStringLiteral("note %1").arg(i);
        p.textAnnotations.append(t);
    }
    for (int i = 0; i < 47; ++i) {
        BomMeta m;
        m.footprint = QStringLiteral("Resistor_SMD:R_0603_1608Metric");
        m.mpn = QStringLiteral("RC0603FR-07%1KL").arg(i + 1);
        p.bomMeta.insert(QStringLiteral("resistor|%1k").arg(i + 1), m);
    }
    return p;
}

struct Fixture
{
    QTemporaryDir dir;
    QString path;
    Project project;

    Fixture()
    {
        project = makeProject();
        path = dir.filePath(QStringLiteral("big.netlist.json"));
        QString error;
        if (!project.saveNetlistJson(path, QString(), &error))
            qFatal("cannot write the benchmark file: %s", qPrintable(error));
    }
};

Fixture& fixture()
{
    // Built on the first call, which comes from a running benchmark and so after main has created
    // the application object.
    static Fixture f;
    return f;
}

void BM_LoadNetlistJson(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        // A new project per pass keeps earlier results out of the load; its destruction is timed
        // too.
        Project p;
        QString error;
        if (!loadNetlistJson(f.path, p, &error))
            state.SkipWithError(qPrintable(error));
        benchmark::DoNotOptimize(p.components.size());
    }
    state.counters["file_MB"] = QFileInfo(f.path).size() / 1e6;
}
BENCHMARK(BM_LoadNetlistJson)->Unit(benchmark::kMillisecond);

void BM_SaveNetlistJson(benchmark::State& state)
{
    Fixture& f = fixture();
    // Kept apart from the fixture's own file, which the load benchmark reads.
    const QString out = f.dir.filePath(QStringLiteral("out.netlist.json"));
    for (auto _ : state) {
        QString error;
        if (!f.project.saveNetlistJson(out, QString(), &error))
            state.SkipWithError(qPrintable(error));
    }
}
BENCHMARK(BM_SaveNetlistJson)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
