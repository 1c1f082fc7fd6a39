/*
 * Loads one document into a headless session, then saves it, exports it to KiCad and exports it to
 * Altium, in that order, skipping a step whose path is empty. The steps share the one session, so
 * the exports work on the document as the save left it. The first status other than 0 ends the run
 * and becomes its result.
 */
#include "cli/loadsaveexportmode.h"

#include "cli/headlesssession.h"
#include "cli/kicadexportstep.h"
#include "cli/loaddocument.h"
#include "cli/projectreport.h"

#include <QFileInfo>

namespace {

// Each step returns 0 or the mode's status; a failure message is already written.

int saveProjectStep(ProjectSession& session, const QString& savePath)
{
    QString error;
    if (!session.saveAs(savePath, &error)) {
        writeModeLine(stderr, QStringLiteral("save-project failed: ") + error);
        return 3;
    }
    writeModeLine(stdout, QStringLiteral("save-project OK: ") + savePath);
    return 0;
}

// The export gets the load path's complete base name, so /tmp/amp.v2.json gives amp.v2. Its notes
// are written as warnings only when it succeeds.
int exportAltiumStep(const ProjectSession& session, const QString& loadPath, const QString& folder)
{
    QString error;
    QString notes;
    if (!session.exportAltium(folder, QFileInfo(loadPath).completeBaseName(), &error, &notes)) {
        writeModeLine(stderr, QStringLiteral("export-altium failed: ") + error);
        return 3;
    }
    writeModeWarning(notes);
    writeModeLine(stdout, QStringLiteral("export-altium OK: ") + folder);
    return 0;
}

} // namespace

int runLoadSaveExport(const QString& loadPath, const QString& savePath, const QString& kicadDir,
                      const QString& altiumDir)
{
    HeadlessSession headless;
    ProjectSession& session = headless.session();
    QString error;
    // A load that leaves no project is refused as well, since the steps below need a document.
    // With savePath empty and kicadDir set, the message starts with export-kicad.
    if (!loadHeadlessDocument(session, loadPath, &error) || !session.project()) {
        // Named after the first step the flags asked for, which never ran.
        const QString mode = !savePath.isEmpty() ? QStringLiteral("save-project")
            : !kicadDir.isEmpty()                ? QStringLiteral("export-kicad")
                                                 : QStringLiteral("export-altium");
        writeModeLine(stderr, mode + QStringLiteral(": load failed: ") + error);
        return 2;
    }
    if (!savePath.isEmpty()) {
        if (const int status = saveProjectStep(session, savePath))
            return status;
    }
    if (!kicadDir.isEmpty()) {
        if (const int status = runKicadExportStep(session, loadPath, kicadDir))
            return status;
    }
    if (!altiumDir.isEmpty()) {
        if (const int status = exportAltiumStep(session, loadPath, altiumDir))
            return status;
    }
    return 0;
}
