/*
 * Turns bound actions, menu choices and double-clicks on the canvas into undoable edits, wire
 * drawing and view moves. The constructor ties the actions and the scene's signals to the
 * handlers. A handler takes indices and net names from the scene, looks them up in the session's
 * project, and pushes commands on the undo stack that make the change. Wires are drawn by the wire
 * tool, which has to be activated before it is given a starting point. Selecting and zooming
 * bypass the undo stack.
 */
#include "mainwindow/canvasgesturecontroller.h"

#include "canvas/componentitem.h"
#include "canvas/deletecmd.h"
#include "canvas/deletetextannotationscmd.h"
#include "canvas/mirrorcmd.h"
#include "canvas/netlabelcmds.h"
#include "canvas/netlabelitem.h"
#include "canvas/renamenetcmd.h"
#include "canvas/rotatecmd.h"
#include "canvas/schematicscene.h"
#include "canvas/schematicview.h"
#include "canvas/textannotationitem.h"
#include "canvas/wireeditcmds.h"
#include "canvas/wireitem.h"
#include "canvas/wiretool.h"
#include "mainwindow/actionregistry.h"
#include "mainwindow/editcontroller.h"
#include "mainwindow/viewcontroller.h"
#include "model/classtosymbol.h"
#include "model/project.h"
#include "session/projectsession.h"
#include "symbols/symbollibrary.h"

#include <QGraphicsItem>
#include <QInputDialog>
#include <QMenu>
#include <QUndoStack>

#include <algorithm>
#include <cmath>

namespace {

bool fuzzyEqual(double a, double b)
{
    // qFuzzyCompare() uses a relative tolerance, which shrinks to nothing when one side is zero: 0
    // and 1e-13 would count as different. An absolute limit takes over there.
    if (a == 0.0 || b == 0.0)
        return std::abs(a - b) <= 1e-12;
    return qFuzzyCompare(a, b);
}

bool samePoint(const QPointF& a, const QPointF& b)
{
    return fuzzyEqual(a.x(), b.x()) && fuzzyEqual(a.y(), b.y());
}

// The multiple of `step` nearest to v, a tie going away from zero.
double snapToStep(double v, double step)
{
    // The step must not be zero. With a step of 50, 63 gives round(1.26) = 1 and so 50, while 75
    // gives 100 and -75 gives -100.
    return std::round(v / step) * step;
}

ComponentItem* componentItemOf(SchematicScene* scene, int componentIndex)
{
    // Searches all scene items, checking the type before the cast. The scene keeps ownership of
    // the result, and null means that no item stands for this component.
    for (QGraphicsItem* item : scene->items()) {
        if (item->type() == ComponentItem::Type &&
            static_cast<ComponentItem*>(item)->componentIndex() == componentIndex)
            return static_cast<ComponentItem*>(item);
    }
    return nullptr;
}

} // namespace

CanvasGestureController::CanvasGestureController(QWidget* window, ProjectSession& session, SchematicScene* scene,
                                                 SchematicView* view, ViewController& views, ActionRegistry& actions)
    : m_window(window)
    , m_session(session)
    , m_scene(scene)
    , m_view(view)
    , m_views(views)
    , m_actions(actions)
{
    actions.bind(ActionId::RotateCw, [this] { rotateSelection(90); });
    actions.bind(ActionId::RotateCcw, [this] { rotateSelection(-90); });
    actions.bind(ActionId::MirrorH, [this] { mirrorSelection(0); });
    actions.bind(ActionId::MirrorV, [this] { mirrorSelection(1); });
    actions.bind(ActionId::Delete, [this] { deleteSelection(); });
    actions.bind(ActionId::DeselectAll, [this] { deselectAll(); });

    // The view may be null; there is then no context menu signal to listen to.
    if (view)
        connect(view, &SchematicView::contextMenuRequested, this, &CanvasGestureController::showContextMenu);
    connect(scene, &SchematicScene::doubleClickedOnPin, this, &CanvasGestureController::onDoubleClickedOnPin);
    connect(scene, &SchematicScene::doubleClickedOnWireMidway, this,
            &CanvasGestureController::onDoubleClickedOnWireMidway);
    connect(scene, &SchematicScene::doubleClickedOnNetLabel, this, &CanvasGestureController::renameNetFromLabel);
    connect(scene, &SchematicScene::doubleClickedOnPinProperties, this, &CanvasGestureController::zoomToComponentPin);
}

