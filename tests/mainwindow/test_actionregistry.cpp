// The window's one list of named commands: every id is registered with a handler and reachable by
// a menu or a window-wide key, no key is shared, every menu entry can be used in some state of the
// window, the enabled rules follow the document and the selection, and the help names the keys
// the registry holds.
#include "helpers_window.h"

#include "mainwindow/actionregistry.h"
#include "mainwindow/helpdialogs.h"
#include "mainwindow/mainwindow.h"
#include "model/project.h"
#include "session/projectsession.h"

#include <QAction>
#include <QHash>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QUndoStack>

#include <functional>

namespace {

class ActionRegistryTest : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        createWindow();
    }

    // Every action reachable from the menu bar, submenus included, with its menu path.
    QHash<QAction*, QString> menuEntries() const
    {
        QHash<QAction*, QString> found;
        QList<QPair<QAction*, QString>> pending;
        for (QAction* action : window->menuBar()->actions())
            pending.append({action, QString()});
        while (!pending.isEmpty()) {
            const auto [action, parentPath] = pending.takeFirst();
            const QString path = parentPath.isEmpty() ? action->text() : parentPath + " > " + action->text();
            found.insert(action, path);
            if (action->menu()) {
                for (QAction* inner : action->menu()->actions())
                    pending.append({inner, path});
            }
        }
        return found;
    }
};

} // namespace

TEST_F(ActionRegistryTest, EveryCommandHasAHandlerAKeyOrMenuAndNoSharedKey)
{
    openDocument();
    const ActionRegistry& actions = window->actions();
    const QHash<QAction*, QString> inMenus = menuEntries();
    const QList<QAction*> windowWide = window->QWidget::actions();
    EXPECT_EQ(actions.ids().size(), ActionRegistry::allIds().size());
    for (ActionId id : ActionRegistry::allIds()) {
        SCOPED_TRACE(ActionRegistry::name(id).toStdString());
        QAction* action = actions.action(id);
        ASSERT_NE(action, nullptr);
        EXPECT_TRUE(actions.hasHandler(id));
        EXPECT_EQ(action->objectName(), ActionRegistry::name(id));
        // A key works only when the window holds the action; else a menu must show it.
        const bool keyed = !action->shortcuts().isEmpty() && windowWide.contains(action);
        EXPECT_TRUE(keyed || inMenus.contains(action));
    }

    // A key bound twice in one window fires neither action: every key of every entry, registered
    // or not, is its one owner's.
    QSet<QAction*> all(windowWide.cbegin(), windowWide.cend());
    for (auto it = inMenus.cbegin(); it != inMenus.cend(); ++it)
        all.insert(it.key());
    QHash<QKeySequence, QString> owner;
    for (QAction* action : std::as_const(all)) {
        for (const QKeySequence& key : action->shortcuts()) {
            EXPECT_FALSE(owner.contains(key)) << key.toString().toStdString() << ": " << action->text().toStdString()
                                              << " and " << owner.value(key).toStdString();
            owner.insert(key, action->text());
        }
    }
}

TEST_F(ActionRegistryTest, EveryMenuEntryIsUsableInSomeState)
{
    const auto pictureSheet = [this] {
        auto withPicture = std::make_unique<Project>();
        withPicture->image = QImage(40, 30, QImage::Format_RGB32);
        withPicture->image.fill(Qt::white);
        window->session().adopt(std::move(withPicture), QString());
    };
    const struct
    {
        const char* name;
        std::function<void()> enter;
    } states[] = {
        {"a fresh window", [] {}},
        {"a document with R1 selected",
         [this] {
             openDocument();
             window->debugSelectComponent(QStringLiteral("R1"));
         }},
        {"an edit to undo",
         [this] { window->session().undoStack()->push(new FakeCommand(window->session().project(), 1, 10.0)); }},
        {"an edit to redo", [this] { window->session().undoStack()->undo(); }},
        {"a sheet with a picture", pictureSheet},
    };

    const QHash<QAction*, QString> entries = menuEntries();
    QSet<QAction*> usable;
    for (const auto& state : states) {
        state.enter();
        for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
            if (it.key()->isEnabled())
                usable.insert(it.key());
        }
    }
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        QAction* entry = it.key();
        // Separators, and the recent-project slots no project fills yet.
        if (entry->isSeparator() || !entry->isVisible())
            continue;
        EXPECT_TRUE(usable.contains(entry)) << it.value().toStdString() << " is never enabled";
    }
}

TEST_F(ActionRegistryTest, EnabledRulesFollowTheDocumentAndTheSelection)
{
    const ActionRegistry& actions = window->actions();
    const ActionId needSelection[] = {ActionId::RotateCw,        ActionId::RotateCcw, ActionId::MirrorH,
                                      ActionId::MirrorV,         ActionId::Delete,    ActionId::DeselectAll,
                                      ActionId::AutoplaceFields, ActionId::Copy};
    const ActionId needOneComponent[] = {ActionId::EditSelectionSymbol, ActionId::FetchSelected, ActionId::UpdateMpn};
    EXPECT_FALSE(actions.action(ActionId::AutoplaceAllFields)->isEnabled());

    openDocument();
    EXPECT_TRUE(actions.action(ActionId::AutoplaceAllFields)->isEnabled());
    EXPECT_TRUE(actions.action(ActionId::AutoFetch)->isEnabled());
    window->debugSelectComponent(QStringLiteral("R1"));
    for (ActionId id : needSelection)
        EXPECT_TRUE(actions.action(id)->isEnabled()) << ActionRegistry::name(id).toStdString();
    for (ActionId id : needOneComponent)
        EXPECT_TRUE(actions.action(id)->isEnabled()) << ActionRegistry::name(id).toStdString();

    actions.action(ActionId::DeselectAll)->trigger();
    for (ActionId id : needSelection)
        EXPECT_FALSE(actions.action(id)->isEnabled()) << ActionRegistry::name(id).toStdString();
    for (ActionId id : needOneComponent)
        EXPECT_FALSE(actions.action(id)->isEnabled()) << ActionRegistry::name(id).toStdString();
    EXPECT_TRUE(actions.action(ActionId::Paste)->isEnabled());

    // An empty sheet has no field to place.
    window->session().adopt(std::make_unique<Project>(), QString());
    EXPECT_FALSE(actions.action(ActionId::AutoplaceAllFields)->isEnabled());
}

TEST_F(ActionRegistryTest, TheHelpNamesTheKeysOfTheRegistry)
{
    ActionRegistry& actions = window->actions();
    const QString help = gettingStartedHtml(actions);
    for (const char* named : {"(Ctrl+O)", "(Ctrl+S)", "R rotates", "M mirrors", "Del deletes", "The W wire tool"})
        EXPECT_TRUE(help.contains(QLatin1String(named))) << named;

    // A key changed in the registry is the key the help names.
    actions.action(ActionId::RotateCw)->setShortcut(QKeySequence(Qt::Key_F9));
    actions.action(ActionId::OpenProject)->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+O")));
    const QString changed = gettingStartedHtml(actions);
    EXPECT_TRUE(changed.contains(QLatin1String("F9 rotates")));
    EXPECT_TRUE(changed.contains(QLatin1String("(Ctrl+Shift+O)")));
    EXPECT_FALSE(changed.contains(QLatin1String("R rotates")));
}
