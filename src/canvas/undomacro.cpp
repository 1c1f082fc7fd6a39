/*
 * Opens a macro on the undo stack at the first push and closes it in finish, which the destructor
 * also calls.
 */
#include "canvas/undomacro.h"

#include <QUndoStack>

UndoMacro::UndoMacro(QUndoStack* stack, QString text)
    : m_stack(stack)
    , m_text(std::move(text))
{ }

UndoMacro::~UndoMacro()
{
    finish();
}

void UndoMacro::finish()
{
    if (m_open)
        m_stack->endMacro();
    m_open = false;
}

void UndoMacro::push(QUndoCommand* command)
{
    if (!m_open) {
        m_stack->beginMacro(m_text);
        m_open = true;
    }
    m_stack->push(command);
}
