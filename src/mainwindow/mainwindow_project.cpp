// Project lifecycle: opening and saving ".scprj" archives, the full flush of the Save command and
// of closing, the unsaved-changes prompts and the load fix-ups.
#include "mainwindow.h"

#include "canvas/schematicscene.h"
#include "canvas/schematicview.h"
#include "mainwindow/apptheme.h"
#include "mainwindow/projectarchive.h"
#include "model/classtosymbol.h"
#include "model/project.h"
#include "panels/bomdock.h"
#include "panels/propertydock.h"
#include "symbols/configfolder.h"
#include "symbols/libraryworkspace.h"
#include "symbols/symbolclasses.h"
#include "symbols/symbollibrary.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QSettings>
#include <QStatusBar>
#include <QTimer>
#include <QTransform>
#include <QUndoStack>

#include <cmath>
#include <memory>

// Moves whole projects between ".scprj" archives and the window, and guards unsaved work on the
// way. Opening builds a new Project aside, swaps it in between two calls that detach and reattach
// the views, runs the fix-ups, and then restores the view state saved with it. Saving goes the
// other way, collecting document and view state into one archive. The prompts and the flush end in
// saveProject, whose success clears the dirty flag they rely on. The window owns the project
// through a raw pointer shared with the views, so they must be detached before it is deleted.
void MainWindow::handProjectToViews(Project* doc)
{
    if (scene)
        scene->rebuildFromProject(doc);
    if (bomDock)
        bomDock->setDocument(doc);
    if (propertyDock)
        propertyDock->setDocument(doc);
    // No nets dock exists in this window (netsDock stays null).
}

void MainWindow::fitViewToScene()
{
    if (!view || !scene)
        return;
    view->fitInView(scene->itemsBoundingRect(), Qt::KeepAspectRatio);
    // fitInView changes the view's transform directly, so the resulting scale is passed on to
    // onZoomChanged here.
    onZoomChanged(view->currentScale());
}

// Works on the member project, so the new document must be installed before this is called. The
// parts store is written here only when the first prune removed something.
void MainWindow::runLoadFixups()
{
    ensureCustomParts();
    normalizeClassesFromSymbols();
    backfillCustomParts();
    relinkComponentsToCustomParts();
    if (pruneOrphanCustomParts() > 0 && libraries)
        libraries->partStore().save();
    pruneCrossKeyedCustomParts();
}

// Empties the stack while keeping both the unsaved state and an auto-save that was already due.
// Callers that replace the document therefore stop the timer and call markDocumentClean
// afterwards, whereas a sheet switch leaves both as they are.
void MainWindow::clearUndoHistory()
{
    if (!undoStack)
        return;
    const bool autoSaveDue = autoSaveTimer && autoSaveTimer->isActive();
    // Clearing returns the stack to its clean index, which would clear the dirty flag: edits
    // made before are no longer undoable, but they are still unsaved.
    const bool unsaved = project && project->dirty;
    // Clearing moves the stack's index, and the refresh hub then restarts the auto-save timer
    // although nothing was edited.
    undoStack->clear();
    if (autoSaveTimer && !autoSaveDue)
        autoSaveTimer->stop();
    // markDirectEdit also sets directEditsPending, so a later undo back to the clean index cannot
    // clear the dirty flag in onCleanChanged.
    if (unsaved)
        markDirectEdit();
}

