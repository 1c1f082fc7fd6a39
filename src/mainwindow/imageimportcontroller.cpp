#include "mainwindow/imageimportcontroller.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QProgressBar>
#include <QProgressDialog>
#include <QSettings>
#include <QStandardPaths>

#include <exception>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>

#include "canvas/busyspinner.h"
#include "mainwindow/imagenetlist.h"
#include "model/childenvironment.h"
#include "model/netlistload.h"
#include "model/picturefile.h"
#include "model/project.h"
#include "phase3/imagelimits.h"
#include "phase3/loader/imagepipeline.h"
#include "session/projectsession.h"

namespace {

const char* const kScriptName = "test_mono_paddle_vl_v4.py";

// The picture the pipeline took becomes the sheet's backdrop, which must take it too.
static_assert(std::uint64_t(kMaxBackdropPixels) == phase3::kMaxImagePixels);

std::filesystem::path fsPath(const QString& path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

std::chrono::milliseconds silenceLimit = std::chrono::minutes(5);

// A span of time as the message about a silent detector gives it.
QString durationText(std::chrono::milliseconds span)
{
    const qint64 seconds = std::max<qint64>(std::chrono::duration_cast<std::chrono::seconds>(span).count(), 1);
    if (seconds % 60 == 0)
        return seconds == 60 ? ImageImportController::tr("1 minute")
                             : ImageImportController::tr("%1 minutes").arg(seconds / 60);
    return seconds == 1 ? ImageImportController::tr("1 second") : ImageImportController::tr("%1 seconds").arg(seconds);
}

// What the worker needs, copied into its thread.
struct PipelineJob
{
    std::filesystem::path sidecar, image, bom, netlist, debugDir;
    QString netlistText;
};

} // namespace

// The worker's only way back: it posts to `target` under the lock, and the controller clears
// `target` under the same lock before it goes, so nothing is posted to a destroyed object (and
// Qt drops what was posted but not yet delivered when the object is destroyed).
struct ImageImportController::Relay
{
    std::mutex mutex;
    ImageImportController* target = nullptr;

    // `call` runs on the controller's thread with the controller.
    template <typename F> void post(F call)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (ImageImportController* to = target)
            QMetaObject::invokeMethod(
                to, [to, call = std::move(call)] { call(to); }, Qt::QueuedConnection);
    }
};

ImageImportController::ImageImportController(QWidget* window, ProjectSession& session, BusySpinner* spinner,
                                             Hooks hooks)
    : m_window(window)
    , m_session(session)
    , m_spinner(spinner)
    , m_hooks(std::move(hooks))
    , m_relay(std::make_shared<Relay>())
{
    m_relay->target = this;
    m_silence.setSingleShot(true);
    connect(&m_silence, &QTimer::timeout, this, &ImageImportController::onDetectorSilent);
}

std::chrono::milliseconds ImageImportController::detectorSilenceLimit()
{
    return silenceLimit;
}

void ImageImportController::setDetectorSilenceLimit(std::chrono::milliseconds limit)
{
    silenceLimit = limit;
}

ImageImportController::~ImageImportController()
{
    {
        std::lock_guard<std::mutex> lock(m_relay->mutex);
        m_relay->target = nullptr;
    }
    if (m_process) {
        m_process->disconnect(this);
        m_process->kill();
        m_process->waitForFinished(2000);
        delete m_process;
        m_process = nullptr;
    }
    if (m_dialog) {
        m_dialog->disconnect(this);
        delete m_dialog;
    }
    if (m_spinner)
        m_spinner->stop();
}

void ImageImportController::bindAction(QAction* importImage)
{
    m_action = importImage;
    if (!importImage)
        return;
    importImage->disconnect();
    importImage->setEnabled(true);
    connect(importImage, &QAction::triggered, this, &ImageImportController::importImageCommand);
}

// ---- Detector lookup ----------------------------------------------------------------------------

QStringList ImageImportController::detectorSearchFolders()
{
    const QDir app(ProjectSession::applicationFolder());
    return {app.absoluteFilePath(QStringLiteral("windows-py-venv/Lib/site-packages")),
            app.absoluteFilePath(QStringLiteral("scripts"))};
}