// ---- Context menu -----------------------------------------------------------------------------

QMenu* CanvasGestureController::buildContextMenu(const QPointF& scenePos)
{
    // The caller must delete the returned menu once it is done with it, although the window is its
    // parent; otherwise each right click would leave one behind until the window closes. Null
    // means there is nothing to show.
    if (!m_scene)
        return nullptr;
    // itemAt() needs the view's transform to hit items that ignore zooming; without a view the
    // identity has to do.
    const QTransform transform = m_view ? m_view->transform() : QTransform();
    QGraphicsItem* top = m_scene->itemAt(scenePos, transform);
    // An item that can't be selected counts as background, so a click on it gets the zoom entries
    // unless a pin dot is there.
    const bool selectable = top && (top->flags() & QGraphicsItem::ItemIsSelectable);

    const Project* project = m_session.project();
    int pinComponent = -1;
    int pinIndex = -1;
    if (project) {
        // The pin is looked up at the exact click point, apart from the topmost item, and is used
        // only if both its indices exist in the project.
        const SchematicScene::PinHit pin = m_scene->pinDotAt(QRectF(scenePos, scenePos));
        if (pin.component >= 0 && pin.component < project->components.size() &&
            pin.pin < project->components.at(pin.component).pins.size()) {
            pinComponent = pin.component;
            pinIndex = pin.pin;
        }
    }
    const bool hasTarget = pinComponent >= 0 || selectable;

    auto* menu = new QMenu(m_window);
    // Net and position are captured by value, because the entries are triggered after this method
    // has returned and its locals are gone.
    const auto addLabelEntries = [this, menu](const QString& net, const QPointF& at) {
        connect(menu->addAction(tr("Add &net label")), &QAction::triggered, this,
                [this, net, at] { addNetLabelForNet(net, false, at); });
        connect(menu->addAction(tr("Add &global label")), &QAction::triggered, this,
                [this, net, at] { addNetLabelForNet(net, true, at); });
    };

    if (pinComponent >= 0) {
        QString net;
        QPointF at = scenePos;
        const Component& c = project->components.at(pinComponent);
        if (pinIndex < c.pins.size()) {
            net = c.pins.at(pinIndex).net;
            // The label goes to the pin's connection point, not to wherever in the dot the user
            // clicked. A pin without a net gets no label entries.
            at = c.pins.at(pinIndex).wireXy;
        }
        if (!net.isEmpty())
            addLabelEntries(net, at);
        menu->addSeparator();
    }
    if (top && top->type() == WireItem::Type) {
        const QString net = static_cast<WireItem*>(top)->netName;
        if (!net.isEmpty()) {
            // A wire has no single connection point, so the label goes where the click was. When a
            // pin dot lies under the same click, both pairs of entries appear.
            addLabelEntries(net, scenePos);
            menu->addSeparator();
        }
    }

    // Adds the registry's own actions rather than copies, so their enabled state and text are
    // shared. The menu doesn't own them, and deleting it leaves them intact.
    const auto add = [this, menu](ActionId id) { menu->addAction(m_actions.action(id)); };
    if (hasTarget) {
        // These entries act on the selection and not on the item under the cursor, so they depend
        // on what is selected. Wires alone get Delete and Deselect, but no rotate or mirror.
        const bool anyComponent = !m_scene->selectedComponentIndices().isEmpty();
        if (anyComponent || !m_scene->selectedWireSegments().isEmpty()) {
            if (anyComponent) {
                for (ActionId id : {ActionId::RotateCw, ActionId::RotateCcw, ActionId::MirrorH, ActionId::MirrorV})
                    add(id);
                menu->addSeparator();
            }
            add(ActionId::Delete);
            add(ActionId::DeselectAll);
            menu->addSeparator();
        }
        for (ActionId id : {ActionId::SelectTool, ActionId::WireTool, ActionId::PlaceTool})
            add(id);
        menu->addSeparator();
        add(ActionId::Undo);
        add(ActionId::Redo);

        const int index =
            top && top->type() == ComponentItem::Type ? static_cast<ComponentItem*>(top)->componentIndex() : -1;
        if (project && index >= 0 && index < project->components.size()) {
            // An entry without a hook is shown disabled. The hook is copied into the connection,
            // and the index is checked again on triggering, as the project may have changed since
            // the menu was built.
            const auto addHook = [this, menu, index](const QString& text, const std::function<void(int)>& hook) {
                menu->addSeparator();
                QAction* entry = menu->addAction(text);
                entry->setEnabled(bool(hook));
                connect(entry, &QAction::triggered, this, [this, hook, index] {
                    const Project* now = m_session.project();
                    if (hook && now && index < now->components.size())
                        hook(index);
                });
            };
            addHook(tr("Copy to palette"), m_hooks.copyToPalette);
            const QString classSymbol = ClassToSymbol::symbolForClass(project->components.at(index).cls);
            const SymbolLibrary* library = m_session.library();
            // Offered only while the component's class has no usable symbol: either no symbol is
            // mapped to the class or the library does not hold the mapped one.
            if (classSymbol.isEmpty() || !library || !library->find(classSymbol))
                addHook(tr("Define Component..."), m_hooks.defineComponent);
            addHook(tr("Change Symbol..."), m_hooks.changeSymbol);
            addHook(tr("Open Component"), m_hooks.openComponent);
        }
    } else {
        connect(menu->addAction(tr("Zoom 100%")), &QAction::triggered, this, [this] { m_views.zoomToFactor(1.0); });
        connect(menu->addAction(tr("Zoom to Fit")), &QAction::triggered, this, [this] { m_views.zoomFit(); });
        menu->addSeparator();
        connect(menu->addAction(tr("Zoom 50%")), &QAction::triggered, this, [this] { m_views.zoomToFactor(0.5); });
        connect(menu->addAction(tr("Zoom 200%")), &QAction::triggered, this, [this] { m_views.zoomToFactor(2.0); });
    }

    const QList<QAction*> entries = menu->actions();
    // all_of() is also true for an empty list, so this covers a menu with no entries as well as
    // one with only separators.
    const bool empty = std::all_of(entries.begin(), entries.end(), [](QAction* a) { return a->isSeparator(); });
    if (empty) {
        delete menu;
        return nullptr;
    }
    return menu;
}

