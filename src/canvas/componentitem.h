#pragma once

#include "model/component.h"
#include "model/componentlabel.h"
#include "symbols/symboldef.h"

#include <QGraphicsItem>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QTransform>

#include <optional>

// Where one of the component's own pins lies relative to the item position (scene units), and
// the net it is on (empty for none).
struct PinOffset
{
    QString number;
    QPointF offset;
    QString net;
    bool noConnect = false; // a no-connect marker stands on it
};

// Rotation then mirror as drawn on the canvas: a point is mirrored in x first, then rotated
// (clockwise on screen for positive angles).
QTransform layoutTransform(int rotation, bool mirrored);
// The symbol's unrotated bounds for one unit and body style in item coordinates (0.1 mm, y
// down), or `fallback` when there is no symbol or nothing to measure.
QRectF symbolBoundsInScene(const SymbolDef* symbol, const QRectF& fallback, int unit, int bodyStyle);
// The circular arc from `start` through `mid` to `end`; a straight line when they are collinear.
QPainterPath arcThroughPoints(const QPointF& start, const QPointF& mid, const QPointF& end);
// The filled area of a library shape in item coordinates; empty for text or too few points.
QPainterPath primitiveFillPath(const SymbolPrimitive& primitive);
// A value cut into lines at every "|" and line feed; an empty text is one empty line.
QList<QString> splitValueLines(const QString& text);
// Lines of a free label: the first centred on `centre`, the rest below it.
QList<QRectF> freeLabelLineRects(const QPointF& centre, const QList<QString>& lines);

// The graphics item of one placed component: its library symbol (one unit and body style,
// rotated and mirrored) or a class-coloured box, with reference and value labels; the dots at
// its own pins' wire points, in their nets' colours, it paints for the scene. A view of the
// component only: it never writes the Project. Item coordinates are scene units relative to
// the component position; rotation and mirror are applied by painting and geometry, never as a
// graphics-item transformation.
class ComponentItem : public QGraphicsItem
{
public:
    enum { Type = QGraphicsItem::UserType + 1 };
    // Radius of a pin's dot, scene units; the dot answers the mouse one unit beyond it.
    static constexpr double kPinDotRadius = 3.0;

    explicit ComponentItem(const Component& component, QGraphicsItem* parent = nullptr);
    ~ComponentItem() override;

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
    int type() const override { return Type; }

    // ---- Setters: each change is bracketed by prepareGeometryChange and update ----
    void setRefdes(const QString& refdes);
    void setValue(const QString& value);
    void setVoltage(const QString& voltage);
    void setClass(const QString& cls);
    // Degrees, stored in 0..359. Hides QGraphicsItem::setRotation: the item has no transform.
    void setRotation(int degrees);
    void setMirrored(bool mirrored);
    // The library symbol to draw, not owned; null draws the class box.
    void setSymbol(const SymbolDef* symbol);
    // The item is about to be deleted with the scene's contents and draws nothing more: the
    // symbol it points to may be gone already.
    void retire() { m_retired = true; }
    bool isRetired() const { return m_retired; }
    void setUnitAndBodyStyle(int unit, int bodyStyle);
    void setRefdesAnchor(int anchor);
    void setValueAnchor(int anchor);
    void setRefdesOffset(const QPointF& offset);
    void setValueOffset(const QPointF& offset);
    void setShowRefdes(bool show);
    void setShowValue(bool show);
    // How the reference and value texts are drawn when they stand free (angle, size, justify).
    void setFieldTexts(const FieldText& refdes, const FieldText& value);
    void setLabelDistance(double mm);
    void setPinOffsets(const QList<PinOffset>& offsets);
    // Label under the cursor; none clears the hover.
    void setHoveredLabel(std::optional<ComponentLabel> which);
    void setSelectedLabels(bool refdes, bool value);
    void setComponentIndex(int index) { m_componentIndex = index; }

    // ---- State ----
    const QString& refdes() const { return m_refdes; }
    const QString& value() const { return m_value; }
    const QString& voltage() const { return m_voltage; }
    const QString& componentClass() const { return m_class; }
    // Degrees 0..359. Hides QGraphicsItem::rotation, which stays 0.
    int rotation() const { return m_rotation; }
    bool isMirrored() const { return m_mirrored; }
    int refdesAnchor() const { return m_refdesAnchor; }
    int valueAnchor() const { return m_valueAnchor; }
    QPointF refdesOffset() const { return m_refdesOffset; }
    QPointF valueOffset() const { return m_valueOffset; }
    bool showRefdes() const { return m_showRefdes; }
    bool showValue() const { return m_showValue; }
    double labelDistance() const { return m_labelDistance; }
    std::optional<ComponentLabel> activeLabel() const { return m_activeLabel; }
    bool isRefdesHighlighted() const { return m_refdesHighlighted; }
    bool isValueHighlighted() const { return m_valueHighlighted; }
    QRectF bodyRect() const { return m_bodyRect; }
    QRectF labelStrip() const { return m_labelStrip; }
    const SymbolDef* symbol() const { return m_symbol; }
    QRectF symbolRect() const { return m_symbolRect; }
    int unit() const { return m_unit; }
    int bodyStyle() const { return m_bodyStyle; }
    const QList<SymbolPrimitive>& unitPrimitives() const { return m_unitPrimitives; }
    const QList<SymbolPin>& unitPins() const { return m_unitPins; }
    int componentIndex() const { return m_componentIndex; }
    const QList<PinOffset>& pinOffsets() const { return m_pinOffsets; }

