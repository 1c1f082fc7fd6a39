#pragma once

#include <QGraphicsItem>
#include <QString>

struct Net;

// The filled dot where three or more wire ends or pins of one net meet. Placed by the scene.
class JunctionItem : public QGraphicsItem
{
public:
    enum { Type = QGraphicsItem::UserType + 4 };

    JunctionItem(const Net& net, double radius, QGraphicsItem* parent = nullptr);
    ~JunctionItem() override;

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
    int type() const override { return Type; }

    QString netName;
    double radius = 4.5;
};
