// The window's one list of named commands: every id is registered with a handler and reachable by
// a menu or a window-wide key, no key is shared, every menu entry can be used in some state of the
// window, the enabled rules follow the document and the selection, and the help names the keys
// the registry holds.
#include "helpers_window.h"

#include "canvas/schematicscene.h"
#include "canvas/schematicview.h"
#include "mainwindow/actionregistry.h"
#include "mainwindow/helpdialogs.h"
#include "mainwindow/mainwindow.h"
#include "model/project.h"
#include "panels/bomdock.h"
#include "panels/bommodel.h"
#include "panels/propertydock.h"
#include "session/projectsession.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHash>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QSet>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>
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
        {"components on the clipboard", [this] { window->actions().action(ActionId::Copy)->trigger(); }},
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

// Alt+C cannot mean both Create Project and Close Project: within one menu (and on the menu bar)
// no two entries share the letter marked with "&".
TEST_F(ActionRegistryTest, NoTwoEntriesOfAMenuShareAMnemonic)
{
    const auto mnemonic = [](const QString& text) -> QChar {
        for (qsizetype i = 0; i + 1 < text.size(); ++i) {
            if (text.at(i) != QLatin1Char('&'))
                continue;
            if (text.at(i + 1) != QLatin1Char('&'))
                return text.at(i + 1).toLower();
            ++i; // "&&" is a plain "&"
        }
        return {};
    };
    QList<QPair<QString, QList<QAction*>>> menus = {{QStringLiteral("menu bar"), window->menuBar()->actions()}};
    int checked = 0;
    while (!menus.isEmpty()) {
        const auto [name, entries] = menus.takeFirst();
        QHash<QChar, QString> owner;
        for (QAction* action : entries) {
            if (action->menu())
                menus.append({name + " > " + action->text(), action->menu()->actions()});
            const QChar key = mnemonic(action->text());
            if (key.isNull())
                continue;
            EXPECT_FALSE(owner.contains(key)) << name.toStdString() << ": " << owner.value(key).toStdString() << " and "
                                              << action->text().toStdString();
            owner.insert(key, action->text());
            ++checked;
        }
    }
    EXPECT_GT(checked, 40);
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

    // Paste, while the clipboard holds components: copied here, or by another program's copy.
    QApplication::clipboard()->setText(QStringLiteral("plain text"));
    EXPECT_FALSE(actions.action(ActionId::Paste)->isEnabled());
    window->debugSelectComponent(QStringLiteral("R1"));
    actions.action(ActionId::Copy)->trigger();
    actions.action(ActionId::DeselectAll)->trigger();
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
    // Staging groups like parts into one row with all their references.
    EXPECT_TRUE(help.contains(QLatin1String("one row per group of like parts")));
    EXPECT_FALSE(help.contains(QLatin1String("one row per reference")));

    // A key changed in the registry is the key the help names.
    actions.action(ActionId::RotateCw)->setShortcut(QKeySequence(Qt::Key_F9));
    actions.action(ActionId::OpenProject)->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+O")));
    const QString changed = gettingStartedHtml(actions);
    EXPECT_TRUE(changed.contains(QLatin1String("F9 rotates")));
    EXPECT_TRUE(changed.contains(QLatin1String("(Ctrl+Shift+O)")));
    EXPECT_FALSE(changed.contains(QLatin1String("R rotates")));
}

