#include "bom/stagingtableview.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>

#include <utility>

#include "bom/stagingtablemodel.h"

namespace {

using Editor = StagingTableModel::Editor;

Editor editorOf(const QModelIndex& index)
{
    return index.data(StagingTableModel::EditorRole).value<Editor>();
}

bool isLeftClick(const QEvent* event)
{
    return event && event->type() == QEvent::MouseButtonRelease &&
        static_cast<const QMouseEvent*>(event)->button() == Qt::LeftButton;
}

// Keys that open a drop-down's list, as they do on a combo box of its own.
bool opensList(const QKeyEvent* event)
{
    const int key = event->key();
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (key == Qt::Key_F4 && mods == Qt::NoModifier)
        return true;
    return (key == Qt::Key_Down || key == Qt::Key_Up) && mods == Qt::AltModifier;
}

} // namespace

StagingTableView::StagingTableView(QWidget* parent)
    : QTableView(parent)
{
    setEditTriggers(kEditTriggers);
}

bool StagingTableView::isChoiceCell(const QModelIndex& index) const
{
    const Editor kind = editorOf(index);
    return kind == Editor::Choice || kind == Editor::EditableChoice;
}

void StagingTableView::showListOf(const QModelIndex& index)
{
    if (auto* combo = qobject_cast<QComboBox*>(indexWidget(index)))
        combo->showPopup();
}

bool StagingTableView::openCell(const QModelIndex& index)
{
    if (!index.isValid() || editTriggers() == NoEditTriggers)
        return false;
    if (!QTableView::edit(index, AllEditTriggers, nullptr))
        return false;
    if (isChoiceCell(index))
        showListOf(index);
    return true;
}

bool StagingTableView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    // Moving onto a cell is no wish to edit it: an open editor would take the next arrow key
    // (a drop-down would change its value by it, a text field would move its caret).
    if (trigger == CurrentChanged)
        return false;
    if (isChoiceCell(index)) {
        // A first click only chooses the cell (a click into a table just shown is no wish to
        // edit); a click on the chosen cell opens its list at once.
        if (isLeftClick(event))
            return trigger == SelectedClicked && openCell(index);
        // A letter would pick the first choice starting with it.
        if (trigger == AnyKeyPressed && editorOf(index) == Editor::Choice)
            return false;
        if (trigger == EditKeyPressed) {
            if (!QTableView::edit(index, trigger, event))
                return false;
            showListOf(index);
            return true;
        }
    }
    return QTableView::edit(index, trigger, event);
}

void StagingTableView::keyPickedFromList()
{
    swallowReturn = true;
    // The press follows its shortcut override within the same delivery of the key.
    QTimer::singleShot(0, this, [this] { swallowReturn = false; });
}

void StagingTableView::keyPressEvent(QKeyEvent* event)
{
    const QModelIndex current = currentIndex();
    const int key = event->key();
    if (std::exchange(swallowReturn, false) && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
        event->accept();
        return;
    }
    if (state() != EditingState && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
        // Return on a cell is about that cell: it never presses the dialog's default button.
        event->accept();
        const Editor kind = editorOf(current);
        if (kind == Editor::Button || kind == Editor::Tick) {
            QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
            QTableView::edit(current, AnyKeyPressed, &space);
        } else {
            openCell(current);
        }
        return;
    }
    if (state() != EditingState && opensList(event) && isChoiceCell(current)) {
        event->accept();
        openCell(current);
        return;
    }
    QTableView::keyPressEvent(event);
}
