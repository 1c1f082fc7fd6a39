#include "mainwindow/bomstagingcontroller.h"

#include <QAction>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QSettings>

#include <memory>

#include "bom/bomimporterdialog.h"
#include "bom/stagingfile.h"
#include "mainwindow/importlanding.h"
#include "mainwindow/projectsession.h"
#include "model/bomcsv.h"
#include "model/project.h"
#include "symbols/libraryworkspace.h"

namespace {

// A bulk fetch rewrites the staging file at most this often; the rest waits for its end.
constexpr qint64 kStagingWriteIntervalMs = 1000;

// Keeps the staging file in step with the dialog without rewriting it for every row.
class StagingFileWriter
{
public:
    StagingFileWriter(const Project* importSet, BomImporterDialog* dialog, CustomPartStore* store, QString path)
        : importSet(importSet)
        , dialog(dialog)
        , store(store)
        , path(std::move(path))
    { }

    void rowChanged()
    {
        pending = true;
        if (!sinceWrite.isValid() || sinceWrite.elapsed() >= kStagingWriteIntervalMs)
            flush();
    }

    void flush()
    {
        if (!pending || path.isEmpty())
            return;
        pending = false;
        sinceWrite.start();
        QString error;
        if (!writeStagingFile(*importSet, dialog->currentRows(), store, path, &error))
            qWarning("[import-stage] %s", qPrintable(error));
    }

private:
    const Project* importSet;
    BomImporterDialog* dialog;
    CustomPartStore* store;
    QString path;
    bool pending = false;
    QElapsedTimer sinceWrite;
};

} // namespace

BomStagingController::BomStagingController(QWidget* window, ProjectSession& session, ImportLanding& landing)
    : m_window(window)
    , m_session(session)
    , m_landing(landing)
    , m_lastOpenDir(QSettings().value(QStringLiteral("io/lastOpenDir")).toString())
{
    m_landing.staging = [this](Project* importSet, const QString& importName, QString* error) {
        return runBomStaging(importSet, importName, error);
    };
}

BomStagingController::~BomStagingController()
{
    m_landing.staging = {};
}

void BomStagingController::bindActions(QAction* importBom, QAction* newBlankBom)
{
    if (importBom) {
        importBom->setEnabled(true);
        connect(importBom, &QAction::triggered, this, &BomStagingController::importBomCommand);
    }
    if (newBlankBom) {
        newBlankBom->setEnabled(true);
        connect(newBlankBom, &QAction::triggered, this, &BomStagingController::newBlankBomCommand);
    }
}

void BomStagingController::importBomCommand()
{
    if (!m_session.project()) {
        QMessageBox::information(m_window, tr("Import BOM"), tr("Open or create a project first, then import a BOM."));
        return;
    }
    const Project* project = m_session.project();
    QString startDir;
    if (!project->bomCsvPath.isEmpty())
        startDir = QFileInfo(project->bomCsvPath).absolutePath();
    else if (!m_session.projectPath().isEmpty())
        startDir = QFileInfo(m_session.projectPath()).absolutePath();
    else
        startDir = m_lastOpenDir;
    const QString path = QFileDialog::getOpenFileName(m_window, tr("Import BOM (CSV)"), startDir,
                                                      tr("CSV files (*.csv);;All files (*)"));
    if (path.isEmpty())
        return;
    m_lastOpenDir = QFileInfo(path).absolutePath();
    QString error;
    reportFailure(tr("Import BOM"), importBomFile(path, &error), error);
}

void BomStagingController::newBlankBomCommand()
{
    if (!m_session.project()) {
        QMessageBox::information(m_window, tr("New BOM"), tr("Open or create a project first, then create a BOM."));
        return;
    }
    Project importSet;
    QString error;
    reportFailure(tr("New BOM"), runImport(&importSet, tr("New BOM"), &error), error);
}

void BomStagingController::reportFailure(const QString& title, ImportOutcome outcome, const QString& error)
{
    if (outcome != ImportOutcome::Failed || error.isEmpty())
        return;
    QMessageBox box(QMessageBox::Warning, title, error, QMessageBox::Ok, m_window);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

ImportOutcome BomStagingController::importBomFile(const QString& path, QString* error)
{
    Project importSet;
    // An unreadable file and one without rows get the same answer: no rows were found.
    int added = 0;
    if (!importBomListCsv(path, importSet, &added, nullptr) || added <= 0) {
        const QString text = tr("No BOM rows could be parsed from:\n%1\n\nThe CSV must use either the phase3 header "
                                "(refdes_group,class,refval,...) or the Reference,Value,Footprint,MPN,... header.")
                                 .arg(path);
        QMessageBox box(QMessageBox::Warning, tr("Import BOM"), text, QMessageBox::Ok, m_window);
        box.setTextFormat(Qt::PlainText);
        box.exec();
        if (error)
            error->clear();
        return ImportOutcome::Failed;
    }
    return runImport(&importSet, QFileInfo(path).completeBaseName(), error);
}

ImportOutcome BomStagingController::runImport(Project* importSet, const QString& importName, QString* error)
{
    if (const ImportOutcome outcome = m_landing.runImport(importSet, importName, QString(), error);
        outcome != ImportOutcome::Done)
        return outcome;
    emit importPlaced();
    emit m_session.statusMessage(m_landing.statusText(), 5000);
    return ImportOutcome::Done;
}

ImportOutcome BomStagingController::runBomStaging(Project* importSet, const QString& importName, QString* error)
{
    LibraryWorkspace& workspace = m_session.libraries();
    BomImporterDialog dialog(importSet, workspace.library(),
                             LibraryWorkspace::onDiskLibraryNames(workspace.applicationFolder()), m_window);
    auto* resolver = new StagedRowResolver(&dialog, &workspace);
    dialog.setSymbolValues(storedSymbolValues(workspace.partStore()));

    const QString stagingPath = stagingFilePath(m_session.sidecarDirectory(), importName);
    StagingFileWriter writer(importSet, &dialog, &workspace.partStore(), stagingPath);
    resolver->hooks = m_fetchHooks;
    resolver->hooks.rowFetched = [&writer] { writer.rowChanged(); };
    resolver->hooks.fetchEnded = [&writer] { writer.flush(); };

    emit stagingDialogOpened(&dialog);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    // Power symbols made while staging are in the library now.
    emit m_session.refreshRequested(ProjectSession::Refresh::Palette);
    if (!accepted) {
        if (error)
            *error = tr("Import cancelled.");
        return ImportOutcome::Cancelled;
    }
    dialog.applyToImportSet(importSet);
    if (!stagingPath.isEmpty() && QFile::exists(stagingPath))
        QFile::remove(stagingPath);
    return ImportOutcome::Done;
}
