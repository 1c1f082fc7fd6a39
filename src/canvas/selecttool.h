#pragma once

#include "canvas/tool.h"
#include "model/componentlabel.h"
#include "model/textanchor.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QPointF>
#include <QString>

class ComponentItem;
class NetLabelItem;
class WireItem;

// The default tool: selects components, wires and net labels, and drags components, wire
// segments, wire ends, net labels and component labels on the grid. Every drag edits the items
// (or, for wires and component labels, the Project) live and ends in one undo command on
// release. Ctrl or Shift toggles selections, and builds a selection of labels.
class SelectTool : public Tool
{
public:
    SelectTool();
    ~SelectTool() override;

    QString name() const override;
    bool opensOnDoubleClick() const override { return true; }
    void activate(SchematicScene* scene) override;
    void deactivate(SchematicScene* scene) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;

    // The point on the scene's grid nearest to `point`; unchanged without a scene or grid.
    QPointF snapToGrid(const QPointF& point) const;

    // (component index, label) of the labels picked with Ctrl/Shift.
    using LabelRef = QPair<int, ComponentLabel>;
    const QList<LabelRef>& labelSelection() const { return labelSel; }
    bool isDragging() const { return compDrag.active || labelDrag.active || wireDrag.active || netLabelDrag.active; }

private:
    struct ComponentDrag
    {
        bool active = false;
        QPointF pressPos;
        QPointF pressedStart;
        ComponentItem* pressed = nullptr;
        QList<ComponentItem*> items;
        QHash<ComponentItem*, QPointF> itemStarts;
    };
    struct LabelDrag
    {
        bool active = false;
        ComponentItem* item = nullptr;
        int componentIndex = -1;
        ComponentLabel label = ComponentLabel::Reference;
        QPointF pressPos;
        QPointF grabOffset; // label centre minus item position at the press
        TextAnchor oldAnchor = TextAnchor::Top;
        QPointF oldOffset;
    };
    struct WireDrag
    {
        bool active = false;
        int mode = 0;             // 0 idle, 1 whole segment, 2 one end
        WireItem* item = nullptr; // valid during the press only: moves rebuild the scene
        QString netName;
        int segmentIndex = -1;
        int endIndex = -1;
        QPointF pressPos;
        QList<QPointF> startPoints;
        QList<QPointF> currentPoints;
    };
    struct NetLabelDrag
    {
        bool active = false;
        NetLabelItem* item = nullptr;
        QString netName;
        QPointF pressPos;
        QPointF startPos;
    };

    bool pressOnLabel(QGraphicsSceneMouseEvent* event, ComponentItem* item, ComponentLabel label, bool toggle);
    void startComponentDrag(ComponentItem* pressed, const QPointF& at);
    bool pressOnWire(QGraphicsSceneMouseEvent* event, bool toggle);
    void moveWire(const QPointF& at);
    void releaseNetLabel();
    void releaseLabel(const QPointF& at);
    void releaseWire();
    void releaseComponents();

    void applyLabelHighlights();
    void clearLabelSelection();
    void clearHoveredLabel();
    // True when some pin's wire attachment point lies within 20 units of `point`.
    bool hitPinWirePoint(const QPointF& point) const;
    void resetDrags();

    ComponentItem* pressedLabel = nullptr;
    ComponentDrag compDrag;
    LabelDrag labelDrag;
    QList<LabelRef> labelSel;
    WireDrag wireDrag;
    NetLabelDrag netLabelDrag;
    // Set while the tool itself rebuilds the scene during a wire drag: the scene deactivates
    // and reactivates the tool around the rebuild, and the drag must survive that.
    bool ownRebuild = false;
};
