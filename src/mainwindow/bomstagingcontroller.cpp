#include "mainwindow/bomstagingcontroller.h"

#include <QAction>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QSettings>
#include <QUndoStack>

#include <memory>

#include "bom/bomimporterdialog.h"
#include "bom/stagedplacement.h"
#include "bom/stagingfile.h"
#include "canvas/mergeimportcmd.h"
#include "mainwindow/projectsession.h"
#include "model/bomcsv.h"
#include "model/project.h"
#include "symbols/libraryworkspace.h"
#include "symbols/partbinding.h"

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

BomStagingController::BomStagingController(QWidget* window, ProjectSession& session)
    : m_window(window)
    , m_session(session)
    , m_lastOpenDir(QSettings().value(QStringLiteral("io/lastOpenDir")).toString())
{ }

BomStagingController::~BomStagingController() = default;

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
    if (!importBomFile(path, &error))
        reportFailure(tr("Import BOM"), error);
}

void BomStagingController::newBlankBomCommand()
{
    if (!m_session.project()) {
        QMessageBox::information(m_window, tr("New BOM"), tr("Open or create a project first, then create a BOM."));
        return;
    }
    Project importSet;
    QString error;
    if (!runImport(&importSet, tr("New BOM"), &error))
        reportFailure(tr("New BOM"), error);
}

void BomStagingController::reportFailure(const QString& title, const QString& error)
{
    if (error.isEmpty() || error == tr("Import cancelled."))
        return;
    QMessageBox box(QMessageBox::Warning, title, error, QMessageBox::Ok, m_window);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

bool BomStagingController::importBomFile(const QString& path, QString* error)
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
        return false;
    }
    return runImport(&importSet, QFileInfo(path).completeBaseName(), error);
}

bool BomStagingController::runImport(Project* importSet, const QString& importName, QString* error)
{
    if (!m_session.project()) {
        if (error)
            *error = tr("No project open to import into.");
        return false;
    }
    if (!runBomStaging(importSet, importName, error))
        return false;
    return placeImportSet(importSet, importName, error);
}

bool BomStagingController::runBomStaging(Project* importSet, const QString& importName, QString* error)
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
        return false;
    }
    dialog.applyToImportSet(importSet);
    if (!stagingPath.isEmpty() && QFile::exists(stagingPath))
        QFile::remove(stagingPath);
    return true;
}

bool BomStagingController::placeImportSet(Project* importSet, const QString& importName, QString* error)
{
    Project* project = m_session.project();
    if (!project) {
        if (error)
            *error = tr("No project open to import into.");
        return false;
    }
    // An empty sheet takes the import; otherwise it goes onto a sheet of its own, so that its
    // references cannot collide with the sheet's.
    QString newSheet;
    if (!project->components.isEmpty()) {
        m_session.ensureSheets();
        newSheet = m_session.addSheet(importName.trimmed().isEmpty() ? tr("Import") : importName);
        project = m_session.project();
    }

    placeStagedComponents(*importSet, m_session.library(), belowSheetContent(*project));
    bindComponentsToCustomParts(importSet->components, m_session.partStore(), importSet->bomMeta);
    copyGroupEntriesToComponentKeys(*importSet);

    const int before = int(project->components.size());
    m_session.undoStack()->push(
        new MergeImportCmd(project, importSet->components, importSet->nets, importSet->bomMeta, importName));
    const int placed = int(project->components.size()) - before;
    emit importPlaced();

    if (!m_session.projectPath().isEmpty()) {
        QString saveError;
        if (!m_session.save(&saveError)) {
            emit m_session.statusMessage(tr("Imported but save failed: %1").arg(saveError), 5000);
            return true;
        }
    }
    emit m_session.statusMessage(newSheet.isEmpty() ? tr("Imported (%1 components)").arg(placed)
                                                    : tr("Added sheet %1 (%2 components)").arg(newSheet).arg(placed),
                                 5000);
    return true;
}
