// The symbol editor scene's interactive tools: the pin tool, the four drawing modes and the
// drag of a multiple selection.
#include "symedit/bodyitem.h"
#include "symedit/editorpinitem.h"
#include "symedit/primitiveitem.h"
#include "symedit/symboleditorscene.h"

#include <QGraphicsEllipseItem>
#include <QGraphicsPathItem>
#include <QGraphicsRectItem>
#include <QLineF>
#include <QPen>

namespace {

QPen previewPen()
{
    QPen pen(QColor(0, 120, 215), 0, Qt::DashLine);
    pen.setCosmetic(true);
    return pen;
}

QPainterPath pathThrough(const QList<QPointF>& points)
{
    QPainterPath path;
    if (points.isEmpty())
        return path;
    path.moveTo(points.first());
    for (qsizetype i = 1; i < points.size(); ++i)
        path.lineTo(points[i]);
    return path;
}

QRectF circleBox(const QPointF& centre, double r)
{
    return QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r);
}

} // namespace

void SymbolEditorScene::setPinToolActive(bool on)
{
    m_pinToolActive = on;
    if (on && m_drawMode != DrawNone) {
        cancelDrawing();
        drawPoints.clear();
        m_drawingActive = false;
        m_drawMode = DrawNone;
    }
}

void SymbolEditorScene::pinToolClick(const QPointF& p)
{
    const QRectF r = body->rect();
    const double dLeft = std::abs(p.x() - r.left());
    const double dRight = std::abs(p.x() - r.right());
    const double dTop = std::abs(p.y() - r.top());
    const double dBottom = std::abs(p.y() - r.bottom());
    // Ties prefer left over right, top over bottom, and a vertical edge over a horizontal one.
    const double dSide = std::min(dLeft, dRight);
    const double dEnd = std::min(dTop, dBottom);
    QPointF onEdge = p;
    if (dSide <= dEnd)
        onEdge.setX(dLeft <= dRight ? r.left() : r.right());
    else
        onEdge.setY(dTop <= dBottom ? r.top() : r.bottom());

    symedit::EditablePin pin;
    pin.number = QString::number(pinItems.size() + 1);
    pin.name = QStringLiteral("~");
    pin.length = 2.54;
    pin.electricalType = PinType::Passive;
    pin.orientation = 0;
    pin.position = sceneToMm(onEdge);
    emit pinAddRequested(pin);
}

void SymbolEditorScene::setDrawMode(int mode)
{
    if (mode == m_drawMode)
        return;
    cancelDrawing();
    drawPoints.clear();
    m_drawingActive = false;
    m_drawMode = mode;
    if (mode != DrawNone)
        m_pinToolActive = false;
}

void SymbolEditorScene::cancelDrawing()
{
    if (previewItem) {
        removeItem(previewItem);
        delete previewItem;
        previewItem = nullptr;
    }
}

void SymbolEditorScene::replacePreview(QGraphicsItem* item)
{
    cancelDrawing();
    previewItem = item;
    previewItem->setZValue(2.0);
    addItem(previewItem);
}

void SymbolEditorScene::updatePathPreview(const QPointF* floating)
{
    auto* path = dynamic_cast<QGraphicsPathItem*>(previewItem);
    if (!path)
        return;
    QList<QPointF> points = drawPoints;
    if (floating)
        points.append(*floating);
    path->setPath(pathThrough(points));
}

void SymbolEditorScene::drawPress(const QPointF& p)
{
    switch (m_drawMode) {
    case DrawRectangle: {
        drawPoints = {p, p};
        drawStart = p;
        m_drawingActive = true;
        auto* item = new QGraphicsRectItem(QRectF(p, p));
        item->setPen(previewPen());
        item->setBrush(Qt::NoBrush);
        replacePreview(item);
        break;
    }
    case DrawCircle: {
        drawPoints = {p, p};
        drawStart = p;
        m_drawingActive = true;
        auto* item = new QGraphicsEllipseItem(circleBox(p, 0));
        item->setPen(previewPen());
        item->setBrush(Qt::NoBrush);
        replacePreview(item);
        break;
    }
    case DrawPolyline:
    case DrawArc: {
        // A polyline's first press sets an anchor and a floating end that follows the cursor.
        if (m_drawMode == DrawPolyline && drawPoints.isEmpty())
            drawPoints.append(p);
        drawPoints.append(p);
        m_drawingActive = true;
        auto* item = new QGraphicsPathItem(pathThrough(drawPoints));
        item->setPen(previewPen());
        item->setBrush(Qt::NoBrush);
        replacePreview(item);
        if (m_drawMode == DrawArc && drawPoints.size() >= 3)
            commitDrawing();
        break;
    }
    default:
        break;
    }
}

