#include "cli/loadsaveexportmode.h"

#include "cli/kicadexportstep.h"
#include "cli/projectreport.h"
#include "mainwindow/mainwindow.h"
#include "model/project.h"

namespace {

// Each step returns 0 or the mode's status; a failure message is already written.

int saveProjectStep(MainWindow& window, const QString& savePath)
{
    QString error;
    if (!window.saveProject(savePath, &error, false)) {
        writeModeLine(stderr, QStringLiteral("save-project failed: ") + error);
        return 3;
    }
    writeModeLine(stdout, QStringLiteral("save-project OK: ") + savePath);
    return 0;
}

int exportKicadStep(MainWindow& window, const QString& loadPath, const QString& folder)
{
    return runKicadExportStep(window.project, window.library, loadPath, folder);
}

int exportAltiumStep(MainWindow& window, const QString& loadPath, const QString& folder)
{
    Q_UNUSED(window);
    Q_UNUSED(loadPath);
    Q_UNUSED(folder);
    writeModeLine(stderr, QStringLiteral("export-altium failed: not available in this build"));
    return 3;
}

} // namespace

int runLoadSaveExport(const QString& loadPath, const QString& savePath, const QString& kicadDir,
                      const QString& altiumDir)
{
    MainWindow window;
    QString error;
    if (!window.loadNetlistFile(loadPath, &error) || !window.project) {
        // The same words whichever flag chose this mode.
        writeModeLine(stderr, QStringLiteral("save-project: load failed: ") + error);
        return 2;
    }
    if (!savePath.isEmpty()) {
        if (const int status = saveProjectStep(window, savePath))
            return status;
    }
    if (!kicadDir.isEmpty()) {
        if (const int status = exportKicadStep(window, loadPath, kicadDir))
            return status;
    }
    if (!altiumDir.isEmpty()) {
        if (const int status = exportAltiumStep(window, loadPath, altiumDir))
            return status;
    }
    return 0;
}
