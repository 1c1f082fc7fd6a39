/*
 * Connects the symbol palette, the nets dock, the preferences and the help dialogs to the open
 * document. Requests come in as dock signals, menu actions or drag events on the canvas viewport.
 * Changes to the document go out as commands pushed on the session's undo stack, while the palette
 * filter, the docks and the status bar are updated directly. The handlers ask the session for its
 * project, stack and library when they run, because the project can be replaced during this
 * object's life. The constructor makes the connections; registerActions has to follow before the
 * nets toggle or Getting Started is used.
 */
#include "mainwindow/librarypanelscontroller.h"

#include "canvas/autoroutenetscmd.h"
#include "canvas/createnetcmd.h"
#include "canvas/placecomponentcmd.h"
#include "canvas/placetool.h"
#include "canvas/schematicscene.h"
#include "canvas/schematicview.h"
#include "fetch/secretsstore.h"
#include "mainwindow/actionregistry.h"
#include "mainwindow/helpdialogs.h"
#include "mainwindow/imageimportcontroller.h"
#include "mainwindow/viewcontroller.h"
#include "model/classtosymbol.h"
#include "model/componentclasses.h"
#include "model/libid.h"
#include "model/partkeys.h"
#include "model/project.h"
#include "panels/credentialstore.h"
#include "panels/footprintchooserdialog.h"
#include "panels/netsdock.h"
#include "panels/newnetdialog.h"
#include "panels/preferencesdialog.h"
#include "panels/preferencessettings.h"
#include "panels/propertydock.h"
#include "panels/symbolpalettedock.h"
#include "panels/updatempndialog.h"
#include "session/projectsession.h"
#include "symbols/custompartstore.h"
#include "symbols/libraryworkspace.h"
#include "symbols/symbollibrary.h"

#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHash>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QSet>
#include <QSettings>
#include <QStatusBar>
#include <QUndoStack>

namespace {

// The preferences keep the supplier credentials in the secrets store.
class SecretsCredentialStore : public CredentialStore
{
public:
    std::optional<QString> value(const QString& name) const override { return readableSecretValue(name); }
    // The caller's error pointer is handed straight on, so whatever text the secrets store writes
    // there reaches the storing step of the preferences unchanged.
    bool setValue(const QString& name, const QString& value, QString* error) override
    {
        return setSecretValue(name, value, error);
    }
};

// Looks at the format alone, not at the lib id inside, and takes null data as no symbol. Drag
// enter, drag move and drop all ask here, so they agree on which drags the canvas accepts.
bool carriesPaletteSymbol(const QMimeData* data)
{
    return data && data->hasFormat(SymbolPaletteDock::copyMimeType());
}

} // namespace

// The view, the palette and the nets dock must exist already, since they are used here. The
// palette filter is not applied by the constructor: it comes with the next project replacement or
// the first call of the session's hook.
LibraryPanelsController::LibraryPanelsController(QMainWindow* window, ProjectSession& session, SchematicScene* scene,
                                                 SchematicView* view, ViewController& views, SymbolPaletteDock* palette,
                                                 NetsDock* nets)
    : m_window(window)
    , m_session(session)
    , m_scene(scene)
    , m_view(view)
    , m_views(views)
    , m_palette(palette)
    , m_nets(nets)
{
    // Static and independent of the members, so it can run before any connection is made.
    applyStoredFont();

    connect(palette, &SymbolPaletteDock::symbolPicked, this, &LibraryPanelsController::pickSymbol);
    connect(palette, &SymbolPaletteDock::userEntryPicked, this, &LibraryPanelsController::placeUserEntry);
    // A plain callback holding this, not a signal connection, so Qt does not drop it when the
    // controller goes. The destructor clears it.
    session.libraries().hooks.applyPaletteSymbolFilter = [this] { applyPaletteSymbolFilter(); };

    // projectReplaced reports later changes only, so the project that is already open is handed
    // over here.
    nets->setDocument(session.project());
    // The filter contains the symbols used by the document's components, so a new document needs a
    // new filter as well as a new nets list.
    connect(&session, &ProjectSession::projectReplaced, this, [this](Project* project) {
        m_nets->setDocument(project);
        applyPaletteSymbolFilter();
    });
    // Edits flagged as geometry only leave the nets panel as it is; the others ask it to refresh.
    connect(&session, &ProjectSession::edited, this, [this](bool geometryOnly) {
        if (!geometryOnly)
            m_nets->refreshWhenShown();
    });
    // The receiver is the dock itself, so this connection ends with the dock or the session and
    // not with this controller.
    connect(&session, &ProjectSession::activeSheetChanged, nets, &NetsDock::refreshWhenShown);
    connect(nets, &NetsDock::routeRequested, this, &LibraryPanelsController::routeNets);
    connect(nets, &NetsDock::newNetRequested, this, &LibraryPanelsController::createNet);
    // Palette drags carry the copy format; the canvas places their symbol where they drop.
    view->viewport()->setAcceptDrops(true);
    // A scroll area's drag and drop events arrive at its viewport, so the filter sits there and
    // not on the view. eventFilter compares against this same viewport.
    view->viewport()->installEventFilter(this);
}

