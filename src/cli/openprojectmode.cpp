/*
 * Opens a project archive in a headless session and prints its counts, after the warnings of the
 * load and of missing symbols.
 */
#include "cli/openprojectmode.h"

#include "cli/headlesssession.h"
#include "cli/projectreport.h"
#include "model/project.h"

int runOpenProject(const QString& path)
{
    HeadlessSession headless;
    ProjectSession& session = headless.session();
    QString error;
    QString warning;
    // The project is tested as well as the result, because the counts below dereference it.
    if (!session.open(path, nullptr, &error, &warning) || !session.project()) {
        writeModeLine(stderr, QStringLiteral("open-project failed: ") + error);
        return 2;
    }
    writeModeWarning(warning);
    writeModeWarning(session.missingSymbolsNote());
    writeModeLine(stdout, QStringLiteral("open-project OK: ") + path);
    writeProjectCounts(*session.project());
    return 0;
}
