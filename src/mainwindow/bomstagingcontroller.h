#pragma once

#include <QObject>
#include <QString>

#include "bom/stagedrowresolver.h"

class BomImporterDialog;
class Project;
class ProjectSession;
class QAction;
class QWidget;

// The window's road from a BOM to a sheet: File > Import > BOM (CSV) and New BOM (blank) read
// an import set, stage it in the BOM importer dialog (one row per part group, fetched row by row
// or all at once through the resolver), keep a staging CSV beside the project while the dialog
// is open, and once every row resolves place the staged components on the open sheet (or on a
// new sheet named after the import when the open one has content), as one undo step.
class BomStagingController : public QObject
{
    Q_OBJECT
public:
    BomStagingController(QWidget* window, ProjectSession& session);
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
    // Reads the BOM CSV at `path` and imports it; false with the reason (empty when the user
    // cancelled) in `error`.
    bool importBomFile(const QString& path, QString* error);
    // Stages the import set, then places it; false when cancelled ("Import cancelled.") or when
    // there is no open project.
    bool runImport(Project* importSet, const QString& importName, QString* error);
    // The staging dialog alone; true when the user imported, the import set then holds the
    // staged rows.
    bool runBomStaging(Project* importSet, const QString& importName, QString* error);

signals:
    // The staging dialog is about to run (tests answer it; it lives until runBomStaging returns).
    void stagingDialogOpened(BomImporterDialog* dialog);
    // Components were placed on the shown sheet (the view may fit them in).
    void importPlaced();

private:
    bool placeImportSet(Project* importSet, const QString& importName, QString* error);
    void reportFailure(const QString& title, const QString& error);

    QWidget* m_window;
    ProjectSession& m_session;
    StagedRowResolver::Hooks m_fetchHooks;
    QString m_lastOpenDir;
};