LibraryPanelsController::~LibraryPanelsController()
{
    // Left in place, the hook would call through a deleted controller the next time the session's
    // libraries asked for the filter. The session therefore has to outlive this object.
    m_session.libraries().hooks.applyPaletteSymbolFilter = nullptr;
    if (m_view && m_view->viewport())
        m_view->viewport()->removeEventFilter(this);
}

void LibraryPanelsController::registerActions(ActionRegistry& actions)
{
    // Kept for showGettingStarted, which dereferences it. The nets toggle stored below is likewise
    // needed by toggleNetsDock.
    m_actions = &actions;
    // On macOS this role makes Qt move the entry to the application menu, whichever menu it was
    // added to. The About entry below has a role of the same kind.
    actions.add(ActionId::Preferences, {tr("Pre&ferences...")})->setMenuRole(QAction::PreferencesRole);
    actions.bind(ActionId::Preferences, [this] { openPreferences(); });

    // This is not the dock's own toggleViewAction: choosing it runs toggleNetsDock, which also
    // raises the dock and may fill it.
    m_netsToggle = actions.add(ActionId::ToggleNets, {tr("Show &Nets"), {}, QString(), true, m_nets->isVisible()});
    actions.bind(ActionId::ToggleNets, [this] { toggleNetsDock(); });
    // Tied to this controller: the window hides the dock when it closes, after its controllers
    // are gone.
    connect(m_nets, &QDockWidget::visibilityChanged, this, [this] {
        // The dock's own close button hides it too.
        m_netsToggle->setChecked(!m_nets->isHidden());
    });

    // The shortcut is the platform's own help key, for example F1 on Windows.
    actions.add(ActionId::GettingStarted,
                {tr("&Getting Started..."), QKeySequence::keyBindings(QKeySequence::HelpContents)});
    actions.bind(ActionId::GettingStarted, [this] { showGettingStarted(); });
    actions.add(ActionId::About, {tr("&About")})->setMenuRole(QAction::AboutRole);
    actions.bind(ActionId::About, [this] { showAbout(); });
}

void LibraryPanelsController::showStatus(const QString& text, int timeoutMs)
{
    m_window->statusBar()->showMessage(text, timeoutMs);
}

// ---- Palette ---------------------------------------------------------------------------------

void LibraryPanelsController::pickSymbol(const QString& libId, int unit)
{
    // Nothing is placed by a pick; it only prepares the tool. Without a library or a Place tool it
    // ends silently, while an unknown lib id is reported in the status bar.
    SymbolLibrary* library = m_session.library();
    if (!library || !m_views.placeTool())
        return;
    const SymbolDef* symbol = library->find(libId);
    if (!symbol) {
        showStatus(tr("Symbol '%1' not in library.").arg(libId), 4000);
        return;
    }
    // The symbol goes in before the tool is activated, so the tool starts with this pick and not
    // with the one before it.
    m_views.placeTool()->setSymbol(symbol, libId, unit);
    m_views.activateTool(ActionId::PlaceTool);
}

