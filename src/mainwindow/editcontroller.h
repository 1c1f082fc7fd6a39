#pragma once

#include <QObject>

class ProjectSession;
class QAction;
class QLabel;
class QMainWindow;
class QMenu;
class SchematicScene;

// The Edit menu's actions (undo, redo and the seven that need a selection) and the selection
// readout, which follows the canvas selection.
class EditController : public QObject
{
    Q_OBJECT
public:
    enum class Action { Undo, Redo, RotateCw, RotateCcw, MirrorH, MirrorV, Delete, DeselectAll, AutoplaceFields };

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
    // The seven actions that need a selection, in the order of Action.
    QList<QAction*> m_selectionActions;
    QLabel* m_selectionLabel = nullptr;
};
