#include "mainwindow/actionregistry.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMetaEnum>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

namespace {

// A field the user types into, or a cell editor of a table or list (whatever widget the
// delegate made), read-only or not.
bool takesTyping(const QWidget* widget)
{
    if (qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget) ||
        qobject_cast<const QComboBox*>(widget) || qobject_cast<const QTextEdit*>(widget) ||
        qobject_cast<const QPlainTextEdit*>(widget))
        return true;
    const QWidget* parent = widget->parentWidget();
    const auto* view = parent ? qobject_cast<const QAbstractItemView*>(parent->parentWidget()) : nullptr;
    return view && parent == view->viewport();
}

// Keys that type or edit text: any key without Ctrl, Alt or Meta (Shift makes capitals) except
// the function keys, which no field uses.
bool isTypingKey(const QKeyEvent& key)
{
    if (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    return key.key() < Qt::Key_F1 || key.key() > Qt::Key_F35;
}

// While a field of the window has the focus, the keys it types go to it and not to the window's
// single-key commands: "RC0805" typed into a part-number field must not rotate the part. Qt asks
// the focus widget first with a shortcut-override event; accepting that event hands the key to
// the widget as an ordinary key press. A read-only field keeps the keys as well: typing there
// does nothing, rather than something unseen on the canvas.
class TypingKeyGuard : public QObject
{
public:
    explicit TypingKeyGuard(QWidget* window)
        : QObject(window)
        , m_window(window)
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::ShortcutOverride || !watched->isWidgetType())
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (!isTypingKey(*key))
            return false;
        // A floating dock is a window of its own but still the window's: follow the parents.
        bool field = false;
        for (auto* widget = static_cast<QWidget*>(watched); widget; widget = widget->parentWidget()) {
            if (widget == m_window) {
                if (!field)
                    return false;
                key->accept();
                return true;
            }
            field = field || takesTyping(widget);
        }
        return false;
    }

private:
    QWidget* m_window;
};

} // namespace

ActionRegistry::ActionRegistry(QWidget* window)
    : m_window(window)
{
    if (window && qApp)
        new TypingKeyGuard(window);
}

QAction* ActionRegistry::add(ActionId id, const Definition& definition)
{
    if (entryOf(id))
        return nullptr;
    auto* action = new QAction(definition.text, m_window);
    action->setShortcuts(definition.keys);
    if (!definition.toolTip.isEmpty())
        action->setToolTip(definition.toolTip);
    if (definition.checkable) {
        action->setCheckable(true);
        action->setChecked(definition.checked);
    }
    // A key works wherever the focus is in the window only when the window holds the action.
    if (!definition.keys.isEmpty())
        m_window->addAction(action);
    insert({id, action, definition.enabled, false, false});
    return action;
}

QAction* ActionRegistry::adopt(ActionId id, QAction* action, std::function<bool()> enabled)
{
    if (!action || entryOf(id))
        return nullptr;
    insert({id, action, std::move(enabled), true, true});
    return action;
}

void ActionRegistry::insert(Entry entry)
{
    entry.action->setObjectName(name(entry.id));
    m_entries.append(std::move(entry));
    applyEnabled(m_entries.last());
}

void ActionRegistry::bind(ActionId id, std::function<void()> handler)
{
    Entry* entry = entryOf(id);
    if (!entry || !handler)
        return;
    QObject::connect(entry->action, &QAction::triggered, entry->action, [handler = std::move(handler)] { handler(); });
    entry->handled = true;
    applyEnabled(*entry);
}

QAction* ActionRegistry::action(ActionId id) const
{
    const Entry* entry = entryOf(id);
    return entry ? entry->action : nullptr;
}

bool ActionRegistry::hasHandler(ActionId id) const
{
    const Entry* entry = entryOf(id);
    return entry && entry->handled;
}

QList<ActionId> ActionRegistry::ids() const
{
    QList<ActionId> out;
    out.reserve(m_entries.size());
    for (const Entry& entry : m_entries)
        out.append(entry.id);
    return out;
}

QList<ActionId> ActionRegistry::allIds()
{
    const QMetaEnum meta = QMetaEnum::fromType<ActionId>();
    QList<ActionId> out;
    for (int i = 0; i < meta.keyCount(); ++i)
        out.append(ActionId(meta.value(i)));
    return out;
}

QString ActionRegistry::name(ActionId id)
{
    return QString::fromLatin1(QMetaEnum::fromType<ActionId>().valueToKey(int(id)));
}

void ActionRegistry::updateEnabled() const
{
    for (const Entry& entry : m_entries)
        applyEnabled(entry);
}

void ActionRegistry::applyEnabled(const Entry& entry) const
{
    // An adopted action without a rule keeps its own (the undo stack's follows the history).
    if (entry.enabled)
        entry.action->setEnabled(entry.enabled());
    else if (!entry.adopted)
        entry.action->setEnabled(entry.handled);
}

void ActionRegistry::fillMenu(QMenu* menu, const QList<MenuItem>& items) const
{
    for (const MenuItem& item : items) {
        if (item.action) {
            if (QAction* action = this->action(*item.action))
                menu->addAction(action);
        } else if (item.made) {
            menu->addMenu(item.made);
        } else if (!item.title.isEmpty()) {
            fillMenu(menu->addMenu(item.title), item.items);
        } else {
            menu->addSeparator();
        }
    }
}

ActionRegistry::Entry* ActionRegistry::entryOf(ActionId id)
{
    for (Entry& entry : m_entries) {
        if (entry.id == id)
            return &entry;
    }
    return nullptr;
}

const ActionRegistry::Entry* ActionRegistry::entryOf(ActionId id) const
{
    for (const Entry& entry : m_entries) {
        if (entry.id == id)
            return &entry;
    }
    return nullptr;
}
