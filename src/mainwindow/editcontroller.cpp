#include "mainwindow/editcontroller.h"

#include "canvas/schematicscene.h"
#include "session/projectsession.h"

#include <QAction>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QUndoStack>

EditController::EditController(QMainWindow* window, ProjectSession& session, SchematicScene* scene)
    : m_session(session)
    , m_window(window)
{
    createActions();
    m_selectionLabel = new QLabel(tr("Selected: %1").arg(0));
    m_selectionLabel->setMinimumWidth(110);
    connect(scene, &SchematicScene::componentSelectionChanged, this, &EditController::showSelection);
    showSelection(0);
}

void EditController::createActions()
{
    QUndoStack* stack = m_session.undoStack();
    m_undo = stack->createUndoAction(this, tr("&Undo"));
    m_undo->setShortcuts(QKeySequence::Undo);
    m_window->addAction(m_undo);

    m_redo = stack->createRedoAction(this, tr("&Redo"));
    QList<QKeySequence> redoKeys = QKeySequence::keyBindings(QKeySequence::Redo);
    for (const QKeySequence& extra :
         {QKeySequence(QStringLiteral("Ctrl+Y")), QKeySequence(QStringLiteral("Ctrl+Shift+Z"))}) {
        if (!redoKeys.contains(extra))
            redoKeys.append(extra);
    }
    m_redo->setShortcuts(redoKeys);
    m_window->addAction(m_redo);

    const auto make = [this](const QString& text, const QList<QKeySequence>& keys) {
        auto* action = new QAction(text, this);
        action->setShortcuts(keys);
        m_window->addAction(action);
        return action;
    };
    m_selectionActions = {
        make(tr("Rotate &CW"), {QKeySequence(Qt::Key_R)}),
        make(tr("Rotate CC&W"), {QKeySequence(QStringLiteral("Shift+R"))}),
        make(tr("&Mirror Horizontal"), {QKeySequence(Qt::Key_M)}),
        make(tr("Mirror &Vertical"), {QKeySequence(QStringLiteral("Shift+M"))}),
        make(tr("&Delete"), {QKeySequence(Qt::Key_Delete), QKeySequence(Qt::Key_Backspace)}),
        make(tr("Deselect &All"), {QKeySequence(Qt::Key_Escape)}),
        make(tr("Autoplace &Fields"), {QKeySequence(Qt::Key_O)}),
        // Copy and paste have shortcuts only; no menu shows them.
        make(tr("&Copy"), QKeySequence::keyBindings(QKeySequence::Copy)),
    };
    m_paste = make(tr("&Paste"), QKeySequence::keyBindings(QKeySequence::Paste));
    m_autoplaceAll = new QAction(tr("Autoplace All Fields"), this);
    m_autoplaceAll->setToolTip(tr("Move the Refdes + Value labels of EVERY component on the active sheet "
                                  "to KiCad-style default positions."));
    QAction* autoplace = action(Action::AutoplaceFields);
    autoplace->setToolTip(tr("Move the Refdes + Value labels of the selected component(s) to KiCad-style default "
                             "positions, clear of the body and pins."));
    autoplace->setEnabled(false);

    // Stand-ins that trigger undo and redo; no menu or key shows them.
    connect(new QAction(tr("Undo"), this), &QAction::triggered, m_undo, &QAction::trigger);
    connect(new QAction(tr("Redo"), this), &QAction::triggered, m_redo, &QAction::trigger);
}

QAction* EditController::action(Action which) const
{
    switch (which) {
    case Action::Undo:
        return m_undo;
    case Action::Redo:
        return m_redo;
    case Action::Paste:
        return m_paste;
    case Action::AutoplaceAllFields:
        return m_autoplaceAll;
    default:
        return m_selectionActions.value(int(which) - int(Action::RotateCw));
    }
}

void EditController::fillEditMenu(QMenu* menu)
{
    menu->addAction(m_undo);
    menu->addAction(m_redo);
    menu->addSeparator();
    menu->addAction(action(Action::Delete));
    menu->addSeparator();
    for (Action a : {Action::RotateCw, Action::RotateCcw, Action::MirrorH, Action::MirrorV})
        menu->addAction(action(a));
    menu->addSeparator();
    menu->addAction(action(Action::AutoplaceFields));
    menu->addAction(m_autoplaceAll);
    menu->addSeparator();
    menu->addAction(action(Action::DeselectAll));
    menu->addSeparator();
}

void EditController::showSelection(int count)
{
    const bool any = count > 0;
    for (QAction* a : std::as_const(m_selectionActions))
        a->setEnabled(any);
    m_selectionLabel->setText(tr("Selected: %1").arg(count));
}
