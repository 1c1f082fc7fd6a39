/*
 * Keeps the ticks as check states in an item model and derives the field's text from them. A click
 * passes through the event filter, which toggles the item; the model's change signal then
 * refreshes the summary and tells listeners. Changes made by code block the model's signals, so
 * they must repaint the popup and refresh the summary themselves.
 */
#include "checkablecombobox.h"

#include <QAbstractItemView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStandardItemModel>

CheckableComboBox::CheckableComboBox(QWidget* parent)
    : QComboBox(parent)
    , m_model(new QStandardItemModel(this))
    , m_placeholderText(tr("(all libraries)"))
{
    setModel(m_model);
    // An editable box has a line edit whose text can be set freely, which the summary needs;
    // read-only keeps the user from typing into it.
    setEditable(true);
    lineEdit()->setReadOnly(true);
    lineEdit()->setFocusPolicy(Qt::NoFocus);
    lineEdit()->setContextMenuPolicy(Qt::NoContextMenu);
    lineEdit()->installEventFilter(this);
    // Mouse events in the popup go to the view's viewport, not to the view, so the filter has to
    // sit there.
    view()->viewport()->installEventFilter(this);

    connect(m_model, &QStandardItemModel::itemChanged, this, [this] {
        if (m_updatingText)
            return;
        updateDisplayText();
        emit checkedItemsChanged();
    });
    updateDisplayText();
}

QStringList CheckableComboBox::checkedItems() const
{
    QStringList checked;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const QStandardItem* item = m_model->item(row, 0);
        if (item && item->checkState() == Qt::Checked)
            checked.append(item->text());
    }
    return checked;
}

void CheckableComboBox::setItems(const QStringList& names)
{
    // Must be read before the model is cleared. With A and B ticked, setting B and C leaves only B
    // ticked; A is forgotten and would come back unticked.
    const QStringList remembered = checkedItems();
    m_model->blockSignals(true);
    m_model->clear();
    for (const QString& name : names) {
        const QString trimmed = name.trimmed();
        if (trimmed.isEmpty())
            continue;
        auto* item = new QStandardItem(trimmed);
        // Not selectable: a row can be ticked but not selected.
        item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        item->setCheckState(remembered.contains(trimmed) ? Qt::Checked : Qt::Unchecked);
        m_model->appendRow(item);
    }
    m_model->blockSignals(false);
    // The view learns of the new rows only through the model's signals, which were blocked.
    view()->reset();
    updateDisplayText();
}

void CheckableComboBox::setCheckedItems(const QStringList& names)
{
    m_model->blockSignals(true);
    for (int row = 0; row < m_model->rowCount(); ++row) {
        QStandardItem* item = m_model->item(row, 0);
        item->setCheckState(names.contains(item->text()) ? Qt::Checked : Qt::Unchecked);
    }
    m_model->blockSignals(false);
    // The blocked signals would have told the view about the new check states, so the popup is
    // repainted by hand.
    view()->viewport()->update();
    updateDisplayText();
}

void CheckableComboBox::updateDisplayText()
{
    m_updatingText = true;
    const QStringList checked = checkedItems();
    QString text;
    if (checked.isEmpty())
        text = m_placeholderText;
    else if (checked.size() == 1)
        text = checked.first();
    else
        text = tr("%n libraries", nullptr, int(checked.size()));
    lineEdit()->setText(text);
    // On the field, where the summary is read; the box keeps it too so the arrow shows it.
    const QString tip = checked.isEmpty() ? m_placeholderText : checked.join(QStringLiteral(", "));
    lineEdit()->setToolTip(tip);
    setToolTip(tip);
    m_updatingText = false;
}

bool CheckableComboBox::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        if (watched == lineEdit()) {
            // The line edit covers the field and receives the click itself, so the popup has to be
            // opened from here.
            showPopup();
            return true;
        }
        if (watched == view()->viewport()) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            const QModelIndex index = view()->indexAt(mouse->position().toPoint());
            if (!index.isValid())
                return QComboBox::eventFilter(watched, event);
            QStandardItem* item = m_model->itemFromIndex(index);
            // Setting the state emits the model's itemChanged, which updates the summary and emits
            // checkedItemsChanged.
            if (item)
                item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
            // Consumed, so the popup stays open for the next tick.
            return true;
        }
    }
    return QComboBox::eventFilter(watched, event);
}

void CheckableComboBox::hidePopup()
{
    QComboBox::hidePopup();
    // Closing may have copied the current row's text into the field.
    updateDisplayText();
}