// Returns true when the caller may drop the current document: nothing is unsaved, the user
// discarded the changes, or the save went through. Discarding leaves the dirty flag set, since the
// caller is expected to replace the document.
bool MainWindow::maybeSaveChanges()
{
    if (!project || !project->dirty)
        return true;

    const QMessageBox::StandardButton answer = QMessageBox::warning(
        this, tr("Unsaved changes"), tr("The project has unsaved changes. Save before continuing?"),
        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
    if (answer == QMessageBox::Cancel)
        return false;
    if (answer == QMessageBox::Discard)
        return true;

    // A project with an archive is saved whole, every sheet included; only a document without
    // one falls back to the active sheet's netlist file.
    if (!projectPath.isEmpty()) {
        QString error;
        if (!saveProject(projectPath, &error, false)) {
            QMessageBox::warning(this, tr("Save failed"), error, QMessageBox::Ok);
            return false;
        }
    } else {
        onFileSave();
    }
    // onFileSave returns nothing, so the dirty flag tells the outcome: a cancelled file dialog or
    // a failed write leaves it set and the answer is false.
    return project && !project->dirty;
}

bool MainWindow::openProject(const QString& path, QString* error)
{
    if (!maybeSaveChanges()) {
        if (error)
            *error = QStringLiteral("Cancelled.");
        return false;
    }

    auto fresh = std::make_unique<Project>();
    IdeState state;
    QString openError;
    // Reading into a separate project and state means that a failure here leaves the open
    // document, its path and the views untouched.
    if (!ProjectArchive::open(path, fresh.get(), &state, &openError)) {
        if (error)
            *error = openError;
        return false;
    }

    // A stored grid of 0 means that none was saved, and the scene then keeps its current one.
    if (scene && state.gridMm > 0.0)
        scene->setGridMm(state.gridMm);
    snapProjectToGrid(fresh.get(), state.gridMm);

    // Nothing may keep pointing at the old document once it is gone.
    handProjectToViews(nullptr);
    delete project;
    project = fresh.release();

    // The fix-ups use the member project, so they follow the swap. They precede handing the
    // project to the views, which are thus built from the corrected data.
    runLoadFixups();
    projectPath = QFileInfo(path).absoluteFilePath();
    migrateSheetSidecars();

    project->ensureFirstSheet(QStringLiteral("Sheet1"));
    rebuildSheetTabs();
    handProjectToViews(project);

    // The history goes first and the clean mark last, because clearUndoHistory would carry over a
    // dirty flag set while loading.
    clearUndoHistory();
    if (autoSaveTimer)
        autoSaveTimer->stop();
    markDocumentClean();

    if (!state.mainGeometry.isEmpty())
        restoreGeometry(state.mainGeometry);
    // The version 0 must equal the one given to saveState in saveProject; Qt refuses a state with
    // another version.
    if (!state.dockState.isEmpty())
        restoreState(state.dockState, 0);
    if (bomDock && !state.bomHeaderState.isEmpty())
        bomDock->restoreHeaderState(state.bomHeaderState);

    // A zoom far outside anything the view can reach comes from a damaged or foreign file:
    // applying it would make the transform degenerate, so the view keeps its scale.
    if (view && state.zoom >= 1e-4 && state.zoom <= 1e4) {
        view->setTransform(QTransform::fromScale(state.zoom, state.zoom));
        onZoomChanged(view->currentScale());
    }
    if (view) {
        // A NaN is not 0 either: only an exact origin means "no centre stored".
        if (state.sceneCenterX != 0.0 || state.sceneCenterY != 0.0 || std::isnan(state.sceneCenterX) ||
            std::isnan(state.sceneCenterY)) {
            view->centerOn(QPointF(state.sceneCenterX, state.sceneCenterY));
        } else if (scene && !scene->itemsBoundingRect().isNull()) {
            view->centerOn(scene->itemsBoundingRect().center());
        }
    }

    if (state.darkMode != darkMode) {
        darkMode = state.darkMode;
        if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
            if (darkMode)
                applyDarkPalette(app);
            else
                applyLightPalette(app);
        }
        QSettings().setValue(QStringLiteral("ui/darkMode"), darkMode);
        refreshCanvasBackground();
    }

    if (state.activeTool == QLatin1String("Wire"))
        onActivateWireTool();
    else if (state.activeTool == QLatin1String("Place"))
        onActivatePlaceTool();
    else
        onActivateSelectTool();

    pushRecentProject(projectPath);
    updateWindowTitle();
    statusBar()->showMessage(tr("Opened project %1").arg(path), 4000);
    return true;
}

