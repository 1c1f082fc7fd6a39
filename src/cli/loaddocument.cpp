/*
 * Fills a session from a path without asking a user anything. A path that has a schematic reader
 * goes through an import landing into a fresh project; a project archive or a netlist document is
 * loaded by the session itself. Both ways return false on failure and, after a success, pass on
 * the notes as warnings.
 */
#include "cli/loaddocument.h"

#include "cli/modeoutput.h"
#include "io/schematicformat.h"
#include "model/project.h"
#include "session/acceptedstaging.h"
#include "session/importlanding.h"
#include "session/projectsession.h"

#include <QFileInfo>

namespace {

bool importThroughTheRoad(ProjectSession& session, const QString& path, QString* error)
{
    // The new project is made before the file is read, so a read that fails returns with the
    // session already reset.
    session.newProject();
    ImportLanding landing(session);
    // Rows that are not accepted make the staging answer Failed, which ends the import below with
    // false.
    landing.staging = [&session](Project* importSet, const QString&, QString* why) {
        return acceptStagedRows(importSet, session.libraries(), why) ? ImportOutcome::Done : ImportOutcome::Failed;
    };
    landing.chooseDestination = [](const QStringList&, const QString&, ImportDestination* choice) {
        *choice = ImportDestination{ImportDestination::Replace, 0, {}};
        return true;
    };
    Project importSet;
    QString notes;
    if (!landing.readSchematic(path, &importSet, &notes, error))
        return false;
    // What the file held that was not read, said before anything else of the mode.
    writeModeWarning(notes);
    if (landing.runImport(&importSet, QFileInfo(path).completeBaseName(), QString(), error) != ImportOutcome::Done)
        return false;
    writeModeWarning(landing.notes());
    return true;
}

} // namespace

bool loadHeadlessDocument(ProjectSession& session, const QString& path, QString* error)
{
    if (schematicReaderFor(path))
        return importThroughTheRoad(session, path, error);
    QString warning;
    // The suffix is compared without regard to case, so BOARD.SCPRJ is opened as a project too.
    const bool project = QFileInfo(path).suffix().compare(QLatin1String("scprj"), Qt::CaseInsensitive) == 0;
    if (!(project ? session.open(path, nullptr, error, &warning) : session.loadNetlist(path, error, &warning)))
        return false;
    writeModeWarning(warning);
    if (project)
        writeModeWarning(session.missingSymbolsNote());
    return true;
}
