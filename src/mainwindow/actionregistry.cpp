#include "mainwindow/actionregistry.h"

#include <QAction>
#include <QMenu>
#include <QMetaEnum>
#include <QWidget>

ActionRegistry::ActionRegistry(QWidget* window)
    : m_window(window)
{ }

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