    // ---- Geometry ----
    // Reloads the unit's shapes and pins and the symbol rectangle.
    void updateGeometry();
    // Path along which the selection halo is drawn, item coordinates (cached).
    QPainterPath symbolOutline() const;
    // Scene position of the pin `number`: the bound symbol's pin, else the component's own.
    bool pinScenePos(const QString& number, QPointF* out) const;
    // The reference with the unit letter of a multi-unit symbol ("U1B").
    QString displayRefdes() const;
    // The value's lines, plus the voltage unless the symbol hides it.
    QList<QString> valueLines() const;
    // One rectangle per line on `side` (a TextAnchor value) of `anchorRect`.
    QList<QRectF> labelLineRects(const QRectF& anchorRect, int side, const QList<QString>& lines) const;
    // Line rectangles of the shown labels, item coordinates; either output may be null.
    void layoutLabels(QList<QRectF>* refdesRects, QList<QRectF>* valueRects) const;
    // Rectangles of both labels as if shown, reference first.
    QList<QRectF> labelBounds(const QRectF& anchorRect) const;
    // Index in pinOffsets() of the first pin whose dot's box (its wire point, radius plus one each
    // way) meets `sceneArea`, edges included, so a point is an area of no size; -1 when none.
    int pinDotAt(const QRectF& sceneArea) const;
    // Whether another component's pin ends at `scenePoint`, within 2 scene units.
    bool otherPinEndsAt(const QPointF& scenePoint) const;
    // "R1.2 = GND" for pin `index` of pinOffsets(); a pin on no net is "(unassigned)".
    QString pinToolTip(int index) const;
    // The dots of the pins whose dot meets `sceneArea`, in the colours of their nets; the painter
    // is in scene coordinates. The scene paints them over the wires (see SchematicScene).
    void paintPinDots(QPainter* painter, const QRectF& sceneArea) const;
    // Label at a scene point, if any (the reference wins an overlap).
    std::optional<ComponentLabel> labelAt(const QPointF& scenePos) const;
    // Scene centre of label `which`; false when it is not shown.
    bool labelCenter(ComponentLabel which, QPointF* out) const;

private:
    // The rectangle the labels are placed around: the bound symbol's bounds as drawn (turned
    // and mirrored), else the unturned fallback body.
    QRectF labelAnchorRect() const;
    // Gap between the anchor rectangle and a label, scene units.
    double labelGap() const;
    // The reference and value lines, each empty when that label is hidden.
    void labelLines(bool honourVisibility, QList<QString>* refLines, QList<QString>* valueLines) const;
    void layoutLines(const QRectF& anchorRect, const QList<QString>& refLines, const QList<QString>& valLines,
                     QList<QRectF>* refRects, QList<QRectF>* valueRects) const;
    // A free label drawn as its file says (not KiCad's default text), as KiCad draws it: the text
    // box laid out around its place by its justification in the part's own frame, turned with
    // the part, the text read upwards when `vertical`. Null for a label drawn the plain way.
    struct StyledLabel
    {
        QList<QRectF> rects; // one per line, item coordinates
        bool vertical = false;
        double pointSize = 0.0;
    };
    std::optional<StyledLabel> styledLabel(ComponentLabel which, const QList<QString>& lines) const;
    void rebuildToolTip();
    void geometryWillChange();
    // Stores a changed value of what the labels draw; the bounds follow, and the tooltip when
    // `inToolTip`. An unchanged value costs nothing.
    template <typename T> void setLabelField(T& field, const T& value, bool inToolTip = false)
    {
        if (value == field)
            return;
        geometryWillChange();
        field = value;
        if (inToolTip)
            rebuildToolTip();
        update();
    }
    // `withTexts` false leaves out the pin, net and label texts (too small to read).
    void paintSymbol(QPainter* painter, bool selected, bool withTexts);
    // The part as a patch of its class colour over `body`, for scales where nothing else shows.
    void paintSketch(QPainter* painter, const QRectF& body, bool selected);
    void paintFallback(QPainter* painter, bool selected);
    void paintNetNamesAtPins(QPainter* painter);

    QString m_refdes;
    QString m_value;
    QString m_voltage;
    QString m_class;
    int m_rotation = 0;
    bool m_mirrored = false;
    int m_refdesAnchor = 2;
    int m_valueAnchor = 2;
    QPointF m_refdesOffset;
    QPointF m_valueOffset;
    bool m_showRefdes = true;
    bool m_showValue = true;
    FieldText m_refdesText;
    FieldText m_valueText;
    double m_labelDistance = 1.0; // mm
    std::optional<ComponentLabel> m_activeLabel;
    bool m_refdesHighlighted = false;
    bool m_valueHighlighted = false;
    QRectF m_bodyRect;
    QRectF m_labelStrip;
    const SymbolDef* m_symbol = nullptr;
    bool m_retired = false;
    QRectF m_symbolRect;
    int m_unit = 1;
    int m_bodyStyle = 1;
    QList<SymbolPrimitive> m_unitPrimitives;
    QList<SymbolPin> m_unitPins;
    int m_componentIndex = -1;
    QList<PinOffset> m_pinOffsets;
    mutable QPainterPath m_outline;
    mutable bool m_outlineDirty = true;
    // Bounds depend on text metrics; recomputed only after a geometry change.
    mutable QRectF m_boundsCache;
    mutable bool m_boundsDirty = true;
};
