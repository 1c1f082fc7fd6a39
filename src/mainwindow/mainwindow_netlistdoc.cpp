// Netlist documents: one sheet kept as a netlist JSON file with its BOM CSV beside it.
#include "mainwindow.h"

#include "canvas/schematicscene.h"
#include "canvas/schematicview.h"
#include "model/bomcsv.h"
#include "model/netlistload.h"
#include "model/project.h"
#include "panels/bomdock.h"
#include "panels/propertydock.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QStatusBar>
#include <QTimer>

#include <memory>

// Loads a netlist JSON file into a new Project, writes the open one back as JSON with a BOM CSV,
// and empties the window. Loading fills a separate object first, so a file that fails to load
// leaves the open document in place. Both save commands end in saveNetlistTo, which records the
// paths that the next plain save reuses. The window owns the project through a raw pointer, so the
// views are handed nullptr before it is deleted.
bool MainWindow::loadNetlistFile(const QString& path, QString* error)
{
    auto fresh = std::make_unique<Project>();
    QString loadError;
    if (!loadNetlistJson(path, *fresh, loadError)) {
        if (error)
            *error = loadError;
        return false;
    }
    snapProjectToGrid(fresh.get(), 0.0);

    // The counts are read while fresh still holds the project, because release() leaves it null.
    const qsizetype components = fresh->components.size();
    const qsizetype nets = fresh->nets.size();
    const int pins = fresh->pinCount();

    handProjectToViews(nullptr);
    delete project;
    project = fresh.release();
    // A netlist document is not the archive that was open before: a later save of the project
    // file must not write this document into it.
    projectPath.clear();

    runLoadFixups();

    project->ensureFirstSheet(QStringLiteral("Sheet1"));
    rebuildSheetTabs();
    handProjectToViews(project);
    fitViewToScene();

    clearUndoHistory();
    // clearUndoHistory keeps a timer that was already running, so an auto-save due for the
    // previous document has to be stopped here.
    if (autoSaveTimer)
        autoSaveTimer->stop();
    markDocumentClean();

    statusBar()->showMessage(tr("Loaded %1 components, %2 nets, %3 pins")
                                 .arg(QString::number(components), QString::number(nets), QString::number(pins)),
                             5000);
    return true;
}

bool MainWindow::saveNetlistTo(const QString& netlistPath, const QString& bomPath, QString* error)
{
    if (!project) {
        if (error)
            *error = QStringLiteral("No project loaded.");
        return false;
    }
    QString saveError;
    if (!project->saveNetlistJson(netlistPath, bomPath, saveError)) {
        if (error)
            *error = saveError;
        return false;
    }
    // The paths change only after a successful write, and before markDocumentClean, whose title
    // update can show the new netlist name.
    project->netlistPath = QFileInfo(netlistPath).absoluteFilePath();
    // An empty bomPath leaves the recorded BOM path as it was.
    if (!bomPath.isEmpty())
        project->bomCsvPath = QFileInfo(bomPath).absoluteFilePath();
    markDocumentClean();
    writeSheetBomSidecar();
    statusBar()->showMessage(tr("Saved to %1").arg(netlistPath), 5000);
    return true;
}

void MainWindow::onFileSave()
{
    if (!project) {
        statusBar()->showMessage(tr("Nothing to save"), 3000);
        return;
    }
    if (project->netlistPath.isEmpty()) {
        onFileSaveAs();
        return;
    }
    const QString bomPath = project->bomCsvPath.isEmpty() ? bomCsvPathFor(project->netlistPath) : project->bomCsvPath;
    QString error;
    if (!saveNetlistTo(project->netlistPath, bomPath, &error))
        QMessageBox::warning(this, tr("Save failed"), error, QMessageBox::Ok);
}

void MainWindow::onFileSaveAs()
{
    if (!project) {
        statusBar()->showMessage(tr("Nothing to save"), 3000);
        return;
    }
    const QString start = project->netlistPath.isEmpty() ? lastOpenDir : QFileInfo(project->netlistPath).absolutePath();
    QString chosen =
        QFileDialog::getSaveFileName(this, tr("Save netlist JSON"), start, tr("Netlist JSON (*.netlist.json *.json)"));
    if (chosen.isEmpty())
        return;
    // "board" becomes "board.netlist.json", while "board.json" and "board.JSON" stay as chosen.
    // This comes before bomCsvPathFor, which takes the final name.
    if (!chosen.endsWith(QLatin1String(".json"), Qt::CaseInsensitive))
        chosen += QStringLiteral(".netlist.json");
    QString error;
    if (!saveNetlistTo(chosen, bomCsvPathFor(chosen), &error))
        QMessageBox::warning(this, tr("Save failed"), error, QMessageBox::Ok);
}

void MainWindow::onFileNew()
{
    if (!maybeSaveChanges())
        return;
    handProjectToViews(nullptr);
    delete project;
    project = nullptr;
    // The project is already null here, so clearUndoHistory has no dirty flag of the old document
    // to carry over.
    clearUndoHistory();
    if (autoSaveTimer)
        autoSaveTimer->stop();
    markDocumentClean();
    statusBar()->showMessage(QStringLiteral("New project"), 3000);
}
