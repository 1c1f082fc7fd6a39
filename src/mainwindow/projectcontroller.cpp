#include "mainwindow/projectcontroller.h"

#include "mainwindow/actionregistry.h"
#include "mainwindow/viewcontroller.h"
#include "model/bomcsv.h"
#include "model/documentbudget.h"
#include "model/prefaultedheap.h"
#include "model/project.h"
#include "panels/bomdock.h"
#include "session/idestate.h"
#include "session/projectsession.h"
#include "session/recentprojects.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QSettings>
#include <QStatusBar>
#include <QTimer>
#include <QUndoStack>

#include <algorithm>

namespace {

// Opening a document in the window writes about four times its file's size in fresh records: the
// parsed parts, the canvas's items, the panels' rows. Filled in at once that memory costs a
// fraction of the page faults it would take one page at a time. A file far larger than any
// document (which the load refuses) gets no more than a document may hold.
constexpr qint64 kOpenHeapPerFileByte = 4;

size_t openHeapBytes(const QString& path)
{
    const qint64 bytes = std::max<qint64>(QFileInfo(path).size(), 0) * kOpenHeapPerFileByte;
    return size_t(std::min(bytes, DocumentBudget::kMaxBytes));
}

// Runs `open` with the heap for opening `path` filled in; the fill is given back before any box
// the open may show waits for the user.
template <typename Open> bool openWithHeap(const QString& path, Open&& open)
{
    const PrefaultedHeap heap(openHeapBytes(path));
    return open();
}

QString projectFilter()
{
    return QObject::tr("Kelvora Project (*.scprj)");
}

QString withProjectSuffix(const QString& chosen)
{
    if (chosen.endsWith(QLatin1String(".scprj"), Qt::CaseInsensitive))
        return chosen;
    return chosen + QStringLiteral(".scprj");
}

// A menu entry whose feature this build does not have: shown, but not usable.
QAction* addUnavailable(QMenu* menu, const QString& text)
{
    QAction* action = menu->addAction(text);
    action->setEnabled(false);
    return action;
}

} // namespace

ProjectController::ProjectController(QMainWindow* window, ProjectSession& session, ViewController& views,
                                     BomDock* bomDock)
    : m_window(window)
    , m_session(session)
    , m_views(views)
    , m_bomDock(bomDock)
    , m_lastOpenDir(QSettings().value(QStringLiteral("io/lastOpenDir")).toString())
{
    m_autoSaveTimer = new QTimer(this);
    m_autoSaveTimer->setSingleShot(true);
    m_autoSaveTimer->setInterval(5000);
    connect(m_autoSaveTimer, &QTimer::timeout, this, &ProjectController::autoSaveNow);

    m_pauseAutoSave = new QAction(tr("&Pause Auto-save"), this);
    m_pauseAutoSave->setCheckable(true);
    m_pauseAutoSave->setChecked(m_autoSavePaused);
    connect(m_pauseAutoSave, &QAction::toggled, this, &ProjectController::setAutoSavePaused);

    m_projectLabel = new QLabel(tr("Project: Untitled"));
    m_projectLabel->setMinimumWidth(160);

    connect(&session, &ProjectSession::edited, this, [this] {
        if (autoSaveHeld())
            m_autoSaveDue = true;
        else if (canAutoSave())
            m_autoSaveTimer->start();
    });
    // Emptying the history is no edit: an auto-save not already due stays off.
    connect(&session, &ProjectSession::historyCleared, this, [this] {
        if (m_autoSaveTimer->isActive() && canAutoSave())
            m_autoSaveTimer->start();
    });
    connect(&session, &ProjectSession::dirtyChanged, this, &ProjectController::updateTitle);
    connect(&session, &ProjectSession::locationChanged, this, &ProjectController::updateTitle);
    connect(&session, &ProjectSession::projectReplaced, this, &ProjectController::updateTitle);
    connect(&session, &ProjectSession::recentProjectsChanged, this, &ProjectController::showRecentProjects);
    connect(&session, &ProjectSession::saved, this,
            [this](const QString& path) { showStatus(tr("Saved project to %1").arg(path), 4000); });
    session.setViewStateSource([this] { return viewState(); });
}

ProjectController::~ProjectController()
{
    m_session.setViewStateSource(nullptr);
}

void ProjectController::showStatus(const QString& text, int timeoutMs)
{
    m_window->statusBar()->showMessage(text, timeoutMs);
}

