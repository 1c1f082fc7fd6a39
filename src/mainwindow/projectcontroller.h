#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class ActionRegistry;
class BomDock;
class ProjectSession;
class QAction;
class QLabel;
class QMainWindow;
class QMenu;
class QTimer;
class ViewController;
struct IdeState;

// The window's side of the project lifecycle: the File menu's project and netlist-document
// commands with their dialogs, the unsaved-changes questions, the recent-projects submenu, the
// automatic save, the window title and the view state kept in a project (which it supplies to
// the session while it lives).
class ProjectController : public QObject
{
    Q_OBJECT
public:
    ProjectController(QMainWindow* window, ProjectSession& session, ViewController& views, BomDock* bomDock);
    ~ProjectController() override;

    // The project commands, Exit and "Pause Auto-save"; makes the Recent Projects and Import
    // submenus and the (unavailable) import and export entries.
    void registerActions(ActionRegistry& actions);
    // The Edit menu's "Pause Auto-save" switch.
    QAction* pauseAutoSaveAction() const { return m_pauseAutoSave; }
    QAction* importImageAction() const { return m_importImage; }
    // Disabled until a controller binds them.
    QAction* importBomAction() const { return m_importBom; }
    QAction* newBlankBomAction() const { return m_newBlankBom; }
    // The import menu, which ImportExportController fills with the schematic imports, and the
    // export entry, disabled until it binds it.
    QMenu* importMenu() const { return m_importMenu; }
    QAction* exportSchematicAction() const { return m_exportSchematic; }
    QMenu* recentMenu() const { return m_recentMenu; }
    QList<QAction*> recentActions() const { return m_recentActions; }
    QLabel* projectLabel() const { return m_projectLabel; }
    QString lastOpenDir() const { return m_lastOpenDir; }

    // ---- Operations (the commands below add dialogs around them) ----
    // Asks about unsaved changes first; then opens `path` and restores its view state. What the
    // file held that was not used goes to `warningOut` when given, else into a box.
    bool openProject(const QString& path, QString* error, QString* warningOut = nullptr);
    bool saveProject(const QString& path, QString* error);
    bool loadNetlistFile(const QString& path, QString* error, QString* warningOut = nullptr);
    bool saveNetlistTo(const QString& netlistPath, const QString& bomPath, QString* error);
    // False when the user cancelled: the caller must stop. `discarded` (when given) says whether
    // the user chose Discard.
    bool maybeSaveChanges(bool* discarded = nullptr);
    // The same question for a command that goes on with the open project: Discard brings the
    // project back to its saved file, so the unsaved changes are really dropped.
    bool maybeSaveOrRevert();
    // Whether the window may close: asks about unsaved changes, or writes a clean titled
    // project once more.
    bool confirmClose();
    void updateTitle();
    // The recent projects with `path` (when not empty) moved to the front, shown in the menu.
    void pushRecentProject(const QString& path);
    // The file dialogs start next in the folder of `file`, here and in the setting "io/lastOpenDir".
    void rememberFolder(const QString& file);

    // ---- Commands ----
    void newProject();
    void openProjectFromDialog();
    void openRecentProject(QAction* entry);
    void saveProjectCommand();
    void saveProjectAsCommand();
    void closeProject();
    void newNetlistDocument();
    void saveNetlistCommand();
    void saveNetlistAsCommand();

    // ---- Automatic save: 5 s after the last edit ----
    QTimer* autoSaveTimer() const { return m_autoSaveTimer; }
    bool autoSavePaused() const { return m_autoSavePaused; }
    void setAutoSavePaused(bool paused);
    void autoSaveNow();

    // Holds the automatic save while a question about saving is open, so that its answer alone
    // decides what the file holds: the timer stops and no edit restarts it until the last hold
    // (they nest) ends. A save that was due then runs one interval later if every hold that
    // ended said the question was cancelled (keepDueSave); Save already wrote the file and
    // Discard keeps it as it was, so after them it is dropped. The user's pause is not touched.
    class AutoSaveHold
    {
    public:
        explicit AutoSaveHold(ProjectController& projects);
        ~AutoSaveHold();
        AutoSaveHold(const AutoSaveHold&) = delete;
        AutoSaveHold& operator=(const AutoSaveHold&) = delete;
        void keepDueSave() { m_keep = true; }

    private:
        ProjectController& m_projects;
        bool m_keep = false;
    };
    bool autoSaveHeld() const { return m_autoSaveHolds > 0; }

private:
    // Opens `path` and restores its view state, without asking first.
    bool loadProject(const QString& path, QString* error, QString* warningOut);
    IdeState viewState() const;
    void applyViewState(const IdeState& state);
    void showRecentProjects();
    bool canAutoSave() const;
    void showStatus(const QString& text, int timeoutMs);

    QMainWindow* m_window;
    ProjectSession& m_session;
    ViewController& m_views;
    BomDock* m_bomDock;
    QTimer* m_autoSaveTimer = nullptr; // single shot
    bool m_autoSavePaused = false;
    int m_autoSaveHolds = 0;
    bool m_autoSaveDue = false; // an edit waits for its automatic save while held
    QAction* m_pauseAutoSave = nullptr;
    QAction* m_importImage = nullptr;
    QAction* m_importBom = nullptr;
    QAction* m_newBlankBom = nullptr;
    QAction* m_exportSchematic = nullptr;
    QMenu* m_importMenu = nullptr;
    QMenu* m_recentMenu = nullptr;
    QList<QAction*> m_recentActions; // the ten Recent Projects entries
    QLabel* m_projectLabel = nullptr;
    QString m_lastOpenDir; // start folder of the file dialogs ("io/lastOpenDir")
};
