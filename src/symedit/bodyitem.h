#pragma once

#include <QGraphicsItem>
#include <QPointF>
#include <QRectF>

// The body rectangle of the symbol on the editor canvas, in scene units (tenths of a mm, Y
// down). The item stays at the origin; only its rectangle moves. Dragging a handle or the body
// changes it live and, on release, puts it back and asks the scene for the change
// (SymbolEditorScene::bodyModifyRequested), so the editor records the drag as one undo step.
class BodyItem : public QGraphicsItem
{
public:
    enum { Type = QGraphicsItem::UserType + 401 };
    // Handles clockwise from the top-left corner (smaller scene y is the top); Move is inside
    // the body but on no handle.
    enum Handle {
        NoHandle = 0,
        TopLeft = 1,
        Top = 2,
        TopRight = 3,
        Right = 4,
        BottomRight = 5,
        Bottom = 6,
        BottomLeft = 7,
        Left = 8,
        Move = 9
    };

    BodyItem(QGraphicsItem* parent = nullptr);
    ~BodyItem() override;

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
    int type() const override { return Type; }

    QRectF rect() const { return m_rect; }
    // Stores the normalised rectangle and tells the scene that the body changed.
    void setRect(const QRectF& rect);
    // Moves the rectangle without telling anyone (group drags).
    void translateBy(const QPointF& delta);

    // The 6 by 6 square of a handle; null for any other code.
    QRectF handleRect(int handle) const;
    // Handle code of a point in item coordinates: handles first in code order, then Move, else 0.
    int hitTest(const QPointF& point) const;
    bool isOnHandle(const QPointF& scenePoint) const;
    void notifyBodyChanged();

protected:
    void hoverMoveEvent(QGraphicsSceneHoverEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;

private:
    QRectF m_rect;
    int activeHandle = NoHandle;
    QPointF pressScenePos;
    QRectF rectAtPress;
};

// True when the top-left corners or the sizes differ beyond Qt's fuzzy comparison.
bool rectsDiffer(const QRectF& a, const QRectF& b);