QString ImageImportController::locateDetectorScript(QString* whyNot)
{
    const QString configured = QSettings().value(QStringLiteral("import/detectorScript")).toString().trimmed();
    if (!configured.isEmpty()) {
        // A relative path would depend on the working folder of whoever started us.
        const QFileInfo info(configured);
        if (info.isAbsolute() && info.isFile())
            return info.absoluteFilePath();
        if (whyNot)
            *whyNot = tr("The detector script set in Edit > Preferences > General is not an absolute path to a "
                         "file:\n%1")
                          .arg(QDir::toNativeSeparators(configured));
        return QString();
    }
    const QStringList folders = detectorSearchFolders();
    for (const QString& folder : folders) {
        const QFileInfo script(folder + QLatin1Char('/') + QLatin1String(kScriptName));
        if (script.isFile())
            return script.absoluteFilePath();
    }
    if (whyNot) {
        QStringList shown;
        for (const QString& folder : folders)
            shown.append(QDir::toNativeSeparators(folder));
        *whyNot = tr("Could not locate %1. Looked in:\n%2\n\nInstall the detector there, or choose its script "
                     "under Edit > Preferences > General > Detector script.")
                      .arg(QLatin1String(kScriptName), shown.join(QLatin1Char('\n')));
    }
    return QString();
}

QString ImageImportController::detectorInterpreter(QString* origin)
{
    const QString bundled = ProjectSession::applicationFolder() + QStringLiteral("/windows-py-venv/Scripts/python.exe");
    if (QFileInfo(bundled).isFile()) {
        if (origin)
            *origin = tr("The detector runs under the Python environment shipped beside the application:\n%1")
                          .arg(QDir::toNativeSeparators(bundled));
        return bundled;
    }
    const QString configured = QSettings().value(QStringLiteral("import/python")).toString();
    if (QFileInfo(configured).isAbsolute()) {
        if (origin)
            *origin = tr("The detector runs under %1, chosen by the setting \"import/python\" in %2.")
                          .arg(QDir::toNativeSeparators(configured), QDir::toNativeSeparators(QSettings().fileName()));
        return configured;
    }
    // The interpreter the detector is made for, else any Python 3 (a fresh Debian 12 has only
    // python3, which the stand-in detector needs no more than), as the search path gives them.
    const QString settingsFile = QDir::toNativeSeparators(QSettings().fileName());
    const QString nothingElse = tr("no Python environment is shipped beside the application, and the setting "
                                   "\"import/python\" in %1 names no absolute path to another interpreter.")
                                    .arg(settingsFile);
    const QString preferred = QStringLiteral("python3.10");
    const QString fallback = QStringLiteral("python3");
    for (const QString& name : {preferred, fallback}) {
        const QString found = QStandardPaths::findExecutable(name);
        if (found.isEmpty())
            continue;
        if (origin) {
            *origin = name == preferred
                ? tr("The detector runs under %1, found on the search path: %2")
                      .arg(QDir::toNativeSeparators(found), nothingElse)
                : tr("The detector runs under %1, found on the search path as %2 (there is no %3 there): %4")
                      .arg(QDir::toNativeSeparators(found), name, preferred, nothingElse);
        }
        return found;
    }
    if (origin)
        *origin = tr("Neither %1 nor %2 is on the search path, %3").arg(preferred, fallback, nothingElse);
    return preferred;
}

// ---- Start ------------------------------------------------------------------------------------

bool ImageImportController::prepareProject()
{
    if (isRunning())
        return false;
    // The detector writes its files into a folder beside the project file: an untitled project
    // (or none) is saved first, where the user says.
    if (m_session.projectPath().isEmpty()) {
        const auto answer = QMessageBox::question(
            m_window, tr("Import Image"),
            tr("The image import keeps its files beside the project file. Choose where to save the project now?"),
            QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Yes);
        if (answer != QMessageBox::Yes)
            return false;
        if (!m_session.project() && m_hooks.newProject)
            m_hooks.newProject();
        else if (m_session.project() && m_hooks.saveProjectAs)
            m_hooks.saveProjectAs();
        if (!m_session.project() || m_session.projectPath().isEmpty())
            return false;
    }
    if (m_hooks.maybeSaveChanges && !m_hooks.maybeSaveChanges())
        return false;
    QString whyNot;
    if (locateDetectorScript(&whyNot).isEmpty()) {
        warn(whyNot);
        return false;
    }
    return true;
}

