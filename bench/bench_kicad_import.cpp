// KiCad schematic imports as they grow, each through the road `--load-test` takes (read,
// staging accepted, preparation, landing on a sheet): generated sheets of 10,000 / 20,000 /
// 40,000 wires each carrying a label, and of 125 / 250 / 500 parts whose symbols only the file
// holds (their library is not installed, so each is kept in the user's library). Each size's
// processor time, best of three interleaved rounds, with its step per doubling: linear gives 2,
// and the target is 40,000 / 10,000 and 500 / 125 within 6 times. Parts that stack two pins at
// one point (5,000 / 10,000 / 20,000) are imported, and imported and exported, the same way.
// Then the generated sheet of the scale benchmarks (5,000 / 10,000 / 20,000 / 40,000 parts)
// written by the KiCad writer and read by `kelvora --load-test` as a process: its processor time
// with the step per doubling (target at most 2.1) and its peak memory against the file's size
// (target at most 6 times).
#include "generatedsheet.h"
#include "growthtable.h"
#include "processrun.h"
#include "threadclock.h"
#include "widgetbenchmain.h"

#include "cli/headlesssession.h"
#include "cli/loaddocument.h"
#include "io/kicadschexporter.h"
#include "model/project.h"
#include "session/acceptedstaging.h"
#include "session/importlanding.h"
#include "session/projectsession.h"
#include "symbols/configfolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <functional>

namespace {

QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

QString writeOnce(const QString& name, const std::function<QByteArray()>& text)
{
    const QString path = folder().filePath(name);
    if (!QFile::exists(path)) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(text()) < 0)
            qFatal("cannot write %s", qPrintable(path));
    }
    return path;
}

QByteArray mm(double v)
{
    return QByteArray::number(v, 'f', 2);
}

// Rows of 200 wires, each 10.16 mm long with a label of its own 2.54 mm in from its start.
QByteArray labelledWires(int count)
{
    QByteArray text = "(kicad_sch (version 20231120) (generator \"eeschema\") (paper \"A4\")\n (lib_symbols)\n";
    for (int i = 0; i < count; ++i) {
        const double x = (i % 200) * 12.7;
        const double y = (i / 200) * 5.08;
        text += " (wire (pts (xy " + mm(x) + " " + mm(y) + ") (xy " + mm(x + 10.16) + " " + mm(y) +
            ")) (stroke (width 0) (type default)))\n (label \"N" + QByteArray::number(i) + "\" (at " + mm(x + 2.54) +
            " " + mm(y) + " 0) (effects (font (size 1.27 1.27))))\n";
    }
    return text + ")\n";
}

// `count` two-pin parts, each of a symbol of its own from the library "NotInstalled".
QByteArray missingLibraryParts(int count)
{
    QByteArray text = "(kicad_sch (version 20231120) (generator \"eeschema\") (paper \"A4\")\n (lib_symbols\n";
    for (int i = 0; i < count; ++i) {
        const QByteArray name = "PART" + QByteArray::number(i);
        text += "  (symbol \"NotInstalled:" + name +
            "\" (property \"Reference\" \"U\" (at 0 0 0))"
            " (property \"Value\" \"" +
            name + "\" (at 0 0 0))\n   (symbol \"" + name +
            "_1_1\" (rectangle (start -2.54 2.54) (end 2.54 -2.54) (stroke (width 0.254)) (fill (type "
            "background)))\n    (pin passive line (at -5.08 0 0) (length 2.54) (name \"A\") (number \"1\"))\n"
            "    (pin passive line (at 5.08 0 180) (length 2.54) (name \"B\") (number \"2\"))))\n";
    }
    text += " )\n";
    for (int i = 0; i < count; ++i) {
        const double x = (i % 40) * 20.32 + 20;
        const double y = (i / 40) * 12.7 + 20;
        const QByteArray name = "PART" + QByteArray::number(i);
        text += " (symbol (lib_id \"NotInstalled:" + name + "\") (at " + mm(x) + " " + mm(y) +
            " 0) (unit 1)\n  (property \"Reference\" \"U" + QByteArray::number(i + 1) + "\" (at " + mm(x) + " " +
            mm(y - 5) + " 0)) (property \"Value\" \"" + name + "\" (at " + mm(x) + " " + mm(y + 5) + " 0)))\n";
    }
    return text + ")\n";
}

