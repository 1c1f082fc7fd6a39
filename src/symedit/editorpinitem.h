#pragma once

#include "symedit/editablesymbol.h"

#include <QGraphicsItem>
#include <QPainterPath>
#include <QPointF>

// A scene coordinate snapped to the main schematic's grid: "ui/grid_mm" (default 1.27 mm) read
// at every call, step max(10 x value, 1) scene units. Pin drags use it so that connection
// points land where the schematic expects them.
double snapToSchematicGrid(double sceneCoordinate);
// That grid's step in scene units.
double schematicGridStep();

// One pin on the symbol editor's canvas. The item sits at the pin's connection point (scene
// units); its line runs towards the pin's orientation. A left drag moves it live with the
// cursor, snapped to the schematic grid along each axis the drag went; on release it puts the
// pin back and asks the scene for the change (SymbolEditorScene::pinModifyRequested).
class EditorPinItem : public QGraphicsItem
{
public:
    enum { Type = QGraphicsItem::UserType + 402 };

    EditorPinItem(QGraphicsItem* parent = nullptr);
    ~EditorPinItem() override;

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
    int type() const override { return Type; }

    const symedit::EditablePin& pin() const { return m_pin; }
    // Copies the pin and moves the item to its connection point; emits nothing.
    void setPin(const symedit::EditablePin& pin);
    // Moves the item and the pin's position by a scene delta (group drags).
    void translateBy(const QPointF& delta);
    // The scene calls this just before the pin-name offset or the hide-names flag changes, so the
    // item announces its new extent while the old one still holds.
    void relayout();

    // Identity given by the scene; it survives removal and re-insertion by undo commands.
    quint64 itemId() const { return m_id; }
    void setItemId(quint64 id) { m_id = id; }

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;

private:
    QPointF endPoint() const;
    QRectF numberBox() const;
    bool drawsName() const;

    symedit::EditablePin m_pin;
    bool dragging = false;
    QPointF dragOffset; // cursor minus the connection point at the press
    QPointF pressScenePos;
    symedit::EditablePin pinAtPress;
    quint64 m_id = 0;
};
