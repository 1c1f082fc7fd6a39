#include "pinitem.h"

#include "itempainting.h"

#include "model/componentpin.h"

#include <QPainter>
#include <QStyleOptionGraphicsItem>

PinItem::PinItem(const QString& reference, const ComponentPin& pin, QGraphicsItem* parent)
    : QGraphicsItem(parent)
    , refdes(reference)
    , pinNumber(pin.number)
    , netName(pin.net)
{
    setPos(pin.wireXy);
    setFlag(QGraphicsItem::ItemIsSelectable, false);
    setFlag(QGraphicsItem::ItemIsMovable, false);
    setZValue(3);
    setToolTip(QStringLiteral("%1.%2 = %3")
                   .arg(refdes, pinNumber, netName.isEmpty() ? QStringLiteral("(unassigned)") : netName));
}

PinItem::~PinItem() = default;

QRectF PinItem::boundingRect() const
{
    const double r = radius + 1.0;
    return QRectF(-r, -r, 2 * r, 2 * r);
}

void PinItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    // A dot under a pixel across would not show; its part is drawn as a patch at that scale.
    if (QStyleOptionGraphicsItem::levelOfDetailFromTransform(painter->worldTransform()) * radius < 0.5)
        return;
    const QColor c = netColor(netName);
    QPen pen(c.darker(140));
    pen.setCosmetic(true);
    pen.setWidth(1);
    painter->setPen(pen);
    painter->setBrush(QBrush(c, Qt::SolidPattern));
    painter->drawEllipse(QPointF(0, 0), radius, radius);
}
