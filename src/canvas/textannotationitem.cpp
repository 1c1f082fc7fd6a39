/*
 * Draws one text annotation as a graphics item and carries its moves back into the Project.
 * pixelSize sets the font for both boundingRect and paint, so a size change reaches the two
 * together. A move arrives in itemChange, which writes through index, so index must keep matching
 * the annotation's place in the Project's list.
 */
#include "textannotationitem.h"

#include "canvascolours.h"
#include "schematicscene.h"

#include "model/project.h"
#include "model/textannotation.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Pixel size of the largest text drawn: a 1 m tall glyph, far beyond any sheet.
constexpr double kMaxTextPixelSize = 10000.0;

} // namespace

TextAnnotationItem::TextAnnotationItem(const TextAnnotation& a, int idx, QGraphicsItem* parent)
    : QGraphicsItem(parent)
    , position(a.x, a.y)
    , text(a.text)
    , rotation(a.rotation)
    , sizeMm(a.sizeMm)
    , index(idx)
{
    setFlag(QGraphicsItem::ItemIsSelectable, true);
    setFlag(QGraphicsItem::ItemIsMovable, true);
    // Without this flag Qt does not report ItemPositionHasChanged, and a drag would not reach the
    // Project.
    setFlag(QGraphicsItem::ItemSendsGeometryChanges, true);
    // This may already call itemChange; an item without a parent has no scene yet, so the Project
    // is not marked dirty.
    setPos(position);
    setZValue(3);
}

TextAnnotationItem::~TextAnnotationItem() = default;

int TextAnnotationItem::pixelSize() const
{
    // A size from a file may be anything: clamp before converting (NaN reads as the smallest).
    const double size = sizeMm * 10.0;
    // The default 2.54 mm gives 25.4 and so 25 pixels; 0.3 mm gives 3 and is raised to 6.
    return int(std::round(size >= 6.0 ? std::min(size, kMaxTextPixelSize) : 6.0));
}

QRectF TextAnnotationItem::boundingRect() const
{
    QFont font;
    font.setPixelSize(pixelSize());
    // The margin of 2 leaves room for the selection frame, which paint draws 1 unit outside the
    // text.
    return QFontMetricsF(font).boundingRect(text).adjusted(-2, -2, 2, 2);
}

void TextAnnotationItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    QFont font = painter->font();
    font.setPixelSize(pixelSize());
    painter->setFont(font);
    painter->setPen(canvasColours().text);
    painter->setBrush(Qt::NoBrush);
    painter->drawText(QPointF(0, 0), text);
    if (isSelected()) {
        QPen pen(QColor(0, 200, 255), 0, Qt::DashLine);
        pen.setCosmetic(true);
        painter->setPen(pen);
        painter->drawRect(QFontMetricsF(font).boundingRect(text).adjusted(-1, -1, 1, 1));
    }
}

QVariant TextAnnotationItem::itemChange(GraphicsItemChange change, const QVariant& value)
{
    if (change == QGraphicsItem::ItemPositionHasChanged) {
        auto* s = qobject_cast<SchematicScene*>(scene());
        Project* p = s ? s->project() : nullptr;
        if (p && index >= 0 && index < p->textAnnotations.size()) {
            const QPointF now = pos();
            p->textAnnotations[index].x = now.x();
            p->textAnnotations[index].y = now.y();
            p->dirty = true;
            position = now;
        }
    }
    return QGraphicsItem::itemChange(change, value);
}
