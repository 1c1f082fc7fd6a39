/*
 * Turns left-button presses, moves and releases into selection changes and four kinds of drag:
 * components, component labels, net labels and wires. A press picks the target in a fixed order,
 * component label first and wire last, and records the starting state in that drag's struct. Moves
 * compute the new place from that starting state and show it live. Release copies and clears the
 * struct before it touches the undo stack; for wires and component labels it first puts the old
 * values back into the project. A wire move rebuilds the scene, so the tool passes through
 * deactivate and activate in mid-drag, with ownRebuild set.
 */
#include "selecttool.h"

#include "canvas/componentitem.h"
#include "canvas/movecmd.h"
#include "canvas/movelabelcmd.h"
#include "canvas/netlabelcmds.h"
#include "canvas/netlabelitem.h"
#include "canvas/schematicscene.h"
#include "canvas/toolgrid.h"
#include "canvas/wireeditcmds.h"
#include "canvas/wireitem.h"

#include "model/netjoin.h"
#include "model/project.h"

#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QUndoStack>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kWireEndGrab = 8.0;   // scene units: a press this close to an end drags it
// Compared with dx * dx + dy * dy, so no root is needed, and the limit itself counts: an offset of
// (12, 16) gives 144 + 256 = 400 and is still on the pin.
constexpr double kPinWireHit2 = 400.0; // squared 20 units: a wire end this close is on a pin

double length(const QPointF& p)
{
    return std::hypot(p.x(), p.y());
}

// QPointF's operator== is fuzzy; drags compare exact coordinates.
bool samePoints(const QList<QPointF>& a, const QList<QPointF>& b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        if (a[i].x() != b[i].x() || a[i].y() != b[i].y())
            return false;
    }
    return true;
}

// Takes the first item of the wanted type in top-to-bottom order, so items of other types lying
// above it do not hide it. Returns null when no such item's shape contains the point.
template <typename Item> Item* topmostAt(SchematicScene* scene, const QPointF& at)
{
    const QList<QGraphicsItem*> hit = scene->items(at, Qt::IntersectsItemShape, Qt::DescendingOrder);
    for (QGraphicsItem* it : hit) {
        if (it->type() == Item::Type)
            return static_cast<Item*>(it);
    }
    return nullptr;
}

bool toggleHeld(const QGraphicsSceneMouseEvent* event)
{
    return event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier);
}

} // namespace

SelectTool::SelectTool() = default;

SelectTool::~SelectTool() = default;

QString SelectTool::name() const
{
    return QStringLiteral("Select");
}

void SelectTool::activate(SchematicScene* s)
{
    Tool::activate(s);
    // A press the tool leaves unaccepted on empty canvas starts a rubber-band selection.
    if (s && !s->views().isEmpty())
        s->views().first()->setDragMode(QGraphicsView::RubberBandDrag);
    // After the tool's own rebuild the component items are new and carry no label highlight, so it
    // is set again from labelSel, which holds component indices rather than item pointers.
    if (ownRebuild)
        applyLabelHighlights();
}

void SelectTool::deactivate(SchematicScene* s)
{
    if (ownRebuild) {
        // The items are about to be deleted; the drag itself goes on after the rebuild.
        clearHoveredLabel();
        // Only the pointer is dropped. The rest of wireDrag names the wire by net name and segment
        // index, which is all moveWire and the release need.
        wireDrag.item = nullptr;
        Tool::deactivate(s);
        return;
    }
    if (s && !s->views().isEmpty())
        s->views().first()->setDragMode(QGraphicsView::NoDrag);
    // The clean-up runs before the base class deactivates, because the two label helpers reach the
    // items through `scene`.
    resetDrags();
    clearHoveredLabel();
    clearLabelSelection();
    Tool::deactivate(s);
}

void SelectTool::resetDrags()
{
    compDrag = ComponentDrag();
    labelDrag = LabelDrag();
    wireDrag = WireDrag();
    netLabelDrag = NetLabelDrag();
}

QPointF SelectTool::snapToGrid(const QPointF& point) const
{
    return scene ? snapToStep(point, scene->gridStep()) : point;
}

// ---- Label highlights ------------------------------------------------------------------------

