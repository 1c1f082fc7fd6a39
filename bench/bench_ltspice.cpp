// LTspice import of a generated 2,000-part schematic, and the SPICE netlist of the same size.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPoint>
#include <QTemporaryDir>

#include "io/ltspiceascimporter.h"
#include "io/spicenetimporter.h"
#include "model/project.h"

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

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
