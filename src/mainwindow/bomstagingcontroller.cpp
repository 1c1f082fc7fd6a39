/*
 * Puts the BOM of an import through a review dialog before its parts reach a sheet. A menu command
 * reads a CSV or starts a blank import set and hands it to the landing, which comes back through
 * its staging hook to have the rows reviewed. While the dialog is open, a small writer mirrors its
 * rows to a staging file at a limited rate. The outcome then travels back to the command, which
 * shows at most one message for it. The reader's notes reach the dialog through a member that is
 * filled just before the landing runs and cleared right after.
 */
#include "mainwindow/bomstagingcontroller.h"

#include <QAction>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHash>
#include <QMessageBox>
#include <QSettings>

#include <algorithm>
#include <memory>

#include "bom/bomimporterdialog.h"
#include "bom/stagingfile.h"
#include "model/bomcsv.h"
#include "model/bomheaderreader.h"
#include "model/project.h"
#include "model/warninglines.h"
#include "panels/symbolindex.h"
#include "session/importlanding.h"
#include "session/projectsession.h"
#include "symbols/libraryworkspace.h"

namespace {

// A bulk fetch rewrites the staging file at most this often, and never spends more than a tenth of
// its time on it (a large table takes long to write); the rest waits for its end.
constexpr qint64 kStagingWriteIntervalMs = 1000;
constexpr qint64 kStagingWriteShare = 10;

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
        // A change that comes too soon after the last write stays pending; a later row or the
        // flush at the end of the fetch writes it.
        pending = true;
        // An invalid timer means nothing was written yet, so the first change is written at once.
        // After a write of 300 ms the next one waits 3000 ms; after one of 50 ms the floor of 1000
        // ms applies.
        if (!sinceWrite.isValid() ||
            sinceWrite.elapsed() >= std::max(kStagingWriteIntervalMs, lastWriteMs * kStagingWriteShare))
            flush();
    }

    void flush()
    {
        // An empty path switches the file off.
        if (!pending || path.isEmpty())
            return;
        // Cleared before the write, so a failed write is logged once and not tried again until
        // another row changes.
        pending = false;
        sinceWrite.start();
        QString error;
        if (!writeStagingFile(*importSet, dialog->currentRows(), store, path, &error))
            qWarning("[import-stage] %s", qPrintable(error));
        // One timer does two jobs: start() above began timing the write, and restart() returns
        // that duration and begins the pause that rowChanged() measures.
        lastWriteMs = sinceWrite.restart();
    }

private:
    // The three pointers are borrowed. What they point to must outlive the writer, which
    // runBomStaging() ensures by creating the writer after the dialog.
    const Project* importSet;
    BomImporterDialog* dialog;
    CustomPartStore* store;
    QString path;
    bool pending = false;
    QElapsedTimer sinceWrite; // since the last write ended
    qint64 lastWriteMs = 0;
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
    // The hook captures this, so it has to go before the controller does; the landing lives longer
    // and could otherwise call into a destroyed object.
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
    // The dialog opens in the folder of the project's BOM, else in that of the project file, else
    // where the last CSV was picked.
    const Project* project = m_session.project();
    QString startDir;
    if (project && !project->bomCsvPath.isEmpty())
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
    // The error is passed by reference, so report() sees the text importBomFile() wrote, whichever
    // argument is evaluated first.
    report(tr("Import BOM"), importBomFile(path, &error), error);
}

void BomStagingController::newBlankBomCommand()
{
    Project importSet;
    QString error;
    report(tr("New BOM"), runImport(&importSet, tr("New BOM"), &error), error);
}

void BomStagingController::report(const QString& title, ImportOutcome outcome, const QString& error)
{
    // Symbols that could not be kept are said where scripts and logs look too, not only in the box.
    const QString unsaved = outcome == ImportOutcome::Done ? m_landing.unsavedSymbols() : QString();
    writeWarningLines(unsaved);
    // A cancelled import ends with an empty text and shows nothing, as does a failure whose error
    // is empty because importBomFile() already put up its own box.
    QString text;
    if (outcome == ImportOutcome::Failed)
        text = error;
    else if (outcome == ImportOutcome::Done && m_landing.partsOutsidePage() > 0)
        text = tr("Imported, but not every part is on the page: %1.").arg(m_landing.notes());
    else
        text = unsaved;
    if (text.isEmpty())
        return;
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok, m_window);
    // Paths and names from files go into the text; plain format keeps Qt from reading them as rich
    // text.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

