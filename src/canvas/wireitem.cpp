#include "wireitem.h"

#include "canvascolours.h"
#include "itempainting.h"
#include "schematicscene.h"

#include "model/net.h"

#include <QCursor>
#include <QPainter>
#include <QPainterPathStroker>
#include <QStyleOptionGraphicsItem>

WireItem::WireItem(const Net& net, const QList<QPointF>& polyline, QGraphicsItem* parent)
    : QGraphicsItem(parent)
    , netName(net.name)
{
    setFlag(QGraphicsItem::ItemIsSelectable, true);
    setFlag(QGraphicsItem::ItemIsMovable, false);
    setAcceptHoverEvents(true);
    setZValue(2);
    setPolyline(polyline);
    updateToolTip();
}

void WireItem::setCrossedPins(const QStringList& pins)
{
    if (pins == m_crossedPins)
        return;
    m_crossedPins = pins;
    updateToolTip();
    update();
}

void WireItem::updateToolTip()
{
    QString tip = QStringLiteral("net: ") + (netName.isEmpty() ? QStringLiteral("(unnamed)") : netName);
    if (!m_crossedPins.isEmpty())
        tip += QStringLiteral("\nruns over pin %1 of another net without connecting to it; KiCad would join them")
                   .arg(m_crossedPins.join(QStringLiteral(", ")));
    setToolTip(tip);
}

WireItem::~WireItem() = default;

void WireItem::setPolyline(const QList<QPointF>& polyline)
{
    prepareGeometryChange();
    points = polyline;
    path = QPainterPath();
    m_hitShape = QPainterPath();
    bounds = QRectF();
    if (polyline.isEmpty())
        return;
    path.moveTo(polyline.first());
    for (int i = 1; i < polyline.size(); ++i)
        path.lineTo(polyline[i]);
    bounds = path.boundingRect().adjusted(-4, -4, 4, 4);
}

QRectF WireItem::boundingRect() const
{
    return bounds;
}

QPainterPath WireItem::shape() const
{
    if (path.isEmpty())
        return QGraphicsItem::shape();
    if (m_hitShape.isEmpty()) {
        QPainterPathStroker stroker;
        stroker.setWidth(6);
        stroker.setCapStyle(Qt::RoundCap);
        stroker.setJoinStyle(Qt::RoundJoin);
        m_hitShape = stroker.createStroke(path);
    }
    return m_hitShape.isEmpty() ? QGraphicsItem::shape() : m_hitShape;
}

void WireItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    if (path.isEmpty())
        return;
    painter->setBrush(Qt::NoBrush);
    if (isSelected()) {
        QPen halo(QColor(0, 200, 255, 140), 6);
        halo.setCapStyle(Qt::RoundCap);
        halo.setJoinStyle(Qt::RoundJoin);
        painter->setPen(halo);
        painter->drawPolyline(points.constData(), int(points.size()));
    }
    // Not in the net's colour where it runs over another net's pin: it does not belong to it.
    auto* sheet = qobject_cast<SchematicScene*>(scene());
    const QColor own = sheetNetColorOf(sheet ? sheet->netColour(netName) : netColor(netName));
    QPen pen(m_crossedPins.isEmpty() ? own : crossedWireColor(), 1.524);
    if (!m_crossedPins.isEmpty())
        pen.setStyle(Qt::DashLine);
    // Thinner than a pixel the wire is drawn as a hairline: it looks the same, and the path is
    // not outlined for every wire of a zoomed-out sheet.
    if (QStyleOptionGraphicsItem::levelOfDetailFromTransform(painter->worldTransform()) * pen.widthF() < 1.0)
        pen.setWidthF(0);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter->setPen(pen);
    // The points straight: a path would be converted again for every wire on every paint.
    painter->drawPolyline(points.constData(), int(points.size()));
}

void WireItem::hoverEnterEvent(QGraphicsSceneHoverEvent*)
{
    setCursor(Qt::ArrowCursor);
}

void WireItem::hoverLeaveEvent(QGraphicsSceneHoverEvent*)
{
    unsetCursor();
}
