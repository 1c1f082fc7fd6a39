#include "texttool.h"

#include "canvas/schematicscene.h"

#include <QGraphicsView>

TextTool::TextTool() = default;

TextTool::~TextTool() = default;

QString TextTool::name() const
{
    return QStringLiteral("Text");
}

void TextTool::activate(SchematicScene* s)
{
    Tool::activate(s);
    if (s && !s->views().isEmpty())
        s->views().first()->setCursor(Qt::IBeamCursor);
}

void TextTool::deactivate(SchematicScene* s)
{
    if (s && !s->views().isEmpty())
        s->views().first()->unsetCursor();
    Tool::deactivate(s);
}