// `count` parts of one symbol that stacks its pins 2 and 3 at one point (as a ground pin over an
// exposed pad), each pin end named by a label of its own: two nets a part.
QByteArray stackedPinParts(int count)
{
    QByteArray text =
        "(kicad_sch (version 20231120) (generator \"eeschema\") (paper \"A4\")\n (lib_symbols\n"
        "  (symbol \"Stacked:PAD\" (property \"Reference\" \"U\" (at 0 0 0))"
        " (property \"Value\" \"PAD\" (at 0 0 0))\n   (symbol \"PAD_1_1\""
        " (rectangle (start -2.54 2.54) (end 2.54 -2.54) (stroke (width 0.254)) (fill (type background)))\n"
        "    (pin passive line (at -5.08 0 0) (length 2.54) (name \"A\") (number \"1\"))\n"
        "    (pin passive line (at 5.08 0 180) (length 2.54) (name \"G\") (number \"2\"))\n"
        "    (pin passive line (at 5.08 0 180) (length 2.54) (name \"G\") (number \"3\"))))\n )\n";
    for (int i = 0; i < count; ++i) {
        const double x = (i % 100) * 20.32 + 25.4;
        const double y = (i / 100) * 15.24 + 25.4;
        const QByteArray n = QByteArray::number(i + 1);
        text += " (symbol (lib_id \"Stacked:PAD\") (at " + mm(x) + " " + mm(y) +
            " 0) (unit 1)\n  (property \"Reference\" \"U" + n + "\" (at " + mm(x) + " " + mm(y - 5.08) +
            " 0)) (property \"Value\" \"PAD\" (at " + mm(x) + " " + mm(y + 5.08) + " 0)))\n (label \"A" + n +
            "\" (at " + mm(x - 5.08) + " " + mm(y) + " 0) (effects (font (size 1.27 1.27))))\n (label \"B" + n +
            "\" (at " + mm(x + 5.08) + " " + mm(y) + " 0) (effects (font (size 1.27 1.27))))\n";
    }
    return text + ")\n";
}

// One import in a fresh session, in processor milliseconds of this thread; -1 when it failed.
// The user's library starts empty each time, so every run keeps all its symbols anew.
double importOnce(const QString& path)
{
    QDir(userConfigFolder()).removeRecursively();
    HeadlessSession headless;
    const double start = threadCpuMs();
    QString error;
    if (!loadHeadlessDocument(headless.session(), path, &error)) {
        std::fprintf(stderr, "import failed: %s\n", qPrintable(error));
        return -1;
    }
    return threadCpuMs() - start;
}

// The import and then the KiCad export of what it read, in a fresh session: processor
// milliseconds of this thread, -1 when either failed.
double importAndExportOnce(const QString& path)
{
    QDir(userConfigFolder()).removeRecursively();
    HeadlessSession headless;
    QTemporaryDir out;
    const double start = threadCpuMs();
    QString error;
    QString notes;
    if (!loadHeadlessDocument(headless.session(), path, &error) ||
        !headless.session().exportKicad(out.path(), QStringLiteral("sheet"), &error, &notes)) {
        std::fprintf(stderr, "import or export failed: %s\n", qPrintable(error));
        return -1;
    }
    return threadCpuMs() - start;
}

// Each of `paths` (one per size) run by `runOnce`, best of three interleaved rounds, as a growth
// table.
void growthOf(benchmark::State& state, const char* what, const QList<int>& sizes, const QList<QString>& paths,
              double (*runOnce)(const QString&))
{
    QList<double> best;
    for (auto _ : state) {
        best = benchgrowth::bestOfRounds(sizes.size(), 3, [&](qsizetype i) { return runOnce(paths.at(i)); });
        if (best.isEmpty())
            state.SkipWithError("an import failed");
    }
    if (!best.isEmpty())
        benchgrowth::report(state, what, sizes, best, "cpu ms");
}

void growth(benchmark::State& state, const char* what, const QList<int>& sizes, const char* stem,
            QByteArray (*generate)(int), double (*runOnce)(const QString&) = importOnce)
{
    QList<QString> paths;
    for (const int n : sizes)
        paths.append(
            writeOnce(QStringLiteral("%1%2.kicad_sch").arg(QLatin1String(stem)).arg(n), [&] { return generate(n); }));
    growthOf(state, what, sizes, paths, runOnce);
}