void ImageImportController::importImageCommand()
{
    if (!prepareProject())
        return;
    QString start = m_lastOpenDir;
    if (start.isEmpty() && m_hooks.lastOpenDir)
        start = m_hooks.lastOpenDir();
    const QString path = QFileDialog::getOpenFileName(m_window, tr("Import schematic image"), start,
                                                      tr("Images (*.png *.jpg *.jpeg *.bmp)"));
    if (path.isEmpty())
        return;
    importImageFile(path);
}

void ImageImportController::importImageFile(const QString& path)
{
    if (!m_session.project() || m_session.projectPath().isEmpty() || isRunning()) {
        if (!prepareProject())
            return;
    }
    const QString script = locateDetectorScript();
    if (script.isEmpty()) {
        prepareProject(); // says why
        return;
    }
    const QFileInfo image(path);
    m_lastOpenDir = image.absolutePath();
    // A picture the pipeline would refuse is refused before the detector decodes it: a few
    // kilobytes can claim gigapixels.
    const std::string sizeProblem = phase3::schematicImageSizeProblem(fsPath(image.absoluteFilePath()));
    if (!sizeProblem.empty()) {
        warn(tr("Cannot import %1:\n%2").arg(image.fileName(), QString::fromUtf8(sizeProblem.c_str())));
        return;
    }

    const QFileInfo projectFile(m_session.projectPath());
    m_baseName = image.completeBaseName();
    m_imagePath = image.absoluteFilePath();
    m_outDir = QDir(projectFile.absolutePath())
                   .absoluteFilePath(projectFile.completeBaseName() + QStringLiteral("_files/imports/") + m_baseName);
    QDir().mkpath(m_outDir);

    m_process = new QProcess(m_window);
    m_interpreter = detectorInterpreter();
    m_process->setProgram(m_interpreter);
    // The detector needs no key of ours; the Python names let an environment the user set up work.
    m_process->setProcessEnvironment(childProcessEnvironment(
        {QStringLiteral("PYTHONPATH"), QStringLiteral("PYTHONHOME"), QStringLiteral("PYTHONIOENCODING"),
         QStringLiteral("PYTHONUTF8"), QStringLiteral("VIRTUAL_ENV"), QStringLiteral("CUDA_VISIBLE_DEVICES"),
         QStringLiteral("OMP_NUM_THREADS")}));
    m_process->setArguments({script, m_imagePath, QStringLiteral("--out-dir"), m_outDir, QStringLiteral("--device"),
                             QStringLiteral("cpu")});
    m_process->setWorkingDirectory(QFileInfo(script).absolutePath());

    ++m_run;
    m_phase = Phase::Detector;
    m_stdout.clear();
    m_skipLine = false;
    m_stderrTail.clear();
    m_stderrBytes = 0;
    m_silent = false;
    m_progress = 0;
    m_ending = false;
    m_cancelled = false;

    // Which Python runs the detector is the first thing to know when it fails.
    m_dialog = new QProgressDialog(
        tr("Running Phase 2 (OCR + detection)...\nunder %1").arg(QDir::toNativeSeparators(m_interpreter)), tr("Cancel"),
        0, 100, m_window);
    m_dialog->setWindowTitle(tr("Import Image"));
    m_dialog->setWindowModality(Qt::WindowModal);
    m_dialog->setMinimumDuration(0);
    m_dialog->setAutoClose(false);
    m_dialog->setAutoReset(false);
    // Progress goes to the bar itself: QProgressDialog::setValue runs the event loop whenever the
    // dialog is modal, which would run the import's own handlers from inside one another.
    m_bar = new QProgressBar(m_dialog);
    m_bar->setRange(0, 100);
    m_dialog->setBar(m_bar);
    m_dialog->setValue(0);
    connect(m_dialog, &QProgressDialog::canceled, this, &ImageImportController::cancelImport);
    m_dialog->show();
    emit progressChanged(0);

    if (m_spinner) {
        if (m_hooks.positionSpinner)
            m_hooks.positionSpinner();
        m_spinner->start();
    }
    if (m_action)
        m_action->setEnabled(false);

    connect(m_process, &QProcess::readyReadStandardOutput, this, &ImageImportController::readDetectorOutput);
    connect(m_process, &QProcess::readyReadStandardError, this, &ImageImportController::readDetectorErrors);
    connect(m_process, &QProcess::errorOccurred, this, &ImageImportController::onDetectorError);
    connect(m_process, &QProcess::finished, this, &ImageImportController::onDetectorFinished);
    m_silence.start(silenceLimit);
    m_process->start(QIODevice::ReadWrite);
}

