// The window's side of the symbol libraries and the part store: the workspace that keeps them,
// wired to the window's views.
#include "mainwindow.h"

#include "canvas/schematicscene.h"
#include "panels/bomdock.h"
#include "panels/propertydock.h"
#include "panels/symbolpalettedock.h"
#include "symbols/configfolder.h"
#include "symbols/libraryworkspace.h"

#include <QCoreApplication>
#include <QStatusBar>

namespace {

// One folder for the whole process, created on first use and returned by reference so that the
// setter can assign to it.
QString& applicationFolderOverride()
{
    static QString folder;
    return folder;
}

} // namespace

// Has to be called before the workspace is created, because the workspace receives the folder in
// its constructor. A later call affects onDiskLibraryNames, which reads the value each time, but
// not the existing workspace.
void MainWindow::setApplicationFolder(const QString& folder)
{
    applicationFolderOverride() = folder;
}

// Creates the workspace on the first call and does nothing after that, so the hooks are installed
// once. Through the hooks the workspace can update the window's views without knowing them. They
// capture the window, so they must not run after it is gone.
void MainWindow::createLibraryWorkspace()
{
    if (libraries)
        return;
    libraries = new LibraryWorkspace(applicationFolderOverride());
    libraries->setSystemSymbolFolders(systemSymbolFolders());
    libraries->setProject(project);

    // Each hook looks its target up when it runs: the docks do not exist yet.
    LibraryWorkspace::Hooks& hooks = libraries->hooks;
    hooks.refreshScene = [this] {
        if (scene)
            scene->refreshKeepingSelection();
    };
    hooks.syncSceneGeometry = [this] {
        if (scene)
            scene->syncItemGeometry();
    };
    // Passes on the window's library member, which loadSymbolLibraries sets.
    hooks.refreshPalette = [this] {
        if (paletteDock)
            paletteDock->setSymbolLibrary(library);
    };
    hooks.refreshBomDock = [this] {
        if (bomDock)
            bomDock->refresh();
    };
    hooks.refreshPropertyDock = [this] {
        if (propertyDock)
            propertyDock->refresh();
    };
    // This hook leads back into the workspace, since writeSheetBomSidecar calls ensureCustomParts
    // before it exports.
    hooks.writeSheetBomSidecar = [this] { writeSheetBomSidecar(); };
    hooks.showStatusMessage = [this](const QString& text, int timeoutMs) { statusBar()->showMessage(text, timeoutMs); };
    hooks.isClosingDown = [] { return QCoreApplication::closingDown(); };
}

void MainWindow::loadSymbolLibraries()
{
    createLibraryWorkspace();
    if (!libraries)
        return;
    // Repeated here because createLibraryWorkspace sets the project just once, when it builds the
    // workspace.
    libraries->setProject(project);
    libraries->loadSymbolLibraries();
    // Fetched after loading, so that the window's member refers to what the workspace holds now.
    library = libraries->library();
}

// Sets the pattern for the forwarding methods below: without a workspace they do nothing, and
// otherwise they first hand over the window's current project, which may have been replaced since
// the last call. Skipping that step could make the workspace act on the previous project.
void MainWindow::ensureCustomParts()
{
    if (!libraries)
        return;
    libraries->setProject(project);
    libraries->ensureCustomParts();
}

void MainWindow::backfillCustomParts()
{
    if (!libraries)
        return;
    libraries->setProject(project);
    libraries->backfillCustomParts();
}

void MainWindow::relinkComponentsToCustomParts()
{
    if (!libraries)
        return;
    libraries->setProject(project);
    libraries->relinkComponentsToCustomParts();
}

// Without a workspace the result is 0, the same as when nothing was pruned.
int MainWindow::pruneOrphanCustomParts()
{
    if (!libraries)
        return 0;
    libraries->setProject(project);
    return libraries->pruneOrphanCustomParts();
}

int MainWindow::pruneCrossKeyedCustomParts()
{
    if (!libraries)
        return 0;
    libraries->setProject(project);
    return libraries->pruneCrossKeyedCustomParts();
}

// False can also mean that there is no workspace yet.
bool MainWindow::syncCustomPartsFromComponents()
{
    if (!libraries)
        return false;
    libraries->setProject(project);
    return libraries->syncCustomPartsFromComponents();
}

void MainWindow::writeBomMetaToCustomPart(const QString& groupKey)
{
    if (!libraries)
        return;
    libraries->setProject(project);
    libraries->writeBomMetaToCustomPart(groupKey);
}

void MainWindow::reloadLibraryFilesAfterSave(bool refresh)
{
    if (!libraries)
        return;
    libraries->setProject(project);
    libraries->reloadLibraryFilesAfterSave(refresh);
}

QStringList MainWindow::onDiskLibraryNames() const
{
    // Called on the class, not on the workspace, so the names are available before any library has
    // been loaded.
    return LibraryWorkspace::onDiskLibraryNames(applicationFolderOverride());
}

void MainWindow::onReloadSymbols()
{
    if (!libraries)
        return;
    libraries->setProject(project);
    libraries->onReloadSymbols();
}

// A result of 0 also covers the case where no workspace exists; this method does not create one,
// unlike loadSymbolLibraries.
int MainWindow::reloadSymbolsFromDisk(bool quiet)
{
    if (!libraries)
        return 0;
    libraries->setProject(project);
    return libraries->reloadSymbolsFromDisk(quiet);
}
