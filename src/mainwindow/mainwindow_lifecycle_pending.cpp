// Stand-ins for the project-file operations until their own files define them; each does the
// least that keeps the window usable and reports what it cannot do.
#include "mainwindow.h"

#include <QCloseEvent>
#include <QSettings>

// Answers the window's project calls without touching a document: opening and saving return false
// and put a translated message in the caller's error string when one is given. The recent-project
// lookup reads the stored settings, and the pause slot keeps its flag. The remaining slots accept
// their calls and change nothing, while close events go on to QMainWindow.
bool MainWindow::openProject(const QString& path, QString* error)
{
    Q_UNUSED(path);
    if (error)
        *error = tr("Opening projects is not available in this build.");
    return false;
}

bool MainWindow::saveProject(const QString& path, QString* error, bool autoSave)
{
    Q_UNUSED(path);
    Q_UNUSED(autoSave);
    if (error)
        *error = tr("Saving projects is not available in this build.");
    return false;
}

QString MainWindow::mostRecentProject() const
{
    // An absent setting converts to an empty list, so first() must stay behind the isEmpty check;
    // the caller then gets a null string.
    const QStringList recent = QSettings().value(QStringLiteral("recent/projects")).toStringList();
    return recent.isEmpty() ? QString() : recent.first();
}

void MainWindow::pushRecentProject(const QString& path)
{
    Q_UNUSED(path);
}

QString MainWindow::sidecarDirectory() const
{
    return {};
}

void MainWindow::writeSheetBomSidecar() {}

void MainWindow::onProjectNew() {}
void MainWindow::onProjectOpen() {}
void MainWindow::onProjectSave() {}
void MainWindow::onProjectSaveAs() {}
void MainWindow::onProjectClose() {}
void MainWindow::onProjectOpenRecent() {}

void MainWindow::onTogglePauseAutoSave(bool paused)
{
    autoSavePaused = paused;
}

void MainWindow::onAutoSaveTimerFired() {}
void MainWindow::onSheetTabChanged(int index) { Q_UNUSED(index); }
void MainWindow::onSheetTabContextMenu(QPoint pos) { Q_UNUSED(pos); }
void MainWindow::onRenameSheet(int index) { Q_UNUSED(index); }

void MainWindow::closeEvent(QCloseEvent* event)
{
    QMainWindow::closeEvent(event);
}