// ---- Phase 2: the detector ----------------------------------------------------------------------

void ImageImportController::readDetectorOutput()
{
    if (!m_process)
        return;
    m_silence.start(silenceLimit);
    // Only the unfinished line is kept: each byte is looked at once, however much the detector
    // writes, and a line that never ends is read past instead of held.
    const QByteArray chunk = m_process->readAllStandardOutput();
    qsizetype from = 0;
    for (;;) {
        const qsizetype end = chunk.indexOf('\n', from);
        if (end < 0)
            break;
        if (!m_skipLine)
            m_stdout.append(chunk.constData() + from, end - from);
        from = end + 1;
        const bool skipped = std::exchange(m_skipLine, false);
        const QByteArray bytes = std::exchange(m_stdout, QByteArray());
        if (skipped || bytes.size() > kMaxDetectorLineBytes)
            continue;
        const QString line = QString::fromUtf8(bytes).trimmed();
        if (!line.startsWith(QLatin1String("PROGRESS ")))
            continue;
        const QStringList pieces = line.mid(9).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        bool ok = false;
        const int value = pieces.isEmpty() ? 0 : pieces.first().toInt(&ok, 10);
        if (ok && value > m_progress && m_dialog)
            showProgress(qBound(0, value, 100));
    }
    if (m_skipLine)
        return;
    m_stdout.append(chunk.constData() + from, chunk.size() - from);
    if (m_stdout.size() > kMaxDetectorLineBytes) {
        m_stdout.clear();
        m_skipLine = true;
    }
}

void ImageImportController::readDetectorErrors()
{
    if (!m_process)
        return;
    m_silence.start(silenceLimit);
    const QByteArray chunk = m_process->readAllStandardError();
    m_stderrBytes += chunk.size();
    if (chunk.size() >= kDetectorErrorTailBytes) {
        m_stderrTail = chunk.right(kDetectorErrorTailBytes);
        return;
    }
    m_stderrTail.append(chunk);
    if (m_stderrTail.size() > kDetectorErrorTailBytes)
        m_stderrTail.remove(0, m_stderrTail.size() - kDetectorErrorTailBytes);
}

QString ImageImportController::detectorErrorText() const
{
    QStringList lines = QString::fromUtf8(m_stderrTail).split(QLatin1Char('\n'));
    // The first line of a tail cut short is a piece of one, unless it is all there is.
    const bool cut = m_stderrBytes > m_stderrTail.size();
    if (cut && lines.size() > 1)
        lines.removeFirst();
    for (QString& line : lines)
        line = line.trimmed();
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    while (!lines.isEmpty() && lines.first().isEmpty())
        lines.removeFirst();
    if (lines.isEmpty() && !cut)
        return QString();
    const bool fewer = cut || lines.size() > kShownErrorLines;
    if (lines.size() > kShownErrorLines)
        lines = lines.mid(lines.size() - kShownErrorLines);
    for (QString& line : lines) {
        if (line.size() > kShownErrorLineChars)
            line = line.left(kShownErrorLineChars) + QStringLiteral("\u2026");
    }
    const QString shown = lines.join(QLatin1Char('\n'));
    if (!fewer)
        return shown;
    return tr("The detector wrote %1 bytes on standard error; the last lines:\n%2").arg(m_stderrBytes).arg(shown);
}

QString ImageImportController::silenceMessage() const
{
    QString text = tr("The detector said nothing for %1 and was stopped.").arg(durationText(silenceLimit));
    if (const QString errors = detectorErrorText(); !errors.isEmpty())
        text += QStringLiteral("\n\n") + tr("What it wrote on standard error:\n%1").arg(errors);
    return text + QStringLiteral("\n\n") +
        tr("The detector ran under %1.").arg(QDir::toNativeSeparators(m_interpreter));
}

