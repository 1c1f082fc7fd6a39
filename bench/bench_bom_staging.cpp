// Staging a generated 1,000-part BOM read from CSV against the shipped Device library,
// resolving every row without a fetch, and placing it on a sheet. Target: stage and import
// together under 2 s.
#include "bom/bomimporterdialog.h"
#include "bom/stagedbom.h"
#include "bom/stagedrowresolver.h"
#include "widgetbenchmain.h"

#include "mainwindow/bomstagingcontroller.h"
#include "mainwindow/importlanding.h"
#include "mainwindow/projectsession.h"
#include "model/bomcsv.h"
#include "model/project.h"
#include "symbols/libraryworkspace.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

struct Kind
{
    const char* cls;
    const char* prefix;
    int values; // distinct values among the parts of this kind
};

const Kind kKinds[] = {
    {"resistor", "R", 60},  {"resistor", "R", 60}, {"resistor", "R", 60},  {"capacitor", "C", 40},
    {"capacitor", "C", 40}, {"inductor", "L", 8},  {"diode-uni", "D", 6},  {"led", "D", 4},
    {"npn", "Q", 5},        {"ic", "U", 30},       {"connector", "J", 10}, {"gnd", "#PWR", 1},
    {"pwr", "#PWR", 4},
};

// A sheet BOM of `count` parts; like parts share a class and value, so rows group as in a real
// board (about 290 rows for 1,000 parts).
QByteArray generatedBom(int count)
{
    QByteArray csv = "Reference,Class,Value,MPN,Symbol,Library,Footprint,Description,Datasheet,MfgId,Website,X,Y,"
                     "Rotation,Mirrored\n";
    QHash<QString, int> numbers;
    for (int i = 0; i < count; ++i) {
        const Kind& kind = kKinds[i % std::size(kKinds)];
        const QString prefix = QString::fromLatin1(kind.prefix);
        const int n = ++numbers[prefix];
        const int v = (i * 7919) % kind.values;
        QString value;
        if (QLatin1String(kind.cls) == QLatin1String("gnd"))
            value = QStringLiteral("GND");
        else if (QLatin1String(kind.cls) == QLatin1String("pwr"))
            value = QStringLiteral("+%1V").arg(v + 1);
        else if (QLatin1String(kind.cls) == QLatin1String("capacitor"))
            value = QStringLiteral("%1n|%2V").arg(v + 1).arg(16 + v % 3 * 9);
        else
            value = QStringLiteral("%1k%2").arg(v + 1).arg(v % 10);
        csv += QStringLiteral("%1%2,%3,\"%4\",,,,,,,,,,,,\n")
                   .arg(prefix)
                   .arg(n)
                   .arg(QLatin1String(kind.cls), value)
                   .toUtf8();
    }
    return csv;
}

// The shipped configuration copied into a temporary installation, loaded once.
struct Installation
{
    QTemporaryDir dir;
    std::unique_ptr<LibraryWorkspace> workspace;
    QString bomPath;

    Installation()
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.filePath(QStringLiteral("settings")));
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.filePath(QStringLiteral("settings")));
        const QString source = QStringLiteral(KELVORA_SOURCE_DIR "/config");
        QDirIterator it(source, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            const QString target = dir.filePath(QStringLiteral("app/config/") + QDir(source).relativeFilePath(file));
            QDir().mkpath(QFileInfo(target).absolutePath());
            QFile::copy(file, target);
        }
        workspace = std::make_unique<LibraryWorkspace>(dir.filePath(QStringLiteral("app")));
        workspace->setSystemSymbolFolders({});
        workspace->loadSymbolLibraries();
        bomPath = dir.filePath(QStringLiteral("board.csv"));
        QFile bom(bomPath);
        if (!bom.open(QIODevice::WriteOnly) || bom.write(generatedBom(1000)) < 0)
            qFatal("cannot write the generated BOM");
    }
};

Installation& installation()
{
    static Installation once;
    return once;
}