void SelectTool::applyLabelHighlights()
{
    if (!scene)
        return;
    // Visits all component items, not just those in labelSel, so that labels which have left the
    // selection lose their highlight too.
    const QList<QGraphicsItem*> all = scene->items();
    for (QGraphicsItem* it : all) {
        if (it->type() != ComponentItem::Type)
            continue;
        auto* item = static_cast<ComponentItem*>(it);
        const int idx = item->componentIndex();
        item->setSelectedLabels(labelSel.contains({idx, ComponentLabel::Reference}),
                                labelSel.contains({idx, ComponentLabel::Value}));
    }
}

void SelectTool::clearLabelSelection()
{
    labelSel.clear();
    applyLabelHighlights();
}

void SelectTool::clearHoveredLabel()
{
    // The scene test reads the item itself, so pressedLabel must still point to a live item here.
    // That is why deactivate calls this before a rebuild deletes the items.
    if (pressedLabel && scene && pressedLabel->scene() == scene)
        pressedLabel->setHoveredLabel(std::nullopt);
    pressedLabel = nullptr;
}

bool SelectTool::hitPinWirePoint(const QPointF& point) const
{
    const Project* project = scene ? scene->project() : nullptr;
    if (!project)
        return false;
    for (const Component& c : project->components) {
        for (const ComponentPin& pin : c.pins) {
            const double dx = pin.wireXy.x() - point.x();
            const double dy = pin.wireXy.y() - point.y();
            if (dx * dx + dy * dy <= kPinWireHit2)
                return true;
        }
    }
    return false;
}

// ---- Press -----------------------------------------------------------------------------------

void SelectTool::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    if (!scene || !event || event->button() != Qt::LeftButton)
        return;
    const QPointF at = event->scenePos();
    const bool toggle = toggleHeld(event);

    ComponentItem* component = topmostAt<ComponentItem>(scene, at);

    // Labels may stick out of their item and lie under other items: test every component.
    ComponentItem* labelled = nullptr;
    std::optional<ComponentLabel> label;
    // Goes from the top down and stops at the first hit, so where labels of two components
    // overlap, the one of the upper item wins.
    const QList<QGraphicsItem*> all = scene->items(Qt::DescendingOrder);
    for (QGraphicsItem* it : all) {
        if (it->type() != ComponentItem::Type)
            continue;
        auto* item = static_cast<ComponentItem*>(it);
        label = item->labelAt(at);
        if (label) {
            labelled = item;
            break;
        }
    }
    // An item without a component index cannot be matched to the project, so such a press goes on
    // as a press on the item or on what lies under the mouse.
    if (labelled && labelled->componentIndex() >= 0) {
        pressOnLabel(event, labelled, *label, toggle);
        return;
    }

    // A component under the mouse outranks a net label, even one drawn above it. With Ctrl or
    // Shift held net labels are passed over, and the press can reach a wire.
    if (!component && !toggle) {
        if (NetLabelItem* netLabel = topmostAt<NetLabelItem>(scene, at)) {
            if (!netLabel->isSelected()) {
                scene->clearSelection();
                netLabel->setSelected(true);
            }
            // The project is not touched during this drag: only the item moves, and the net name
            // and startPos are kept for the command that releaseNetLabel pushes.
            netLabelDrag.active = true;
            netLabelDrag.item = netLabel;
            netLabelDrag.netName = netLabel->netName;
            netLabelDrag.pressPos = at;
            netLabelDrag.startPos = netLabel->pos();
            event->accept();
            return;
        }
    }
    clearHoveredLabel();

    if (component) {
        if (toggle) {
            component->setSelected(!component->isSelected());
            // Toggling a component off ends the press here. Toggling it on falls through to a drag
            // of the whole selection, the new member included.
            if (!component->isSelected()) {
                event->accept();
                return;
            }
        } else if (!component->isSelected()) {
            // The selection is cleared only when the pressed component was outside it; pressing a
            // member keeps the group together, so that all of it can be dragged.
            scene->clearSelection();
            component->setSelected(true);
        }
        startComponentDrag(component, at);
        event->accept();
        return;
    }
    if (pressOnWire(event, toggle))
        event->accept();
}

