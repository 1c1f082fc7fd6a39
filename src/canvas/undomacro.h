#pragma once

#include <QString>

class QUndoCommand;
class QUndoStack;

// One undo step for an edit of several parts, opened only when the first command arrives: an
// edit that finds nothing to change leaves no empty step and no dirty document behind. The
// commands are pushed (and so applied) one by one, each seeing the ones before it.
class UndoMacro
{
public:
    UndoMacro(QUndoStack* stack, QString text);
    ~UndoMacro();
    UndoMacro(const UndoMacro&) = delete;
    UndoMacro& operator=(const UndoMacro&) = delete;

    void push(QUndoCommand* command);
    // Ends the step (when one was opened); later pushes open a new one.
    void finish();

private:
    QUndoStack* m_stack;
    QString m_text;
    bool m_open = false;
};