void ProjectController::rememberFolder(const QString& file)
{
    m_lastOpenDir = QFileInfo(file).absolutePath();
    QSettings().setValue(QStringLiteral("io/lastOpenDir"), m_lastOpenDir);
}

void ProjectController::registerActions(ActionRegistry& actions)
{
    const struct
    {
        ActionId id;
        QString text;
        QList<QKeySequence> keys;
        void (ProjectController::*command)();
    } commands[] = {
        {ActionId::CreateProject, tr("&Create Project"), {}, &ProjectController::newProject},
        {ActionId::OpenProject, tr("&Open Project..."), QKeySequence::keyBindings(QKeySequence::Open),
         &ProjectController::openProjectFromDialog},
        {ActionId::SaveProject, tr("&Save"), QKeySequence::keyBindings(QKeySequence::Save),
         &ProjectController::saveProjectCommand},
        {ActionId::SaveProjectAs, tr("Save &As..."), QKeySequence::keyBindings(QKeySequence::SaveAs),
         &ProjectController::saveProjectAsCommand},
        {ActionId::CloseProject, tr("C&lose Project"), {}, &ProjectController::closeProject},
    };
    for (const auto& c : commands) {
        actions.add(c.id, {c.text, c.keys});
        const auto command = c.command;
        actions.bind(c.id, [this, command] { (this->*command)(); });
    }
    actions.add(ActionId::Exit, {tr("E&xit"), QKeySequence::keyBindings(QKeySequence::Quit)});
    actions.bind(ActionId::Exit, [this] { m_window->close(); });
    actions.adopt(ActionId::PauseAutoSave, m_pauseAutoSave);

    m_recentMenu = new QMenu(tr("&Recent Projects"), m_window);
    for (int i = 0; i < RecentProjects::kMaxEntries; ++i) {
        QAction* recent = m_recentMenu->addAction(QString());
        recent->setVisible(false);
        connect(recent, &QAction::triggered, this, [this, recent] { openRecentProject(recent); });
        m_recentActions.append(recent);
    }
    // The import and export entries are usable once the controllers that run them bind them.
    m_importMenu = new QMenu(tr("&Import"), m_window);
    m_importImage = addUnavailable(m_importMenu, tr("&Image..."));
    m_importBom = addUnavailable(m_importMenu, tr("&BOM (CSV)..."));
    m_newBlankBom = addUnavailable(m_importMenu, tr("&New BOM (blank)..."));
    m_exportSchematic = new QAction(tr("&Export Schematic..."), this);
    m_exportSchematic->setEnabled(false);
    actions.adopt(ActionId::ImportImage, m_importImage);
    actions.adopt(ActionId::ImportBom, m_importBom);
    actions.adopt(ActionId::NewBlankBom, m_newBlankBom);
    actions.adopt(ActionId::ExportSchematic, m_exportSchematic);

    showRecentProjects();
}

// ---- Title and recent projects ----------------------------------------------------------------

void ProjectController::updateTitle()
{
    const Project* project = m_session.project();
    const QString projectPath = m_session.projectPath();
    const QString marker = (project && project->dirty) ? QStringLiteral("*") : QString();

    QString name = tr("Untitled");
    if (!projectPath.isEmpty())
        name = QFileInfo(projectPath).completeBaseName();
    else if (project && !project->netlistPath.isEmpty())
        name = QFileInfo(project->netlistPath).fileName();

    m_projectLabel->setText(tr("Project: %1").arg(name));

    if (!project || (projectPath.isEmpty() && project->netlistPath.isEmpty()))
        m_window->setWindowTitle(QStringLiteral("Kelvora%1").arg(marker));
    else
        m_window->setWindowTitle(QStringLiteral("Kelvora - %1%2").arg(name, marker));
}

void ProjectController::pushRecentProject(const QString& path)
{
    RecentProjects::push(path);
    showRecentProjects();
}

void ProjectController::showRecentProjects()
{
    const QStringList recent = RecentProjects::list();
    // An empty submenu would only open onto nothing: it shows once there is a project to list.
    if (m_recentMenu)
        m_recentMenu->menuAction()->setVisible(!recent.isEmpty());
    for (int i = 0; i < m_recentActions.size(); ++i) {
        QAction* action = m_recentActions.at(i);
        if (i < recent.size()) {
            action->setText(QStringLiteral("&%1 %2").arg(QString::number(i + 1), recent.at(i)));
            action->setData(recent.at(i));
            action->setVisible(true);
        } else {
            action->setVisible(false);
            action->setData(QVariant());
        }
    }
}

