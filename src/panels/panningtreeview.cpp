/*
 * Scrolls a tree by dragging with the middle button. A middle press starts the pan, each move
 * scrolls by the distance since the last one, and the release ends it.
 */
#include "panels/panningtreeview.h"

#include <QMouseEvent>
#include <QScrollBar>

PanningTreeView::PanningTreeView(QWidget* parent)
    : QTreeView(parent)
{ }

PanningTreeView::~PanningTreeView() = default;

void PanningTreeView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::MiddleButton) {
        QTreeView::mousePressEvent(event);
        return;
    }
    panning = true;
    lastPos = event->position().toPoint();
    viewport()->setCursor(Qt::ClosedHandCursor);
    event->accept();
}

void PanningTreeView::mouseMoveEvent(QMouseEvent* event)
{
    // The buttons are checked too, so a move without the middle button held does not scroll even
    // if its release never arrived.
    if (!panning || !(event->buttons() & Qt::MiddleButton)) {
        QTreeView::mouseMoveEvent(event);
        return;
    }
    const QPoint pos = event->position().toPoint();
    // The scroll bars clamp to their range, so panning stops at the ends.
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() + lastPos.x() - pos.x());
    // Dragging from y 40 to y 55 lowers the value by 15.
    verticalScrollBar()->setValue(verticalScrollBar()->value() + lastPos.y() - pos.y());
    lastPos = pos;
    event->accept();
}

void PanningTreeView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::MiddleButton || !panning) {
        QTreeView::mouseReleaseEvent(event);
        return;
    }
    panning = false;
    viewport()->unsetCursor();
    event->accept();
}
