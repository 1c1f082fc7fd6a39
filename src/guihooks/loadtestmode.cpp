/*
 * Loads one netlist document into a session that has no window, prints a plain-text report of it,
 * then runs up to two optional steps on that same session: an edit script, and the definition of a
 * default symbol for one component. The steps share the session's project and library, so the
 * symbol step works on the project as the script left it, while the report shows the state before
 * either ran. The steps' statuses pass straight through as the run's result, and the first failure
 * ends the run.
 */
#include "guihooks/loadtestmode.h"

#include "canvas/sheetsummary.h"
#include "cli/headlesssession.h"
#include "cli/loaddocument.h"
#include "cli/projectreport.h"
#include "cli/testeditscript.h"
#include "mainwindow/documentpanels.h"
#include "model/classtosymbol.h"
#include "model/project.h"
#include "panels/propertydock.h"
#include "session/projectsession.h"
#include "symbols/symbollibrary.h"
#include "symedit/defaultsymbol.h"

#include <QFileInfo>
#include <QStringList>

namespace {

// The session must hold a project, which is dereferenced unchecked; runLoadTest tests for it
// first. The library may be null and then counts as 0 symbols.
void writeLoadReport(HeadlessSession& headless, const QString& loadPath)
{
    const Project& project = *headless.session().project();
    const SymbolLibrary* library = headless.session().library();
    writeModeLine(stdout, QStringLiteral("load-test OK: ") + loadPath);
    writeProjectCounts(project);
    writeModeLine(stdout,
                  QStringLiteral("  image      : ") +
                      (project.imagePath.isEmpty() ? QStringLiteral("(none)") : project.imagePath));
    writeModeLine(stdout,
                  QStringLiteral("  image size : ") +
                      (project.image.isNull()
                           ? QStringLiteral("(no image)")
                           : QStringLiteral("%1 x %2").arg(project.image.width()).arg(project.image.height())));
    writeModeLine(stdout,
                  QStringLiteral("  bom        : ") +
                      (project.bomCsvPath.isEmpty() ? QStringLiteral("(none)") : project.bomCsvPath));
    writeModeLine(stdout, QStringLiteral("  bom rows   : %1").arg(project.bomMeta.size()));
    writeModeLine(stdout, QStringLiteral("  symbols    : %1").arg(library ? library->size() : 0));

    // What the canvas would show, counted without building one.
    const SheetSymbolCounts symbols = countSheetSymbols(project, library);
    // Reads as bound over placed: "12 / 15" means that three of fifteen placed symbols found no
    // library symbol. The next line names their classes and is left out when there are none.
    writeModeLine(stdout, QStringLiteral("  bound      : %1 / %2").arg(symbols.bound).arg(symbols.placed));
    if (!symbols.unboundClasses.isEmpty())
        writeModeLine(stdout,
                      QStringLiteral("  unbound classes: ") + symbols.unboundClasses.join(QStringLiteral(", ")));
    writeModeLine(stdout, QStringLiteral("  junctions  : %1").arg(countSheetJunctions(project)));
}

// The edit script ("--test-edit") on the loaded project: 0, or the script's failing status.
// The script's "datasheet-open" asks a properties panel of its own, kept on the document.
int editScriptStep(HeadlessSession& headless, const QString& script)
{
    // Declared before the panels, which hold a pointer to it, so that it is destroyed after them;
    // the script's callback refers to it too.
    PropertyDock properties;
    const DocumentPanels panels(headless.session(), headless.scene(), nullptr, &properties);
    return runTestEditScript(
        {&headless.session(), headless.scene(), [&properties] { return properties.openDatasheet(); }}, script);
}

// The default symbol for one component ("--define-symbol"): written to `outPath` as a library
// named after the file, read back into the library and made the default symbol of the
// component's class (in memory only). 0, or 4 when any step fails; nothing is rolled back.
int defineSymbolStep(HeadlessSession& headless, const QString& refdes, const QString& outPath)
{
    ProjectSession& session = headless.session();
    // completeBaseName drops only the last suffix: "out/my.parts.lib" gives the library name
    // "my.parts".
    const QString libraryName = QFileInfo(outPath).completeBaseName();
    QString error;
    QString libId;
    if (!symedit::emitDefaultSymbol(*session.project(), refdes, outPath, libraryName, &error, &libId)) {
        writeModeLine(stderr, QStringLiteral("define-symbol FAILED: ") + error);
        return 4;
    }
    writeModeLine(stdout, QStringLiteral("define-symbol: wrote ") + outPath);
    SymbolLibrary* library = session.library();
    // Without a library there is nothing to reload; the step goes on, prints its counts and then
    // fails at the final check, since `found` stays false.
    if (library && !library->reloadFile(outPath, &error)) {
        writeModeLine(stderr, QStringLiteral("define-symbol FAILED: reload: ") + error);
        return 4;
    }
    // The first component with the reference decides the class; later ones with the same reference
    // are not looked at.
    const Component* component = nullptr;
    for (const Component& candidate : session.project()->components) {
        if (candidate.refdes == refdes) {
            component = &candidate;
            break;
        }
    }
    if (!component) {
        writeModeLine(stderr, QStringLiteral("define-symbol FAILED: refdes vanished"));
        return 4;
    }
    // The mapping is by class, not by reference, so other components of this class are affected as
    // well. It comes after the reload, so the id it names is already in the library when
    // symbolsChanged() is called.
    ClassToSymbol::setSymbolForClass(component->cls, libId);
    session.symbolsChanged();
    const bool found = library && library->find(libId);
    writeModeLine(stdout,
                  QStringLiteral("define-symbol: libId=%1 in library=%2")
                      .arg(libId, found ? QStringLiteral("yes") : QStringLiteral("no")));
    // Counted again after the change, so the output can be compared with the load report. These
    // lines are printed even when the symbol was not found; the failure follows them.
    const SheetSymbolCounts symbols = countSheetSymbols(*session.project(), library);
    writeModeLine(stdout, QStringLiteral("  bound after rebuild: %1 / %2").arg(symbols.bound).arg(symbols.placed));
    writeModeLine(stdout,
                  QStringLiteral("  unbound classes: ") +
                      (symbols.unboundClasses.isEmpty() ? QStringLiteral("(none)")
                                                        : symbols.unboundClasses.join(QStringLiteral(", "))));
    if (!found) {
        writeModeLine(stderr, QStringLiteral("define-symbol FAILED: symbol not found after reload"));
        return 4;
    }
    return 0;
}

} // namespace

int runLoadTest(const QString& loadPath, const QString& editScript, const QString& symbolRefdes,
                const QString& symbolOutPath)
{
    HeadlessSession headless;
    QString error;
    if (!loadHeadlessDocument(headless.session(), loadPath, &error)) {
        writeModeLine(stderr, QStringLiteral("load-test FAILED: ") + error);
        return 2;
    }
    // A load may report success and still leave no project; the report and both steps dereference
    // it, so the run stops here.
    if (!headless.session().project()) {
        writeModeLine(stderr, QStringLiteral("load-test FAILED: no project after load"));
        return 2;
    }
    writeLoadReport(headless, loadPath);

    // A failing script ends the run before the symbol step, so no symbol file is written then.
    if (!editScript.isEmpty()) {
        if (const int status = editScriptStep(headless, editScript))
            return status;
    }
    if (symbolRefdes.isEmpty())
        return 0;
    return defineSymbolStep(headless, symbolRefdes, symbolOutPath);
}
