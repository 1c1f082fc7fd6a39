#pragma once

#include <QObject>

class ProjectSession;
class QAction;
class QLabel;
class QMainWindow;
class QMenu;
class SchematicScene;

// The Edit menu's actions (undo, redo, the eight that need a selection, paste and the
// autoplacement of every field) and the selection readout, which follows the canvas selection.
// The actions' work is done by the controllers that connect to them.
class EditController : public QObject
{
    Q_OBJECT
public:
    enum class Action {
        Undo,
        Redo,
        RotateCw,
        RotateCcw,
        MirrorH,
        MirrorV,
        Delete,
        DeselectAll,
        AutoplaceFields,
        Copy,
        Paste,
        AutoplaceAllFields,
    };

    EditController(QMainWindow* window, ProjectSession& session, SchematicScene* scene);

    QAction* action(Action which) const;
    QLabel* selectionLabel() const { return m_selectionLabel; }
    // Undo, redo, delete, rotations, mirrors, field placement and deselection, with separators.
    void fillEditMenu(QMenu* menu);
    // Enables the selection's actions and shows the count.
    void showSelection(int count);

private:
    void createActions();

    ProjectSession& m_session;
    QMainWindow* m_window;
    QAction* m_undo = nullptr;
    QAction* m_redo = nullptr;
    // The actions that need a selection, from RotateCw to Copy in the order of Action.
    QList<QAction*> m_selectionActions;
    QAction* m_paste = nullptr;
    QAction* m_autoplaceAll = nullptr;
    QLabel* m_selectionLabel = nullptr;
};
