/*
 * Draws the symbol body's rectangle on the editor canvas and turns mouse drags on it into stepped
 * resizes and moves. Painting, hover cursors and presses share one set of handle squares, so what
 * is drawn is what can be grabbed. A press stores the handle code, the scene position and the
 * rectangle; each move works out the new rectangle from those three, and the release compares the
 * result with the stored one. Every change of the rectangle is announced with
 * prepareGeometryChange() first, because the bounding rectangle is derived from it.
 */
#include "bodyitem.h"

#include "symedit/primitiveitem.h"
#include "symedit/symboleditorscene.h"

#include <QCursor>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QPen>

#include <cmath>

namespace {

constexpr double kHandleSize = 6.0;
// Body drags move in whole millimetres.
constexpr double kBodyStep = 10.0;
const QColor kSelection(0, 120, 215);

// Halves go away from zero: 14 gives 10, 15 gives 20 and -15 gives -20.
double roundToStep(double v)
{
    return std::round(v / kBodyStep) * kBodyStep;
}

// Null while the item is in no scene, so callers check the result.
SymbolEditorScene* editorScene(const QGraphicsItem* item)
{
    return qobject_cast<SymbolEditorScene*>(item->scene());
}

} // namespace

bool rectsDiffer(const QRectF& a, const QRectF& b)
{
    // QPointF and QSizeF compare fuzzily.
    return a.topLeft() != b.topLeft() || a.size() != b.size();
}

BodyItem::BodyItem(QGraphicsItem* parent)
    : QGraphicsItem(parent)
{
    setFlag(ItemIsSelectable, true);
    // Qt's own dragging would shift the item's position; here the mouse handlers change the
    // rectangle instead.
    setFlag(ItemIsMovable, false);
    setAcceptHoverEvents(true);
    setZValue(0.5);
}

BodyItem::~BodyItem() = default;

QRectF BodyItem::boundingRect() const
{
    // Handles reach 3 units past the rectangle and the selection frame 2. A larger handle size
    // needs a larger margin here, or dragging leaves traces behind.
    return m_rect.normalized().adjusted(-5, -5, 5, 5);
}

void BodyItem::setRect(const QRectF& rect)
{
    prepareGeometryChange();
    m_rect = rect.normalized();
    update();
    notifyBodyChanged();
}

void BodyItem::translateBy(const QPointF& delta)
{
    if (delta == QPointF(0, 0))
        return;
    prepareGeometryChange();
    m_rect.translate(delta);
    update();
}

QRectF BodyItem::handleRect(int handle) const
{
    const QRectF r = m_rect;
    QPointF c;
    switch (handle) {
    case TopLeft:
        c = r.topLeft();
        break;
    case Top:
        c = QPointF(r.center().x(), r.top());
        break;
    case TopRight:
        c = r.topRight();
        break;
    case Right:
        c = QPointF(r.right(), r.center().y());
        break;
    case BottomRight:
        c = r.bottomRight();
        break;
    case Bottom:
        c = QPointF(r.center().x(), r.bottom());
        break;
    case BottomLeft:
        c = r.bottomLeft();
        break;
    case Left:
        c = QPointF(r.left(), r.center().y());
        break;
    default:
        return QRectF();
    }
    return QRectF(c.x() - kHandleSize / 2, c.y() - kHandleSize / 2, kHandleSize, kHandleSize);
}

int BodyItem::hitTest(const QPointF& point) const
{
    // Handle squares overlap the body and, on a small one, each other. On a 10 by 10 body at the
    // origin TopLeft spans x -3 to 3 and Top 2 to 8, so (2.5, 0) gives TopLeft.
    for (int h = TopLeft; h <= Left; ++h) {
        if (handleRect(h).contains(point))
            return h;
    }
    return m_rect.contains(point) ? Move : NoHandle;
}

bool BodyItem::isOnHandle(const QPointF& scenePoint) const
{
    const int h = hitTest(mapFromScene(scenePoint));
    return h >= TopLeft && h <= Left;
}

void BodyItem::notifyBodyChanged()
{
    if (SymbolEditorScene* s = editorScene(this)) {
        emit s->bodyChanged();
        s->invalidate(s->sceneRect(), QGraphicsScene::ForegroundLayer);
    }
}

void BodyItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    const SymbolEditorScene* s = editorScene(this);
    // Without a scene the guide style is used. Otherwise the thin outline stands in only while the
    // symbol has no primitives; once it has some, an unselected body paints nothing.
    if (!s || s->bodyGuideStyle()) {
        QPen pen(QColor(120, 120, 120), 2, Qt::DotLine);
        pen.setCosmetic(true);
        painter->setPen(pen);
        painter->setBrush(QColor(230, 230, 230, 60));
        painter->drawRect(m_rect);
    } else if (s->primitiveItemList().isEmpty()) {
        QPen pen(QColor(150, 150, 150), 1, Qt::DashLine);
        pen.setCosmetic(true);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(m_rect);
    }
    if (!isSelected())
        return;
    QPen frame(kSelection, 1, Qt::DashLine);
    frame.setCosmetic(true);
    painter->setPen(frame);
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(m_rect.adjusted(-2, -2, 2, 2));
    QPen handlePen(kSelection, 1);
    handlePen.setCosmetic(true);
    painter->setPen(handlePen);
    painter->setBrush(QColor(180, 220, 255));
    for (int h = TopLeft; h <= Left; ++h)
        painter->drawRect(handleRect(h));
}

void BodyItem::hoverMoveEvent(QGraphicsSceneHoverEvent* event)
{
    switch (hitTest(event->pos())) {
    case TopLeft:
    case BottomRight:
        setCursor(Qt::SizeFDiagCursor);
        break;
    case TopRight:
    case BottomLeft:
        setCursor(Qt::SizeBDiagCursor);
        break;
    case Top:
    case Bottom:
        setCursor(Qt::SizeVerCursor);
        break;
    case Right:
    case Left:
        setCursor(Qt::SizeHorCursor);
        break;
    case Move:
        setCursor(Qt::SizeAllCursor);
        break;
    default:
        unsetCursor();
        break;
    }
    QGraphicsItem::hoverMoveEvent(event);
}

void BodyItem::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        activeHandle = hitTest(event->pos());
        pressScenePos = event->scenePos();
        rectAtPress = m_rect;
        if (activeHandle != NoHandle) {
            // The base handler is skipped, so the item selects itself; other selected items stay
            // selected. Accepting the event makes it the mouse grabber, which brings it the moves
            // and the release.
            setSelected(true);
            event->accept();
            return;
        }
    }
    QGraphicsItem::mousePressEvent(event);
}

void BodyItem::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    if (activeHandle == NoHandle) {
        QGraphicsItem::mouseMoveEvent(event);
        return;
    }
    // Measured from the press, not the last event: three moves of 4 units would each round to 0,
    // but their sum of 12 gives a step of 10.
    const QPointF delta = event->scenePos() - pressScenePos;
    const double dx = roundToStep(delta.x());
    const double dy = roundToStep(delta.y());
    double left = rectAtPress.left();
    double top = rectAtPress.top();
    double right = rectAtPress.right();
    double bottom = rectAtPress.bottom();
    switch (activeHandle) {
    case TopLeft:
        left += dx;
        top += dy;
        break;
    case Top:
        top += dy;
        break;
    case TopRight:
        right += dx;
        top += dy;
        break;
    case Right:
        right += dx;
        break;
    case BottomRight:
        right += dx;
        bottom += dy;
        break;
    case Bottom:
        bottom += dy;
        break;
    case BottomLeft:
        left += dx;
        bottom += dy;
        break;
    case Left:
        left += dx;
        break;
    case Move:
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
        break;
    default:
        break;
    }
    // All four edges are rounded, also those the handle leaves alone: an edge at 3 goes to 0.
    // Normalising covers a handle dragged past the opposite edge: left 60 with right 40 becomes 40
    // to 60.
    QRectF next = QRectF(QPointF(roundToStep(left), roundToStep(top)), QPointF(roundToStep(right), roundToStep(bottom)))
                      .normalized();
    // The body is at least 1 mm by 1 mm; the top-left corner stays.
    if (next.width() < kBodyStep)
        next.setWidth(kBodyStep);
    if (next.height() < kBodyStep)
        next.setHeight(kBodyStep);
    // Moves within the same step change nothing and send no signal.
    if (rectsDiffer(next, m_rect)) {
        prepareGeometryChange();
        m_rect = next;
        update();
        notifyBodyChanged();
    }
    event->accept();
}

void BodyItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    if (activeHandle == NoHandle) {
        QGraphicsItem::mouseReleaseEvent(event);
        return;
    }
    activeHandle = NoHandle;
    SymbolEditorScene* s = editorScene(this);
    // A plain click, or a drag that ends where it began, requests nothing.
    if (rectsDiffer(m_rect, rectAtPress) && s) {
        const QRectF after = m_rect;
        prepareGeometryChange();
        m_rect = rectAtPress;
        update();
        // Slots see the old rectangle in rect() and must apply `after` for the drag to last.
        emit s->bodyModifyRequested(rectAtPress, after);
    }
    event->accept();
}