void CanvasGestureController::showContextMenu(const QPoint& globalPos, const QPointF& scenePos)
{
    QMenu* menu = buildContextMenu(scenePos);
    if (!menu)
        return;
    // exec() blocks until the menu closes and the chosen entry has run, so the menu can be deleted
    // straight after.
    menu->exec(globalPos);
    delete menu;
}

// ---- Wires and net labels ---------------------------------------------------------------------

void CanvasGestureController::startWireAt(const QPointF& point, const QString& netName)
{
    // The wire tool is used unchecked here; callers make sure that it exists.
    m_views.activateTool(ActionId::WireTool);
    m_views.wireTool()->startFrom(point, netName);
}

void CanvasGestureController::onDoubleClickedOnPin(int, int, const QPointF& wireXy, const QString& netName)
{
    if (!m_views.wireTool() || !m_scene)
        return;
    startWireAt(wireXy, netName);
}

void CanvasGestureController::onDoubleClickedOnWireMidway(const QString& netName, int segmentIndex,
                                                          const QPointF& clickScenePos)
{
    Project* project = m_session.project();
    if (!project || !m_views.wireTool() || !m_scene || !m_session.undoStack())
        return;
    // The net name and segment index come with the signal, so they are checked against the project
    // before use. A segment is a list of points, and it takes two of them to make a leg that can
    // be split.
    const int n = project->indexOfNet(netName);
    if (n < 0 || segmentIndex < 0 || segmentIndex >= project->nets.at(n).segments.size())
        return;
    const QList<QPointF> old = project->nets.at(n).segments.at(segmentIndex);
    if (old.size() < 2)
        return;

    const QPointF c = clickScenePos;
    // The new point goes in at this index, between the points insertAt - 1 and insertAt.
    int insertAt = -1;
    QPointF branch;
    for (int i = 1; i < old.size(); ++i) {
        const QPointF a = old.at(i - 1);
        const QPointF b = old.at(i);
        const QPointF ab = b - a;
        const double len2 = QPointF::dotProduct(ab, ab);
        QPointF offset;
        QPointF onLine;
        if (len2 > 0.0) {
            // t is how far along the leg the click's foot point lies, 0 at a and 1 at b. For a =
            // (0,0), b = (100,0) and a click at (30,5), t is 3000 / 10000 = 0.3, the foot is
            // (30,0) and the offset (0,5). Outside 0 to 1 the foot is beyond the leg's ends and
            // the leg is passed over.
            const double t = QPointF::dotProduct(c - a, ab) / len2;
            if (t < 0.0 || t > 1.0)
                continue;
            onLine = a + t * ab;
            offset = c - onLine;
        } else {
            // Two equal points make a leg without direction, and t would divide by zero. The
            // distance is taken to that point instead.
            onLine = c;
            offset = c - a;
        }
        // Within 8 scene units (0.8 mm) of the wire.
        if (QPointF::dotProduct(offset, offset) <= 64.0) {
            // The limit is on the squared distance: an offset of (0,5) gives 25 and passes, (0,9)
            // gives 81 and does not. The first leg within reach wins, even if a later one is
            // nearer.
            insertAt = i;
            branch = onLine;
            break;
        }
    }
    if (insertAt < 0)
        return;
    // Snapping comes after the hit test, so the tolerance is measured from the real click. A grid
    // step of zero leaves the point as it is and keeps snapToStep() from dividing by zero.
    const double g = m_scene->gridStep();
    if (g > 0.0)
        branch = QPointF(snapToStep(branch.x(), g), snapToStep(branch.y(), g));

    // insertAt is at least 1 and at most the last index, so both ends of the segment stay in
    // place: A, B becomes A, branch, B. The original list is kept because the tool is given both.
    QList<QPointF> points = old;
    points.insert(insertAt, branch);
    // The wire takes the point only with a run drawn from it: a branch nothing is drawn from
    // leaves the wire and the history as they were.
    m_views.activateTool(ActionId::WireTool);
    m_views.wireTool()->startBranch(branch, netName, segmentIndex, old, points);
}

