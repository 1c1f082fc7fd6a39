#include "bom/stagingdelegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QWheelEvent>

#include "bom/stagingtablemodel.h"
#include "bom/symbolchoices.h"

namespace {

using Editor = StagingTableModel::Editor;

// Turning the wheel over the table scrolls it; only a box that has the focus takes the wheel.
class NoWheelComboBox : public QComboBox
{
public:
    explicit NoWheelComboBox(QWidget* parent)
        : QComboBox(parent)
    {
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void wheelEvent(QWheelEvent* event) override
    {
        if (hasFocus())
            QComboBox::wheelEvent(event);
        else
            event->ignore();
    }
};

Editor editorOf(const QModelIndex& index)
{
    return index.data(StagingTableModel::EditorRole).value<Editor>();
}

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
        return;
    }
    case Editor::Tick: {
        drawCellBackground(painter, option);
        QStyleOptionButton box;
        box.rect = tickRect(option);
        box.palette = option.palette;
        box.state = enabledState(index);
        box.state |= index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? QStyle::State_On : QStyle::State_Off;
        style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, option.widget);
        return;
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
        return;
    }
    default:
        QStyledItemDelegate::paint(painter, option, index);
    }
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
    if (kind == Editor::EditableChoice) {
        combo->setEditable(true);
        // Symbol lists are shared with other rows, so typing must never add to them.
        combo->setInsertPolicy(QComboBox::NoInsert);
    }
    if (index.column() == StagingTableModel::SymbolColumn && symbolChoices)
        combo->setModel(symbolChoices(index.row()));
    else
        combo->addItems(index.data(StagingTableModel::ChoicesRole).toStringList());
    auto* self = const_cast<StagingDelegate*>(this);
    // A pick is the edit: the row takes it at once, as it did from a combo box of its own.
    connect(combo, &QComboBox::activated, self, [self, combo] { self->commitAndClose(combo); });
    if (kind == Editor::Choice)
        connect(combo, &QComboBox::currentIndexChanged, self, [self, combo] { self->commit(combo); });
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
    if (index.column() != StagingTableModel::SymbolColumn) {
        model->setData(index, combo->currentText(), Qt::EditRole);
        return;
    }
    // A choice shows a symbol's name and value; the row keeps the lib id behind it. Typed text
    // that names no choice is taken as a lib id.
    const QString shown = combo->currentText();
    int choice = combo->currentIndex();
    if (choice < 0 || combo->itemText(choice) != shown)
        choice = combo->findText(shown, Qt::MatchExactly | Qt::MatchCaseSensitive);
    QString libId;
    if (choice > 0) {
        const QVariant data = combo->itemData(choice, Qt::UserRole);
        libId = data.isValid() ? data.toString() : shown.trimmed();
    } else if (shown.trimmed() != fetchPartSymbolChoice) {
        libId = shown.trimmed();
    }
    model->setData(index, libId, Qt::EditRole);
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
    emit commitData(editor);
    emit closeEditor(editor, QAbstractItemDelegate::NoHint);
}

bool StagingDelegate::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        auto* editor = qobject_cast<QWidget*>(watched);
        if (editor && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
            // At once rather than queued: the key must not reach the dialog's buttons, and
            // whatever the edit brings (a refusal, a class's defaults) follows a closed editor.
            commitAndClose(editor);
            return true;
        }
        if (editor && (key == Qt::Key_Tab || key == Qt::Key_Backtab)) {
            // Tab leaves the table, as it does from a cell that is not being edited: the view,
            // which has the focus back once the editor is closed, hands it on.
            QWidget* view = editor->parentWidget();
            while (view && !qobject_cast<QAbstractItemView*>(view))
                view = view->parentWidget();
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
