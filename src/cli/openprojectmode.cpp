#include "cli/openprojectmode.h"

#include "cli/headlesssession.h"
#include "cli/projectreport.h"
#include "model/project.h"

int runOpenProject(const QString& path)
{
    HeadlessSession headless;
    ProjectSession& session = headless.session();
    QString error;
    if (!session.open(path, nullptr, &error) || !session.project()) {
        writeModeLine(stderr, QStringLiteral("open-project failed: ") + error);
        return 2;
    }
    writeModeLine(stdout, QStringLiteral("open-project OK: ") + path);
    writeProjectCounts(*session.project());
    return 0;
}