void LibraryPanelsController::placeUserEntry(const PaletteUserEntry& entry)
{
    // Unlike pickSymbol this does not arm a tool: the part goes onto the sheet at once, as one
    // undoable command.
    Project* project = m_session.project();
    QUndoStack* stack = m_session.undoStack();
    SymbolLibrary* library = m_session.library();
    if (!project || !stack || !library)
        return;
    const SymbolDef* symbol = library->find(entry.libId);
    if (!symbol) {
        showStatus(tr("User entry references unknown symbol %1").arg(entry.libId), 4000);
        return;
    }
    PlacementFields fields;
    fields.cls = entry.cls;
    // The entry carries a class but no reference of its own, so the reference is asked of the
    // project for each placement.
    fields.refdes = nextRefdes(*project, entry.cls);
    fields.value = entry.value;
    fields.footprint = entry.footprint;
    fields.mpn = entry.mpn;
    fields.description = entry.description;
    fields.datasheet = entry.datasheet;
    // The cursor position as it was last seen on the canvas, with the part and its first pin put
    // on the grid.
    const QPointF at =
        placementOnGrid(m_views.lastCursorScenePos(), m_scene ? m_scene->gridStep() : 0.0, symbol, 1, 0, false);
    // push runs the command immediately and takes ownership of it, so the component is in the
    // project when this returns.
    stack->push(new PlaceComponentCmd(project, symbol, entry.libId, at, 0, false, fields, 1));
}

void LibraryPanelsController::copyComponentToPalette(int componentIndex)
{
    const Project* project = m_session.project();
    // An index outside the current component list, such as a negative one, is ignored without a
    // message.
    if (!project || componentIndex < 0 || componentIndex >= project->components.size())
        return;
    const Component& c = project->components.at(componentIndex);
    PaletteUserEntry entry;
    // A component with no reference is labelled by its class. Two nameless components of one class
    // therefore share a label, and copying the second replaces the entry of the first.
    entry.label = c.refdes.isEmpty() ? c.cls : c.refdes;
    // A component without a symbol of its own is drawn from its class, so the entry records the
    // symbol that belongs to that class.
    entry.libId = c.symbolRef.isEmpty() ? ClassToSymbol::symbolForClass(c.cls) : c.symbolRef;
    entry.cls = c.cls;
    entry.refdesPrefix = refdesPrefixForClass(c.cls);
    entry.value = c.value;
    // The BOM fields belong to the component's group and not to the component. value() returns an
    // empty BomMeta for a missing key and adds nothing to the project, so the entry then has empty
    // fields.
    const BomMeta meta = project->bomMeta.value(componentGroupKey(c));
    entry.footprint = meta.footprint;
    entry.mpn = meta.mpn;
    entry.description = meta.description;
    entry.datasheet = meta.datasheet;
    m_palette->addUserEntry(entry);
    showStatus(tr("Copied to palette: %1").arg(entry.label), 3000);
}

bool LibraryPanelsController::placeSymbolAt(const QString& libId, const QPointF& scenePos)
{
    Project* project = m_session.project();
    QUndoStack* stack = m_session.undoStack();
    SymbolLibrary* library = m_session.library();
    if (!project || !stack || !library)
        return false;
    // False means that nothing was placed and the undo stack is untouched.
    const SymbolDef* symbol = library->find(libId);
    if (!symbol) {
        showStatus(tr("Symbol '%1' not in library.").arg(libId), 4000);
        return false;
    }
    // No PlacementFields are passed, in contrast to placeUserEntry, so this call brings no value,
    // footprint or MPN to the new part.
    stack->push(new PlaceComponentCmd(
        project, symbol, libId, placementOnGrid(scenePos, m_scene->gridStep(), symbol, 1, 0, false), 0, false, 0));
    return true;
}

