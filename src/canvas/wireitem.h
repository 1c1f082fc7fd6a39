#pragma once

#include <QGraphicsItem>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QString>
#include <QStringList>

struct Net;

// One wire polyline of a net, drawn in the net's colour; selectable, hit within 3 units of its
// centre line. A wire that runs over a pin of another net, which KiCad would join to it, is drawn
// dashed in a warning colour instead. Scene coordinates; never edits the Project.
class WireItem : public QGraphicsItem
{
public:
    enum { Type = QGraphicsItem::UserType + 3 };

    WireItem(const Net& net, const QList<QPointF>& polyline, QGraphicsItem* parent = nullptr);
    ~WireItem() override;

    // Redraws the item along another polyline of its net (after a move).
    void setPolyline(const QList<QPointF>& polyline);
    QList<QPointF> polyline() const { return points; }

    // The pins ("R2.1") of other nets, or of none, that the wire runs over; set by the scene.
    void setCrossedPins(const QStringList& pins);
    const QStringList& crossedPins() const { return m_crossedPins; }

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
    int type() const override { return Type; }

    QString netName;
    int segmentIndex = -1; // the polyline's index within its net; set by the scene
    int netIndex = -1;     // the first net named netName when the scene made the item: a hint
    QPainterPath path;
    QRectF bounds;

private:
    void updateToolTip();

    QList<QPointF> points;
    QStringList m_crossedPins;
    // The path stroked 6 units wide, made when first hit-tested: most wires of a large sheet
    // never are.
    mutable QPainterPath m_hitShape;

protected:
    void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;
};