void CanvasGestureController::renameNetFromLabel(const QString& netName)
{
    Project* project = m_session.project();
    if (!project || !m_session.undoStack() || project->indexOfNet(netName) < 0)
        return;
    bool ok = false;
    const QString answer =
        QInputDialog::getText(m_window, tr("Rename Net"), tr("Net name:"), QLineEdit::Normal, netName, &ok);
    const QString newName = answer.trimmed();
    // The project is asked for again because the input dialog runs an event loop in which it may
    // have been closed. A blank or unchanged name adds nothing to the history.
    if (!ok || newName.isEmpty() || newName == netName || !m_session.project())
        return;
    m_session.undoStack()->push(new RenameNetCmd(m_session.project(), netName, newName));
}

void CanvasGestureController::addNetLabelForNet(const QString& netName, bool global, const QPointF& at)
{
    Project* project = m_session.project();
    if (!project || !m_session.undoStack())
        return;
    const QString name = netName.trimmed();
    const int n = name.isEmpty() ? -1 : project->indexOfNet(name);
    if (n < 0)
        return;
    // Read before any command runs, as the move needs the old position to go back to on undo.
    const QPointF current = project->nets.at(n).labelPos;
    QUndoStack* stack = m_session.undoStack();
    // The macro makes showing and moving the label one undo step.
    stack->beginMacro(global ? QStringLiteral("Add global label") : QStringLiteral("Add net label"));
    stack->push(new SetNetShowLabelCmd(project, name, true, global));
    // A null point, (0,0), stands for no position given, and the label then stays where the net
    // has it. A label already at the spot gets no move command.
    if (!at.isNull() && !samePoint(at, current))
        stack->push(new MoveNetLabelCmd(project, name, current, at));
    stack->endMacro();
}

