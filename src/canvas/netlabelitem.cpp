#include "netlabelitem.h"

#include "canvascolours.h"
#include "itempainting.h"
#include "schematicscene.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPolygonF>

NetLabelItem::NetLabelItem(const QString& name, bool isGlobal, const QPointF& offset, QGraphicsItem* parent)
    : QGraphicsItem(parent)
    , netName(name)
    , global(isGlobal)
    , anchorOffset(offset)
    , hasAnchor(offset.x() != 0.0 || offset.y() != 0.0)
{
    setFlag(QGraphicsItem::ItemIsSelectable, true);
    setFlag(QGraphicsItem::ItemIsMovable, false);
    setZValue(2.6);
    setToolTip((global ? QStringLiteral("global label: ") : QStringLiteral("net label: ")) +
               (netName.isEmpty() ? QStringLiteral("(unnamed)") : netName));
}

void NetLabelItem::setKindAndAnchor(bool isGlobal, const QPointF& offset)
{
    const bool anchored = offset.x() != 0.0 || offset.y() != 0.0;
    if (isGlobal == global && anchored == hasAnchor && offset.x() == anchorOffset.x() && offset.y() == anchorOffset.y())
        return;
    prepareGeometryChange();
    if (isGlobal != global) {
        global = isGlobal;
        setToolTip((global ? QStringLiteral("global label: ") : QStringLiteral("net label: ")) +
                   (netName.isEmpty() ? QStringLiteral("(unnamed)") : netName));
    }
    anchorOffset = offset;
    hasAnchor = anchored;
}

NetLabelItem::~NetLabelItem() = default;

QRectF NetLabelItem::textRect() const
{
    QFont font;
    font.setPixelSize(12);
    const QFontMetricsF fm(font);
    const double e = global ? 12.0 : 0.0;
    const double w = fm.horizontalAdvance(stripOverbarMarkup(netName));
    const double h = fm.height();
    return QRectF(-3 - e, 3 - (h + 4), w + 6 + e, h + 4);
}

QRectF NetLabelItem::boundingRect() const
{
    QRectF r = textRect().adjusted(-5, -5, 5, 5);
    if (hasAnchor)
        r = r.united(QRectF(anchorOffset.x() - 3, anchorOffset.y() - 3, 6, 6));
    return r;
}

QPainterPath NetLabelItem::shape() const
{
    QPainterPath p;
    p.addRect(textRect().adjusted(-5, -5, 5, 5));
    return p;
}

void NetLabelItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    QFont font = painter->font();
    font.setPixelSize(12);
    painter->setFont(font);
    auto* sheet = qobject_cast<SchematicScene*>(scene());
    const QColor c = sheetNetLabelColorOf(sheet ? sheet->netColour(netName) : netColor(netName));
    QPen pen(c);
    pen.setCosmetic(true);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    if (hasAnchor) {
        // Thin, dotted and faint: a leader only points at the wire, and a slanted solid line
        // would read as a wire of its own.
        QColor faint = c;
        faint.setAlpha(150);
        QPen leader(faint, 1.0, Qt::DotLine);
        leader.setCosmetic(true);
        painter->setPen(leader);
        painter->drawLine(QPointF(0, 0), anchorOffset);
        painter->setPen(pen);
        painter->setBrush(c);
        painter->drawEllipse(anchorOffset, 2.0, 2.0);
        painter->setBrush(Qt::NoBrush);
    }
    const QRectF r = textRect();
    if (global) {
        const double h = r.height();
        QPolygonF tag;
        tag << QPointF(r.left() - h / 2, r.center().y()) << r.topLeft() << r.topRight() << r.bottomRight()
            << r.bottomLeft();
        painter->drawPolygon(tag);
    }
    drawOverbarText(painter, QPointF(0, 0), netName);
    if (isSelected()) {
        QPen sel(QColor(0, 220, 255), 1);
        sel.setCosmetic(true);
        painter->setPen(sel);
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(r.adjusted(-5, -5, 5, 5));
    }
}