void ImageImportController::onDetectorSilent()
{
    if (!m_process || m_phase != Phase::Detector || m_process->state() == QProcess::NotRunning)
        return;
    // The process reports through its error or finished signal, which ends the import.
    m_silent = true;
    m_process->kill();
}

void ImageImportController::onDetectorError(QProcess::ProcessError)
{
    if (!m_process)
        return;
    const QString reason = m_process->errorString();
    const bool cancelled = m_cancelled;
    const bool silent = m_silent;
    endImport();
    if (cancelled)
        return;
    if (silent) {
        warn(silenceMessage());
        return;
    }
    QString origin;
    detectorInterpreter(&origin);
    warn(tr("Failed to run Phase 2: %1\n\n%2").arg(reason, origin));
}

void ImageImportController::onDetectorFinished(int exitCode, QProcess::ExitStatus status)
{
    if (!m_process)
        return;
    // What is left of standard output is no longer parsed.
    m_process->readAllStandardOutput();
    readDetectorErrors();
    m_silence.stop();
    if (m_cancelled) {
        endImport();
        return;
    }
    if (m_silent) {
        const QString text = silenceMessage();
        endImport();
        warn(text);
        return;
    }
    if (status == QProcess::CrashExit || exitCode != 0) {
        const QString errors = detectorErrorText();
        endImport();
        const QString text = errors.isEmpty() ? tr("Phase 2 exited with code %1.").arg(exitCode) : errors;
        // A detector that fails under one Python may not under another.
        warn(text + QStringLiteral("\n\n") +
             tr("The detector ran under %1.").arg(QDir::toNativeSeparators(m_interpreter)));
        return;
    }
    const QString sidecar = QDir(m_outDir).filePath(m_baseName + QStringLiteral(".refdes.json"));
    if (!QFileInfo::exists(sidecar)) {
        endImport();
        warn(tr("Phase 2 succeeded but no sidecar was found at:\n%1").arg(sidecar));
        return;
    }
    m_process->disconnect(this);
    m_process->deleteLater();
    m_process = nullptr;
    m_stdout.clear();
    m_stderrTail.clear();
    startPipeline(sidecar);
}

// ---- Phase 3: the pipeline on a worker thread ---------------------------------------------------

void ImageImportController::startPipeline(const QString& sidecar)
{
    m_phase = Phase::Pipeline;
    if (m_dialog) {
        m_dialog->setLabelText(tr("Running Phase 3 (net resolution + layout)..."));
        if (m_progress < 80)
            showProgress(80);
    }
    const QDir out(m_outDir);
    PipelineJob job;
    job.sidecar = fsPath(sidecar);
    job.image = fsPath(m_imagePath);
    job.bom = fsPath(out.filePath(m_baseName + QStringLiteral(".bom.csv")));
    job.netlistText = out.filePath(m_baseName + QStringLiteral(".netlist.json"));
    job.netlist = fsPath(job.netlistText);
    job.debugDir = fsPath(out.filePath(QStringLiteral("debug")));

    const quint64 run = m_run;
    std::shared_ptr<Relay> relay = m_relay;
    try {
        std::thread([job = std::move(job), relay, run] {
            bool ok = false;
            QString error;
            QStringList warnings;
            try {
                const auto progress = [relay, run](int percent, const char*) {
                    relay->post([run, percent](ImageImportController* to) { to->applyPipelineProgress(run, percent); });
                };
                const phase3::PipelineSummary result = phase3::runImagePipeline(
                    job.sidecar, job.image, job.bom, job.netlist, true, progress, job.debugDir);
                ok = result.ok;
                if (!ok)
                    error = QString::fromStdString(result.error);
                for (const std::string& warning : result.warnings)
                    warnings.append(QString::fromStdString(warning));
            } catch (const std::exception& e) {
                error = QString::fromUtf8(e.what());
            } catch (...) {
                error = QStringLiteral("Phase 3 threw an unknown exception.");
            }
            relay->post([run, ok, error, warnings, netlist = job.netlistText](ImageImportController* to) {
                to->onPipelineFinished(run, ok, error, netlist, warnings);
            });
        }).detach();
    } catch (const std::system_error& e) {
        endImport();
        warn(tr("Phase 3 failed:\n%1").arg(QString::fromUtf8(e.what())));
    }
}