// A press on a label has three outcomes: toggle it in labelSel, leave a multi-label selection as
// it is, or select its component and start a label drag. Only the last one fills labelDrag.
bool SelectTool::pressOnLabel(QGraphicsSceneMouseEvent* event, ComponentItem* item, ComponentLabel label, bool toggle)
{
    const int idx = item->componentIndex();
    const LabelRef entry(idx, label);
    if (toggle) {
        // The component is selected along with its label, but toggling the label off again does
        // not deselect the component.
        if (!item->isSelected())
            item->setSelected(true);
        clearHoveredLabel();
        if (labelSel.contains(entry))
            labelSel.removeAll(entry);
        else
            labelSel.append(entry);
        applyLabelHighlights();
        event->accept();
        return true;
    }
    // A plain press on one label of a multi-label selection keeps that selection; no drag.
    if (labelSel.contains(entry) && labelSel.size() >= 2) {
        event->accept();
        return true;
    }
    clearLabelSelection();
    if (!item->isSelected()) {
        scene->clearSelection();
        item->setSelected(true);
    }
    clearHoveredLabel();
    item->setHoveredLabel(label);
    pressedLabel = item;

    labelDrag = LabelDrag();
    labelDrag.active = true;
    labelDrag.item = item;
    labelDrag.componentIndex = idx;
    labelDrag.label = label;
    labelDrag.pressPos = event->scenePos();
    const bool reference = label == ComponentLabel::Reference;
    const Project* project = scene->project();
    if (project && idx < project->components.size()) {
        const Component& c = project->components[idx];
        // The old anchor and offset are taken now because the first move overwrites them in the
        // project. releaseLabel needs them to restore the layout before it pushes its command.
        labelDrag.oldAnchor = reference ? c.refdesAnchor : c.valueAnchor;
        labelDrag.oldOffset = reference ? c.refdesOffset : c.valueOffset;
    }
    // A free label is held by its own place (a justified text does not stand on its centre).
    QPointF centre;
    // For an anchored label the drag starts from its drawn centre relative to the item. If
    // labelCenter fails, grabOffset stays (0, 0) and the label is dragged from the item's own
    // position.
    if (labelDrag.oldAnchor == TextAnchor::Free)
        labelDrag.grabOffset = labelDrag.oldOffset;
    else if (item->labelCenter(label, &centre))
        labelDrag.grabOffset = centre - item->pos();
    event->accept();
    return true;
}

// Collects what will move and where each item stood. The pressed component is the reference for
// snapping; the others follow by the same distance.
void SelectTool::startComponentDrag(ComponentItem* pressed, const QPointF& at)
{
    compDrag = ComponentDrag();
    compDrag.active = true;
    compDrag.pressPos = at;
    compDrag.pressedStart = pressed->pos();
    compDrag.pressed = pressed;
    // The scene hands out its selection in no fixed order; component order keeps the move
    // command, and so the written file, the same from run to run.
    QList<ComponentItem*> selected;
    for (QGraphicsItem* it : scene->selectedItems()) {
        if (it->type() == ComponentItem::Type)
            selected.append(static_cast<ComponentItem*>(it));
    }
    std::stable_sort(selected.begin(), selected.end(), [](const ComponentItem* a, const ComponentItem* b) {
        return a->componentIndex() < b->componentIndex();
    });
    // Power ports standing on a dragged pin come along, as KiCad drags them.
    if (const Project* project = scene->project(); project && !selected.isEmpty()) {
        QList<int> dragged;
        for (const ComponentItem* item : std::as_const(selected))
            dragged.append(item->componentIndex());
        const QList<int> ports = portsStandingOn(*project, dragged);
        if (!ports.isEmpty()) {
            QList<ComponentItem*> riders;
            for (QGraphicsItem* it : scene->items()) {
                if (it->type() == ComponentItem::Type &&
                    ports.contains(static_cast<ComponentItem*>(it)->componentIndex()))
                    riders.append(static_cast<ComponentItem*>(it));
            }
            std::stable_sort(riders.begin(), riders.end(), [](const ComponentItem* a, const ComponentItem* b) {
                return a->componentIndex() < b->componentIndex();
            });
            // Riders go after the sorted selection, so component order holds within each of the
            // two groups but not across them.
            selected.append(riders);
        }
    }
    for (ComponentItem* item : std::as_const(selected)) {
        compDrag.items.append(item);
        // Moves add the distance to these starting places instead of to the current ones, so
        // snapping differences cannot pile up over a long drag.
        compDrag.itemStarts.insert(item, item->pos());
    }
}

