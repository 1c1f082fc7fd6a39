#include "wiretool.h"

#include "canvas/schematicscene.h"

#include <QGraphicsView>
#include <QKeyEvent>

WireTool::WireTool() = default;

WireTool::~WireTool() = default;

QString WireTool::name() const
{
    return QStringLiteral("Wire");
}

void WireTool::activate(SchematicScene* s)
{
    Tool::activate(s);
    if (s && !s->views().isEmpty()) {
        QGraphicsView* v = s->views().first();
        v->setDragMode(QGraphicsView::NoDrag);
        v->setCursor(Qt::CrossCursor);
    }
}

void WireTool::deactivate(SchematicScene* s)
{
    if (s && !s->views().isEmpty())
        s->views().first()->unsetCursor();
    Tool::deactivate(s);
}

void WireTool::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        // Also when nothing is being drawn: Escape always leaves the tool through its creator.
        if (onEscape)
            onEscape();
        event->accept();
    }
}
