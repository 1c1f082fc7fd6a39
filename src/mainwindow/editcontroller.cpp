#include "mainwindow/editcontroller.h"

#include "canvas/schematicscene.h"
#include "mainwindow/actionregistry.h"
#include "mainwindow/componentclipboard.h"
#include "model/project.h"
#include "session/projectsession.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMimeData>
#include <QUndoStack>

EditController::EditController(QMainWindow* window, ProjectSession& session, SchematicScene* scene,
                               ActionRegistry& actions)
    : m_session(session)
    , m_window(window)
    , m_actions(actions)
{
    // Paste is offered while the clipboard holds components; asking the clipboard only when it
    // changes keeps the enabled rules from reaching the system's clipboard at every edit.
    QClipboard* clipboard = QGuiApplication::clipboard();
    const auto readClipboard = [this, clipboard] {
        const QMimeData* data = clipboard->mimeData(QClipboard::Clipboard);
        m_clipboardHoldsComponents = data && data->hasFormat(QString::fromLatin1(ComponentClipboard::MimeType));
    };
    readClipboard();
    registerActions();
    connect(clipboard, &QClipboard::dataChanged, this, [this, readClipboard] {
        readClipboard();
        m_actions.updateEnabled();
    });
    m_selectionLabel = new QLabel(tr("Selected: %1").arg(0));
    m_selectionLabel->setMinimumWidth(110);
    connect(scene, &SchematicScene::componentSelectionChanged, this, &EditController::showSelection);
    showSelection(0);
}

void EditController::registerActions()
{
    QUndoStack* stack = m_session.undoStack();
    QAction* undo = stack->createUndoAction(this, tr("&Undo"));
    undo->setShortcuts(QKeySequence::Undo);
    m_window->addAction(undo);
    m_actions.adopt(ActionId::Undo, undo);

    QAction* redo = stack->createRedoAction(this, tr("&Redo"));
    QList<QKeySequence> redoKeys = QKeySequence::keyBindings(QKeySequence::Redo);
    for (const QKeySequence& extra :
         {QKeySequence(QStringLiteral("Ctrl+Y")), QKeySequence(QStringLiteral("Ctrl+Shift+Z"))}) {
        if (!redoKeys.contains(extra))
            redoKeys.append(extra);
    }
    redo->setShortcuts(redoKeys);
    m_window->addAction(redo);
    m_actions.adopt(ActionId::Redo, redo);

    const auto selected = [this] { return m_selected > 0; };
    const struct
    {
        ActionId id;
        QString text;
        QList<QKeySequence> keys;
    } selectionActions[] = {
        {ActionId::RotateCw, tr("Rotate &CW"), {QKeySequence(Qt::Key_R)}},
        {ActionId::RotateCcw, tr("Rotate CC&W"), {QKeySequence(QStringLiteral("Shift+R"))}},
        {ActionId::MirrorH, tr("&Mirror Horizontal"), {QKeySequence(Qt::Key_M)}},
        {ActionId::MirrorV, tr("Mirror &Vertical"), {QKeySequence(QStringLiteral("Shift+M"))}},
        {ActionId::Delete, tr("&Delete"), {QKeySequence(Qt::Key_Delete), QKeySequence(Qt::Key_Backspace)}},
        {ActionId::DeselectAll, tr("Deselect &All"), {QKeySequence(Qt::Key_Escape)}},
        {ActionId::AutoplaceFields, tr("Autoplace F&ields"), {QKeySequence(Qt::Key_O)}},
        // "C" and "P" are Rotate CW's and Pause Auto-save's in the Edit menu.
        {ActionId::Copy, tr("C&opy"), QKeySequence::keyBindings(QKeySequence::Copy)},
    };
    for (const auto& entry : selectionActions)
        m_actions.add(entry.id, {entry.text, entry.keys, QString(), false, false, selected});
    m_actions.action(ActionId::AutoplaceFields)
        ->setToolTip(tr("Move the Refdes + Value labels of the selected component(s) to KiCad-style default "
                        "positions, clear of the body and pins."));
    m_actions.add(ActionId::Paste,
                  {tr("Pa&ste"), QKeySequence::keyBindings(QKeySequence::Paste), QString(), false, false,
                   [this] { return m_clipboardHoldsComponents && m_session.project(); }});
    m_actions.add(ActionId::AutoplaceAllFields,
                  {tr("Autoplace All Fields"),
                   {},
                   tr("Move the Refdes + Value labels of EVERY component on the active sheet to KiCad-style "
                      "default positions."),
                   false,
                   false,
                   [this] {
                       const Project* project = m_session.project();
                       return project && !project->components.isEmpty();
                   }});

    // Stand-ins that trigger undo and redo; no menu or key shows them.
    connect(new QAction(tr("Undo"), this), &QAction::triggered, undo, &QAction::trigger);
    connect(new QAction(tr("Redo"), this), &QAction::triggered, redo, &QAction::trigger);
}

void EditController::showSelection(int count)
{
    m_selected = count;
    m_actions.updateEnabled();
    m_selectionLabel->setText(tr("Selected: %1").arg(count));
}
