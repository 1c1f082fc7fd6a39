/*
 * Drives interactive placement of a library symbol. A translucent item group is built from the
 * shapes and pins of the unit to place; mouse moves shift it to the snapped cursor, and a key that
 * turns or flips the symbol builds it again. A left click pushes a PlaceComponentCmd with the same
 * symbol and orientation onto the scene's undo stack. Each rebuild leaves the group at the scene
 * origin, so the event handlers follow it with showGhostAt. The group must be off the scene before
 * the scene clears its items.
 */
#include "placetool.h"

#include "canvas/placecomponentcmd.h"
#include "canvas/schematicscene.h"
#include "canvas/toolgrid.h"
#include "canvas/toolhost.h"

#include "model/angles.h"
#include "model/project.h"
#include "symbols/symboldef.h"

#include <QGraphicsEllipseItem>
#include <QGraphicsItemGroup>
#include <QGraphicsLineItem>
#include <QGraphicsPathItem>
#include <QGraphicsRectItem>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QKeyEvent>
#include <QPainterPath>
#include <QPen>
#include <QUndoStack>
#include <QtMath>

#include <algorithm>
#include <cmath>

namespace {

const QColor kGhostColour(60, 120, 200);

// Symbol millimetres (y up) to scene units (y down).
QPointF toScene(const QPointF& mm)
{
    // One millimetre is 10 scene units, so (2.54, 1.27) mm becomes (25.4, -12.7).
    return QPointF(mm.x() * 10.0, -mm.y() * 10.0);
}

// Angle of `p` seen from `centre`, degrees counter-clockwise on screen (y pointing up).
double screenAngle(const QPointF& centre, const QPointF& p)
{
    // The y difference is negated because scene y grows downwards: a point straight above the
    // centre gives 90. QPainterPath measures its arc angles the same way.
    return qRadiansToDegrees(std::atan2(-(p.y() - centre.y()), p.x() - centre.x()));
}

// The circular arc from start through mid to end, scene units; a straight line when the three
// points are collinear.
QPainterPath arcPath(const QPointF& a, const QPointF& m, const QPointF& b)
{
    QPainterPath path;
    // Cross product of a-to-m and a-to-b. It is zero when the points share a line or two of them
    // coincide; d below is twice this value, so the early return also keeps the division from
    // hitting zero.
    const double twiceArea = (m.x() - a.x()) * (b.y() - a.y()) - (m.y() - a.y()) * (b.x() - a.x());
    if (std::abs(twiceArea) <= 1e-12) {
        path.moveTo(a);
        path.lineTo(b);
        return path;
    }
    // Centre of the circle through the three points.
    const double d = 2.0 * (a.x() * (m.y() - b.y()) + m.x() * (b.y() - a.y()) + b.x() * (a.y() - m.y()));
    const double a2 = a.x() * a.x() + a.y() * a.y();
    const double m2 = m.x() * m.x() + m.y() * m.y();
    const double b2 = b.x() * b.x() + b.y() * b.y();
    const QPointF centre((a2 * (m.y() - b.y()) + m2 * (b.y() - a.y()) + b2 * (a.y() - m.y())) / d,
                         (a2 * (b.x() - m.x()) + m2 * (a.x() - b.x()) + b2 * (m.x() - a.x())) / d);
    const double r = std::hypot(a.x() - centre.x(), a.y() - centre.y());
    const QRectF circle(centre.x() - r, centre.y() - r, 2 * r, 2 * r);
    const double a0 = screenAngle(centre, a);
    const double sweepEnd = normalizedDegrees(screenAngle(centre, b) - a0);
    // Both sweeps are measured from the start angle. With the end at 180 and the middle at 90 the
    // arc runs +180; with the middle at 270 it lies beyond the end, so the arc runs 180 - 360 =
    // -180, the other way round.
    const double sweepMid = normalizedDegrees(screenAngle(centre, m) - a0);
    path.arcMoveTo(circle, a0);
    // Sweep the way that passes the middle point.
    path.arcTo(circle, a0, sweepMid <= sweepEnd ? sweepEnd : sweepEnd - 360.0);
    return path;
}

QPen ghostPen(double width)
{
    QPen pen(kGhostColour, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

} // namespace

PlaceTool::PlaceTool() = default;

PlaceTool::~PlaceTool()
{
    // A tool destroyed while its ghost is showing takes the ghost off the scene with it.
    removeGhost();
}

QString PlaceTool::name() const
{
    return QStringLiteral("Place");
}

void PlaceTool::activate(SchematicScene* s)
{
    // Must come before rebuildGhost, which builds nothing while the tool has no scene.
    Tool::activate(s);
    if (s && !s->views().isEmpty()) {
        QGraphicsView* v = s->views().first();
        v->setDragMode(QGraphicsView::NoDrag);
        v->setCursor(Qt::CrossCursor);
    }
    // The ghost stands at the scene origin until the first mouse move.
    if (chosen)
        rebuildGhost();
}

void PlaceTool::deactivate(SchematicScene* s)
{
    // The scene deactivates its tool before it deletes all its items; a ghost left in it would be
    // deleted there and ghostGroup would dangle.
    removeGhost();
    if (s && !s->views().isEmpty())
        s->views().first()->unsetCursor();
    Tool::deactivate(s);
}

void PlaceTool::setSymbol(const SymbolDef* symbol, const QString& libId, int unit)
{
    chosen = symbol;
    chosenLibId = libId;
    // Negative units count as 0, the automatic choice.
    chosenUnit = unit < 0 ? 0 : unit;
    rotationDeg = 0;
    mirrored = false;
    // Before activation the choice is only stored, and activate builds the ghost. A null symbol
    // here just removes the old one.
    if (scene) {
        rebuildGhost();
        showGhostAt(last);
    }
}

QPointF PlaceTool::snap(const QPointF& point) const
{
    return scene ? snapToStep(point, scene->gridStep()) : point;
}

void PlaceTool::removeGhost()
{
    if (!ghostGroup)
        return;
    // A scene owns the items in it; removeItem hands the group back so that it can be deleted
    // here.
    if (ghostGroup->scene())
        ghostGroup->scene()->removeItem(ghostGroup);
    delete ghostGroup;
    ghostGroup = nullptr;
}

void PlaceTool::showGhostAt(const QPointF& point)
{
    if (ghostGroup)
        ghostGroup->setPos(point);
}

// Starts from a fresh group each time. The children are laid out around the group's own origin, so
// setPos puts the symbol's origin on the cursor and turns pivot about it.
void PlaceTool::rebuildGhost()
{
    removeGhost();
    if (!scene || !chosen)
        return;
    auto* group = new QGraphicsItemGroup;
    group->setOpacity(0.4);
    group->setZValue(5);
    // The ghost is the unit the click places.
    const int unit = unitPlacedNext();

    const QList<SymbolPrimitive> shapes = chosen->primitivesForUnit(unit, 1);
    for (const SymbolPrimitive& prim : shapes) {
        // A width of zero or less falls back to 0.254 mm, which gives 2.54 scene units, the width
        // of the pin lines below.
        const double stroke = prim.strokeWidth > 0 ? prim.strokeWidth : 0.254;
        const QPen pen = ghostPen(10.0 * stroke);
        QAbstractGraphicsShapeItem* item = nullptr;
        switch (prim.kind) {
        case SymbolPrimitive::Line:
        case SymbolPrimitive::Polyline:
            if (prim.points.size() >= 2) {
                QPainterPath path(toScene(prim.points.first()));
                for (int i = 1; i < prim.points.size(); ++i)
                    path.lineTo(toScene(prim.points[i]));
                item = new QGraphicsPathItem(path);
            }
            break;
        case SymbolPrimitive::Rectangle:
            // Two opposite corners. Flipping y can make the height negative: (0, 0) and (2, 1) mm
            // become (0, 0) and (20, -10), hence normalized().
            if (prim.points.size() >= 2)
                item = new QGraphicsRectItem(QRectF(toScene(prim.points[0]), toScene(prim.points[1])).normalized());
            break;
        case SymbolPrimitive::Circle:
            if (!prim.points.isEmpty()) {
                const QPointF c = toScene(prim.points.first());
                const double r = 10.0 * prim.radius;
                item = new QGraphicsEllipseItem(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r));
            }
            break;
        case SymbolPrimitive::Arc:
            if (prim.points.size() >= 3)
                item = new QGraphicsPathItem(
                    arcPath(toScene(prim.points[0]), toScene(prim.points[1]), toScene(prim.points[2])));
            break;
        default:
            break;
        }
        // Kinds not drawn here and shapes with too few points leave no item.
        if (!item)
            continue;
        item->setPen(pen);
        item->setBrush(Qt::NoBrush);
        group->addToGroup(item);
    }

    const QList<SymbolPin> pins = chosen->pinsForUnit(unit, 1);
    for (const SymbolPin& pin : pins) {
        // The pin line runs from the pin's position along its angle, counter-clockwise with y up.
        // At the origin with angle 90 and length 2.54 it ends at (0, -25.4), above the start on
        // screen.
        const double a = qDegreesToRadians(double(pin.angle));
        const QPointF from(pin.x * 10.0, -pin.y * 10.0);
        const QPointF to((pin.x + std::cos(a) * pin.length) * 10.0, -(pin.y + std::sin(a) * pin.length) * 10.0);
        auto* line = new QGraphicsLineItem(QLineF(from, to));
        line->setPen(ghostPen(2.54));
        group->addToGroup(line);
    }

    // As for placed pins: a point is mirrored first, then turned (clockwise on screen). The
    // rotation property acts before the base transform, so with a mirror it turns the other way.
    if (mirrored) {
        group->setTransform(QTransform::fromScale(-1, 1));
        // Example for a turn of 90: mirroring (10, 0) gives (-10, 0), and a clockwise quarter turn
        // gives (0, -10). Here the rotation of 270 takes (10, 0) to (0, -10) first, and the mirror
        // leaves that in place.
        if (rotationDeg != 0)
            group->setRotation(normalizedDegrees(360 - rotationDeg));
    } else if (rotationDeg != 0) {
        group->setRotation(rotationDeg);
    }
    scene->addItem(group);
    ghostGroup = group;
}

int PlaceTool::unitPlacedNext() const
{
    const Project* project = scene ? scene->project() : nullptr;
    // An explicit unit wins. With 0 and no symbol or project to consult, the maximum gives 1.
    if (chosenUnit >= 1 || !chosen || !project)
        return std::max(chosenUnit, 1);
    return unitToPlace(*project, chosenLibId, std::max(chosen->unitCount, 1), 0).unit;
}

void PlaceTool::returnToSelect()
{
    // Without a host nothing happens, though the callers still accept the event.
    if (toolHost)
        toolHost->activateSelectTool();
}

void PlaceTool::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    if (!scene || !event)
        return;
    // Kept so that a rebuild between mouse moves can put the ghost back under the cursor.
    last = snap(event->scenePos());
    showGhostAt(last);
    event->accept();
}