void SymbolEditorScene::drawMove(const QPointF& p)
{
    switch (m_drawMode) {
    case DrawRectangle:
        if (auto* rect = dynamic_cast<QGraphicsRectItem*>(previewItem)) {
            rect->setRect(QRectF(drawStart, p).normalized());
            drawPoints = {drawStart, p};
        }
        break;
    case DrawCircle:
        if (auto* ellipse = dynamic_cast<QGraphicsEllipseItem*>(previewItem)) {
            ellipse->setRect(circleBox(drawStart, QLineF(drawStart, p).length()));
            drawPoints = {drawStart, p};
        }
        break;
    case DrawPolyline:
        if (dynamic_cast<QGraphicsPathItem*>(previewItem) && !drawPoints.isEmpty()) {
            drawPoints.last() = p;
            updatePathPreview(nullptr);
        }
        break;
    case DrawArc:
        updatePathPreview(&p);
        break;
    default:
        break;
    }
}

bool SymbolEditorScene::drawRelease(const QPointF&)
{
    if (m_drawMode != DrawRectangle && m_drawMode != DrawCircle)
        return false;
    commitDrawing();
    return true;
}

bool SymbolEditorScene::drawDoubleClick()
{
    while (drawPoints.size() > 1 && drawPoints.last() == drawPoints[drawPoints.size() - 2])
        drawPoints.removeLast();
    commitDrawing();
    return true;
}

bool SymbolEditorScene::drawEscape()
{
    if (m_drawMode == DrawPolyline && drawPoints.size() > 2) {
        drawPoints.removeLast();
        commitDrawing();
        return true;
    }
    cancelDrawing();
    drawPoints.clear();
    m_drawingActive = false;
    return true;
}

void SymbolEditorScene::commitDrawing()
{
    if (!m_drawingActive && drawPoints.isEmpty())
        return;
    SymbolPrimitive p;
    p.strokeWidth = 0.1524;
    p.strokeColour = QColor(0, 0, 0);
    p.strokeColourSet = false;
    p.fillType = SymbolPrimitive::FillNone;
    p.fillColour = QColor(Qt::transparent);
    QList<QPointF> mm;
    for (const QPointF& s : drawPoints)
        mm.append(sceneToMm(s));
    bool emitIt = false;
    switch (m_drawMode) {
    case DrawRectangle:
        if (mm.size() >= 2) {
            p.kind = SymbolPrimitive::Rectangle;
            p.points = {mm.first(), mm.last()};
            emitIt = true;
        }
        break;
    case DrawCircle:
        if (mm.size() >= 2) {
            p.kind = SymbolPrimitive::Circle;
            p.points = {mm.first()};
            p.radius = QLineF(drawPoints.first(), drawPoints.last()).length() / 10.0;
            emitIt = p.radius > 0.0;
        }
        break;
    case DrawArc:
        if (mm.size() >= 3) {
            p.kind = SymbolPrimitive::Arc;
            p.points = mm.mid(0, 3);
            emitIt = true;
        }
        break;
    case DrawPolyline:
        if (mm.size() >= 2) {
            p.kind = SymbolPrimitive::Polyline;
            p.points = mm;
            emitIt = true;
        }
        break;
    default:
        break;
    }
    cancelDrawing();
    drawPoints.clear();
    m_drawingActive = false;
    if (emitIt)
        emit primitiveDrawCommitted(p);
}

