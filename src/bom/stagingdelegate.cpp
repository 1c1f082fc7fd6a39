#include "bom/stagingdelegate.h"

#include <QAbstractItemView>
#include <QAbstractProxyModel>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>

#include "bom/stagingtablemodel.h"
#include "bom/stagingtableview.h"
#include "bom/symbolchoices.h"

namespace {

using Editor = StagingTableModel::Editor;

// A cell's drop-down: it changes only by a pick from its list. Turning the wheel over it
// scrolls the table, also while it is open for editing.
class NoWheelComboBox : public QComboBox
{
public:
    explicit NoWheelComboBox(QWidget* parent)
        : QComboBox(parent)
    {
        setFocusPolicy(Qt::StrongFocus);
    }

    // Runs once the list has closed, however it closed (a pick, Escape, a click elsewhere), after
    // the pick that closed it (if any) was reported.
    std::function<void()> onListClosed;
    // A choice was picked from the list (or the completer's list of matches).
    bool picked = false;
    // The typed text was confirmed with Return; the row takes it when it names something.
    bool typedConfirmed = false;
    // The field takes free text (a value): what is typed is kept when the editor closes.
    bool freeText = false;
    // The editor was committed and closed already.
    bool done = false;

    void showPopup() override
    {
        QComboBox::showPopup();
        // The list's window; Escape and a click elsewhere close it without asking the box.
        if (QWidget* list = view()->window(); list && list != window() && list != watchedList) {
            watchedList = list;
            list->installEventFilter(this);
        }
    }

protected:
    void wheelEvent(QWheelEvent* event) override { event->ignore(); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == watchedList && event->type() == QEvent::Hide && onListClosed)
            QTimer::singleShot(0, this, [this] { onListClosed(); });
        return QComboBox::eventFilter(watched, event);
    }

private:
    QWidget* watchedList = nullptr;
};

// Keys that move between cells; in an open drop-down they would step its choice instead.
bool isMoveKey(int key, bool editable)
{
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
        // They move the caret of a field that takes typing.
        return !editable;
    default:
        return false;
    }
}

Editor editorOf(const QModelIndex& index)
{
    return index.data(StagingTableModel::EditorRole).value<Editor>();
}

// Wide enough for a symbol's name with the value beside it.
constexpr int kMinimumListWidth = 280;
// Rows an open list shows at once: enough to read a library's group, within a 768-pixel screen.
constexpr int kListRows = 24;

QStyle* styleOf(const QStyleOptionViewItem& option)
{
    return option.widget ? option.widget->style() : QApplication::style();
}

// The cell's background (selection, focus) without its text.
void drawCellBackground(QPainter* painter, const QStyleOptionViewItem& option)
{
    QStyleOptionViewItem background = option;
    background.text.clear();
    background.features &= ~QStyleOptionViewItem::HasCheckIndicator;
    background.features &= ~QStyleOptionViewItem::HasDisplay;
    styleOf(option)->drawPrimitive(QStyle::PE_PanelItemViewItem, &background, painter, option.widget);
}

QStyle::State enabledState(const QModelIndex& index)
{
    return (index.flags() & Qt::ItemIsEnabled) ? QStyle::State_Enabled : QStyle::State_None;
}

// The current cell of a table that has the focus: a frame that stands out on every kind of
// cell, so that the cell the keys act on is always seen.
void drawCurrentFrame(QPainter* painter, const QStyleOptionViewItem& option)
{
    if (!(option.state & QStyle::State_HasFocus))
        return;
    painter->save();
    QPen pen(option.palette.color(QPalette::Active, QPalette::Highlight), 2);
    pen.setJoinStyle(Qt::MiterJoin);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(QRectF(option.rect).adjusted(1, 1, -1, -1));
    painter->restore();
}

QStyleOptionButton buttonOption(const QStyleOptionViewItem& option, const QModelIndex& index)
{
    QStyleOptionButton button;
    button.rect = option.rect.adjusted(2, 2, -2, -2);
    button.text = index.data(Qt::DisplayRole).toString();
    button.palette = option.palette;
    button.fontMetrics = option.fontMetrics;
    button.state = enabledState(index);
    return button;
}

} // namespace

StagingDelegate::StagingDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{ }