// Gathers the document and the window's view state into a ProjectArchive and writes it. The path,
// the clean mark, the recent list and the title change only after archive.save succeeds, so a
// failed save under a new name keeps the earlier path and the dirty flag.
bool MainWindow::saveProject(const QString& path, QString* error, bool autoSave)
{
    if (!project) {
        if (error)
            *error = QStringLiteral("No project loaded.");
        return false;
    }

    project->ensureFirstSheet(QStringLiteral("Sheet1"));
    // Puts the sheet being edited back among the project's sheets before the archive is written;
    // otherwise its latest edits could be missing from it.
    project->storeActiveSheet();

    ProjectArchive archive;
    archive.project = project;
    archive.path = path;
    archive.window = this;
    archive.library = library;
    archive.autoSave = autoSave;
    IdeState& ide = archive.ide;
    // A window that was never shown (the headless modes) has only a default-sized view: its
    // scale, geometry and dock layout would open the project tiny and squeezed in the editor,
    // so such a save keeps the view state's defaults for them.
    const bool onScreen = isVisible();
    ide.zoom = view && onScreen ? view->currentScale() : 1.0;
    if (scene) {
        const QPointF centre = scene->sceneRect().center();
        ide.sceneCenterX = centre.x();
        ide.sceneCenterY = centre.y();
    }
    // openProject compares these names literally, so both places must change together. With no
    // tool checked here, or an unknown name there, Select is used.
    if (selectToolAction && selectToolAction->isChecked())
        ide.activeTool = QStringLiteral("Select");
    else if (wireToolAction && wireToolAction->isChecked())
        ide.activeTool = QStringLiteral("Wire");
    else if (placeToolAction && placeToolAction->isChecked())
        ide.activeTool = QStringLiteral("Place");
    else
        ide.activeTool = QStringLiteral("Select");
    ide.darkMode = darkMode;
    if (onScreen) {
        ide.mainGeometry = saveGeometry();
        ide.dockState = saveState(0);
        if (bomDock)
            ide.bomHeaderState = bomDock->saveHeaderState();
    }
    ide.recents = recentProjects();
    ide.gridMm = scene ? scene->gridMm() : 0.0;

    // Both calls run before their results are combined: placed inside the || expression, the prune
    // would be skipped whenever the sync reported a change.
    const bool synced = syncCustomPartsFromComponents();
    const int pruned = pruneOrphanCustomParts();
    if ((synced || pruned > 0) && libraries)
        libraries->partStore().save();

    QString saveError;
    if (!archive.save(&saveError)) {
        if (error)
            *error = saveError;
        return false;
    }

    projectPath = QFileInfo(path).absoluteFilePath();
    migrateSheetSidecars();
    markDocumentClean();
    pushRecentProject(projectPath);
    updateWindowTitle();
    reloadLibraryFilesAfterSave(!autoSave);
    statusBar()->showMessage(tr("Saved project to %1").arg(path), 4000);
    return true;
}

// Runs three independent steps and collects a message for each that fails, so an unwritable symbol
// folder does not keep the archive from being saved. A parts library that is not ready and an
// untitled project count as skipped, not as failed. The messages are joined by newlines, and
// errors is left untouched on success.
bool MainWindow::flushToDisk(QString* errors)
{
    QStringList failures;

    const QString config = libraries ? libraries->configFolder() : configFolderPath(QString());
    const QString symbolsFolder = QFileInfo(config + QStringLiteral("/symbols")).absoluteFilePath();
    // mkpath also succeeds for a folder that already exists, so write access needs its own check.
    if (QDir().mkpath(symbolsFolder) && QFileInfo(symbolsFolder).isWritable()) {
        qInfo("[flush] symbol library dir verified (symbols merged eagerly on fetch): %s",
              qUtf8Printable(symbolsFolder));
    } else {
        failures << tr("Symbol library directory is not writable: %1").arg(symbolsFolder);
    }

    if (!libraries || !libraries->customPartsReady()) {
        qInfo("[flush] custom-parts index skipped (library not initialised)");
    } else if (libraries->partStore().save()) {
        qInfo("[flush] custom-parts index written");
    } else {
        failures << tr("Failed to write custom-parts index.");
    }

    if (project && !projectPath.isEmpty()) {
        const QString target = projectPath;
        QString error;
        if (saveProject(target, &error, false))
            qInfo("[flush] project archive written: %s", qUtf8Printable(target));
        else
            failures << tr("Failed to write project archive: %1").arg(error);
    } else {
        qInfo("[flush] project archive skipped (no project / untitled)");
    }

    if (failures.isEmpty())
        return true;
    if (errors)
        *errors = failures.join(QLatin1Char('\n'));
    return false;
}

