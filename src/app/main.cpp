// Process entry of kelvora: one pass over the arguments, then exactly one run.
#include "cli/appidentity.h"
#include "cli/commandline.h"
#include "cli/importltspicemode.h"
#include "cli/loadsaveexportmode.h"
#include "cli/measuregriddriftmode.h"
#include "cli/measurepindriftmode.h"
#include "cli/openprojectmode.h"
#include "cli/partlookupmodes.h"
#include "cli/phase3testmode.h"
#include "cli/rewritesymbolmode.h"
#include "guihooks/guistartup.h"
#include "guihooks/loadtestmode.h"
#include "mainwindow/appicon.h"
#include "model/outofmemory.h"
#include "model/prefaultedheap.h"

#include "fetch/cseprovider.h"
#include "fetch/secretsstore.h"
#include "io/kicadschimporter.h"
#include "session/projectarchive.h"
#include "session/projectsession.h"

#ifdef KELVORA_TEST_SERVICE_OVERRIDE
#include "fetch/serviceurls.h"
#endif

#include <QApplication>
#include <QByteArray>
#include <QMessageBox>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <new>

// Mode entry points. Each mode lives in its own file pair in this folder; its header is
// included here and its case below calls it once the mode exists.

namespace {

void writeText(std::FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

// Headless modes still create a QApplication; on a machine with no display at all that would
// abort inside the platform plugin, so such runs fall back to the offscreen platform.
void preferOffscreenWithoutDisplay()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// Only folders quiet for minutes go, so a run's own fresh folders are safe whenever this runs.
void removeLeftoverFolders()
{
    ProjectArchive::removeLeftoverExtractions();
    KicadSchImporter::removeLeftoverImportedSymbolFolders();
    CseProvider::removeLeftoverSymbolFolders();
}

// Out of memory, written without taking more: this runs when an allocation has just failed.
void writeOutOfMemory()
{
    std::fputs("kelvora: out of memory: the work was stopped before it finished.\n", stderr);
    std::fflush(stderr);
}

// Catches an allocation failure that an event's handler did not: the editor says so in a box and
// goes on with the next event; a headless run, which has nobody to tell and no state to keep,
// ends at once with the failure on standard error.
class GuardedApplication final : public QApplication
{
public:
    GuardedApplication(int& argc, char** argv, bool editor)
        : QApplication(argc, argv)
        , m_editor(editor)
    { }

    bool notify(QObject* receiver, QEvent* event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::bad_alloc&) {
            reportOutOfMemory();
            return false;
        }
    }

private:
    void reportOutOfMemory()
    {
        writeOutOfMemory();
        if (!m_editor)
            std::_Exit(kOutOfMemoryStatus);
        // A failure while the box is up is not shown again.
        if (m_reporting)
            return;
        m_reporting = true;
        QMessageBox::critical(activeWindow(), QStringLiteral("Out of memory"),
                              outOfMemoryMessage() +
                                  QStringLiteral("\n\nSave your work under a new name, or close other programs and "
                                                 "try again."));
        m_reporting = false;
    }

    const bool m_editor;
    bool m_reporting = false;
};

// Creates the run's one application object with the identity of its mode (the editor gets
// its window icon first) and hands it to the mode; the mode's result is the exit status.
template <typename Run> [[maybe_unused]] int runWithApplication(int& argc, char** argv, CliMode mode, Run run)
{
    if (mode != CliMode::Gui)
        preferOffscreenWithoutDisplay();
    // Before any thread runs: no child process of ours inherits a key.
    withdrawSecretEnvironment();
    GuardedApplication app(argc, argv, mode == CliMode::Gui);
    if (mode == CliMode::Gui)
        QApplication::setWindowIcon(applicationIcon());
    applyIdentity(identityForMode(mode));
    // Everything shipped beside the executable (configuration, detector) is looked up here, never
    // relative to the working folder.
    ProjectSession::setApplicationFolder(QCoreApplication::applicationDirPath());
    // What killed runs left in the temporary folder goes first; the editor clears it once its
    // window has painted.
    if (mode != CliMode::Gui)
        removeLeftoverFolders();
    return run(app);
}

#ifdef KELVORA_TEST_SERVICE_OVERRIDE
// Only the test build of the executable has this: it sends every request, credentials
// included, to the loopback stand-in named by KELVORA_TEST_SERVICE_URL. The shipped program
// has no way to redirect its requests.
void pointServicesAtTestServer()
{
    const QString text = qEnvironmentVariable("KELVORA_TEST_SERVICE_URL").trimmed();
    const QUrl url(text, QUrl::StrictMode);
    if (text.isEmpty() || !url.isValid())
        return;
    for (FetchService service : {FetchService::MouserApi, FetchService::DigikeyApi, FetchService::DigikeySandboxApi,
                                 FetchService::DigikeyWeb, FetchService::OctopartApi, FetchService::Cse})
        setServiceBaseUrlForTesting(service, url);
}
#endif

} // namespace