PaletteSymbolFilter LibraryPanelsController::paletteSymbolFilter() const
{
    LibraryWorkspace& workspace = m_session.libraries();
    // Has to come before the store is read through partStore() below.
    workspace.ensureCustomParts();
    PaletteSymbolFilter filter;
    // The user library is restricted even when the part store is empty, so its symbols too are
    // shown only if one of the sources below names them.
    filter.libraries.insert(userLibraryNickname);

    // Read in place: a large store is walked at every start and open.
    for (const CustomPart& part : workspace.partStore().parts()) {
        const QString libId = part.symbolLibId.trimmed();
        if (libId.isEmpty())
            continue;
        // For a stored part with the symbol Device:R, the library Device becomes restricted and
        // Device:R is added to the ids. The palette then shows from Device just the ids collected
        // here.
        if (const LibId id = LibId::parse(libId); id.hasNickname())
            filter.libraries.insert(id.nickname());
        filter.libIds.insert(libId);
        // insert replaces an earlier value, so when several parts share a symbol the last one in
        // store order with a value supplies the text.
        const QString value = part.value.trimmed();
        if (!value.isEmpty())
            filter.values.insert(libId, value);
    }
    // Symbols used in the open document stay listed even if no stored part names them.
    if (const Project* project = m_session.project()) {
        for (const Component& c : project->components) {
            const QString libId = c.symbolRef.trimmed();
            if (!libId.isEmpty())
                filter.libIds.insert(libId);
        }
    }
    // Ids loaded in the session's library are added too, so restricting a library does not hide
    // what is already loaded from it.
    if (const SymbolLibrary* library = m_session.library()) {
        for (auto it = library->symbols().constBegin(); it != library->symbols().constEnd(); ++it)
            filter.libIds.insert(it.key());
    }
    // Must be the last step, since any of the three sources above may have put a removed id in.
    // The libraries and values are left as collected.
    for (const QString& removed : pendingSymbolRemovals)
        filter.libIds.remove(removed);
    return filter;
}

void LibraryPanelsController::applyPaletteSymbolFilter()
{
    // The filter is worked out afresh on each call. pendingSymbolRemovals is a plain list that
    // nothing watches, so whoever changes it has to call this for the palette to follow.
    const PaletteSymbolFilter filter = paletteSymbolFilter();
    m_palette->setSymbolValues(filter.values);
    m_palette->setLibraryFilter(filter.libraries, filter.libIds);
}

void LibraryPanelsController::placeSymbolFromEditor(const QString& libId)
{
    const QString id = libId.trimmed();
    SymbolLibrary* library = m_session.library();
    // An id the library cannot find is taken as a symbol not saved yet, which is what the message
    // tells the user.
    if (id.isEmpty() || !library || !library->find(id)) {
        QMessageBox::information(m_window, tr("Place symbol"), tr("Save the symbol first, then place it."));
        return;
    }
    // The request comes from the symbol editor's window, so the main window is brought forward
    // before the tool is armed for a click on its canvas.
    m_window->raise();
    m_window->activateWindow();
    pickSymbol(id, 0);
}

// ---- Preferences -----------------------------------------------------------------------------

void LibraryPanelsController::applyStoredFont()
{
    QSettings settings;
    const QString family = settings.value(QStringLiteral("ui/font/family")).toString();
    // With no family stored the application font stays untouched, even if a size is stored.
    if (family.isEmpty())
        return;
    QFont font = QApplication::font();
    font.setFamily(family);
    // A missing or zero size keeps the application's current size, as setPointSize needs a
    // positive number.
    const int size = settings.value(QStringLiteral("ui/font/pointSize"), 0).toInt();
    if (size > 0)
        font.setPointSize(size);
    QApplication::setFont(font);
}

void LibraryPanelsController::openPreferences()
{
    PreferencesDialog dialog(m_window);
    PreferencesContext context;
    context.uiFont = QApplication::font();
    if (m_scene)
        context.sceneGridMm = m_scene->gridMm();
    context.diskLibraryNames = LibraryWorkspace::onDiskLibraryNames(ProjectSession::applicationFolder());
    context.detectorSearchFolders = ImageImportController::detectorSearchFolders();
    // The scan shows its busy dialog before the preferences appear.
    context.footprintLibraryNames = scanFootprintLibraryNames(m_window);
    // The storing callback below refers to this object and to the dialog, so both must live until
    // exec returns.
    SecretsCredentialStore credentials;
    fillPreferencesDialog(dialog, context, credentials);
    // Stored as OK is pressed: a key that cannot be kept is said in the dialog, which stays open
    // with what was typed.
    dialog.setStoreOnAccept([&dialog, &credentials] { return storePreferences(dialog, credentials); });
    if (dialog.exec() != QDialog::Accepted)
        return;

    // From here the accepted values are applied to the running application; storing them was the
    // callback's work while the dialog was still open. Cancel has returned already, with none of
    // this applied.
    const QFont font = dialog.uiFont();
    QApplication::setFont(font);
    // Open windows are given the font directly as well, and their child widgets inherit it.
    for (QWidget* widget : QApplication::topLevelWidgets())
        widget->setFont(font);
    if (m_scene) {
        m_views.chooseGridMm(dialog.gridMm());
        m_scene->update();
    }
    // The window installs this hook after construction, so it may still be empty.
    if (repaintSymbolEditor)
        repaintSymbolEditor();
}

