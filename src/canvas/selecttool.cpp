#include "selecttool.h"

#include "canvas/schematicscene.h"

#include <QGraphicsView>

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
}

void SelectTool::deactivate(SchematicScene* s)
{
    if (s && !s->views().isEmpty())
        s->views().first()->setDragMode(QGraphicsView::NoDrag);
    Tool::deactivate(s);
}