static int runMain(int argc, char** argv)
{
#ifdef KELVORA_TEST_SERVICE_OVERRIDE
    pointServicesAtTestServer();
#endif

    QStringList args;
    args.reserve(argc);
    for (int i = 0; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));

    // Help and usage errors come before any application object exists.
    const CommandLine cl = parseCommandLine(args);

    switch (cl.mode) {
    case CliMode::Help:
        writeText(stdout, helpText());
        return 0;
    case CliMode::UsageError:
        writeText(stderr, cl.usageError + QLatin1Char('\n'));
        return kUsageErrorStatus;

    case CliMode::RewriteSymbol:
        return runWithApplication(argc, argv, cl.mode,
                                  [&](QApplication&) { return runRewriteSymbol(cl.rewriteInPath, cl.rewriteOutPath); });

    case CliMode::Phase3Test:
        return runPhase3Test(cl.sidecarPath, cl.bomOutPath, cl.netlistOutPath, cl.pipelineImagePath,
                             cl.pipelineDebugDir);

    case CliMode::LoadTest:
        return runWithApplication(argc, argv, cl.mode, [&](QApplication&) {
            return runLoadTest(cl.loadPath, cl.editScript, cl.symbolRefdes, cl.symbolOutPath);
        });
    case CliMode::LoadSaveExport:
        return runWithApplication(argc, argv, cl.mode, [&](QApplication&) {
            return runLoadSaveExport(cl.loadPath, cl.projectSavePath, cl.kicadExportDir, cl.altiumExportDir);
        });
    case CliMode::OpenProject:
        return runWithApplication(argc, argv, cl.mode,
                                  [&](QApplication&) { return runOpenProject(cl.projectOpenPath); });
    case CliMode::MeasurePinDrift:
        return runWithApplication(argc, argv, cl.mode,
                                  [&](QApplication&) { return runMeasurePinDrift(cl.pinDriftPath); });
    case CliMode::MeasureGridDrift:
        return runWithApplication(argc, argv, cl.mode,
                                  [&](QApplication&) { return runMeasureGridDrift(cl.gridDriftPath); });

    case CliMode::FetchCseMpn:
        return runWithApplication(argc, argv, cl.mode, [&](QApplication&) {
            return runFetchCseMpn(cl.lookupMpn, cl.lookupManufacturer, cl.noCache);
        });
    case CliMode::FetchMpn:
        return runWithApplication(argc, argv, cl.mode,
                                  [&](QApplication&) { return runFetchMpn(cl.fetchMpn, cl.csePartId, cl.noCache); });
    case CliMode::FetchCseEpw:
        return runWithApplication(argc, argv, cl.mode, [&](QApplication&) { return runFetchCseEpw(cl.epwPath); });

    case CliMode::ImportLtspice:
        return runWithApplication(argc, argv, cl.mode, [&](QApplication&) { return runImportLtspice(cl.ltspicePath); });
    case CliMode::Gui:
        break;
    }

    // The application object, the window and its first paint write several megabytes of fresh
    // heap; filled in at once they cost a fraction of a page fault each.
    const PrefaultedHeap startHeap(size_t(6) << 20);
    return runWithApplication(argc, argv, CliMode::Gui,
                              [&](QApplication& app) { return runGuiStartup(app, args, removeLeftoverFolders); });
}

int main(int argc, char** argv)
{
    // An allocation failure outside any event (a headless mode reads its input before its first
    // event) ends the run here, with its message and status, instead of an abort.
    try {
        return runMain(argc, argv);
    } catch (const std::bad_alloc&) {
        writeOutOfMemory();
        return kOutOfMemoryStatus;
    }
}
