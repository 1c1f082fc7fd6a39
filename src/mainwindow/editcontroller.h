#pragma once

#include <QObject>

class ActionRegistry;
class ProjectSession;
class QLabel;
class QMainWindow;
class SchematicScene;

// The Edit menu's actions (undo, redo, the eight that need a selection, paste and the
// autoplacement of every field), registered in the window's action registry, and the selection
// readout, which follows the canvas selection. The actions' work is bound by the controllers that
// do it.
class EditController : public QObject
{
    Q_OBJECT
public:
    EditController(QMainWindow* window, ProjectSession& session, SchematicScene* scene, ActionRegistry& actions);

    QLabel* selectionLabel() const { return m_selectionLabel; }
    // Enables the selection's actions and shows the count.
    void showSelection(int count);

private:
    void registerActions();

    ProjectSession& m_session;
    QMainWindow* m_window;
    ActionRegistry& m_actions;
    int m_selected = 0;
    bool m_clipboardHoldsComponents = false;
    QLabel* m_selectionLabel = nullptr;
};
