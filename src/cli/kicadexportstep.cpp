/*
 * Exports the session's document as KiCad files and reports the outcome in one line; the notes of
 * a finished export go out as warnings, while a failed one returns before them.
 */
#include "cli/kicadexportstep.h"

#include "cli/modeoutput.h"
#include "session/projectsession.h"

#include <QFileInfo>

#include <cstdio>

int runKicadExportStep(const ProjectSession& session, const QString& loadPath, const QString& folder)
{
    QString error;
    QString notes;
    if (!session.exportKicad(folder, QFileInfo(loadPath).completeBaseName(), &error, &notes)) {
        writeModeLine(stderr, QStringLiteral("export-kicad failed: ") + error);
        return 3;
    }
    writeModeWarning(notes);
    writeModeLine(stdout, QStringLiteral("export-kicad OK: ") + folder);
    return 0;
}