ImportOutcome BomStagingController::importBomFile(const QString& path, QString* error)
{
    Project importSet;
    int added = 0;
    QString reason;
    QStringList notes;
    // A file that reads well but adds no rows counts as a failure too. The reason can then be
    // empty, and the text below fills in.
    if (!importBomListCsv(path, importSet, &added, &reason, &notes) || added <= 0) {
        if (reason.isEmpty()) {
            reason = tr("The CSV needs a header line that names a reference column (%1) and at least one row "
                        "below it.")
                         .arg(bomReferenceColumnNames().join(QStringLiteral(", ")));
        }
        const QString text = tr("No BOM rows could be parsed from:\n%1\n\n%2").arg(path, reason);
        QMessageBox box(QMessageBox::Warning, tr("Import BOM"), text, QMessageBox::Ok, m_window);
        box.setTextFormat(Qt::PlainText);
        box.exec();
        if (error)
            error->clear();
        return ImportOutcome::Failed;
    }
    // What the reader would not guess at is shown with the rows it concerns.
    m_readerNotes = notes;
    // The name drops only the last suffix: "main.rev2.csv" is imported as "main.rev2".
    const ImportOutcome imported = runImport(&importSet, QFileInfo(path).completeBaseName(), error);
    // Without this, a blank BOM or another import staged later would show the notes of this file.
    m_readerNotes.clear();
    return imported;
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
    InstalledSymbols installed;
    installed.resolve = [&workspace](const QString& libId) { return workspace.resolveSymbol(libId); };
    installed.libIds = installedSymbolLibIds(workspace.systemSymbolFolderList());
    BomImporterDialog dialog(importSet, workspace.library(),
                             LibraryWorkspace::onDiskLibraryNames(workspace.applicationFolder()), m_window, installed);
    // A schematic's or picture's parts are reviewed under that import's name, not a BOM's.
    if (!m_landing.importTitle.isEmpty())
        dialog.setWindowTitle(tr("%1 - review before placing").arg(m_landing.importTitle));
    dialog.setReaderNotes(m_readerNotes);
    auto* resolver = new StagedRowResolver(&dialog, &workspace);
    dialog.setSymbolValues(storedSymbolValues(workspace.partStore()));

    const QString stagingPath = stagingFilePath(m_session.sidecarDirectory(), importName);
    StagingFileWriter writer(importSet, &dialog, &workspace.partStore(), stagingPath);
    // Works on a copy, so the configured hooks stay as they were set. Both replacements refer to
    // the local writer and must not be called after this method returns.
    resolver->hooks = m_fetchHooks;
    resolver->hooks.rowFetched = [&writer] { writer.rowChanged(); };
    resolver->hooks.fetchEnded = [&writer] { writer.flush(); };

    emit stagingDialogOpened(&dialog);
    // Rows that need no fetch resolve before the user sees them; without a provider that is
    // every row with a symbol.
    if (!resolver->fetchesFromProvider(true)) {
        dialog.setReaderNotes(QStringList(m_readerNotes)
                              << tr("No part-data provider is configured: rows resolve on their symbols without "
                                    "fetching (see Preferences to add one)."));
    }
    resolver->resolveLocally();
    dialog.restartStagedHistory();
    const bool accepted = dialog.exec() == QDialog::Accepted;
    // Power symbols made while staging are in the library now.
    emit m_session.refreshRequested(ProjectSession::Refresh::Palette);
    // Cancelling skips applyToImportSet() and leaves the staging file on disk.
    if (!accepted) {
        if (error)
            *error = tr("Import cancelled.");
        return ImportOutcome::Cancelled;
    }
    dialog.applyToImportSet(importSet);
    // Removed only after the rows are in the import set.
    if (!stagingPath.isEmpty() && QFile::exists(stagingPath))
        QFile::remove(stagingPath);
    return ImportOutcome::Done;
}