// ---- Selection edits --------------------------------------------------------------------------

void CanvasGestureController::deleteSelection()
{
    if (!m_scene || !m_session.undoStack())
        return;
    // The selection is copied into indices and names before the first command is pushed, so
    // nothing below relies on scene items that a command may change.
    const QList<int> components = m_scene->selectedComponentIndices();
    QList<QPair<QString, int>> wires = m_scene->selectedWireSegments();
    // Later segments of a net first, so the earlier indices stay valid.
    std::stable_sort(wires.begin(), wires.end(), [](const auto& a, const auto& b) {
        // Segments 1 and 3 of a net go as 3, then 1. The other way round, the old segment 3 would
        // already be number 2 when its turn came.
        return a.first != b.first ? a.first < b.first : a.second > b.second;
    });
    QList<int> texts;
    QStringList labels;
    for (QGraphicsItem* item : m_scene->selectedItems()) {
        if (item->type() == TextAnnotationItem::Type) {
            const int index = static_cast<TextAnnotationItem*>(item)->index;
            if (index >= 0)
                texts.append(index);
        } else if (item->type() == NetLabelItem::Type) {
            const QString& net = static_cast<NetLabelItem*>(item)->netName;
            // A net is listed once even if several of its labels are selected, so it gets one
            // command.
            if (!net.isEmpty() && !labels.contains(net))
                labels.append(net);
        }
    }
    // Without this return the macro would leave an empty step in the undo history.
    if (components.isEmpty() && wires.isEmpty() && texts.isEmpty() && labels.isEmpty())
        return;

    Project* project = m_session.project();
    QUndoStack* stack = m_session.undoStack();
    stack->beginMacro(QStringLiteral("Delete selection"));
    // Wires and labels go by the names their nets have now; the components last, as their delete
    // names the nets again after the pins that are left.
    for (const auto& [net, segment] : std::as_const(wires))
        stack->push(new WireDeleteCmd(project, net, segment));
    // Deleting a label only stops the net from showing it; the net and its wires stay.
    for (const QString& net : std::as_const(labels))
        stack->push(new SetNetShowLabelCmd(project, net, false));
    // Texts travel with the rest of the selection, so one undo brings everything back.
    if (!texts.isEmpty() && project)
        stack->push(new DeleteTextAnnotationsCmd(project, texts));
    if (!components.isEmpty())
        stack->push(new DeleteCmd(project, components));
    stack->endMacro();
}

void CanvasGestureController::deselectAll()
{
    if (m_scene)
        m_scene->clearSelection();
}

void CanvasGestureController::rotateSelection(int degrees)
{
    if (!m_scene || !m_session.undoStack())
        return;
    const QList<int> selected = m_scene->selectedComponentIndices();
    if (selected.isEmpty())
        return;
    // One command covers the whole selection, so one undo turns everything back. The clockwise
    // action passes 90, the other one -90.
    m_session.undoStack()->push(new RotateCmd(m_session.project(), m_session.library(), selected, degrees));
    // push() runs the command at once, so the project already holds the new rotation when the
    // items are brought in line with it.
    m_scene->syncItemGeometry();
}