void ImageImportController::applyPipelineProgress(quint64 run, int percent)
{
    if (run != m_run || m_phase != Phase::Pipeline || m_cancelled || !m_dialog)
        return;
    if (percent > m_progress)
        showProgress(qBound(0, percent, 100));
}

void ImageImportController::onPipelineFinished(quint64 run, bool ok, const QString& error, const QString& netlistPath,
                                               const QStringList& warnings)
{
    // An abandoned run's outcome: its files stay in its output folder, nothing else happens.
    if (run != m_run || m_phase != Phase::Pipeline)
        return;
    if (m_cancelled) {
        endImport();
        return;
    }
    if (m_dialog)
        showProgress(100);
    if (!ok) {
        endImport();
        warn(tr("Phase 3 failed:\n%1").arg(error.isEmpty() ? tr("(no error message)") : error));
        return;
    }
    landNetlist(netlistPath, warnings);
}

void ImageImportController::landNetlist(const QString& netlistPath, const QStringList& warnings)
{
    const QDir out(m_outDir);
    QString backdrop = out.filePath(m_baseName + QStringLiteral("_raw.png"));
    QFile::remove(backdrop);
    if (!QFile::copy(m_imagePath, backdrop))
        backdrop = out.filePath(m_baseName + QStringLiteral(".png"));

    endImport(false);

    auto imported = std::make_unique<Project>();
    QString error;
    if (!loadNetlistJson(netlistPath, *imported, &error)) {
        warn(tr("Pipeline succeeded but loading the netlist failed:\n%1").arg(error));
        emit importEnded(false);
        return;
    }
    // The pipeline's wires land with its nets; the power ports join the nets they name.
    const ImageNetlistGaps gaps = prepareImageNetlist(*imported);
    ProjectSession::snapToGrid(imported.get(), 0.0);

    // The sheet is named after the picture, not after the pipeline's netlist file.
    const QString name = m_baseName;
    const ImportOutcome outcome =
        m_hooks.runImport ? m_hooks.runImport(imported.get(), name, backdrop, &error) : ImportOutcome::Failed;
    const bool landed = outcome == ImportOutcome::Done;
    if (outcome == ImportOutcome::Failed && !error.isEmpty())
        warn(error);
    if (landed && !gaps.complete())
        warn(describeImageNetlistGaps(gaps, out.filePath(QStringLiteral("debug"))));
    // Meetings the picture left in doubt were landed as the pipeline judged them: say where they
    // are, so that the user can look at them.
    if (landed && !warnings.isEmpty())
        emit m_session.statusMessage(tr("Image import: %n junction(s) to check: %1", nullptr, int(warnings.size()))
                                         .arg(warnings.join(QStringLiteral("; "))),
                                     0);
    emit importEnded(landed);
}

// ---- Cancel and end -----------------------------------------------------------------------------

void ImageImportController::cancelImport()
{
    m_cancelled = true;
    if (m_process && m_process->state() != QProcess::NotRunning) {
        // The process reports through its error or finished signal, which ends the import.
        m_process->kill();
        return;
    }
    endImport();
}

void ImageImportController::showProgress(int value)
{
    m_progress = value;
    if (m_dialog && m_bar)
        m_bar->setValue(value);
    emit progressChanged(value);
}

void ImageImportController::endImport(bool notify)
{
    if (m_ending)
        return;
    m_ending = true;
    const bool cancelled = m_cancelled;
    if (QProgressDialog* dialog = m_dialog) {
        m_dialog = nullptr;
        dialog->disconnect(this);
        dialog->close();
        dialog->deleteLater();
    }
    if (m_spinner)
        m_spinner->stop();
    if (m_process) {
        m_process->disconnect(this);
        m_process->deleteLater();
        m_process = nullptr;
    }
    m_silence.stop();
    m_stdout.clear();
    m_stderrTail.clear();
    m_phase = Phase::Idle;
    if (m_action)
        m_action->setEnabled(true);
    m_ending = false;
    if (cancelled)
        emit m_session.statusMessage(tr("Image import cancelled."), 5000);
    if (notify)
        emit importEnded(false);
}

void ImageImportController::warn(const QString& text)
{
    QMessageBox::warning(m_window, tr("Import Image"), text);
}