void BM_LabelledWiresGrowth(benchmark::State& state)
{
    growth(state, "KiCad import of labelled wires (linear: step 2 per doubling; target 40,000 / 10,000 within 6)",
           {10000, 20000, 40000}, "wires", labelledWires);
}
BENCHMARK(BM_LabelledWiresGrowth)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_MissingLibraryGrowth(benchmark::State& state)
{
    growth(state,
           "KiCad import of parts whose library is not installed (linear: step 2 per doubling; target 500 / 125 "
           "within 6)",
           {125, 250, 500}, "missing", missingLibraryParts);
}
BENCHMARK(BM_MissingLibraryGrowth)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_StackedPinsGrowth(benchmark::State& state)
{
    growth(state, "KiCad import of parts with stacked pins (linear: step 2 per doubling)", {5000, 10000, 20000},
           "stacked", stackedPinParts);
}
BENCHMARK(BM_StackedPinsGrowth)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_StackedPinsExportGrowth(benchmark::State& state)
{
    growth(state, "KiCad import and export of parts with stacked pins (linear: step 2 per doubling)",
           {5000, 10000, 20000}, "stacked", stackedPinParts, importAndExportOnce);
}
BENCHMARK(BM_StackedPinsExportGrowth)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The generated sheet of `parts` parts as the KiCad writer writes it.
QString generatedKicadSheet(int parts)
{
    const QString stem = QStringLiteral("parts%1").arg(parts);
    const QString path = folder().filePath(stem + QStringLiteral(".kicad_sch"));
    if (QFile::exists(path))
        return path;
    Project sheet = benchsheet::makeSheet(parts);
    KicadSchExporter exporter;
    exporter.project = &sheet;
    exporter.library = &benchsheet::library();
    exporter.outDir = folder().path();
    exporter.baseName = stem;
    QString error;
    if (!exporter.exportTo(&error))
        qFatal("cannot write the generated KiCad sheet: %s", qPrintable(error));
    return path;
}

// The generated sheet imported into a session, then imported again merging into the same sheet
// (every reference and net name is taken): processor milliseconds of this thread of the second
// import, -1 when either failed.
double mergeOnce(const QString& path)
{
    QDir(userConfigFolder()).removeRecursively();
    HeadlessSession headless;
    QString error;
    if (!loadHeadlessDocument(headless.session(), path, &error)) {
        std::fprintf(stderr, "import failed: %s\n", qPrintable(error));
        return -1;
    }
    const double start = threadCpuMs();
    ImportLanding landing(headless.session());
    landing.staging = [&headless](Project* importSet, const QString&, QString* why) {
        return acceptStagedRows(importSet, headless.session().libraries(), why) ? ImportOutcome::Done
                                                                                : ImportOutcome::Failed;
    };
    landing.chooseDestination = [](const QStringList&, const QString&, ImportDestination* choice) {
        *choice = ImportDestination{ImportDestination::Merge, 0, {}};
        return true;
    };
    Project importSet;
    QString notes;
    if (!landing.readSchematic(path, &importSet, &notes, &error) ||
        landing.runImport(&importSet, QStringLiteral("again"), QString(), &error) != ImportOutcome::Done) {
        std::fprintf(stderr, "merge failed: %s\n", qPrintable(error));
        return -1;
    }
    return threadCpuMs() - start;
}

void BM_MergeGrowth(benchmark::State& state)
{
    const QList<int> sizes{2500, 5000, 10000};
    QList<QString> paths;
    for (const int n : sizes)
        paths.append(generatedKicadSheet(n));
    growthOf(state,
             "KiCad import of the generated sheet merged into a sheet that holds it already (linear: step 2 per "
             "doubling)",
             sizes, paths, mergeOnce);
}
BENCHMARK(BM_MergeGrowth)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_GeneratedSheetGrowth(benchmark::State& state)
{
    const QList<int> sizes{5000, 10000, 20000, 40000};
    QList<QString> paths;
    for (const int n : sizes)
        paths.append(generatedKicadSheet(n));
    QList<double> peak(sizes.size(), 0.0);
    QList<double> best;
    for (auto _ : state) {
        best = benchgrowth::bestOfRounds(sizes.size(), 3, [&](qsizetype i) {
            const benchprocess::Run run = benchprocess::runKelvora({"--load-test", paths.at(i).toStdString()});
            peak[i] = std::max(peak[i], run.peakMiB);
            return run.ok ? run.cpuMs : -1.0;
        });
        if (best.isEmpty())
            state.SkipWithError("kelvora --load-test failed on a generated sheet");
    }
    if (best.isEmpty())
        return;
    benchgrowth::report(state,
                        "KiCad import of the generated sheet, `kelvora --load-test` as a process (linear: step 2 per "
                        "doubling; target at most 2.1)",
                        sizes, best, "cpu ms");
    std::printf("%12s %12s %12s %8s\n", "size", "file MiB", "peak MiB", "x file");
    for (qsizetype i = 0; i < sizes.size(); ++i) {
        const double fileMiB = double(QFileInfo(paths.at(i)).size()) / (1024.0 * 1024.0);
        state.counters[QStringLiteral("peak_MiB_%1").arg(sizes.at(i)).toStdString()] = peak.at(i);
        std::printf("%12d %12.1f %12.1f %8.2f\n", sizes.at(i), fileMiB, peak.at(i), peak.at(i) / fileMiB);
    }
    std::fflush(stdout);
}
BENCHMARK(BM_GeneratedSheetGrowth)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // The user's library and settings of these runs stay in a folder of their own.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
    return runWidgetBenchmarks(argc, argv);
}
