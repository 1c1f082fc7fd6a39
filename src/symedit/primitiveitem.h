#pragma once

#include "symbols/symboldef.h"

#include <QGraphicsItem>
#include <QList>
#include <QPainterPath>
#include <QPointF>

// One drawn shape of the symbol on the editor canvas. The shape keeps millimetres with Y up;
// the item stays at the scene origin and draws at (10x, -10y). A selected shape can be dragged
// whole (snapped to the editor grid) or by its grips, and a polyline's vertices can be removed
// or inserted from the context menu. Each finished edit puts the shape back and asks the scene
// for the change (SymbolEditorScene::primitiveModifyRequested), so it becomes one undo step.
class PrimitiveItem : public QGraphicsItem
{
public:
    enum { Type = QGraphicsItem::UserType + 403 };

    // What PrimitiveItem::hitTest found: a grip (index >= 0), a polyline segment midpoint (grip
    // -2 with its segment), or nothing (both -1).
    struct Hit
    {
        int grip = -1;
        int segment = -1;
        QPointF point; // mm
    };

    explicit PrimitiveItem(const SymbolPrimitive& primitive, QGraphicsItem* parent = nullptr);
    ~PrimitiveItem() override;

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
    int type() const override { return Type; }

    const SymbolPrimitive& primitive() const { return m_primitive; }
    void setPrimitive(const SymbolPrimitive& primitive);
    // Adds a delta (mm, Y up) to every point; the radius stays.
    void translateBy(double dx, double dy);
    QList<QPointF> gripPoints() const;
    Hit hitTest(const QPointF& scenePoint) const;
    void moveGrip(int grip, const QPointF& scenePoint);

    quint64 itemId() const { return m_id; }
    void setItemId(quint64 id) { m_id = id; }

protected:
    void contextMenuEvent(QGraphicsSceneContextMenuEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;

private:
    QPointF snapped(const QPointF& scenePoint) const;
    QPainterPath outlinePath() const;
    void requestChange(const SymbolPrimitive& before, const SymbolPrimitive& after);

    SymbolPrimitive m_primitive;
    bool gripDrag = false;
    int activeGrip = -1;
    SymbolPrimitive primitiveAtPress;
    bool moveDrag = false;
    QPointF lastDragPos;
    quint64 m_id = 0;
};
