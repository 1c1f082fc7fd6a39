// Start-up with a large user library: `kelvora --load-test` of a small netlist, run as a process
// with a configuration folder holding a generated library of 20,000 (or 50,000) symbols in the
// user's symbols folder, against the same run with an empty configuration folder. The first start
// with the library (no part store yet) and the second are timed apart, in interleaved rounds, each
// keeping its fastest. The figures judged: the second start over the start without the library
// (target within 3), and whether the first start rewrote the library file (it must not).

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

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

struct Run
{
    double ms = -1;
    double peakMiB = 0;
};

// `kelvora --load-test` of the small netlist with its configuration and cache under `configHome`.
Run startWith(const QString& configHome)
{
    const std::string program = (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "kelvora").string();
    const std::string netlist = kNetlist;
    std::vector<char*> argv{const_cast<char*>(program.c_str()), const_cast<char*>("--load-test"),
                            const_cast<char*>(netlist.c_str()), nullptr};
    std::vector<std::string> variables;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (entry.rfind("XDG_CONFIG_HOME=", 0) != 0 && entry.rfind("XDG_CACHE_HOME=", 0) != 0 &&
            entry.rfind("QT_QPA_PLATFORM=", 0) != 0)
            variables.push_back(entry);
    }
    variables.push_back("XDG_CONFIG_HOME=" + configHome.toStdString());
    // The start snapshots go beside it: each round starts with none, as on a new machine.
    variables.push_back("XDG_CACHE_HOME=" + configHome.toStdString() + "/cache");
    variables.push_back("QT_QPA_PLATFORM=offscreen");
    std::vector<char*> envp;
    for (std::string& v : variables)
        envp.push_back(v.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    Run run;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0) {
        int status = 0;
        rusage usage{};
        if (wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
            run.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            run.peakMiB = usage.ru_maxrss / 1024.0;
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    return run;
}

void BM_StartWithUserLibrary(benchmark::State& state)
{
    constexpr int kRounds = 3;
    const int symbols = int(state.range(0));
    QTemporaryDir dir;
    const QByteArray library = libraryText(symbols);
    const QString empty = dir.filePath(QStringLiteral("empty"));
    QDir().mkpath(empty);
    double without = std::numeric_limits<double>::infinity();
    double first = without;
    double second = without;
    double firstPeak = 0, secondPeak = 0, withoutPeak = 0;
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
            const Run a = startWith(home);
            rewritten = rewritten || digestOf(file) != before;
            const Run b = startWith(home);
            const Run c = startWith(empty);
            if (a.ms < 0 || b.ms < 0 || c.ms < 0) {
                state.SkipWithError("kelvora failed");
                return;
            }
            first = std::min(first, a.ms);
            second = std::min(second, b.ms);
            without = std::min(without, c.ms);
            firstPeak = std::max(firstPeak, a.peakMiB);
            secondPeak = std::max(secondPeak, b.peakMiB);
            withoutPeak = std::max(withoutPeak, c.peakMiB);
        }
    }
    state.counters["without_ms"] = without;
    state.counters["first_ms"] = first;
    state.counters["second_ms"] = second;
    state.counters["second_ratio"] = second / without;
    state.counters["first_ratio"] = first / without;
    std::printf("\n%d symbols (%.1f MB): without %.0f ms (%.0f MiB), first start %.0f ms (%.0f MiB, ratio %.2f), "
                "second start %.0f ms (%.0f MiB, ratio %.2f, target within 3); library file rewritten by the first "
                "start: %s\n",
                symbols, library.size() / 1e6, without, withoutPeak, first, firstPeak, first / without, second,
                secondPeak, second / without, rewritten ? "yes" : "no");
    std::fflush(stdout);
}

} // namespace

BENCHMARK(BM_StartWithUserLibrary)->Arg(20000)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

BENCHMARK_MAIN();