// ---- Nets ------------------------------------------------------------------------------------

void LibraryPanelsController::routeNets(const QStringList& netNames)
{
    Project* project = m_session.project();
    QUndoStack* stack = m_session.undoStack();
    if (!project || !stack || netNames.isEmpty())
        return;
    auto* command = new AutoRouteNetsCmd(project, netNames);
    stack->push(command);
    // The stack owns the command and keeps it while it stays in its history.
    const QStringList messages = command->messages();
    // push has already run the routing, so the messages and this count describe finished work.
    const int added = command->segmentsAdded();
    m_nets->refreshNets();
    // Messages take the place of the count and stay for 8 seconds instead of 4. With no messages,
    // 1 gives "Routed 1 segment." while 0 and 3 give the plural.
    if (!messages.isEmpty())
        showStatus(messages.join(QStringLiteral("; ")), 8000);
    else
        showStatus(tr("Routed %1 segment%2.").arg(added).arg(added == 1 ? QString() : QStringLiteral("s")), 4000);
}

void LibraryPanelsController::createNet()
{
    Project* project = m_session.project();
    QUndoStack* stack = m_session.undoStack();
    if (!project || !stack)
        return;
    NewNetDialog dialog(project, m_scene, m_window);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString name = dialog.netName();
    const NewNetDialog::PinRefs pins = dialog.pinRefs();
    // A net needs a name and at least two pins to join; anything less ends here with no command on
    // the stack.
    if (name.isEmpty() || pins.size() < 2)
        return;
    // The scene, the nets panel and the properties follow the session's edit.
    stack->push(new CreateNetCmd(project, name, pins));
}

void LibraryPanelsController::toggleNetsDock()
{
    // isHidden tells whether the dock was put away, not whether it can be seen. A dock behind
    // another tab, or in a window not shown yet, is therefore not hidden, and toggling it puts it
    // away.
    const bool wasHidden = m_nets->isHidden();
    m_nets->setVisible(wasHidden);
    if (wasHidden) {
        m_nets->raise();
        // On screen the dock filled itself as it came; in a window not shown yet it fills now.
        if (!m_nets->isVisible())
            m_nets->refreshNets();
    }
    // Taken from the dock's state and not from the click, so the tick is also right when this is
    // called without the menu.
    m_netsToggle->setChecked(!m_nets->isHidden());
}

// ---- Properties panel ------------------------------------------------------------------------

void LibraryPanelsController::attachPropertyDialogs(PropertyDock* dock)
{
    if (!dock)
        return;
    // Both are free functions, so the panel can keep them without depending on a controller's
    // lifetime.
    dock->setFootprintChooser(&chooseFootprint);
    dock->setPartDataEditor(&editPartData);
}

// ---- Help ------------------------------------------------------------------------------------

void LibraryPanelsController::showAbout()
{
    runAboutDialog(m_window);
}

void LibraryPanelsController::showGettingStarted()
{
    runGettingStartedDialog(m_window, *m_actions);
}

// ---- Drops on the canvas ---------------------------------------------------------------------

bool LibraryPanelsController::eventFilter(QObject* watched, QEvent* event)
{
    // Events of other objects go to the base class. For the viewport's own events, returning false
    // lets it handle them as usual and returning true ends them here.
    if (!m_view || watched != m_view->viewport())
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both events. The enter
        // must be accepted too, or Qt would not offer the drop.
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (!carriesPaletteSymbol(drag->mimeData()))
            return false;
        drag->setDropAction(Qt::CopyAction);
        drag->accept();
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        if (!carriesPaletteSymbol(drop->mimeData()))
            return false;
        const QString libId = QString::fromUtf8(drop->mimeData()->data(SymbolPaletteDock::copyMimeType()));
        // Copy tells the drag's source that its symbol stays where it is.
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        // The drop position is already in viewport coordinates, which mapToScene expects. The
        // event has been accepted by now, so an id the library lacks still ends the drag normally
        // and shows up as a status message.
        placeSymbolAt(libId, m_view->mapToScene(drop->position().toPoint()));
        return true;
    }
    default:
        return false;
    }
}