Project readBom()
{
    Project set;
    int added = 0;
    if (!importBomListCsv(installation().bomPath, set, &added, nullptr) || added != 1000)
        qFatal("the generated BOM did not read back");
    return set;
}

// As after the dialog was shown and closed: its pending events ran before it goes.
void discard(std::unique_ptr<BomImporterDialog> dialog)
{
    QCoreApplication::processEvents();
    dialog.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The rows alone, without the table.
void BM_StageRows(benchmark::State& state)
{
    Installation& inst = installation();
    for (auto _ : state) {
        const Project set = readBom();
        StagedBom staging(inst.workspace->library());
        staging.loadRows(&set);
        benchmark::DoNotOptimize(staging.rows.size());
    }
}
BENCHMARK(BM_StageRows)->Unit(benchmark::kMillisecond);

// What the user waits for before the staging dialog shows: the CSV read, the rows and the table.
void BM_StageDialog(benchmark::State& state)
{
    Installation& inst = installation();
    const QStringList libraries = LibraryWorkspace::onDiskLibraryNames(inst.dir.filePath(QStringLiteral("app")));
    for (auto _ : state) {
        const Project set = readBom();
        auto dialog = std::make_unique<BomImporterDialog>(&set, inst.workspace->library(), libraries);
        state.counters["rows"] = double(dialog->currentRows().size());
        state.PauseTiming();
        discard(std::move(dialog));
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StageDialog)->Unit(benchmark::kMillisecond);

// Staging, then resolving every row as Import does, without any fetch: power rows get their
// local power symbols, the other rows are placed on their Device symbols.
void BM_StageAndResolve(benchmark::State& state)
{
    Installation& inst = installation();
    const QStringList libraries = LibraryWorkspace::onDiskLibraryNames(inst.dir.filePath(QStringLiteral("app")));
    for (auto _ : state) {
        Project set = readBom();
        auto dialog = std::make_unique<BomImporterDialog>(&set, inst.workspace->library(), libraries);
        auto* resolver = new StagedRowResolver(dialog.get(), inst.workspace.get());
        if (!resolver->fetchAll())
            state.SkipWithError("a row did not resolve");
        dialog->applyToImportSet(&set);
        benchmark::DoNotOptimize(set.components.size());
        state.PauseTiming();
        discard(std::move(dialog));
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StageAndResolve)->Unit(benchmark::kMillisecond);

// The whole road of File > Import > BOM: the staging dialog, Import (every row resolved, the
// staging file kept beside the project meanwhile), preparation, and the rows merged into the
// first sheet.
void BM_ImportIntoSheet(benchmark::State& state)
{
    Installation& inst = installation();
    ProjectSession::setApplicationFolder(inst.dir.filePath(QStringLiteral("app")));
    for (auto _ : state) {
        state.PauseTiming();
        ProjectSession session;
        session.libraries().setSystemSymbolFolders({});
        session.libraries().loadSymbolLibraries();
        session.newProject();
        QString error;
        if (!session.saveAs(inst.dir.filePath(QStringLiteral("board.scprj")), &error))
            state.SkipWithError("cannot save the project");
        ImportLanding landing(session);
        landing.chooseDestination = [](const QStringList&, const QString&, ImportDestination* choice) {
            *choice = ImportDestination{ImportDestination::Merge, 0, {}};
            return true;
        };
        BomStagingController controller(nullptr, session, landing);
        QObject::connect(&controller, &BomStagingController::stagingDialogOpened, [](BomImporterDialog* dialog) {
            QTimer::singleShot(0, dialog, [dialog] { emit dialog->importRequested(); });
        });
        state.ResumeTiming();

        Project set = readBom();
        if (!controller.runImport(&set, QStringLiteral("board"), &error))
            state.SkipWithError("the import did not land");
        state.counters["placed"] = double(session.project()->components.size());

        state.PauseTiming();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    ProjectSession::setApplicationFolder(QString());
}
BENCHMARK(BM_ImportIntoSheet)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return runWidgetBenchmarks(argc, argv);
}