// Unsaved work prompts the user, and a cancelled or failed save keeps the window open by ignoring
// the event. Discard closes without a flush. A clean project with an archive is still flushed, but
// a failure there is only logged and does not stop the closing.
void MainWindow::closeEvent(QCloseEvent* event)
{
    // The stack is asked as well as the flag, so undoable edits count even if dirty is not set.
    const bool unsaved = project && (project->dirty || (undoStack && !undoStack->isClean()));
    if (unsaved) {
        const QMessageBox::StandardButton answer = QMessageBox::warning(
            this, tr("Save changes before closing?"), tr("The project has unsaved changes. Save them before closing?"),
            QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
        if (answer == QMessageBox::Cancel) {
            event->ignore();
            return;
        }
        if (answer != QMessageBox::Discard) {
            if (projectPath.isEmpty()) {
                onProjectSaveAs();
                // onProjectSaveAs returns nothing, so its outcome is read from the state: a
                // cancelled dialog leaves the path empty, and a failed save never reaches the
                // clean mark.
                if (projectPath.isEmpty() || !project || project->dirty) {
                    event->ignore();
                    return;
                }
            } else {
                QString errors;
                if (!flushToDisk(&errors)) {
                    QMessageBox::warning(this, tr("Save failed"), errors, QMessageBox::Ok);
                    event->ignore();
                    return;
                }
            }
        }
    } else if (project && !projectPath.isEmpty()) {
        QString errors;
        if (!flushToDisk(&errors))
            qWarning("[flush] final clean-close flush reported: %s", qUtf8Printable(errors));
    }
    if (autoSaveTimer)
        autoSaveTimer->stop();
    QMainWindow::closeEvent(event);
}

// Replaces an empty or generic "ic" class with the one derived from the component's symbol.
// Without a symbol reference, the symbol is looked up from the class itself. Components with a
// more specific class, an unknown symbol or a symbol that yields no class are left alone.
void MainWindow::normalizeClassesFromSymbols()
{
    if (!project || !library)
        return;
    for (Component& c : project->components) {
        // Trimming and lowercasing serve the comparison only: " IC " counts as generic, while
        // c.cls keeps its spelling for the BOM key below.
        const QString current = c.cls.trimmed().toLower();
        if (!current.isEmpty() && current != QLatin1String("ic"))
            continue;
        QString libId = c.symbolRef;
        if (libId.isEmpty())
            libId = ClassToSymbol::symbolForClass(c.cls);
        if (libId.isEmpty())
            continue;
        const SymbolDef* symbol = library->find(libId);
        if (!symbol)
            continue;
        const QString symbolClass = classFromSymbolDef(*symbol);
        if (symbolClass.isEmpty() || symbolClass == c.cls)
            continue;
        const QString oldKey = c.cls + QLatin1Char('|') + c.value;
        const QString newKey = symbolClass + QLatin1Char('|') + c.value;
        // BOM metadata is keyed by class and value, so it must move with the class: an entry under
        // "IC|X1" goes to "amp|X1" if the symbol's class is "amp". A second component with the
        // same pair finds the old key gone and changes just its class. An entry already under the
        // new key is never overwritten.
        if (project->bomMeta.contains(oldKey) && !project->bomMeta.contains(newKey))
            project->bomMeta.insert(newKey, project->bomMeta.take(oldKey));
        c.cls = symbolClass;
    }
}
