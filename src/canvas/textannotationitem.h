#pragma once

#include <QGraphicsItem>
#include <QPointF>
#include <QString>

struct TextAnnotation;

// One free text of the sheet, drawn horizontally with its baseline at the item position.
// Movable; every position change is written straight back into the Project's annotation.
class TextAnnotationItem : public QGraphicsItem
{
public:
    enum { Type = QGraphicsItem::UserType + 410 };

    TextAnnotationItem(const TextAnnotation& annotation, int index, QGraphicsItem* parent = nullptr);
    ~TextAnnotationItem() override;

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
    int type() const override { return Type; }

    // Pixel size of the text: the size in mm times ten, at least 6, rounded.
    int pixelSize() const;

    QPointF position;
    QString text;
    int rotation = 0; // degrees; kept, not drawn
    double sizeMm = 2.54;
    int index = -1; // index in the Project's text annotations

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;
};
