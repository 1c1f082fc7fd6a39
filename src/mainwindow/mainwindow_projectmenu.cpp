// The File menu's project commands and the list of recent projects.
#include "mainwindow.h"

#include "model/project.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QSettings>
#include <QStatusBar>
#include <QTimer>

namespace {

// Runs the project commands of the menu and keeps the recent list in QSettings. The commands that
// replace or close the document first ask maybeSaveChanges, then leave the archive work to
// openProject, saveProject or flushToDisk and report failures in a message box. Successful opens
// and saves call pushRecentProject, which updates the stored list and the menu actions; choosing
// such an action brings its path back through onProjectOpenRecent. This constant caps the stored
// list.
const int kMaxRecentProjects = 10;

QString projectFilter()
{
    return QObject::tr("Kelvora Project (*.scprj)");
}

// "amp" becomes "amp.scprj" and "amp.SCPRJ" stays as it is, but "amp.json" becomes
// "amp.json.scprj", because the suffix is appended and replaces nothing.
QString withProjectSuffix(const QString& chosen)
{
    if (chosen.endsWith(QLatin1String(".scprj"), Qt::CaseInsensitive))
        return chosen;
    return chosen + QStringLiteral(".scprj");
}

} // namespace

// Asks for the file name before dropping the old document, so cancelling the dialog leaves it
// open. The new project is saved at once; if that fails, it stays open without a path.
void MainWindow::onProjectNew()
{
    if (!maybeSaveChanges())
        return;
    QString chosen = QFileDialog::getSaveFileName(this, tr("Create Project - choose location and name"), lastOpenDir,
                                                  projectFilter());
    if (chosen.isEmpty())
        return;
    chosen = withProjectSuffix(chosen);

    handProjectToViews(nullptr);
    delete project;
    project = nullptr;
    projectPath.clear();
    // With the project null and the path empty, clearing the history neither carries the old dirty
    // flag over nor leaves a path to which the new document could be saved by accident.
    clearUndoHistory();
    if (autoSaveTimer)
        autoSaveTimer->stop();
    markDocumentClean();

    project = new Project;
    ensureCustomParts();
    project->ensureFirstSheet(QStringLiteral("Sheet1"));
    rebuildSheetTabs();
    handProjectToViews(project);
    project->dirty = false;

    QString error;
    if (!saveProject(chosen, &error, false)) {
        updateWindowTitle();
        QMessageBox::warning(this, tr("Create Project failed"), error, QMessageBox::Ok);
        return;
    }
    lastOpenDir = QFileInfo(chosen).absolutePath();
    QSettings().setValue(QStringLiteral("io/lastOpenDir"), lastOpenDir);
    statusBar()->showMessage(tr("Created project %1").arg(QFileInfo(chosen).fileName()), 4000);
}

void MainWindow::onProjectOpen()
{
    if (!maybeSaveChanges())
        return;
    const QString chosen = QFileDialog::getOpenFileName(this, tr("Open Project"), lastOpenDir, projectFilter());
    if (chosen.isEmpty())
        return;
    QString error;
    if (!openProject(chosen, &error)) {
        QMessageBox::warning(this, tr("Open project failed"), error, QMessageBox::Ok);
        return;
    }
    lastOpenDir = QFileInfo(chosen).absolutePath();
    QSettings().setValue(QStringLiteral("io/lastOpenDir"), lastOpenDir);
}

void MainWindow::onProjectOpenRecent()
{
    // sender() is null when this is not called through a signal, and the cast also rejects senders
    // that are not actions.
    auto* action = qobject_cast<QAction*>(sender());
    if (!action)
        return;
    const QString path = action->data().toString();
    if (path.isEmpty() || !maybeSaveChanges())
        return;
    QString error;
    if (!openProject(path, &error))
        QMessageBox::warning(this, tr("Open project failed"), error, QMessageBox::Ok);
}

void MainWindow::onProjectSave()
{
    if (!project) {
        statusBar()->showMessage(tr("Nothing to save"), 3000);
        return;
    }
    if (projectPath.isEmpty()) {
        onProjectSaveAs();
        return;
    }
    QString errors;
    // The full flush also checks the symbol folder and writes the parts index, so the message can
    // list several failures.
    if (!flushToDisk(&errors))
        QMessageBox::warning(this, tr("Save failed"), errors, QMessageBox::Ok);
}

void MainWindow::onProjectSaveAs()
{
    if (!project) {
        statusBar()->showMessage(tr("Nothing to save"), 3000);
        return;
    }
    const QString start = projectPath.isEmpty() ? lastOpenDir : QFileInfo(projectPath).absolutePath();
    QString chosen = QFileDialog::getSaveFileName(this, tr("Save Project As"), start, projectFilter());
    if (chosen.isEmpty())
        return;
    chosen = withProjectSuffix(chosen);
    QString error;
    // projectPath is left to saveProject, which sets it after a successful write; closeEvent
    // relies on this to recognise a cancelled or failed save.
    if (!saveProject(chosen, &error, false))
        QMessageBox::warning(this, tr("Save failed"), error, QMessageBox::Ok);
}

void MainWindow::onProjectClose()
{
    if (!maybeSaveChanges())
        return;
    handProjectToViews(nullptr);
    delete project;
    project = nullptr;
    projectPath.clear();
    // Without a project this removes the tabs and hides the bar.
    rebuildSheetTabs();
    clearUndoHistory();
    if (autoSaveTimer)
        autoSaveTimer->stop();
    markDocumentClean();
}

QStringList MainWindow::recentProjects() const
{
    return QSettings().value(QStringLiteral("recent/projects")).toStringList();
}

QString MainWindow::mostRecentProject() const
{
    const QStringList recent = recentProjects();
    return recent.isEmpty() ? QString() : recent.first();
}

// Puts the path at the front of the stored list and refreshes the menu. An empty path leaves the
// list alone and just refreshes the actions.
void MainWindow::pushRecentProject(const QString& path)
{
    QStringList recent = recentProjects();
    if (!path.isEmpty()) {
        // Removing equal entries first means a reopened project moves to the front instead of
        // appearing twice. With ten entries stored, a new path makes eleven and the oldest is
        // dropped. The comparison is by exact string, which is why openProject and saveProject
        // pass absolute paths.
        recent.removeAll(path);
        recent.prepend(path);
        while (recent.size() > kMaxRecentProjects)
            recent.removeLast();
        QSettings().setValue(QStringLiteral("recent/projects"), recent);
    }
    if (!recentMenu)
        return;
    for (int i = 0; i < recentActions.size(); ++i) {
        QAction* action = recentActions.at(i);
        if (!action)
            continue;
        if (i < recent.size()) {
            action->setText(QStringLiteral("&%1 %2").arg(QString::number(i + 1), recent.at(i)));
            action->setData(recent.at(i));
            action->setVisible(true);
        } else {
            action->setVisible(false);
            // onProjectOpenRecent returns on an empty path, so a hidden action cannot reopen its
            // former project.
            action->setData(QVariant());
        }
    }
}