void CanvasGestureController::mirrorSelection(int axis)
{
    if (!m_scene || !m_session.undoStack())
        return;
    const QList<int> selected = m_scene->selectedComponentIndices();
    if (selected.isEmpty())
        return;
    // The axis is 0 for the MirrorH action and 1 for MirrorV.
    m_session.undoStack()->push(new MirrorCmd(m_session.project(), m_session.library(), selected, axis));
    m_scene->syncItemGeometry();
}

// ---- Showing a component ----------------------------------------------------------------------

void CanvasGestureController::zoomToComponentPin(int componentIndex, int pinIndex)
{
    const Project* project = m_session.project();
    if (!m_view || !project || !m_scene || componentIndex < 0 || componentIndex >= project->components.size())
        return;
    ComponentItem* item = componentItemOf(m_scene, componentIndex);
    if (!item)
        return;
    const Component& c = project->components.at(componentIndex);
    // The component's own pin: a part of several units has the pins of its unit, which the
    // library symbol's first unit need not hold.
    const bool known = pinIndex >= 0 && pinIndex < c.pins.size();
    const QString number = known ? c.pins.at(pinIndex).number : QString();
    // The target is found in three steps: the item's position for the pin number, else the
    // connection point stored with the pin, else the middle of the part when the pin index is out
    // of range.
    QPointF target;
    if (number.isEmpty() || !item->pinScenePos(number, &target))
        target = known ? c.pins.at(pinIndex).wireXy : item->sceneBoundingRect().center();
    // A part that is already selected keeps the rest of the selection with it.
    if (!item->isSelected()) {
        m_scene->clearSelection();
        item->setSelected(true);
    }
    m_view->zoomCenteredOn(target, 2.5);
    // The scale is read back from the view, so the display shows what the view really has and not
    // just the 2.5 asked for.
    m_views.showZoom(m_view->currentScale());
}

void CanvasGestureController::showBomReference(const QString& refdes)
{
    const Project* project = m_session.project();
    if (refdes.isEmpty() || !project || !m_scene || !m_view)
        return;
    QString wanted = refdes;
    const qsizetype semicolon = wanted.indexOf(QLatin1Char(';'));
    // A row for several parts lists them with semicolons; only the first is shown, so "R1;R2"
    // looks for "R1".
    if (semicolon >= 0)
        wanted = wanted.left(semicolon).trimmed();
    // A BOM cell may still carry its quantity ("R1  x2").
    const qsizetype suffix = wanted.indexOf(QStringLiteral("  x"));
    // In "R1  x2" the suffix starts at index 2, which leaves "R1". A suffix at index 0 is not cut,
    // as nothing would remain.
    if (suffix > 0)
        wanted = wanted.left(suffix).trimmed();

    for (int i = 0; i < project->components.size(); ++i) {
        // The match is exact and case-sensitive, and the first component that fits ends the
        // search.
        if (project->components.at(i).refdes != wanted)
            continue;
        ComponentItem* item = componentItemOf(m_scene, i);
        // The part is in the project but has no item on the scene: the selection stays, and no
        // message is shown.
        if (!item)
            return;
        m_scene->clearSelection();
        item->setSelected(true);
        // The zoom is the user's: the view moves only when the part is not wholly in sight.
        const QRectF part = item->sceneBoundingRect();
        // The visible part of the scene, as the rectangle around the mapped viewport.
        const QRectF inSight = m_view->mapToScene(m_view->viewport()->rect()).boundingRect();
        if (!inSight.contains(part))
            m_view->centerOn(part.center());
        return;
    }
    // Reached only when no component has the reference. The message names the shortened text that
    // was searched for, not the whole cell.
    emit m_session.statusMessage(tr("BOM: refdes '%1' not found on canvas").arg(wanted), 3000);
}