bool SymbolEditorScene::beginGroupDrag(const QPointF& scenePoint)
{
    const QList<QGraphicsItem*> selected = selectedItems();
    if (selected.size() < 2)
        return false;
    if (body && body->isSelected() && body->isOnHandle(scenePoint))
        return false;
    const bool onSelection = std::any_of(selected.begin(), selected.end(), [&](QGraphicsItem* item) {
        return item->sceneBoundingRect().adjusted(-4, -4, 4, 4).contains(scenePoint);
    });
    if (!onSelection)
        return false;

    clearGroupLists();
    groupMovesBody = false;
    for (QGraphicsItem* item : selected) {
        if (item->type() == BodyItem::Type) {
            groupMovesBody = true;
            groupBodyBefore = body->rect();
        } else if (item->type() == EditorPinItem::Type) {
            auto* pin = static_cast<EditorPinItem*>(item);
            groupPinItems.append(pin);
            groupPinBefore.append(pin->pin());
        } else if (item->type() == PrimitiveItem::Type) {
            auto* shape = static_cast<PrimitiveItem*>(item);
            groupPrimitiveItems.append(shape);
            groupPrimitiveBefore.append(shape->primitive());
        }
    }
    if ((groupMovesBody ? 1 : 0) + groupPinItems.size() + groupPrimitiveItems.size() < 2) {
        groupMovesBody = false;
        clearGroupLists();
        return false;
    }
    m_groupDragActive = true;
    groupDragStart = groupDragLast = snapToGrid(scenePoint);
    return true;
}

void SymbolEditorScene::groupDragMove(const QPointF& scenePoint)
{
    const QPointF p = snapToGrid(scenePoint);
    const QPointF d = p - groupDragLast;
    if (d == QPointF(0, 0))
        return;
    if (groupMovesBody && body)
        body->translateBy(d);
    for (EditorPinItem* item : groupPinItems)
        item->translateBy(d);
    for (PrimitiveItem* item : groupPrimitiveItems)
        item->translateBy(d.x() / 10.0, -d.y() / 10.0);
    invalidate(sceneRect(), ForegroundLayer);
    groupDragLast = p;
}

void SymbolEditorScene::restoreGroupBefore()
{
    if (groupMovesBody && body)
        body->setRect(groupBodyBefore);
    for (qsizetype i = 0; i < groupPinItems.size(); ++i)
        groupPinItems[i]->setPin(groupPinBefore[i]);
    for (qsizetype i = 0; i < groupPrimitiveItems.size(); ++i)
        groupPrimitiveItems[i]->setPrimitive(groupPrimitiveBefore[i]);
}

void SymbolEditorScene::endGroupDrag()
{
    m_groupDragActive = false;
    const bool moved = groupDragLast != groupDragStart;
    const bool movesBody = groupMovesBody;
    const QRectF bodyBefore = groupBodyBefore;
    const QRectF bodyAfter = movesBody && body ? body->rect() : QRectF();
    const QList<EditorPinItem*> pins = groupPinItems;
    const QList<symedit::EditablePin> pinBefore = groupPinBefore;
    QList<symedit::EditablePin> pinAfter;
    for (const EditorPinItem* item : pins)
        pinAfter.append(item->pin());
    const QList<PrimitiveItem*> shapes = groupPrimitiveItems;
    const QList<SymbolPrimitive> shapeBefore = groupPrimitiveBefore;
    QList<SymbolPrimitive> shapeAfter;
    for (const PrimitiveItem* item : shapes)
        shapeAfter.append(item->primitive());

    if (moved)
        restoreGroupBefore();
    groupMovesBody = false;
    clearGroupLists();
    if (moved)
        emit groupMoveRequested(movesBody, bodyBefore, bodyAfter, pins, pinBefore, pinAfter, shapes, shapeBefore,
                                shapeAfter);
}

void SymbolEditorScene::cancelGroupDrag()
{
    if (!m_groupDragActive)
        return;
    restoreGroupBefore();
    m_groupDragActive = false;
    groupMovesBody = false;
    clearGroupLists();
}

void SymbolEditorScene::clearGroupLists()
{
    groupPinItems.clear();
    groupPinBefore.clear();
    groupPrimitiveItems.clear();
    groupPrimitiveBefore.clear();
}