void PlaceTool::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    if (!scene || !event)
        return;
    if (event->button() == Qt::RightButton) {
        returnToSelect();
        event->accept();
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    if (!chosen) {
        // An ignored press falls through to the scene's normal selection handling.
        event->ignore();
        return;
    }
    Project* project = scene->project();
    QUndoStack* stack = scene->undoStack();
    if (project && stack) {
        // Worked out before the push, since the new component can change which unit comes next.
        // The command still gets the raw chosenUnit, where 0 means automatic.
        const QPointF at =
            placementOnGrid(event->scenePos(), scene->gridStep(), chosen, unitPlacedNext(), rotationDeg, mirrored);
        // The push rebuilds the scene through the session, which deactivates and reactivates
        // this tool.
        stack->push(new PlaceComponentCmd(project, chosen, chosenLibId, at, rotationDeg, mirrored, chosenUnit));
        last = at;
        // With an automatic unit the next click may place a different one, so the ghost is drawn
        // again, then moved from the origin to the placed point.
        rebuildGhost();
        showGhostAt(at);
    }
    event->accept();
}

bool PlaceTool::claimsKey(int key, Qt::KeyboardModifiers modifiers) const
{
    if (key == Qt::Key_R)
        return modifiers == Qt::NoModifier || modifiers == Qt::ShiftModifier;
    return modifiers == Qt::NoModifier && (key == Qt::Key_M || key == Qt::Key_Escape);
}

void PlaceTool::keyPressEvent(QKeyEvent* event)
{
    if (!scene || !event)
        return;
    switch (event->key()) {
    case Qt::Key_Escape:
        returnToSelect();
        event->accept();
        return;
    case Qt::Key_R: {
        const int step = (event->modifiers() & Qt::ShiftModifier) ? -90 : 90;
        // Kept within one turn: Shift+R from 0 gives 270, and R from 270 gives 0.
        rotationDeg = normalizedDegrees(rotationDeg + step);
        rebuildGhost();
        showGhostAt(last);
        event->accept();
        return;
    }
    case Qt::Key_M:
        mirrored = !mirrored;
        rebuildGhost();
        showGhostAt(last);
        event->accept();
        return;
    default:
        // Other keys are left as they came.
        return;
    }
}
