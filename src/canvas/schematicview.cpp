#include "schematicview.h"

#include "schematicscene.h"
#include "tool.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

namespace {

constexpr double kMaxScale = 50.0;
constexpr double kMinScale = 0.1;

} // namespace

SchematicView::SchematicView(QWidget* parent)
    : QGraphicsView(parent)
{
    setRenderHint(QPainter::Antialiasing, true);
    setRenderHint(QPainter::SmoothPixmapTransform, true);
    setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
    setResizeAnchor(QGraphicsView::AnchorUnderMouse);
    setDragMode(QGraphicsView::NoDrag);
    setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
    // Scroll bars that came and went with the zoom would change the viewport after a fit (Qt
    // shows them a moment later), cutting off its right and bottom edges, and shift the
    // drawing under the mouse. The sheet is always larger than the view anyway.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

SchematicView::~SchematicView() = default;

double SchematicView::currentScale() const
{
    return transform().m11();
}

void SchematicView::zoomCenteredOn(const QPointF& scenePoint, double scale)
{
    double t = std::min(scale, kMaxScale);
    const double c = currentScale();
    if (c > 0) {
        t = std::max(t, kMinScale);
        if (!qFuzzyCompare(t, c))
            this->scale(t / c, t / c);
    }
    centerOn(scenePoint);
    emit zoomChanged(currentScale());
}

void SchematicView::wheelEvent(QWheelEvent* event)
{
    const int dy = event->angleDelta().y();
    if (dy == 0) {
        QGraphicsView::wheelEvent(event);
        return;
    }
    const double f = dy > 0 ? 1.2 : 0.8333333333333334;
    const double c = currentScale();
    const double t = std::max(std::min(c * f, kMaxScale), kMinScale);
    if (!qFuzzyCompare(t, c)) {
        // The scene point under the cursor stays under it.
        const QPoint at = event->position().toPoint();
        const QPointF anchor = mapToScene(at);
        scale(t / c, t / c);
        const QPointF drift = mapFromScene(anchor) - QPointF(at);
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() + int(std::lround(drift.x())));
        verticalScrollBar()->setValue(verticalScrollBar()->value() + int(std::lround(drift.y())));
        emit zoomChanged(t);
    }
    event->accept();
}

void SchematicView::startPan(const QPoint& at)
{
    m_lastPan = at;
    viewport()->setCursor(Qt::ClosedHandCursor);
}

void SchematicView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::MiddleButton) {
        m_middlePan = true;
        startPan(event->position().toPoint());
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton && m_spaceHeld) {
        m_spacePan = true;
        startPan(event->position().toPoint());
        event->accept();
        return;
    }
    QGraphicsView::mousePressEvent(event);
}

void SchematicView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    if (m_middlePan || m_spacePan) {
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() + (m_lastPan.x() - at.x()));
        verticalScrollBar()->setValue(verticalScrollBar()->value() + (m_lastPan.y() - at.y()));
        m_lastPan = at;
        emit cursorSceneCoords(mapToScene(at));
        event->accept();
        return;
    }
    emit cursorSceneCoords(mapToScene(at));
    QGraphicsView::mouseMoveEvent(event);
}

void SchematicView::mouseReleaseEvent(QMouseEvent* event)
{
    const bool endsMiddle = event->button() == Qt::MiddleButton && m_middlePan;
    const bool endsSpace = event->button() == Qt::LeftButton && m_spacePan;
    if (endsMiddle || endsSpace) {
        if (endsMiddle)
            m_middlePan = false;
        else
            m_spacePan = false;
        viewport()->setCursor(m_spaceHeld ? Qt::OpenHandCursor : Qt::ArrowCursor);
        event->accept();
        return;
    }
    QGraphicsView::mouseReleaseEvent(event);
}

void SchematicView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Space || event->isAutoRepeat()) {
        QGraphicsView::keyPressEvent(event);
        return;
    }
    // A tool that claims Space (the wire tool) uses it itself; it ignores the event when it
    // wants the view to pan.
    auto* s = qobject_cast<SchematicScene*>(scene());
    if (s && s->tool() && s->tool()->claimsKey(Qt::Key_Space, Qt::NoModifier)) {
        s->tool()->keyPressEvent(event);
        if (event->isAccepted())
            return;
    }
    m_spaceHeld = true;
    if (!m_middlePan && !m_spacePan)
        viewport()->setCursor(Qt::OpenHandCursor);
    event->accept();
}

void SchematicView::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Space || event->isAutoRepeat()) {
        QGraphicsView::keyReleaseEvent(event);
        return;
    }
    m_spaceHeld = false;
    if (!m_middlePan && !m_spacePan)
        viewport()->setCursor(Qt::ArrowCursor);
    event->accept();
}

void SchematicView::contextMenuEvent(QContextMenuEvent* event)
{
    emit contextMenuRequested(event->globalPos(), mapToScene(event->pos()));
    event->accept();
}