// Typing "RC0805FR-0710KL" into the part-number field of a selected R108 rotated it twice: the
// window's single-key commands (R, M, W, P, S, O, Delete, Backspace, Escape) fired while a field
// had the focus. Every kind of field, read-only or not, keeps the keys it is typed.
TEST_F(ActionRegistryTest, KeysTypedIntoAFieldNeverReachTheWindowsCommands)
{
    openDocument();
    Project* project = window->session().project();
    // R1 sits on a stock symbol with the key of its BOM entry as its own MPN: the field is locked.
    project->components[0].symbolRef = QStringLiteral("Device:R");
    project->components[0].ownMpn = QStringLiteral("R-R1");
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    window->debugSelectComponent(QStringLiteral("R1"));
    PropertyDock* dock = window->propertyDock();
    QTreeView* bom = window->bomDock()->treeView();

    // Brings a field of the panel into view (its tab current) and gives it the focus.
    auto* tabs = dock->findChild<QTabWidget*>();
    const auto focus = [tabs](QWidget* field) -> QWidget* {
        for (QWidget* w = field; w; w = w->parentWidget()) {
            if (tabs->indexOf(w) >= 0)
                tabs->setCurrentWidget(w);
        }
        field->setFocus(Qt::OtherFocusReason);
        return field;
    };
    const auto spinBox = [&]() -> QWidget* {
        // The page is built when it is first shown.
        tabs->setCurrentWidget(dock->findChild<QWidget*>(QStringLiteral("labelsPage")));
        return focus(dock->findChild<QDoubleSpinBox*>(QStringLiteral("labelDistanceSpin")));
    };
    const auto bomCellEditor = [&]() -> QWidget* {
        const QModelIndex value = bom->model()->index(0, BomModel::ValueColumn);
        bom->setCurrentIndex(value);
        bom->edit(value);
        return QApplication::focusWidget() == bom ? nullptr : QApplication::focusWidget();
    };
    auto* mpn = dock->findChild<QLineEdit*>(QStringLiteral("mpnEdit"));
    ASSERT_NE(mpn, nullptr);
    ASSERT_TRUE(mpn->isReadOnly());

    const QString typed = QStringLiteral("RC0805FR-0710KL mwpso");
    // Where digits would change a value (a number, a combo box's choice) only letters are typed.
    const QString letters = QStringLiteral("RCFRKLmwpso");
    const struct
    {
        const char* label;
        std::function<QWidget*()> field;
        QString text;
    } cases[] = {
        {"the locked MPN field", [&] { return focus(mpn); }, typed},
        {"an editable field", [&] { return focus(dock->findChild<QLineEdit*>(QStringLiteral("valueEdit"))); }, typed},
        {"a text box", [&] { return focus(dock->findChild<QPlainTextEdit*>(QStringLiteral("descriptionEdit"))); },
         typed},
        {"a spin box", spinBox, letters},
        {"a combo box", [&] { return focus(dock->findChild<QComboBox*>(QStringLiteral("rotationCombo"))); }, letters},
        {"a table's cell editor", bomCellEditor, typed},
    };
    const Component before = project->components.at(0);
    const int history = window->session().undoStack()->count();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        QWidget* field = c.field();
        ASSERT_NE(field, nullptr);
        ASSERT_TRUE(field->isVisible());
        ASSERT_EQ(QApplication::focusWidget(), field);
        auto* line = qobject_cast<QLineEdit*>(field);
        auto* box = qobject_cast<QPlainTextEdit*>(field);
        auto* spin = qobject_cast<QDoubleSpinBox*>(field);
        const QString text = line ? line->text() : box ? box->toPlainText() : QString();
        const double value = spin ? spin->value() : 0.0;
        QTest::keyClicks(field, c.text);
        for (Qt::Key key : {Qt::Key_R, Qt::Key_Delete, Qt::Key_Backspace, Qt::Key_Escape})
            QTest::keyClick(QApplication::focusWidget(), key, key == Qt::Key_R ? Qt::ShiftModifier : Qt::NoModifier);

        EXPECT_EQ(window->session().undoStack()->count(), history)
            << window->session().undoStack()->text(window->session().undoStack()->count() - 1).toStdString();
        ASSERT_EQ(project->components.size(), 2); // Delete deleted nothing
        EXPECT_EQ(project->components.at(0).rotation, before.rotation);
        EXPECT_EQ(project->components.at(0).mirrored, before.mirrored);
        EXPECT_EQ(project->components.at(0).xy, before.xy);
        EXPECT_EQ(window->scene()->selectedComponentIndices(), QList<int>{0});    // Escape deselected nothing
        EXPECT_TRUE(window->actions().action(ActionId::SelectTool)->isChecked()); // W and P switched no tool
        // What was typed is taken back, so that the focus leaving commits no edit.
        if (line && !line->isReadOnly())
            line->setText(text);
        if (box)
            box->setPlainText(text);
        if (spin)
            spin->setValue(value); // the same value: its text again, and no signal
    }

    // The same keys on the canvas are the window's: the test above could not pass by being deaf.
    window->view()->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(window->view(), Qt::Key_R);
    EXPECT_EQ(window->session().undoStack()->count(), history + 1);
    EXPECT_NE(project->components.at(0).rotation, before.rotation);
}
