// LTspice import of a generated 2,000-part schematic, and the SPICE netlist of the same size.
// Growth: a drawing of overlapping collinear wires and a series chain of resistors at 10x and
// 100x the smallest size. Near-linear readers give ratios of about 10 and 100.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPoint>
#include <QTemporaryDir>

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <limits>

#include "growthtable.h"
#include "io/ltspiceascimporter.h"
#include "io/spicenetimporter.h"
#include "model/project.h"
#include "processrun.h"
#include "threadclock.h"

namespace {

constexpr int kParts = 2000;
constexpr int kColumns = 50;

// Where LTspice draws a pin of a symbol placed at `at` in `orientation` (index 0..7: R0, R90,
// R180, R270, M0, M90, M180, M270).
QPoint pinAt(QPoint at, int orientation, const LtspicePinInfo& pin)
{
    int dx = int(pin.dx);
    int dy = int(pin.dy);
    for (int r = 0; r < orientation % 4; ++r)
        std::tie(dx, dy) = std::pair(-dy, dx);
    if (orientation >= 4)
        dx = -dx;
    return at + QPoint(dx, dy);
}

// Parts of eight kinds in every orientation on a 50-column grid; each part's first pin wired
// through an elbow to the next part's last pin, every other pin to a flag (ground on every
// tenth part, else a row label that joins the wire groups of a row).
QByteArray makeAsc()
{
    static const char* const kinds[] = {"res", "cap", "ind", "diode", "LED", "npn", "nmos", "voltage"};
    static const char* const orientations[] = {"R0", "R90", "R180", "R270", "M0", "M90", "M180", "M270"};
    QByteArray text = "Version 4\nSHEET 1 12800 10240\n";
    QList<QList<QPoint>> pins;
    for (int i = 0; i < kParts; ++i) {
        const QPoint at(256 * (i % kColumns), 256 * (i / kColumns));
        const int o = (i / 8) % 8;
        const LtspiceSymbolInfo& info = ltspiceSymbolInfo(QString::fromLatin1(kinds[i % 8]));
        QList<QPoint> points;
        for (const LtspicePinInfo& p : info.pins)
            points.append(pinAt(at, o, p));
        pins.append(points);
        text += "SYMBOL " + QByteArray(kinds[i % 8]) + ' ' + QByteArray::number(at.x()) + ' ' +
            QByteArray::number(at.y()) + ' ' + orientations[o] + "\nWINDOW 0 36 40 Left 2\nSYMATTR InstName X" +
            QByteArray::number(i) + "\nSYMATTR Value 1k\n";
    }
    const auto wire = [&](QPoint a, QPoint b) {
        text += "WIRE " + QByteArray::number(a.x()) + ' ' + QByteArray::number(a.y()) + ' ' +
            QByteArray::number(b.x()) + ' ' + QByteArray::number(b.y()) + '\n';
    };
    for (int i = 0; i + 1 < kParts; ++i) {
        const QPoint a = pins[i].first();
        const QPoint b = pins[i + 1].last();
        wire(a, {b.x(), a.y()});
        wire({b.x(), a.y()}, b);
    }
    for (int i = 0; i < kParts; ++i) {
        for (int k = 1; k + 1 < pins[i].size(); ++k) {
            const QPoint p = pins[i][k];
            wire(p, p + QPoint(0, 8));
            text += "FLAG " + QByteArray::number(p.x()) + ' ' + QByteArray::number(p.y() + 8) + ' ' +
                (i % 10 == 0 ? QByteArray("0") : "ROW" + QByteArray::number(i / kColumns)) + '\n';
        }
    }
    return text;
}

QByteArray makeNet()
{
    QByteArray text = "* generated\n";
    for (int i = 0; i < kParts; ++i) {
        const QByteArray a = "N" + QByteArray::number(i);
        const QByteArray b = "N" + QByteArray::number(i + 1);
        switch (i % 4) {
        case 0:
            text += "R" + QByteArray::number(i) + ' ' + a + ' ' + b + " 1k\n";
            break;
        case 1:
            text += "C" + QByteArray::number(i) + ' ' + a + " 0 1n\n";
            break;
        case 2:
            text += "Q" + QByteArray::number(i) + ' ' + a + ' ' + b + " 0 QN\n";
            break;
        default:
            text += "M" + QByteArray::number(i) + ' ' + a + ' ' + b + " 0 0 NMOS L=1u\n";
            break;
        }
    }
    return text + ".end\n";
}

struct Files
{
    QTemporaryDir dir;
    QString asc;
    QString net;

