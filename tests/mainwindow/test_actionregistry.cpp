// The window's one list of named commands: every id is registered with a handler, reachable by a
// menu or a window-wide key, keys are not shared, and enabled rules are applied.
#include "helpers_window.h"

#include "mainwindow/actionregistry.h"
#include "mainwindow/mainwindow.h"

#include <QAction>
#include <QHash>
#include <QMenu>
#include <QMenuBar>
#include <QSet>

namespace {

class ActionRegistryTest : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        createWindow();
        openDocument();
    }

    // Every action reachable from the menu bar, submenus included.
    QSet<QAction*> menuActions() const
    {
        QSet<QAction*> found;
        QList<QAction*> pending = window->menuBar()->actions();
        while (!pending.isEmpty()) {
            QAction* action = pending.takeFirst();
            found.insert(action);
            if (action->menu())
                pending += action->menu()->actions();
        }
        return found;
    }
};

} // namespace

TEST_F(ActionRegistryTest, EveryCommandIsRegisteredWithAHandlerAndReachable)
{
    const ActionRegistry& actions = window->actions();
    const QSet<QAction*> inMenus = menuActions();
    const QList<QAction*> windowWide = window->QWidget::actions();
    QHash<QKeySequence, QString> owner;
    for (ActionId id : ActionRegistry::allIds()) {
        SCOPED_TRACE(ActionRegistry::name(id).toStdString());
        QAction* action = actions.action(id);
        ASSERT_NE(action, nullptr);
        EXPECT_TRUE(actions.hasHandler(id));
        // A key works only when the window holds the action; else a menu must show it.
        const bool keyed = !action->shortcuts().isEmpty() && windowWide.contains(action);
        EXPECT_TRUE(keyed || inMenus.contains(action));
        for (const QKeySequence& key : action->shortcuts()) {
            EXPECT_FALSE(owner.contains(key))
                << key.toString().toStdString() << " also " << owner.value(key).toStdString();
            owner.insert(key, ActionRegistry::name(id));
        }
    }
    EXPECT_EQ(actions.ids().size(), ActionRegistry::allIds().size());
}

TEST_F(ActionRegistryTest, EnabledRulesFollowTheSelection)
{
    const ActionRegistry& actions = window->actions();
    const ActionId needSelection[] = {ActionId::RotateCw,        ActionId::RotateCcw, ActionId::MirrorH,
                                      ActionId::MirrorV,         ActionId::Delete,    ActionId::DeselectAll,
                                      ActionId::AutoplaceFields, ActionId::Copy};
    window->debugSelectComponent(QStringLiteral("R1"));
    for (ActionId id : needSelection)
        EXPECT_TRUE(actions.action(id)->isEnabled()) << int(id);
    window->actions().action(ActionId::DeselectAll)->trigger();
    for (ActionId id : needSelection)
        EXPECT_FALSE(actions.action(id)->isEnabled()) << int(id);
    EXPECT_TRUE(actions.action(ActionId::Paste)->isEnabled());
}