QRect StagingDelegate::tickRect(const QStyleOptionViewItem& option) const
{
    QStyle* style = styleOf(option);
    const int w = style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, option.widget);
    const int h = style->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, option.widget);
    return QStyle::alignedRect(option.direction, Qt::AlignCenter, QSize(w, h), option.rect);
}

void StagingDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const Editor kind = editorOf(index);
    QStyle* style = styleOf(option);
    switch (kind) {
    case Editor::Button: {
        drawCellBackground(painter, option);
        QStyleOptionButton button = buttonOption(option, index);
        button.state |= pressed == index ? QStyle::State_Sunken : QStyle::State_Raised;
        style->drawControl(QStyle::CE_PushButton, &button, painter, option.widget);
        break;
    }
    case Editor::Tick: {
        drawCellBackground(painter, option);
        QStyleOptionButton box;
        box.rect = tickRect(option);
        box.palette = option.palette;
        box.state = enabledState(index);
        box.state |= index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? QStyle::State_On : QStyle::State_Off;
        style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, option.widget);
        break;
    }
    case Editor::Choice:
    case Editor::EditableChoice: {
        drawCellBackground(painter, option);
        QStyleOptionComboBox combo;
        combo.rect = option.rect.adjusted(1, 1, -1, -1);
        combo.palette = option.palette;
        combo.fontMetrics = option.fontMetrics;
        combo.state = enabledState(index);
        combo.frame = true;
        const QRect field =
            style->subControlRect(QStyle::CC_ComboBox, &combo, QStyle::SC_ComboBoxEditField, option.widget);
        // A name wider than the cell shows its beginning.
        combo.currentText =
            option.fontMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, field.width());
        style->drawComplexControl(QStyle::CC_ComboBox, &combo, painter, option.widget);
        style->drawControl(QStyle::CE_ComboBoxLabel, &combo, painter, option.widget);
        break;
    }
    default:
        QStyledItemDelegate::paint(painter, option, index);
    }
    drawCurrentFrame(painter, option);
}

QSize StagingDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyle* style = styleOf(option);
    switch (editorOf(index)) {
    case Editor::Button: {
        const QStyleOptionButton button = buttonOption(option, index);
        const QSize text = option.fontMetrics.size(Qt::TextShowMnemonic, button.text);
        return style->sizeFromContents(QStyle::CT_PushButton, &button, text, option.widget) + QSize(4, 4);
    }
    case Editor::Tick:
        return tickRect(option).size() + QSize(12, 4);
    default:
        return QStyledItemDelegate::sizeHint(option, index);
    }
}

