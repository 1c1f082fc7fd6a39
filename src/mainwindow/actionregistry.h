#pragma once

#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QAction;
class QMenu;
class QWidget;

namespace WindowActions {
Q_NAMESPACE

// Every named command of the window, in one list. The key names each entry's action
// (QObject::objectName) and its line in failures.
enum class Id {
    CreateProject,
    OpenProject,
    SaveProject,
    SaveProjectAs,
    CloseProject,
    ImportImage,
    ImportBom,
    NewBlankBom,
    ExportSchematic,
    Exit,
    Undo,
    Redo,
    RotateCw,
    RotateCcw,
    MirrorH,
    MirrorV,
    Delete,
    DeselectAll,
    AutoplaceFields,
    AutoplaceAllFields,
    Copy,
    Paste,
    SelectTool,
    WireTool,
    PlaceTool,
    ZoomFit,
    Zoom100,
    ToggleDarkMode,
    ToggleBackdrop,
    PageA4,
    PageA3,
    Grid50Mil,
    Grid100Mil,
    Grid25Mil,
    ShowPinNumbers,
    ShowRefdesLabels,
    ShowValueLabels,
    ShowPinNames,
    PauseAutoSave,
    Preferences,
    ToggleBom,
    ToggleProperties,
    TogglePalette,
    ToggleNets,
    SymbolEditor,
    EditSelectionSymbol,
    NewIcSymbol,
    NewConnectorSymbol,
    FetchSelected,
    FetchToLibrary,
    BorrowSymbol,
    UpdateMpn,
    AutoFetch,
    ReloadSymbols,
    GettingStarted,
    About,
};
Q_ENUM_NS(Id)

} // namespace WindowActions

using ActionId = WindowActions::Id;

// The window's commands by id, each with its text, keys, enabled rule and handler. The menus are
// laid out from it, the help names its keys and tests reach every command through it. The
// controllers register what they own and bind what they do; an action that brings its own
// handler (the undo stack's, a dock's toggle) is adopted as it is. The actions are children of
// the window.
class ActionRegistry
{
public:
    struct Definition
    {
        QString text;
        QList<QKeySequence> keys; // window-wide, also where no menu shows the action
        QString toolTip;
        bool checkable = false;
        bool checked = false;
        // Whether the action can run now, asked again by updateEnabled. Without one the action is
        // enabled once it has a handler.
        std::function<bool()> enabled;
    };

    // One place in a menu: an action, a separator, a submenu laid out in turn or a menu made
    // elsewhere (one whose entries change, such as the recent projects).
    struct MenuItem
    {
        MenuItem(ActionId id)
            : action(id)
        { }
        static MenuItem separator() { return MenuItem(); }
        static MenuItem submenu(const QString& title, const QList<MenuItem>& items)
        {
            MenuItem item;
            item.title = title;
            item.items = items;
            return item;
        }

        static MenuItem menu(QMenu* made)
        {
            MenuItem item;
            item.made = made;
            return item;
        }

        std::optional<ActionId> action;
        QString title; // a submenu's; empty with no action nor menu: a separator
        QList<MenuItem> items;
        QMenu* made = nullptr;

    private:
        MenuItem() = default;
    };

    explicit ActionRegistry(QWidget* window);

    // Creates the action of `id`. An id is registered once; a second registration is refused
    // (null).
    QAction* add(ActionId id, const Definition& definition);
    // Registers an action made elsewhere, with its own text, keys and handler.
    QAction* adopt(ActionId id, QAction* action, std::function<bool()> enabled = {});
    // What `id` does when triggered.
    void bind(ActionId id, std::function<void()> handler);

    // Null while `id` is not registered.
    QAction* action(ActionId id) const;
    bool hasHandler(ActionId id) const;
    // The registered ids, in registration order.
    QList<ActionId> ids() const;
    // Every id there is, in the order of ActionId.
    static QList<ActionId> allIds();
    static QString name(ActionId id);

    // Applies every enabled rule.
    void updateEnabled() const;
    // Appends `items` to `menu`, submenus included; the submenus are children of `menu`.
    void fillMenu(QMenu* menu, const QList<MenuItem>& items) const;

private:
    struct Entry
    {
        ActionId id;
        QAction* action = nullptr;
        std::function<bool()> enabled;
        bool handled = false; // bound, or adopted with its own handler
        bool adopted = false;
    };
    void insert(Entry entry);
    Entry* entryOf(ActionId id);
    const Entry* entryOf(ActionId id) const;
    void applyEnabled(const Entry& entry) const;

    QWidget* m_window;
    QList<Entry> m_entries;
};
