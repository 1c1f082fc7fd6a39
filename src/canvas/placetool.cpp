#include "placetool.h"

#include "canvas/schematicscene.h"

#include <QGraphicsView>

PlaceTool::PlaceTool() = default;

PlaceTool::~PlaceTool() = default;

QString PlaceTool::name() const
{
    return QStringLiteral("Place");
}

void PlaceTool::activate(SchematicScene* s)
{
    Tool::activate(s);
    if (s && !s->views().isEmpty()) {
        QGraphicsView* v = s->views().first();
        v->setDragMode(QGraphicsView::NoDrag);
        v->setCursor(Qt::CrossCursor);
    }
}

void PlaceTool::deactivate(SchematicScene* s)
{
    if (s && !s->views().isEmpty())
        s->views().first()->unsetCursor();
    Tool::deactivate(s);
}

void PlaceTool::setSymbol(const SymbolDef* symbol, const QString& libId, int unit)
{
    chosen = symbol;
    chosenLibId = libId;
    chosenUnit = unit < 0 ? 0 : unit;
    rotationDeg = 0;
    mirrored = false;
}