    Files()
    {
        asc = dir.filePath(QStringLiteral("big.asc"));
        net = dir.filePath(QStringLiteral("big.net"));
        for (const auto& [path, bytes] : {std::pair(asc, makeAsc()), std::pair(net, makeNet())}) {
            QFile f(path);
            if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
                qFatal("cannot write %s", qPrintable(path));
        }
    }
};

Files& files()
{
    static Files f;
    return f;
}

void BM_ImportLtspiceAsc2000(benchmark::State& state)
{
    const QString path = files().asc;
    for (auto _ : state) {
        Project project;
        QString error;
        if (!importLtspiceAsc(path, &project, &error))
            state.SkipWithError(qPrintable(error));
        benchmark::DoNotOptimize(project.nets.size());
    }
    state.counters["file_MB"] = QFileInfo(path).size() / 1e6;
}
BENCHMARK(BM_ImportLtspiceAsc2000)->Unit(benchmark::kMillisecond);

void BM_ImportSpiceNet2000(benchmark::State& state)
{
    const QString path = files().net;
    for (auto _ : state) {
        Project project;
        QString error;
        if (!importLtspiceNet(path, &project, &error))
            state.SkipWithError(qPrintable(error));
        benchmark::DoNotOptimize(project.nets.size());
    }
}
BENCHMARK(BM_ImportSpiceNet2000)->Unit(benchmark::kMillisecond);

// Each size written once, then read in three interleaved rounds keeping each size's fastest
// (processor time), the smaller sizes several times a round so that their best is not one
// unlucky run on a loaded machine. The page faults of each size's fastest read are printed
// beside the table: where a step is above 10, they tell whether the memory grew faster than the
// input.
void growth(benchmark::State& state, const char* what, const QList<int>& sizes,
            const std::function<QByteArray(int)>& make,
            const std::function<bool(const QString&, Project*, QString*)>& import)
{
    QTemporaryDir dir;
    QStringList paths;
    for (const int size : sizes) {
        paths.append(dir.filePath(QStringLiteral("growth%1").arg(size)));
        QFile f(paths.last());
        const QByteArray bytes = make(size);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(paths.last()));
    }
    QList<double> best;
    QList<long> faults(sizes.size(), 0);
    QString error;
    for (auto _ : state) {
        best = benchgrowth::bestOfRounds(sizes.size(), 3, [&](qsizetype i) {
            double fastest = std::numeric_limits<double>::infinity();
            for (int repeat = std::clamp(sizes.last() / sizes.at(i), 1, 10); repeat > 0; --repeat) {
                // The heap handed back first: a size read after a larger one would otherwise
                // reuse pages that one faulted in, and the small sizes would be timed warm
                // against a large one timed cold.
                malloc_trim(0);
                Project project;
                const long faultsBefore = threadPageFaults();
                const double start = threadCpuMs();
                if (!import(paths.at(i), &project, &error))
                    return -1.0;
                const double ms = threadCpuMs() - start;
                if (ms < fastest) {
                    fastest = ms;
                    faults[i] = threadPageFaults() - faultsBefore;
                }
            }
            return fastest;
        });
    }
    if (best.isEmpty()) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    benchgrowth::report(state, what, sizes, best, "cpu ms");
    std::printf("%12s %12s %8s\n", "size", "page faults", "step");
    for (qsizetype i = 0; i < sizes.size(); ++i) {
        state.counters[QStringLiteral("faults_%1").arg(sizes.at(i)).toStdString()] = double(faults.at(i));
        std::printf("%12d %12ld %8.2f\n", sizes.at(i), faults.at(i),
                    i > 0 && faults.at(i - 1) > 0 ? double(faults.at(i)) / double(faults.at(i - 1)) : 1.0);
    }
    std::fflush(stdout);
}

// Wires in lines of 10,000, each overlapping the next by half: every end lies inside another
// wire. Lines keep the coordinates within what a drawing may hold.
QByteArray collinearWires(int wires)
{
    QByteArray text = "Version 4\nSHEET 1 880 680\n";
    for (int i = 0; i < wires; ++i) {
        const QByteArray x = QByteArray::number(16 * (i % 10000));
        const QByteArray y = QByteArray::number(16 * (i / 10000));
        text += "WIRE " + x + " " + y + " " + QByteArray::number(16 * (i % 10000) + 32) + " " + y + "\n";
    }
    return text + "SYMBOL res 0 -16 R0\nSYMATTR InstName R1\n";
}

QByteArray seriesChain(int parts)
{
    QByteArray text = "* series chain\n";
    for (int i = 0; i < parts; ++i)
        text +=
            "R" + QByteArray::number(i + 1) + " n" + QByteArray::number(i) + " n" + QByteArray::number(i + 1) + " 1k\n";
    return text + ".end\n";
}

void BM_CollinearWireGrowth(benchmark::State& state)
{
    growth(state, "LTspice .asc, overlapping collinear wires, the reader alone (linear: ratios 10 and 100)",
           {10000, 100000, 1000000}, collinearWires, [](const QString& path, Project* project, QString* error) {
               return importLtspiceAsc(path, project, error);
           });
}
BENCHMARK(BM_CollinearWireGrowth)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_SeriesChainGrowth(benchmark::State& state)
{
    growth(state, "SPICE netlist, series chain of resistors (near-linear: ratios about 10 and 100)",
           {5000, 50000, 500000}, seriesChain, importLtspiceNet);
}
BENCHMARK(BM_SeriesChainGrowth)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The same drawings of 100,000 and 1,000,000 wires through `kelvora --load-test` as a process
// (read, import road, the sheet's report), as a user's headless run takes them: processor time
// of each size's best of three interleaved runs; target 1,000,000 / 100,000 within 11.
void BM_CollinearWireLoadTestGrowth(benchmark::State& state)
{
    const QList<int> sizes{100000, 1000000};
    QTemporaryDir dir;
    QList<std::string> paths;
    for (const int size : sizes) {
        const QString path = dir.filePath(QStringLiteral("wires%1.asc").arg(size));
        QFile f(path);
        const QByteArray bytes = collinearWires(size);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
        paths.append(path.toStdString());
    }
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
    QList<double> best;
    for (auto _ : state) {
        best = benchgrowth::bestOfRounds(sizes.size(), 3, [&](qsizetype i) {
            const benchprocess::Run run = benchprocess::runKelvora({"--load-test", paths.at(i)});
            return run.ok ? run.cpuMs : -1.0;
        });
        if (best.isEmpty())
            state.SkipWithError("kelvora --load-test failed on a drawing of wires");
    }
    if (!best.isEmpty())
        benchgrowth::report(state, "LTspice .asc, overlapping collinear wires, `kelvora --load-test` as a process",
                            sizes, best, "cpu ms");
}
BENCHMARK(BM_CollinearWireLoadTestGrowth)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
