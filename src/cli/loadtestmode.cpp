/*
 * Loads a document into a real main window and prints what came of it: counts, image, parts list,
 * symbols and how the scene bound them. The same window is then handed to the edit script and to
 * the symbol step, when their arguments are given. Results go to standard output and failures to
 * standard error, and the first failing step sets the status.
 */
#include "cli/loadtestmode.h"

#include "canvas/schematicscene.h"
#include "cli/projectreport.h"
#include "cli/testeditscript.h"
#include "mainwindow/mainwindow.h"
#include "model/project.h"
#include "symbols/symbollibrary.h"

#include <QStringList>

namespace {

// Dereferences window.project without a test, so the caller must have checked it, as runLoadTest
// does. The library and the scene may be null here.
void writeLoadReport(const MainWindow& window, const QString& loadPath)
{
    const Project& project = *window.project;
    writeModeLine(stdout, QStringLiteral("load-test OK: ") + loadPath);
    writeProjectCounts(project);
    writeModeLine(stdout,
                  QStringLiteral("  image      : ") +
                      (project.imagePath.isEmpty() ? QStringLiteral("(none)") : project.imagePath));
    // The image is tested apart from its path, so a report can name a path above and still say (no
    // image) here.
    writeModeLine(stdout,
                  QStringLiteral("  image size : ") +
                      (project.image.isNull()
                           ? QStringLiteral("(no image)")
                           : QStringLiteral("%1 x %2").arg(project.image.width()).arg(project.image.height())));
    writeModeLine(stdout,
                  QStringLiteral("  bom        : ") +
                      (project.bomCsvPath.isEmpty() ? QStringLiteral("(none)") : project.bomCsvPath));
    writeModeLine(stdout, QStringLiteral("  bom rows   : %1").arg(project.bomMeta.size()));
    writeModeLine(stdout,
                  QStringLiteral("  symbols    : %1").arg(window.library ? window.library->symbols().size() : 0));

    // Without a scene the bound, unbound and junction lines are left out rather than printed as
    // zero.
    if (const SchematicScene* scene = window.scene) {
        writeModeLine(stdout,
                      QStringLiteral("  bound      : %1 / %2").arg(scene->boundCount()).arg(scene->placedCount()));
        QStringList unbound = scene->unboundClasses();
        // Sorted so that the line does not depend on the order in which the scene gives the
        // classes.
        unbound.sort();
        if (!unbound.isEmpty())
            writeModeLine(stdout, QStringLiteral("  unbound classes: ") + unbound.join(QStringLiteral(", ")));
        writeModeLine(stdout, QStringLiteral("  junctions  : %1").arg(scene->junctionCount()));
    }
}

// The edit script ("--test-edit") on the loaded project: 0, or the script's failing status.
int editScriptStep(MainWindow& window, const QString& script)
{
    return runTestEditScript(&window, script);
}

// The default symbol for one component ("--define-symbol"): 0, or 4 when it fails.
int defineSymbolStep(MainWindow& window, const QString& refdes, const QString& outPath)
{
    Q_UNUSED(window);
    Q_UNUSED(refdes);
    Q_UNUSED(outPath);
    writeModeLine(stderr, QStringLiteral("load-test: --define-symbol is not available in this build"));
    return 1;
}

} // namespace

int runLoadTest(const QString& loadPath, const QString& editScript, const QString& symbolRefdes,
                const QString& symbolOutPath)
{
    MainWindow window;
    QString error;
    if (!window.loadNetlistFile(loadPath, &error)) {
        writeModeLine(stderr, QStringLiteral("load-test FAILED: ") + error);
        return 2;
    }
    if (!window.project) {
        writeModeLine(stderr, QStringLiteral("load-test FAILED: no project after load"));
        return 2;
    }
    writeLoadReport(window, loadPath);

    // The report above is already written, so it shows the project as loaded, before the script
    // edits it. A failing script ends the run with its own status, and the symbol step is not
    // reached.
    if (!editScript.isEmpty()) {
        if (const int status = editScriptStep(window, editScript))
            return status;
    }
    if (symbolRefdes.isEmpty())
        return 0;
    return defineSymbolStep(window, symbolRefdes, symbolOutPath);
}