// Returns true when the press was used, by a toggle or by starting a drag. A false result may
// still have changed the selection, since the wire is selected before the checks on net, segment
// and pins.
bool SelectTool::pressOnWire(QGraphicsSceneMouseEvent* event, bool toggle)
{
    const QPointF at = event->scenePos();
    WireItem* wire = topmostAt<WireItem>(scene, at);
    if (!wire)
        return false;
    if (toggle) {
        wire->setSelected(!wire->isSelected());
        return true;
    }
    if (!wire->isSelected()) {
        scene->clearSelection();
        wire->setSelected(true);
    }
    const Project* project = scene->project();
    const int netIndex = project ? project->indexOfNet(wire->netName) : -1;
    if (netIndex < 0)
        return false;
    const Net& net = project->nets[netIndex];
    const int seg = wire->segmentIndex;
    if (seg < 0 || seg >= net.segments.size() || net.segments[seg].size() < 2)
        return false;

    const QList<QPointF>& points = net.segments[seg];
    wireDrag = WireDrag();
    wireDrag.item = wire;
    wireDrag.netName = wire->netName;
    wireDrag.segmentIndex = seg;
    wireDrag.pressPos = at;
    // Two copies of the points: startPoints stays fixed as the base of each move and as the undo
    // state, while currentPoints follows the mouse. They are equal until the first move, so a
    // plain click leaves nothing to undo.
    wireDrag.startPoints = points;
    wireDrag.currentPoints = points;
    // The first end is tested first and wins on short wires: on a wire 10 units long, a press in
    // the middle is 5 units from both ends and takes the first.
    if (length(at - points.first()) <= kWireEndGrab) {
        wireDrag.mode = 2;
        wireDrag.endIndex = 0;
    } else if (length(at - points.last()) <= kWireEndGrab) {
        wireDrag.mode = 2;
        wireDrag.endIndex = int(points.size()) - 1;
    } else {
        wireDrag.mode = 1;
    }
    // Ends sitting on a pin stay there: dragging them would tear the wire off the pin.
    const bool pinned = wireDrag.mode == 2 ? hitPinWirePoint(points[wireDrag.endIndex])
                                           : hitPinWirePoint(points.first()) || hitPinWirePoint(points.last());
    // A whole-segment slide moves both ends, so one pinned end is enough to refuse it. When one
    // end is dragged, only that end is checked, and the opposite one may sit on a pin.
    if (pinned) {
        wireDrag = WireDrag();
        return false;
    }
    wireDrag.active = true;
    return true;
}

// ---- Move ------------------------------------------------------------------------------------

void SelectTool::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    // Move events carry no single causing button, so the held buttons are tested here, whereas
    // press and release look at button().
    if (!scene || !event || !(event->buttons() & Qt::LeftButton))
        return;
    const QPointF at = event->scenePos();

    if (netLabelDrag.active) {
        if (netLabelDrag.item)
            netLabelDrag.item->setPos(snapToGrid(at - netLabelDrag.pressPos + netLabelDrag.startPos));
        event->accept();
        return;
    }
    if (labelDrag.active) {
        // Mouse travel is added to the offset held at the press, and the sum is snapped. With a
        // grid step of 10, a label held at (0, -40) and a mouse moved by (9, 0) give (9, -40),
        // snapped to (10, -40).
        const QPointF offset = snapToGrid(at - labelDrag.pressPos + labelDrag.grabOffset);
        Project* project = scene->project();
        const int idx = labelDrag.componentIndex;
        if (project && idx >= 0 && idx < project->components.size()) {
            Component& c = project->components[idx];
            if (labelDrag.label == ComponentLabel::Reference) {
                c.refdesAnchor = TextAnchor::Free;
                c.refdesOffset = offset;
            } else {
                c.valueAnchor = TextAnchor::Free;
                c.valueOffset = offset;
            }
        }
        // The item gets the same anchor and offset as the project, so the label follows the mouse
        // without a scene rebuild.
        if (labelDrag.item) {
            if (labelDrag.label == ComponentLabel::Reference) {
                labelDrag.item->setRefdesAnchor(int(TextAnchor::Free));
                labelDrag.item->setRefdesOffset(offset);
            } else {
                labelDrag.item->setValueAnchor(int(TextAnchor::Free));
                labelDrag.item->setValueOffset(offset);
            }
        }
        event->accept();
        return;
    }
    if (wireDrag.active) {
        moveWire(at);
        event->accept();
        return;
    }
    if (compDrag.active) {
        // Only the pressed component is snapped; the rest keep their distance to it, even off the
        // grid. With step 10, a start at (100, 50) and a mouse travel of (13, 4) give the target
        // (110, 50) and delta (10, 0), so an item at (33, 50) goes to (43, 50).
        const QPointF target = snapToGrid(at - compDrag.pressPos + compDrag.pressedStart);
        const QPointF delta = target - compDrag.pressedStart;
        for (ComponentItem* item : std::as_const(compDrag.items))
            item->setPos(compDrag.itemStarts.value(item) + delta);
        event->accept();
    }
}

