#pragma once

#include <QGraphicsItem>
#include <QPointF>
#include <QString>

// A net's name as a label (a plain tag, or a tag with an arrow point for a global label), tied
// to its wire by a leader line ending in a dot when it has an anchor. Placed by the scene.
class NetLabelItem : public QGraphicsItem
{
public:
    enum { Type = QGraphicsItem::UserType + 6 };

    NetLabelItem(const QString& netName, bool global, const QPointF& anchorOffset, QGraphicsItem* parent = nullptr);
    ~NetLabelItem() override;

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
    int type() const override { return Type; }

    // The name's frame; the text baseline is y = 0.
    QRectF textRect() const;
    // Draws the label as another of its net's labels would be (kind and anchor), so that a
    // label whose wire moved is kept instead of being made again.
    void setKindAndAnchor(bool global, const QPointF& anchorOffset);

    QString netName;
    bool global = false;
    QPointF anchorOffset; // from the item position to the labelled wire point
    bool hasAnchor = false;
};