QWidget* StagingDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) const
{
    const Editor kind = editorOf(index);
    if (kind != Editor::Choice && kind != Editor::EditableChoice)
        return kind == Editor::Text ? QStyledItemDelegate::createEditor(parent, option, index) : nullptr;
    auto* combo = new NoWheelComboBox(parent);
    combo->setToolTip(index.data(Qt::ToolTipRole).toString());
    combo->freeText = index.column() == StagingTableModel::ValueColumn;
    if (kind == Editor::EditableChoice) {
        combo->setEditable(true);
        // Symbol lists are shared with other rows, so typing must never add to them.
        combo->setInsertPolicy(QComboBox::NoInsert);
    }
    if (index.column() == StagingTableModel::SymbolColumn && symbolChoices)
        combo->setModel(symbolChoices(index.row()));
    else
        combo->addItems(index.data(StagingTableModel::ChoicesRole).toStringList());
    combo->setMaxVisibleItems(kListRows);
    // The list is at least as wide as the cell and wide enough to read a symbol's name.
    combo->view()->setMinimumWidth(std::max(option.rect.width(), kMinimumListWidth));
    auto* self = const_cast<StagingDelegate*>(this);
    // A pick is the edit: the row takes it at once, as it did from a combo box of its own.
    connect(combo, &QComboBox::activated, self, [self, combo] {
        combo->picked = true;
        // Return in the list picks on its shortcut override; the press itself comes after.
        if (auto* view = qobject_cast<StagingTableView*>(viewOf(combo)))
            view->keyPickedFromList();
        self->commitAndClose(combo);
    });
    if (kind == Editor::EditableChoice && !combo->freeText) {
        // Typing searches: the choices whose text holds what is typed are listed under the field,
        // and one is taken only when it is picked there; nothing is completed into the field.
        auto* completer = new QCompleter(combo->model(), combo);
        completer->setCompletionMode(QCompleter::PopupCompletion);
        completer->setFilterMode(Qt::MatchContains);
        completer->setCaseSensitivity(Qt::CaseInsensitive);
        completer->setMaxVisibleItems(kListRows);
        combo->setCompleter(completer);
        completer->popup()->setMinimumWidth(combo->view()->minimumWidth());
        connect(completer, qOverload<const QModelIndex&>(&QCompleter::activated), self,
                [self, combo, completer](const QModelIndex& match) {
                    if (combo->done)
                        return;
                    const auto* matches = qobject_cast<const QAbstractProxyModel*>(completer->completionModel());
                    const QModelIndex source = matches ? matches->mapToSource(match) : QModelIndex();
                    if (!source.isValid() || !(source.flags() & Qt::ItemIsEnabled))
                        return;
                    combo->setCurrentIndex(source.row());
                    combo->picked = true;
                    self->commitAndClose(combo);
                });
    } else if (kind == Editor::EditableChoice) {
        combo->setCompleter(nullptr);
    }
    // A list closed without a pick leaves the cell as it was; a drop-down that takes no typing
    // has nothing more to offer then.
    if (kind == Editor::Choice) {
        combo->onListClosed = [self, combo] {
            if (!combo->picked)
                emit self->closeEditor(combo, QAbstractItemDelegate::RevertModelCache);
        };
    }
    return combo;
}

void StagingDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* combo = qobject_cast<QComboBox*>(editor);
    if (!combo) {
        QStyledItemDelegate::setEditorData(editor, index);
        return;
    }
    const QSignalBlocker block(combo);
    if (index.column() == StagingTableModel::SymbolColumn) {
        selectSymbolChoice(combo, index.data(StagingTableModel::LibIdRole).toString());
        return;
    }
    const QString text = index.data(Qt::EditRole).toString();
    const int found = combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (!combo->isEditable())
        combo->setCurrentIndex(text.isEmpty() ? -1 : found);
    else if (found >= 0)
        combo->setCurrentIndex(found);
    else
        combo->setEditText(text);
    // What is typed replaces the text (a search, a new name), never runs into it.
    if (QLineEdit* field = combo->lineEdit())
        field->setSelection(int(field->text().size()), -int(field->text().size()));
}

void StagingDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    auto* combo = qobject_cast<QComboBox*>(editor);
    if (!combo) {
        QStyledItemDelegate::setModelData(editor, model, index);
        return;
    }
    if (!combo->isEditable()) {
        if (combo->currentIndex() >= 0)
            model->setData(index, combo->currentText(), Qt::EditRole);
        return;
    }
    auto* choice = static_cast<NoWheelComboBox*>(combo);
    if (choice->freeText) {
        model->setData(index, combo->currentText(), Qt::EditRole);
        return;
    }
    // A symbol or a library changes only by a pick, or by a typed text confirmed with Return:
    // leaving the field otherwise (a click elsewhere, a key that moves) keeps the row as it was.
    if (!choice->picked && !choice->typedConfirmed)
        return;
    const QString shown = combo->currentText();
    int at = combo->currentIndex();
    if (at < 0 || combo->itemText(at) != shown)
        at = combo->findText(shown, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index.column() != StagingTableModel::SymbolColumn) {
        model->setData(index, shown, Qt::EditRole);
        return;
    }
    // A choice shows a symbol's name and value; the row keeps the lib id behind it. A typed text
    // that is no choice's is looked up as a lib id or a symbol's name.
    const QVariant data = at >= 0 ? combo->itemData(at, Qt::UserRole) : QVariant();
    if (data.isValid())
        model->setData(index, data.toString(), Qt::EditRole);
    else
        model->setData(index, shown, StagingTableModel::TypedSymbolRole);
}