// Works out the new points from startPoints, writes them straight into the project's net and
// rebuilds the scene to show them.
void SelectTool::moveWire(const QPointF& at)
{
    const QList<QPointF>& start = wireDrag.startPoints;
    if (start.size() < 2)
        return;
    const QPointF d = at - wireDrag.pressPos;
    const double step = scene->gridStep();
    QList<QPointF> next;
    if (wireDrag.mode == 1) {
        // A segment slides across its own direction only.
        const QPointF span = start.last() - start.first();
        // The larger extent decides the direction, and a tie counts as horizontal. For a wire from
        // (0, 0) to (100, 0) with step 10, a mouse travel of (30, 17) gives the shift (0, 20); the
        // travel along the wire is ignored.
        const bool horizontal = std::abs(span.x()) >= std::abs(span.y());
        const QPointF shift = horizontal ? QPointF(0, snapToStep(d.y(), step)) : QPointF(snapToStep(d.x(), step), 0);
        for (const QPointF& p : start)
            next.append(p + shift);
    } else {
        const int end = wireDrag.endIndex;
        if (end < 0 || end >= start.size()) {
            wireDrag.active = false;
            return;
        }
        const QPointF opposite = end == 0 ? start.last() : start.first();
        const QPointF q = start[end] + d;
        // The dragged end is put on the horizontal or vertical line through the opposite end,
        // whichever axis it is further along. With the opposite end at (0, 0), the mouse at (60,
        // 25) gives (60, 0).
        QPointF moved = std::abs(q.x() - opposite.x()) >= std::abs(q.y() - opposite.y()) ? QPointF(q.x(), opposite.y())
                                                                                         : QPointF(opposite.x(), q.y());
        moved = snapToGrid(moved);
        // Both ends on one point would leave a wire of no length, so the dragged end returns to
        // where it started.
        if (moved.x() == opposite.x() && moved.y() == opposite.y())
            moved = start[end];
        next = end == 0 ? QList<QPointF>{moved, opposite} : QList<QPointF>{opposite, moved};
    }
    wireDrag.currentPoints = next;

    Project* project = scene->project();
    const int netIndex = project ? project->indexOfNet(wireDrag.netName) : -1;
    if (netIndex < 0)
        return;
    QList<QList<QPointF>>& segments = project->nets[netIndex].segments;
    if (wireDrag.segmentIndex < 0 || wireDrag.segmentIndex >= segments.size())
        return;
    segments[wireDrag.segmentIndex] = next;
    // The flag has to enclose the refresh. Otherwise deactivate would take its ordinary path,
    // reset wireDrag, and end the drag at its first step.
    ownRebuild = true;
    scene->refreshKeepingSelection();
    ownRebuild = false;
}

// ---- Release ---------------------------------------------------------------------------------

void SelectTool::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    if (!scene || !event) {
        // With no scene or event there is nothing to commit to, so the drags are just switched
        // off.
        compDrag.active = labelDrag.active = wireDrag.active = netLabelDrag.active = false;
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    if (netLabelDrag.active) {
        releaseNetLabel();
        event->accept();
    } else if (labelDrag.active) {
        releaseLabel(event->scenePos());
        event->accept();
    } else if (wireDrag.active) {
        releaseWire();
        event->accept();
    } else if (compDrag.active) {
        releaseComponents();
        event->accept();
    }
}

void SelectTool::releaseNetLabel()
{
    // Cleared before the push: QUndoStack::push runs the command's redo at once, and whatever that
    // sets off must find no active drag and no old item pointer.
    const NetLabelDrag drag = netLabelDrag;
    netLabelDrag = NetLabelDrag();
    const QPointF now = drag.item ? drag.item->pos() : drag.startPos;
    Project* project = scene->project();
    QUndoStack* stack = scene->undoStack();
    // The distance is taken after snapping, so a click, or a drag that snaps back to its start,
    // pushes no command.
    if (length(now - drag.startPos) > 1.0 && project && stack) {
        stack->push(new MoveNetLabelCmd(project, drag.netName, drag.startPos, now));
        return;
    }
    // A refused or tiny drag: the label goes back where the model has it.
    scene->refreshKeepingSelection();
}