// ---- View state kept in a project -------------------------------------------------------------

IdeState ProjectController::viewState() const
{
    IdeState state;
    // A window that was never shown has only a default-sized view: its scale, geometry and dock
    // layout would open the project tiny and squeezed, so such a save keeps their defaults.
    const bool onScreen = m_window->isVisible();
    m_views.fillViewState(state, onScreen);
    if (onScreen) {
        state.mainGeometry = m_window->saveGeometry();
        state.dockState = m_window->saveState(0);
        state.bomHeaderState = m_bomDock->saveHeaderState();
    }
    return state;
}

void ProjectController::applyViewState(const IdeState& state)
{
    // A window on screen keeps the size and state the user gave it (maximized stays maximized):
    // the geometry saved with a project belongs to whatever screen it was saved on.
    if (!state.mainGeometry.isEmpty() && !m_window->isVisible())
        m_window->restoreGeometry(state.mainGeometry);
    if (!state.dockState.isEmpty())
        m_window->restoreState(state.dockState, 0);
    if (!state.bomHeaderState.isEmpty())
        m_bomDock->restoreHeaderState(state.bomHeaderState);
    m_views.applyViewState(state);
}

// ---- Operations -------------------------------------------------------------------------------

bool ProjectController::maybeSaveChanges(bool* discarded)
{
    if (discarded)
        *discarded = false;
    if (!m_session.isDirty())
        return true;

    AutoSaveHold hold(*this);
    const QMessageBox::StandardButton answer = QMessageBox::warning(
        m_window, tr("Unsaved changes"), tr("The project has unsaved changes. Save before continuing?"),
        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
    if (answer == QMessageBox::Cancel) {
        hold.keepDueSave();
        return false;
    }
    if (answer == QMessageBox::Discard) {
        if (discarded)
            *discarded = true;
        return true;
    }

    // A project with an archive is saved whole, every sheet included; only a document without
    // one falls back to the active sheet's netlist file.
    if (!m_session.projectPath().isEmpty()) {
        QString error;
        if (!m_session.save(&error)) {
            QMessageBox::warning(m_window, tr("Save failed"), error, QMessageBox::Ok);
            return false;
        }
    } else {
        saveNetlistCommand();
    }
    return m_session.project() && !m_session.isDirty();
}

bool ProjectController::maybeSaveOrRevert()
{
    bool discarded = false;
    if (!maybeSaveChanges(&discarded))
        return false;
    if (!discarded)
        return true;
    const QString path = m_session.projectPath();
    QString error;
    if (path.isEmpty() || !loadProject(path, &error, nullptr)) {
        QMessageBox::warning(m_window, tr("Discard failed"),
                             path.isEmpty() ? tr("The project has never been saved: there is nothing to go back to.")
                                            : error,
                             QMessageBox::Ok);
        return false;
    }
    return true;
}

bool ProjectController::openProject(const QString& path, QString* error, QString* warningOut)
{
    if (!maybeSaveChanges()) {
        if (error)
            *error = QStringLiteral("Cancelled.");
        return false;
    }
    return loadProject(path, error, warningOut);
}

bool ProjectController::loadProject(const QString& path, QString* error, QString* warningOut)
{
    IdeState state;
    QString warning;
    if (!openWithHeap(path, [&] { return m_session.open(path, &state, error, &warning); }))
        return false;
    m_views.applyGrid(state);
    m_autoSaveTimer->stop();
    applyViewState(state);
    updateTitle();
    // Parts whose symbols this machine lacks show as boxes; the status line says why.
    if (const QString missing = m_session.missingSymbolsNote(); !missing.isEmpty())
        showStatus(tr("Opened project %1. %2").arg(path, missing), 15000);
    else
        showStatus(tr("Opened project %1").arg(path), 4000);
    if (warningOut)
        *warningOut = warning;
    else if (!warning.isEmpty())
        QMessageBox::warning(m_window, tr("Open Project"), warning);
    return true;
}

bool ProjectController::saveProject(const QString& path, QString* error)
{
    return m_session.saveAs(path, error);
}

bool ProjectController::loadNetlistFile(const QString& path, QString* error, QString* warningOut)
{
    QString warning;
    if (!openWithHeap(path, [&] { return m_session.loadNetlist(path, error, &warning); }))
        return false;
    m_views.fitViewToScene();
    m_autoSaveTimer->stop();
    const Project& project = *m_session.project();
    showStatus(tr("Loaded %1 components, %2 nets, %3 pins")
                   .arg(QString::number(project.components.size()), QString::number(project.nets.size()),
                        QString::number(project.pinCount())),
               5000);
    if (warningOut)
        *warningOut = warning;
    else if (!warning.isEmpty())
        QMessageBox::warning(m_window, tr("Load Netlist"), warning);
    return true;
}

bool ProjectController::saveNetlistTo(const QString& netlistPath, const QString& bomPath, QString* error)
{
    if (!m_session.saveNetlist(netlistPath, bomPath, error))
        return false;
    showStatus(tr("Saved to %1").arg(netlistPath), 5000);
    return true;
}

bool ProjectController::confirmClose()
{
    const bool unsaved = m_session.project() && (m_session.isDirty() || !m_session.undoStack()->isClean());
    if (unsaved) {
        AutoSaveHold hold(*this);
        const QMessageBox::StandardButton answer =
            QMessageBox::warning(m_window, tr("Save changes before closing?"),
                                 tr("The project has unsaved changes. Save them before closing?"),
                                 QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
        if (answer == QMessageBox::Cancel) {
            hold.keepDueSave();
            return false;
        }
        if (answer != QMessageBox::Discard) {
            if (m_session.projectPath().isEmpty()) {
                saveProjectAsCommand();
                if (m_session.projectPath().isEmpty() || m_session.isDirty() || !m_session.project())
                    return false;
            } else {
                QString errors;
                if (!m_session.flush(&errors)) {
                    QMessageBox::warning(m_window, tr("Save failed"), errors, QMessageBox::Ok);
                    return false;
                }
            }
        }
    } else if (m_session.project() && !m_session.projectPath().isEmpty()) {
        QString errors;
        if (!m_session.flush(&errors))
            qWarning("[flush] final clean-close flush reported: %s", qUtf8Printable(errors));
    }
    m_autoSaveTimer->stop();
    return true;
}

// ---- Project commands -------------------------------------------------------------------------

void ProjectController::newProject()
{
    if (!maybeSaveChanges())
        return;
    QString chosen = QFileDialog::getSaveFileName(m_window, tr("Create Project - choose location and name"),
                                                  m_lastOpenDir, projectFilter());
    if (chosen.isEmpty())
        return;
    chosen = withProjectSuffix(chosen);

    m_session.newProject();
    m_autoSaveTimer->stop();
    QString error;
    if (!m_session.saveAs(chosen, &error)) {
        updateTitle();
        QMessageBox::warning(m_window, tr("Create Project failed"), error, QMessageBox::Ok);
        return;
    }
    rememberFolder(chosen);
    showStatus(tr("Created project %1").arg(QFileInfo(chosen).fileName()), 4000);
}

void ProjectController::openProjectFromDialog()
{
    if (!maybeSaveChanges())
        return;
    const QString chosen = QFileDialog::getOpenFileName(m_window, tr("Open Project"), m_lastOpenDir, projectFilter());
    if (chosen.isEmpty())
        return;
    // Asked once: after a Discard the project is still dirty until the other one replaces it.
    QString error;
    if (!loadProject(chosen, &error, nullptr)) {
        QMessageBox::warning(m_window, tr("Open project failed"), error, QMessageBox::Ok);
        return;
    }
    rememberFolder(chosen);
}

void ProjectController::openRecentProject(QAction* entry)
{
    if (!entry)
        return;
    const QString path = entry->data().toString();
    if (path.isEmpty() || !maybeSaveChanges())
        return;
    QString error;
    if (!loadProject(path, &error, nullptr))
        QMessageBox::warning(m_window, tr("Open project failed"), error, QMessageBox::Ok);
}

void ProjectController::saveProjectCommand()
{
    if (!m_session.project()) {
        showStatus(tr("Nothing to save"), 3000);
        return;
    }
    if (m_session.projectPath().isEmpty()) {
        saveProjectAsCommand();
        return;
    }
    QString errors;
    if (!m_session.flush(&errors))
        QMessageBox::warning(m_window, tr("Save failed"), errors, QMessageBox::Ok);
}

void ProjectController::saveProjectAsCommand()
{
    if (!m_session.project()) {
        showStatus(tr("Nothing to save"), 3000);
        return;
    }
    const QString current = m_session.projectPath();
    const QString start = current.isEmpty() ? m_lastOpenDir : QFileInfo(current).absolutePath();
    QString chosen = QFileDialog::getSaveFileName(m_window, tr("Save Project As"), start, projectFilter());
    if (chosen.isEmpty())
        return;
    chosen = withProjectSuffix(chosen);
    QString error;
    if (!m_session.saveAs(chosen, &error))
        QMessageBox::warning(m_window, tr("Save failed"), error, QMessageBox::Ok);
}

void ProjectController::closeProject()
{
    if (!maybeSaveChanges())
        return;
    m_session.close();
    m_autoSaveTimer->stop();
}

// ---- Netlist documents ------------------------------------------------------------------------

void ProjectController::newNetlistDocument()
{
    if (!maybeSaveChanges())
        return;
    m_session.dropDocument();
    m_autoSaveTimer->stop();
    showStatus(QStringLiteral("New project"), 3000);
}

void ProjectController::saveNetlistCommand()
{
    const Project* project = m_session.project();
    if (!project) {
        showStatus(tr("Nothing to save"), 3000);
        return;
    }
    if (project->netlistPath.isEmpty()) {
        saveNetlistAsCommand();
        return;
    }
    const QString bomPath = project->bomCsvPath.isEmpty() ? bomCsvPathFor(project->netlistPath) : project->bomCsvPath;
    QString error;
    if (!saveNetlistTo(project->netlistPath, bomPath, &error))
        QMessageBox::warning(m_window, tr("Save failed"), error, QMessageBox::Ok);
}

void ProjectController::saveNetlistAsCommand()
{
    const Project* project = m_session.project();
    if (!project) {
        showStatus(tr("Nothing to save"), 3000);
        return;
    }
    const QString start =
        project->netlistPath.isEmpty() ? m_lastOpenDir : QFileInfo(project->netlistPath).absolutePath();
    QString chosen = QFileDialog::getSaveFileName(m_window, tr("Save netlist JSON"), start,
                                                  tr("Netlist JSON (*.netlist.json *.json)"));
    if (chosen.isEmpty())
        return;
    if (!chosen.endsWith(QLatin1String(".json"), Qt::CaseInsensitive))
        chosen += QStringLiteral(".netlist.json");
    QString error;
    if (!saveNetlistTo(chosen, bomCsvPathFor(chosen), &error))
        QMessageBox::warning(m_window, tr("Save failed"), error, QMessageBox::Ok);
}

// ---- Automatic save ---------------------------------------------------------------------------

bool ProjectController::canAutoSave() const
{
    return !m_autoSavePaused && !autoSaveHeld() && m_session.project() &&
        (!m_session.projectPath().isEmpty() || !m_session.sidecarDirectory().isEmpty());
}

void ProjectController::setAutoSavePaused(bool paused)
{
    m_autoSavePaused = paused;
    if (paused)
        m_autoSaveTimer->stop();
    showStatus(paused ? tr("Auto-save paused") : tr("Auto-save resumed"), 3000);
}

ProjectController::AutoSaveHold::AutoSaveHold(ProjectController& projects)
    : m_projects(projects)
{
    if (m_projects.m_autoSaveTimer->isActive())
        m_projects.m_autoSaveDue = true;
    m_projects.m_autoSaveTimer->stop();
    ++m_projects.m_autoSaveHolds;
}

ProjectController::AutoSaveHold::~AutoSaveHold()
{
    if (!m_keep)
        m_projects.m_autoSaveDue = false;
    if (--m_projects.m_autoSaveHolds > 0)
        return;
    const bool due = m_projects.m_autoSaveDue;
    m_projects.m_autoSaveDue = false;
    if (due && m_projects.canAutoSave())
        m_projects.m_autoSaveTimer->start();
}

void ProjectController::autoSaveNow()
{
    if (m_autoSavePaused || autoSaveHeld() || !m_session.project())
        return;
    m_session.writeSheetBomSidecar();
    if (m_session.projectPath().isEmpty())
        return;
    QString error;
    if (m_session.autoSave(&error))
        showStatus(tr("Auto-saved"), 2000);
    else
        showStatus(tr("Auto-save failed: %1").arg(error), 4000);
}
