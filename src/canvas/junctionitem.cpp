#include "junctionitem.h"

#include "canvascolours.h"
#include "itempainting.h"
#include "schematicscene.h"

#include "model/net.h"

#include <QPainter>

JunctionItem::JunctionItem(const Net& net, double r, QGraphicsItem* parent)
    : QGraphicsItem(parent)
    , netName(net.name)
    , radius(r)
{
    setFlag(QGraphicsItem::ItemIsSelectable, false);
    setFlag(QGraphicsItem::ItemIsMovable, false);
    setZValue(2.5);
    setToolTip(QStringLiteral("junction: ") + (netName.isEmpty() ? QStringLiteral("(unnamed)") : netName));
}

JunctionItem::~JunctionItem() = default;

QRectF JunctionItem::boundingRect() const
{
    const double r = radius + 1.0;
    return QRectF(-r, -r, 2 * r, 2 * r);
}

void JunctionItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    auto* sheet = qobject_cast<SchematicScene*>(scene());
    const QColor c = sheetNetColorOf(sheet ? sheet->netColour(netName) : netColor(netName));
    QPen pen(c.darker(140));
    pen.setCosmetic(true);
    pen.setWidth(1);
    painter->setPen(pen);
    painter->setBrush(c);
    painter->drawEllipse(QPointF(0, 0), radius, radius);
}