void SelectTool::releaseLabel(const QPointF& at)
{
    const LabelDrag drag = labelDrag;
    labelDrag = LabelDrag();
    const QPointF moved = at - drag.pressPos;
    const QPointF offset = snapToGrid(moved + drag.grabOffset);
    const bool sameAsBefore =
        drag.oldAnchor == TextAnchor::Free && drag.oldOffset.x() == offset.x() && drag.oldOffset.y() == offset.y();
    // Raw mouse travel is tested as well as the result, because snapping alone can change an
    // offset: with step 10, a mere click on a label held at (0, -37) would give (0, -40). An
    // anchored label never counts as unchanged, since the drag makes it free.
    const bool wanted = length(moved) > 1.0 && !sameAsBefore;
    Project* project = scene->project();
    const int idx = drag.componentIndex;
    if (project && idx >= 0 && idx < project->components.size()) {
        // The drag wrote the model directly; the command must start from the layout before it.
        Component& c = project->components[idx];
        if (drag.label == ComponentLabel::Reference) {
            c.refdesAnchor = drag.oldAnchor;
            c.refdesOffset = drag.oldOffset;
        } else {
            c.valueAnchor = drag.oldAnchor;
            c.valueOffset = drag.oldOffset;
        }
        if (wanted && scene->undoStack())
            scene->undoStack()->push(new MoveLabelCmd(project, idx, drag.label, TextAnchor::Free, offset));
    }
    // Needed with or without a command: after a refused drag the item still shows the free anchor
    // and offset that the moves gave it.
    scene->syncItemGeometry();
}

void SelectTool::releaseWire()
{
    const WireDrag drag = wireDrag;
    wireDrag = WireDrag();
    // Also covers a wire dragged away and back: the last move has already written the starting
    // points into the project, so nothing needs restoring.
    if (samePoints(drag.currentPoints, drag.startPoints))
        return;
    Project* project = scene->project();
    if (!project)
        return;
    const int netIndex = project->indexOfNet(drag.netName);
    // The project holds the dragged points by now. The starting ones go back first so that the
    // command begins from the state it will later undo to; without an undo stack the refresh below
    // shows that restored wire.
    if (netIndex >= 0 && drag.segmentIndex >= 0 && drag.segmentIndex < project->nets[netIndex].segments.size())
        project->nets[netIndex].segments[drag.segmentIndex] = drag.startPoints;
    if (QUndoStack* stack = scene->undoStack()) {
        stack->push(new WireEditCmd(project, drag.netName, drag.segmentIndex, drag.startPoints, drag.currentPoints));
        return;
    }
    scene->refreshKeepingSelection();
}

void SelectTool::releaseComponents()
{
    const ComponentDrag drag = compDrag;
    compDrag = ComponentDrag();
    QList<int> indices;
    QList<QPointF> olds;
    QList<QPointF> news;
    for (ComponentItem* item : drag.items) {
        const QPointF start = drag.itemStarts.value(item);
        const QPointF now = item->pos();
        // Items that ended where they began stay out of the command, as do those with no component
        // index, so the three lists match entry by entry.
        if ((start.x() == now.x() && start.y() == now.y()) || item->componentIndex() < 0)
            continue;
        indices.append(item->componentIndex());
        olds.append(start);
        news.append(now);
    }
    Project* project = scene->project();
    QUndoStack* stack = scene->undoStack();
    if (!indices.isEmpty() && stack) {
        // The items return to their starting places before the push, so the new positions reach
        // the project only through the command's own list.
        for (ComponentItem* item : drag.items)
            item->setPos(drag.itemStarts.value(item));
        stack->push(new MoveCmd(project, scene->library(), scene->sheetGrid(), indices, olds, news));
        // The command on top may be this one merged into the drag before: it names every
        // polyline either rewrote.
        const auto* move = dynamic_cast<const MoveCmd*>(stack->command(stack->index() - 1));
        // The command on top is used only if its list begins with the components just dragged. For
        // example, with {2, 5} dragged and {2, 5, 9} in the command, all three are synchronised.
        // Otherwise, just the dragged ones are.
        if (move && move->componentIndices().mid(0, indices.size()) == indices) {
            indices = move->componentIndices();
            scene->syncItemGeometry(indices, move->rewrittenPolylines());
            return;
        }
        scene->syncItemGeometry(indices);
    }
    // Reached when nothing moved or there is no undo stack; the full synchronisation brings the
    // items back in line with the project, which this drag never wrote to.
    if (!drag.items.isEmpty())
        scene->syncItemGeometry();
}