bool StagingDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                  const QModelIndex& index)
{
    const Editor kind = editorOf(index);
    if (kind != Editor::Button && kind != Editor::Tick)
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    if (!(index.flags() & Qt::ItemIsEnabled))
        return false;
    auto* view = qobject_cast<QAbstractItemView*>(const_cast<QWidget*>(option.widget));
    const QRect target = kind == Editor::Button ? option.rect : tickRect(option);
    const auto act = [&] {
        if (kind == Editor::Button) {
            emit buttonClicked(index);
        } else {
            const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
            model->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
        }
    };
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton || !target.contains(mouse->position().toPoint()))
            return false;
        if (kind == Editor::Button) {
            pressed = index;
            if (view)
                view->update(index);
        }
        return true;
    }
    case QEvent::MouseButtonRelease: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const bool wasPressed = kind == Editor::Tick || pressed == index;
        if (kind == Editor::Button && pressed.isValid()) {
            if (view)
                view->update(pressed);
            pressed = QPersistentModelIndex();
        }
        if (mouse->button() != Qt::LeftButton || !wasPressed || !target.contains(mouse->position().toPoint()))
            return false;
        act();
        return true;
    }
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Space && key != Qt::Key_Select)
            return false;
        act();
        return true;
    }
    default:
        return false;
    }
}

void StagingDelegate::commit(QWidget* editor)
{
    emit commitData(editor);
}

void StagingDelegate::commitAndClose(QWidget* editor)
{
    // A pick from the completer's list is reported by the completer and by its box.
    if (auto* combo = dynamic_cast<NoWheelComboBox*>(editor)) {
        if (combo->done)
            return;
        combo->done = true;
    }
    emit commitData(editor);
    emit closeEditor(editor, QAbstractItemDelegate::NoHint);
}

QAbstractItemView* StagingDelegate::viewOf(QWidget* editor)
{
    QWidget* view = editor ? editor->parentWidget() : nullptr;
    while (view && !qobject_cast<QAbstractItemView*>(view))
        view = view->parentWidget();
    return qobject_cast<QAbstractItemView*>(view);
}

bool StagingDelegate::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        auto* editor = qobject_cast<QWidget*>(watched);
        auto* choice = dynamic_cast<NoWheelComboBox*>(editor);
        if (editor && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
            // At once rather than queued: the key must not reach the dialog's buttons, and
            // whatever the edit brings (a refusal, a class's defaults) follows a closed editor.
            if (choice && choice->isEditable())
                choice->typedConfirmed = true;
            commitAndClose(editor);
            return true;
        }
        auto* combo = qobject_cast<QComboBox*>(editor);
        const Qt::KeyboardModifiers mods = static_cast<QKeyEvent*>(event)->modifiers() & ~Qt::KeypadModifier;
        if (combo && mods == Qt::NoModifier && isMoveKey(key, combo->isEditable())) {
            // The key moves to the next cell, as it does from a cell that is not being edited; a
            // drop-down's choice is not stepped, and what was typed into a field of choices is
            // no choice: only a value typed is kept.
            QAbstractItemView* view = viewOf(editor);
            if (choice && choice->freeText)
                commitAndClose(editor);
            else
                emit closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
            if (view) {
                QKeyEvent move(QEvent::KeyPress, key, static_cast<QKeyEvent*>(event)->modifiers());
                QCoreApplication::sendEvent(view, &move);
            }
            return true;
        }
        if (combo && !combo->isEditable() && key != Qt::Key_Space && key != Qt::Key_Escape &&
            !static_cast<QKeyEvent*>(event)->text().isEmpty() && mods == Qt::NoModifier) {
            // A letter would pick the first choice that starts with it.
            return true;
        }
        if (editor && (key == Qt::Key_Tab || key == Qt::Key_Backtab)) {
            // Tab leaves the table, as it does from a cell that is not being edited: the view,
            // which has the focus back once the editor is closed, hands it on. A text or value
            // typed goes with it; a field of choices keeps only a pick (setModelData).
            QAbstractItemView* view = viewOf(editor);
            commitAndClose(editor);
            if (view) {
                QKeyEvent move(QEvent::KeyPress, key, static_cast<QKeyEvent*>(event)->modifiers());
                QCoreApplication::sendEvent(view, &move);
            }
            return true;
        }
    }
    return QStyledItemDelegate::eventFilter(watched, event);
}
