#pragma once

#include <QHash>
#include <QObject>
#include <QPointF>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

#include "panels/paletteuserentry.h"

// What the palette shows: symbols of `libraries` only when their lib id is in `libIds`, and the
// value text beside each lib id.
struct PaletteSymbolFilter
{
    QSet<QString> libraries;
    QSet<QString> libIds;
    QHash<QString, QString> values;
};

class NetsDock;
class ProjectSession;
class PropertyDock;
class QAction;
class QEvent;
class QMainWindow;
class QMenu;
class ActionRegistry;
class SchematicScene;
class SchematicView;
class SymbolPaletteDock;
class ViewController;

// The window's side of the library panels: the symbol palette's picks, user entries, drops on
// the canvas and filter; the preferences; the nets dock with its New Net and auto-route
// requests; the Help menu's About and Getting Started. Installed as an event filter on the view's
// viewport so that a palette drag can be dropped onto the canvas.
class LibraryPanelsController : public QObject
{
    Q_OBJECT
public:
    LibraryPanelsController(QMainWindow* window, ProjectSession& session, SchematicScene* scene, SchematicView* view,
                            ViewController& views, SymbolPaletteDock* palette, NetsDock* nets);
    ~LibraryPanelsController() override;

    // Repaints an open symbol editor after its grid changed; may be left empty.
    std::function<void()> repaintSymbolEditor;

    // Preferences, the nets dock's toggle, Getting Started and About.
    void registerActions(ActionRegistry& actions);

    // ---- Palette ----
    // Arms the Place tool with the symbol; reports a symbol missing from the library.
    void pickSymbol(const QString& libId, int unit);
    // Places a component from the entry at the last cursor position.
    void placeUserEntry(const PaletteUserEntry& entry);
    // Turns a placed component into a user entry (replacing one with the same label).
    void copyComponentToPalette(int componentIndex);
    // Places a library symbol at a scene position (snapped), as a palette drop does.
    bool placeSymbolAt(const QString& libId, const QPointF& scenePos);
    // The filter from the part store, the open document and the library.
    PaletteSymbolFilter paletteSymbolFilter() const;
    // Hands the palette that filter (one rebuild).
    void applyPaletteSymbolFilter();
    // The symbol editor's place command: the saved symbol goes the palette's way.
    void placeSymbolFromEditor(const QString& libId);
    // Lib ids the fetch flows queue for removal; the palette filter leaves them out.
    QStringList pendingSymbolRemovals;

    // ---- Preferences ----
    void openPreferences();
    // The stored user-interface font, applied to the application when one is set.
    static void applyStoredFont();

    // ---- Nets ----
    void routeNets(const QStringList& netNames);
    void createNet();
    void toggleNetsDock();

    // ---- Properties panel ----
    // Gives the panel the footprint chooser (with its pad preview) and the Update MPN form. Its
    // Browse and Update MPN buttons then open them; the window must handle the panel's
    // footprintCommit and updateMpnEditRequested before calling this.
    static void attachPropertyDialogs(PropertyDock* dock);

    // ---- Help ----
    void showAbout();
    void showGettingStarted();

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showStatus(const QString& text, int timeoutMs);

    QMainWindow* m_window;
    ProjectSession& m_session;
    SchematicScene* m_scene;
    SchematicView* m_view;
    ViewController& m_views;
    SymbolPaletteDock* m_palette;
    NetsDock* m_nets;
    QAction* m_netsToggle = nullptr;
    ActionRegistry* m_actions = nullptr; // the window's, whose keys Getting Started names
};
