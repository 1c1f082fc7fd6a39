// Loads the installed KiCad symbol set through SymbolLibrary and reports throughput and peak
// memory. Target: the whole set (about 100 MB) within twice the floor, a bare pass that reads
// every file and splits it into tokens (parentheses, quoted strings, atoms) on one thread and
// builds nothing; and a peak resident size under the size of the files. held_MB is what the
// loaded records keep. The load and the floor alternate; each keeps its fastest run, and the
// ratio of the two is printed.
#include "symbols/snode.h"
#include "symbols/symbollibrary.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include <malloc.h>
#include <sys/resource.h>

namespace {

const QString kicadSymbols = QStringLiteral("/usr/share/kicad/symbols");

QFileInfoList libraryFiles()
{
    return QDir(kicadSymbols).entryInfoList({QStringLiteral("*.kicad_sym")}, QDir::Files);
}

int64_t totalBytes(const QFileInfoList& files)
{
    int64_t total = 0;
    for (const QFileInfo& f : files)
        total += f.size();
    return total;
}

// Resident-set figures of this process from /proc/self/status, in kB.
int64_t procStatusKb(const char* key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Processor time of every thread of this process so far, in milliseconds, and its page faults.
struct ProcessUsage
{
    double cpuMs = 0;
    long pageFaults = 0;
};

ProcessUsage processUsage()
{
    struct rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    return {ms(usage.ru_utime) + ms(usage.ru_stime), usage.ru_minflt + usage.ru_majflt};
}

// Bytes the allocator has handed out and not had back, over every arena.
int64_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return int64_t(info.uordblks + info.hblkhd);
}

void reportMemory(benchmark::State& state, int64_t bytes, int64_t rssBeforeKb, int64_t rssLoadedKb, int64_t recordBytes,
                  int64_t peakKb)
{
    const double mb = 1024.0 * 1024.0;
    const double peak = double(peakKb) * 1024.0;
    state.counters["files_MB"] = double(bytes) / mb;
    state.counters["MB_per_s"] = benchmark::Counter(double(bytes) / mb, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["peak_MB"] = peak / mb;
    state.counters["peak_over_files"] = peak / double(bytes);
    state.counters["peak_growth_MB"] = (peak - double(rssBeforeKb) * 1024.0) / mb;
    // What the loaded records keep, against what the load needed at its peak.
    state.counters["held_MB"] = double(rssLoadedKb - rssBeforeKb) * 1024.0 / mb;
    state.counters["records_MB"] = double(recordBytes) / mb;
}

// Reads `path` and counts its S-expression tokens; -1 when it cannot be read.
qint64 readAndTokenise(const QString& path, QByteArray& buffer)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    buffer.resize(file.size());
    const qint64 got = file.read(buffer.data(), buffer.size());
    if (got < 0)
        return -1;
    const char* p = buffer.constData();
    const char* end = p + got;
    qint64 tokens = 0;
    while (p < end) {
        const char c = *p;
        if (c == '(' || c == ')') {
            ++tokens;
            ++p;
        } else if (c == ' ' || c == '\n' || c == '\t' || c == '\r') {
            ++p;
        } else if (c == '"') {
            ++p;
            while (p < end && *p != '"')
                p += *p == '\\' ? 2 : 1;
            ++p;
            ++tokens;
        } else {
            while (p < end && *p != '(' && *p != ')' && *p != ' ' && *p != '\n' && *p != '\t' && *p != '\r')
                ++p;
            ++tokens;
        }
    }
    return tokens;
}

// The whole set read and tokenised once on this thread: the floor of any load. Milliseconds.
double floorPassMs(const QFileInfoList& files, qint64* tokens)
{
    QByteArray buffer;
    const auto start = std::chrono::steady_clock::now();
    qint64 total = 0;
    for (const QFileInfo& f : files)
        total += std::max<qint64>(readAndTokenise(f.absoluteFilePath(), buffer), 0);
    *tokens = total;
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The first load of the process, timed by the benchmark that runs first: no heap is left yet from
// an earlier load, as in the program. Milliseconds; 0 until measured.
double firstLoadMs = 0;

void BM_SymbolLibraryLoadKiCadSet(benchmark::State& state)
{
    const QFileInfoList files = libraryFiles();
    if (files.isEmpty()) {
        state.SkipWithError("KiCad symbol libraries not installed in /usr/share/kicad/symbols");
        return;
    }
    const int64_t bytes = totalBytes(files);
    const int64_t rssBefore = procStatusKb("VmRSS");
    qsizetype count = 0;
    int64_t rssLoaded = rssBefore;
    int64_t recordBytes = 0;
    // The peak of the first load, in a process that has loaded nothing yet, as the program's is
    // (this benchmark runs first); later loads start from a heap the previous one left.
    int64_t peakKb = -1;
    for (auto _ : state) {
        const int64_t heapBefore = heapInUse();
        const auto start = std::chrono::steady_clock::now();
        SymbolLibrary library;
        QString error;
        if (!library.loadDirectory(kicadSymbols, &error) || !error.isEmpty()) {
            state.SkipWithError(qPrintable(error));
            return;
        }
        if (firstLoadMs == 0)
            firstLoadMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        count = library.symbols().size();
        benchmark::DoNotOptimize(library.find(QStringLiteral("Device:R")));
        rssLoaded = std::max(rssLoaded, procStatusKb("VmRSS"));
        recordBytes = heapInUse() - heapBefore;
        if (peakKb < 0)
            peakKb = procStatusKb("VmHWM");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
    state.counters["symbols"] = double(count);
    state.counters["first_load_ms"] = firstLoadMs;
    reportMemory(state, bytes, rssBefore, rssLoaded, recordBytes, peakKb);
}
BENCHMARK(BM_SymbolLibraryLoadKiCadSet)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_LoadAgainstReadAndTokenise(benchmark::State& state)
{
    const QFileInfoList files = libraryFiles();
    if (files.isEmpty()) {
        state.SkipWithError("KiCad symbol libraries not installed in /usr/share/kicad/symbols");
        return;
    }
    double loadMs = 1e300, floorMs = 1e300;
    ProcessUsage loadUsage{1e300, 0};
    qint64 tokens = 0;
    for (auto _ : state) {
        for (int round = 0; round < 3; ++round) {
            floorMs = std::min(floorMs, floorPassMs(files, &tokens));
            const ProcessUsage before = processUsage();
            const auto start = std::chrono::steady_clock::now();
            SymbolLibrary library;
            QString error;
            if (!library.loadDirectory(kicadSymbols, &error)) {
                state.SkipWithError(qPrintable(error));
                return;
            }
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            const ProcessUsage after = processUsage();
            if (ms < loadMs)
                loadUsage = {after.cpuMs - before.cpuMs, after.pageFaults - before.pageFaults};
            loadMs = std::min(loadMs, ms);
        }
    }
    std::printf("\nread and tokenise %.0f ms (%lld tokens), load %.0f ms, ratio %.2f (target 2); the load's processor "
                "time over all its threads %.0f ms, page faults %ld\n",
                floorMs, static_cast<long long>(tokens), loadMs, loadMs / floorMs, loadUsage.cpuMs,
                loadUsage.pageFaults);
    if (firstLoadMs > 0)
        std::printf("first load of the process %.0f ms, ratio %.2f\n", firstLoadMs, firstLoadMs / floorMs);
    state.counters["floor_ms"] = floorMs;
    state.counters["load_ms"] = loadMs;
    state.counters["ratio"] = loadMs / floorMs;
    state.counters["load_cpu_ms"] = loadUsage.cpuMs;
}
BENCHMARK(BM_LoadAgainstReadAndTokenise)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The S-expression tree alone, to tell parser time from record-building time.
void BM_SexprParseKiCadSet(benchmark::State& state)
{
    const QFileInfoList files = libraryFiles();
    if (files.isEmpty()) {
        state.SkipWithError("KiCad symbol libraries not installed in /usr/share/kicad/symbols");
        return;
    }
    const int64_t bytes = totalBytes(files);
    for (auto _ : state) {
        for (const QFileInfo& f : files) {
            SNode root;
            QString error;
            if (!SNode::parseFile(f.absoluteFilePath(), root, &error)) {
                state.SkipWithError(qPrintable(error));
                return;
            }
            benchmark::DoNotOptimize(root.children.size());
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
}
BENCHMARK(BM_SexprParseKiCadSet)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

BENCHMARK_MAIN();
