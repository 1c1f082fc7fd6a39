#include "cli/openprojectmode.h"

#include "cli/projectreport.h"
#include "mainwindow/mainwindow.h"
#include "model/project.h"

int runOpenProject(const QString& path)
{
    MainWindow window;
    QString error;
    if (!window.openProject(path, &error) || !window.project) {
        writeModeLine(stderr, QStringLiteral("open-project failed: ") + error);
        return 2;
    }
    writeModeLine(stdout, QStringLiteral("open-project OK: ") + path);
    writeProjectCounts(*window.project);
    return 0;
}
