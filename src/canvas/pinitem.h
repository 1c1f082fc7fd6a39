#pragma once

#include <QGraphicsItem>
#include <QString>

struct ComponentPin;

// A dot in the colour of the pin's net at a pin's wire attachment point (scene coordinates).
// Read by the scene and the tools; never edits the Project.
class PinItem : public QGraphicsItem
{
public:
    enum { Type = QGraphicsItem::UserType + 2 };

    PinItem(const QString& refdes, const ComponentPin& pin, QGraphicsItem* parent = nullptr);
    ~PinItem() override;

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
    int type() const override { return Type; }

    QString refdes;
    QString pinNumber;
    QString netName; // empty when the pin is on no net
    double radius = 3.0;
    int componentIndex = -1; // index in the Project's components; set by the scene
};
