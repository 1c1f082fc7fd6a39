#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include "bom/stagedrowresolver.h"
#include "session/importlanding.h"

class BomImporterDialog;
class ImportLanding;
class Project;
class ProjectSession;
class QAction;
class QWidget;

// The staging step of every import, and the window's road from a BOM to a sheet. It is the
// landing's staging hook: the import set's BOM is shown in the BOM importer dialog (one row per
// part group, fetched row by row or all at once through the resolver), a staging CSV is kept
// beside the project while the dialog is open, and the rows are written back into the import
// set once every row resolves. File > Import > BOM (CSV) and New BOM (blank) read an import set
// and hand it to the landing, which stages it, prepares it and asks where it goes.
class BomStagingController : public QObject
{
    Q_OBJECT
public:
    // Installs itself as `landing`'s staging step; `landing` must outlive it.
    BomStagingController(QWidget* window, ProjectSession& session, ImportLanding& landing);
    ~BomStagingController() override;

    // Enables the two menu entries and connects them to the commands below.
    void bindActions(QAction* importBom, QAction* newBlankBom);
    // The part-data fetch road used for rows with an MPN; its rowFetched and fetchEnded hooks are
    // replaced by the staging file's writer. Without one, rows resolve on their display symbol.
    void setFetchHooks(const StagedRowResolver::Hooks& hooks) { m_fetchHooks = hooks; }

    // ---- Commands ----
    void importBomCommand();
    void newBlankBomCommand();

    // ---- Operations ----
    // Reads the BOM CSV at `path` and imports it; a failure gives the reason in `error` (empty
    // when a message box already explained it).
    ImportOutcome importBomFile(const QString& path, QString* error);
    // The whole import road (staging, preparation, destination); fails when there is no open
    // project.
    ImportOutcome runImport(Project* importSet, const QString& importName, QString* error);
    // The staging dialog alone; Done when the user imported, the import set then holds the
    // staged rows.
    ImportOutcome runBomStaging(Project* importSet, const QString& importName, QString* error);

signals:
    // The staging dialog is about to run (tests answer it; it lives until runBomStaging returns).
    void stagingDialogOpened(BomImporterDialog* dialog);
    // An import landed on the shown sheet (the view may fit it in).
    void importPlaced();

private:
    // A failure with its reason, and a landing that left parts outside the page.
    void report(const QString& title, ImportOutcome outcome, const QString& error);

    QWidget* m_window;
    ProjectSession& m_session;
    ImportLanding& m_landing;
    StagedRowResolver::Hooks m_fetchHooks;
    QString m_lastOpenDir;
    // What the BOM reader noticed about the file being staged.
    QStringList m_readerNotes;
};
