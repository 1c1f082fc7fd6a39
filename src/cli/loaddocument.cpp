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
    session.newProject();
    ImportLanding landing(session);
    landing.staging = [&session](Project* importSet, const QString&, QString* why) {
        return acceptStagedRows(importSet, session.libraries(), why) ? ImportOutcome::Done : ImportOutcome::Failed;
    };
    landing.chooseDestination = [](const QStringList&, const QString&, ImportDestination* choice) {
        *choice = ImportDestination{ImportDestination::Replace, 0, {}};
        return true;
    };
    Project importSet;
    return landing.readSchematic(path, &importSet, nullptr, error) &&
        landing.runImport(&importSet, QFileInfo(path).completeBaseName(), QString(), error) == ImportOutcome::Done;
}

} // namespace

bool loadHeadlessDocument(ProjectSession& session, const QString& path, QString* error)
{
    if (QFileInfo(path).suffix().compare(QLatin1String("scprj"), Qt::CaseInsensitive) == 0)
        return session.open(path, nullptr, error);
    if (schematicReaderFor(path))
        return importThroughTheRoad(session, path, error);
    QString warning;
    if (!session.loadNetlist(path, error, &warning))
        return false;
    if (!warning.isEmpty())
        writeModeLine(stderr, QStringLiteral("warning: ") + warning);
    return true;
}
