#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QProgressBar>
#include <QProgressDialog>
#include <QString>
#include <QStringList>
#include <QTimer>

#include "canvas/busyspinner.h"
#include "session/importlanding.h"

#include <chrono>
#include <functional>
#include <memory>

class Project;
class ProjectSession;
class QAction;
class QWidget;

// File > Import > Image: runs the detector script on a schematic picture in a separate process
// ("Phase 2"), then the image pipeline on a worker thread ("Phase 3"), under one progress dialog
// with Cancel, and hands the netlist it writes to the window's import road.
//
// The detector is run only from the application's own folder (the installed site-packages or
// "scripts/" beside the executable) or from an absolute path in the setting
// "import/detectorScript", with its arguments as a list and no shell.
//
// The detector's output is read as it comes and never kept whole: standard output line by line
// for its progress reports (a line past kMaxDetectorLineBytes is skipped to its end), standard
// error as its last kDetectorErrorTailBytes, whose last lines a failure shows. A detector that
// says nothing on either for detectorSilenceLimit() is stopped, and the import says so.
//
// Each import has a run number. The worker reaches the controller only through queued calls that
// carry it, through a relay the controller cuts in its destructor; an outcome or a progress
// report of any other run than the current one is dropped. So a cancelled run that finishes
// later, or one that outlives the window, touches nothing.
class ImageImportController : public QObject
{
    Q_OBJECT
public:
    struct Hooks
    {
        std::function<void()> newProject;       // File > Create Project
        std::function<bool()> maybeSaveChanges; // false: the user cancelled; Discard drops the changes
        std::function<QString()> lastOpenDir;   // start folder of the file dialog
        std::function<void()> positionSpinner;  // places the busy spinner before it starts
        // Brings the imported project into the open one; a failure gives the reason.
        std::function<ImportOutcome(Project* imported, const QString& name, const QString& backdrop, QString* error)>
            runImport;
        std::function<void()> saveProjectAs; // File > Save As...
    };

    ImageImportController(QWidget* window, ProjectSession& session, BusySpinner* spinner, Hooks hooks);
    ~ImageImportController() override;

    // Enables the menu entry and connects it to importImageCommand.
    void bindAction(QAction* importImage);

    // The folders beside the application where the detector script is looked for, in order.
    static QStringList detectorSearchFolders();
    // The detector script to run: the absolute path in "import/detectorScript" when that is set,
    // else the first found in detectorSearchFolders(). Empty when there is none, with the reason
    // (naming what was searched) in `whyNot`.
    static QString locateDetectorScript(QString* whyNot = nullptr);
    // The interpreter the script runs under: the bundled one beside the application, else the
    // absolute path in the setting "import/python", else "python3.10" as the search path finds it,
    // else "python3" (the bare "python3.10" when it finds neither, so that starting it fails and
    // says so).
    // `origin` gets a sentence naming the interpreter and what chose it, for the user.
    static QString detectorInterpreter(QString* origin = nullptr);

    // ---- Commands ----
    void importImageCommand();
    // The command after its file dialog: imports the picture at `path`.
    void importImageFile(const QString& path);
    void cancelImport();

    // A progress line is a few bytes; a longer one is no report.
    static constexpr qsizetype kMaxDetectorLineBytes = 4096;
    // What is kept of the detector's standard error, and shown of it when it fails.
    static constexpr qsizetype kDetectorErrorTailBytes = 64 * 1024;
    static constexpr int kShownErrorLines = 20;
    static constexpr int kShownErrorLineChars = 100;
    // How long the detector may say nothing before it is stopped; the default is five minutes.
    static std::chrono::milliseconds detectorSilenceLimit();
    static void setDetectorSilenceLimit(std::chrono::milliseconds limit);

    bool isRunning() const { return m_phase != Phase::Idle; }
    int progressValue() const { return m_progress; }
    QProgressDialog* progressDialog() const { return m_dialog; }

signals:
    // The progress dialog shows `value` (it only rises during one import).
    void progressChanged(int value);
    // The import ended: landed on a sheet, failed (a warning was shown), or cancelled.
    void importEnded(bool landed);

private:
    enum class Phase { Idle, Detector, Pipeline };

    bool prepareProject();
    void readDetectorOutput();
    void readDetectorErrors();
    void onDetectorSilent();
    // The last lines of the detector's standard error as a failure shows them; empty when it
    // wrote nothing there.
    QString detectorErrorText() const;
    // The message for a detector stopped for its silence.
    QString silenceMessage() const;
    void onDetectorError(QProcess::ProcessError error);
    void onDetectorFinished(int exitCode, QProcess::ExitStatus status);
    void startPipeline(const QString& sidecar);
    void applyPipelineProgress(quint64 run, int percent);
    void onPipelineFinished(quint64 run, bool ok, const QString& error, const QString& netlistPath,
                            const QStringList& warnings);
    void landNetlist(const QString& netlistPath, const QStringList& warnings);
    void showProgress(int value);
    // Tears the import's dialog, spinner and process down; `notify` emits importEnded(false).
    void endImport(bool notify = true);
    void warn(const QString& text);

    QWidget* m_window;
    ProjectSession& m_session;
    QPointer<BusySpinner> m_spinner;
    Hooks m_hooks;
    QPointer<QAction> m_action;

    struct Relay;
    std::shared_ptr<Relay> m_relay;

    Phase m_phase = Phase::Idle;
    quint64 m_run = 0; // number of the current import; 0 before the first
    QProcess* m_process = nullptr;
    QPointer<QProgressDialog> m_dialog;
    QPointer<QProgressBar> m_bar; // the dialog's bar
    QByteArray m_stdout;          // the detector's unfinished line of standard output
    bool m_skipLine = false;      // that line passed kMaxDetectorLineBytes: read past to its end
    QByteArray m_stderrTail;      // the last kDetectorErrorTailBytes of its standard error
    qint64 m_stderrBytes = 0;     // all it wrote there
    QTimer m_silence;             // restarted whenever the detector says something
    bool m_silent = false;        // stopped for its silence
    int m_progress = 0;
    bool m_ending = false;
    bool m_cancelled = false;
    QString m_imagePath;   // absolute
    QString m_outDir;      // absolute
    QString m_interpreter; // the detector's, as started
    QString m_baseName;
    QString m_lastOpenDir;
};
