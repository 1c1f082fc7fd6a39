// Start-up with a large user library: `kelvora --load-test` of a small netlist, run as a process
// with a configuration folder holding a generated library of 20,000 (or 50,000) symbols in the
// user's symbols folder, against the same run with an empty configuration folder; and the editor's
// window up to its first paint (`--first-paint-quit`) with the library and without. The first
// start with the library (no part store yet) and the later ones are timed apart, in interleaved
// rounds, each keeping its fastest. The figures judged: a later start over the start without the
// library (target within 3), the window's first paint with the library over the one without
// (target within 3), and whether the first start rewrote the library file (it must not). Peak
// memory is each process's own (processrun.h).

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "processrun.h"

namespace {

const char* const kNetlist = KELVORA_SOURCE_DIR "/tests/cli/data/golden/inputs/divider.netlist.json";

// A library of `count` symbols as KiCad writes them: fields, a body and four pins each.
QByteArray libraryText(int count)
{
    QByteArray text = "(kicad_symbol_lib (version 20231120) (generator \"kicad_symbol_editor\")\n";
    text.reserve(qsizetype(count) * 1400);
    for (int i = 0; i < count; ++i) {
        const QByteArray name = "PART" + QByteArray::number(i);
        text += "  (symbol \"" + name + "\" (in_bom yes) (on_board yes)\n";
        const std::pair<const char*, QByteArray> fields[] = {
            {"Reference", "U"},
            {"Value", name},
            {"Footprint", "Package_SO:SOIC-8_3.9x4.9mm_P1.27mm"},
            {"Datasheet", "https://example.com/" + name + ".pdf"},
            {"Description", "Generated part " + QByteArray::number(i)},
        };
        for (const auto& [field, value] : fields)
            text += QByteArray("    (property \"") + field + "\" \"" + value +
                "\" (at 0 0 0) (effects (font (size 1.27 1.27)) hide))\n";
        text += "    (symbol \"" + name +
            "_0_1\" (rectangle (start -5.08 5.08) (end 5.08 -5.08) "
            "(stroke (width 0.254) (type default)) (fill (type background))))\n";
        text += "    (symbol \"" + name + "_1_1\"\n";
        for (int pin = 1; pin <= 4; ++pin) {
            const QByteArray y = QByteArray::number(3.81 - 2.54 * (pin - 1));
            text += "      (pin passive line (at -7.62 " + y + " 0) (length 2.54) (name \"P" + QByteArray::number(pin) +
                "\" (effects (font (size 1.27 1.27)))) (number \"" + QByteArray::number(pin) +
                "\" (effects (font (size 1.27 1.27)))))\n";
        }
        text += "    )\n  )\n";
    }
    return text + ")\n";
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray digestOf(const QString& path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    return file.open(QIODevice::ReadOnly) && hash.addData(&file) ? hash.result() : QByteArray();
}

// `kelvora` with `args` and its configuration and cache under `configHome`, on the offscreen
// platform.
benchprocess::Run startWith(const QString& configHome, const std::vector<std::string>& args)
{
    // The start snapshots go beside it: each round starts with none, as on a new machine.
    return benchprocess::runKelvoraIn(configHome.toStdString(), configHome.toStdString() + "/cache", args);
}

void BM_StartWithUserLibrary(benchmark::State& state)
{
    constexpr int kRounds = 3;
    const int symbols = int(state.range(0));
    QTemporaryDir dir;
    const QByteArray library = libraryText(symbols);
    const QString empty = dir.filePath(QStringLiteral("empty"));
    QDir().mkpath(empty);
    const std::vector<std::string> load{"--load-test", kNetlist};
    const std::vector<std::string> paint{"--no-recent", "--first-paint-quit"};
    double without = std::numeric_limits<double>::infinity();
    double first = without;
    double second = without;
    double paintWith = without;
    double paintWithout = without;
    double firstPeak = 0, secondPeak = 0, withoutPeak = 0, paintPeak = 0, paintWithoutPeak = 0;
    bool rewritten = false;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            // A fresh configuration folder each round: its first start has no part store yet.
            const QString home = dir.filePath(QStringLiteral("home%1").arg(round));
            const QString file = home + QStringLiteral("/Tavimet Systems/kelvora/symbols/Big.kicad_sym");
            if (!writeFile(file, library)) {
                state.SkipWithError("cannot write the generated library");
                return;
            }
            const QByteArray before = digestOf(file);
            const benchprocess::Run a = startWith(home, load);
            rewritten = rewritten || digestOf(file) != before;
            const benchprocess::Run b = startWith(home, load);
            const benchprocess::Run c = startWith(empty, load);
            const benchprocess::Run d = startWith(home, paint);
            const benchprocess::Run e = startWith(empty, paint);
            if (!a.ok || !b.ok || !c.ok || !d.ok || !e.ok) {
                state.SkipWithError("kelvora failed");
                return;
            }
            first = std::min(first, a.wallMs);
            second = std::min(second, b.wallMs);
            without = std::min(without, c.wallMs);
            paintWith = std::min(paintWith, d.wallMs);
            paintWithout = std::min(paintWithout, e.wallMs);
            firstPeak = std::max(firstPeak, a.peakMiB);
            secondPeak = std::max(secondPeak, b.peakMiB);
            withoutPeak = std::max(withoutPeak, c.peakMiB);
            paintPeak = std::max(paintPeak, d.peakMiB);
            paintWithoutPeak = std::max(paintWithoutPeak, e.peakMiB);
        }
    }
    state.counters["without_ms"] = without;
    state.counters["first_ms"] = first;
    state.counters["second_ms"] = second;
    state.counters["second_ratio"] = second / without;
    state.counters["first_ratio"] = first / without;
    state.counters["paint_ratio"] = paintWith / paintWithout;
    std::printf("\n%d symbols (%.1f MB): without %.0f ms (%.0f MiB), first start %.0f ms (%.0f MiB, ratio %.2f), "
                "later start %.0f ms (%.0f MiB, ratio %.2f, target within 3); window first paint %.0f ms (%.0f MiB) "
                "against %.0f ms (%.0f MiB) without, ratio %.2f (target within 3); library file rewritten by the "
                "first start: %s\n",
                symbols, library.size() / 1e6, without, withoutPeak, first, firstPeak, first / without, second,
                secondPeak, second / without, paintWith, paintPeak, paintWithout, paintWithoutPeak,
                paintWith / paintWithout, rewritten ? "yes" : "no");
    std::fflush(stdout);
}

} // namespace

BENCHMARK(BM_StartWithUserLibrary)->Arg(20000)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

BENCHMARK_MAIN();
