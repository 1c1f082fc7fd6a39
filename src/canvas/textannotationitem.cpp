#include "textannotationitem.h"

#include "schematicscene.h"

#include "model/project.h"
#include "model/textannotation.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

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
    setFlag(QGraphicsItem::ItemSendsGeometryChanges, true);
    setPos(position);
    setZValue(3);
}

TextAnnotationItem::~TextAnnotationItem() = default;

int TextAnnotationItem::pixelSize() const
{
    // The size comes from a file: clamped so that no value (1e308, NaN) overflows the int.
    const double pixels = std::isfinite(sizeMm) ? std::clamp(sizeMm * 10.0, 6.0, 10000.0) : 6.0;
    return int(std::round(pixels));
}

QRectF TextAnnotationItem::boundingRect() const
{
    QFont font;
    font.setPixelSize(pixelSize());
    return QFontMetricsF(font).boundingRect(text).adjusted(-2, -2, 2, 2);
}

void TextAnnotationItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    QFont font = painter->font();
    font.setPixelSize(pixelSize());
    painter->setFont(font);
    painter->setPen(QColor(20, 20, 20));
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
