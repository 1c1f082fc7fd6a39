#pragma once

#include "model/textanchor.h"
#include "symbols/symboldef.h"
#include "symedit/bodyitem.h"
#include "symedit/editablesymbol.h"
#include "symedit/editorpinitem.h"
#include "symedit/primitiveitem.h"

#include <QColor>
#include <QGraphicsScene>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QString>

// The symbol editor's grid step in scene units: "ui/symedit_grid_mm" (default 1.27 mm) read
// afresh at every call, times 10, at least 1.
double symbolEditorGridStep();

// The symbol editor's canvas: one body, one item per pin and one per drawn shape, the paper and
// grid, the drawing tools, the pin tool, multi-selection drags and the Reference/Value label
// preview. Scene units are tenths of a millimetre with Y down; a symbol point (x, y) mm is the
// scene point (10x, -10y). The scene never keeps an edit on its own: every finished gesture
// leaves as a request signal carrying the state before and after, and the editor pushes the
// undo command whose redo and undo call the item operations below.
//
// Every pin and shape item has an identity that stays with it when an undo command removes it
// and puts it back, so commands address items by identity rather than by pointer.
class SymbolEditorScene : public QGraphicsScene
{
    Q_OBJECT
public:
    enum LabelId { NoLabel = 0, ReferenceLabel = 1, ValueLabel = 2 };
    Q_ENUM(LabelId)
    enum DrawMode { DrawNone = 0, DrawRectangle = 1, DrawPolyline = 2, DrawArc = 3, DrawCircle = 4 };

    explicit SymbolEditorScene(QObject* parent = nullptr);
    ~SymbolEditorScene() override;

    static QPointF sceneToMm(const QPointF& scenePoint);
    static QPointF mmToScene(const QPointF& mm);
    static QPointF snapToGrid(const QPointF& scenePoint);

    // Replaces the body, shapes and pins with those of `symbol`, and takes its label distance,
    // pin hide flags and pin-name offset. Label texts, anchors and colours are set separately.
    void loadSymbol(const symedit::EditableSymbol& symbol);
    // Writes body (mm), shapes, pins, pin-name offset and hide flags into `symbol`.
    void toEditableSymbol(symedit::EditableSymbol& symbol) const;

    // The unit and body style the canvas shows, as the last loadSymbol gave them (1 and 1 for a
    // symbol of one unit). An undo step notes them when it is made and asks for them again
    // before it acts, since the items it names are on the canvas only while their unit is.
    int shownUnit() const { return m_shownUnit; }
    int shownBodyStyle() const { return m_shownBodyStyle; }
    // Emits unitRequested when another unit or body style is shown; the editor answers by
    // loading that unit before the signal returns. Without an editor nothing changes.
    void showUnitOf(int unit, int bodyStyle);

    BodyItem* bodyItem() const { return body; }
    const QList<EditorPinItem*>& pinItemList() const { return pinItems; }
    const QList<PrimitiveItem*>& primitiveItemList() const { return primitiveItems; }

    // `id` 0 gives the new item a fresh identity; otherwise it takes the given one.
    EditorPinItem* addPin(const symedit::EditablePin& pin, quint64 id = 0);
    // An index below 0 or past the end appends.
    EditorPinItem* insertPin(int index, const symedit::EditablePin& pin, quint64 id = 0);
    void removePin(EditorPinItem* item);
    PrimitiveItem* addPrimitive(const SymbolPrimitive& primitive, quint64 id = 0);
    PrimitiveItem* insertPrimitive(int index, const SymbolPrimitive& primitive, quint64 id = 0);
    void removePrimitive(PrimitiveItem* item);
    EditorPinItem* pinItemById(quint64 id) const;
    PrimitiveItem* primitiveItemById(quint64 id) const;

    // pinsChanged and primitivesChanged as one step of many changes sends them: while the signals
    // are held (holdChangeSignals, nestable) a change is only noted, and the outermost release
    // sends each noted signal once, so the editor fills its tables once and not once per pin.
    void notePinsChanged();
    void notePrimitivesChanged();
    void holdChangeSignals();
    void releaseChangeSignals();

    int drawMode() const { return m_drawMode; }
    void setDrawMode(int mode);
    bool pinToolActive() const { return m_pinToolActive; }
    void setPinToolActive(bool on);
    bool drawingActive() const { return m_drawingActive; }
    void cancelDrawing();
    void commitDrawing();
    bool groupDragActive() const { return m_groupDragActive; }
    bool beginGroupDrag(const QPointF& scenePoint);
    void cancelGroupDrag();

    bool bodyGuideStyle() const { return m_bodyGuideStyle; }
    void setBodyGuideStyle(bool on);
    bool hidePinNames() const { return m_hidePinNames; }
    void setHidePinNames(bool hide);
    bool hidePinNumbers() const { return m_hidePinNumbers; }
    void setHidePinNumbers(bool hide);
    double pinNameOffset() const { return m_pinNameOffset; }
    void setPinNameOffset(double mm);

    // Reference and Value label preview (labelpreview.cpp).
    void setLabelTexts(const QString& refdes, const QString& value);
    void setLabelAnchors(TextAnchor refdes, TextAnchor value);
    void setLabelOffsets(const QPointF& refdes, bool refdesSet, const QPointF& value, bool valueSet);
    void setLabelVisibility(bool showRefdes, bool showValue);
    void setValueColor(const QColor& colour);
    void setLabelDistance(double mm);
    void setLabelPlacement(int label, TextAnchor anchor, const QPointF& offset);
    QRectF labelRect(int label) const;
    bool labelHitTest(const QPointF& scenePoint);

    QString refdesText() const { return m_refdesText; }
    QString valueText() const { return m_valueText; }
    TextAnchor refdesAnchor() const { return m_refdesAnchor; }
    TextAnchor valueAnchor() const { return m_valueAnchor; }
    QPointF refdesOffset() const { return m_refdesOffset; }
    QPointF valueOffset() const { return m_valueOffset; }
    bool refdesOffsetSet() const { return m_refdesOffsetSet; }
    bool valueOffsetSet() const { return m_valueOffsetSet; }
    bool showRefdes() const { return m_showRefdes; }
    bool showValue() const { return m_showValue; }
    QColor valueColor() const { return m_valueColor; }
    double labelDistance() const { return m_labelDist; }
    bool labelDistanceSet() const { return m_labelDistSet; }
    int selectedLabel() const { return m_selectedLabel; }

signals:
    void unitRequested(int unit, int bodyStyle);
    void pinsChanged();
    void bodyChanged();
    void pinSelectionChanged();
    void primitivesChanged();
    void primitiveDrawCommitted(const SymbolPrimitive& primitive);
    void pinModifyRequested(EditorPinItem* item, const symedit::EditablePin& before, const symedit::EditablePin& after);
    void pinAddRequested(const symedit::EditablePin& proposal);
    void primitiveModifyRequested(PrimitiveItem* item, const SymbolPrimitive& before, const SymbolPrimitive& after);
    void bodyModifyRequested(const QRectF& beforeScene, const QRectF& afterScene);
    void labelMoveRequested(SymbolEditorScene::LabelId which, TextAnchor beforeAnchor, const QPointF& beforeOffset,
                            TextAnchor afterAnchor, const QPointF& afterOffset);
    void groupMoveRequested(bool moveBody, const QRectF& bodyBeforeScene, const QRectF& bodyAfterScene,
                            const QList<EditorPinItem*>& pinItems, const QList<symedit::EditablePin>& pinBefore,
                            const QList<symedit::EditablePin>& pinAfter, const QList<PrimitiveItem*>& primItems,
                            const QList<SymbolPrimitive>& primBefore, const QList<SymbolPrimitive>& primAfter);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override;
    void drawBackground(QPainter* painter, const QRectF& rect) override;
    void drawForeground(QPainter* painter, const QRectF& rect) override;

private:
    // scenetools.cpp
    void pinToolClick(const QPointF& scenePoint);
    void drawPress(const QPointF& p);
    void drawMove(const QPointF& p);
    bool drawRelease(const QPointF& p);
    bool drawDoubleClick();
    bool drawEscape();
    void replacePreview(QGraphicsItem* item);
    void updatePathPreview(const QPointF* floating);
    void groupDragMove(const QPointF& scenePoint);
    void endGroupDrag();
    void restoreGroupBefore();
    void clearGroupLists();

    // labelpreview.cpp
    QRectF labelReferenceRect() const;
    void labelDragMove(const QPointF& scenePoint);
    void endLabelDrag();

    quint64 takeId(quint64 requested);

    BodyItem* body = nullptr;
    QList<EditorPinItem*> pinItems;
    QList<PrimitiveItem*> primitiveItems;
    quint64 nextItemId = 1;
    int m_shownUnit = 1;
    int m_shownBodyStyle = 1;
    int m_signalHolds = 0;
    bool m_pinsChangeHeld = false;
    bool m_primitivesChangeHeld = false;
    bool m_pinToolActive = false;
    bool m_hidePinNumbers = true;
    bool m_hidePinNames = false;
    double m_pinNameOffset = 0.0;
    TextAnchor m_refdesAnchor = TextAnchor::Top;
    TextAnchor m_valueAnchor = TextAnchor::Top;
    QPointF m_refdesOffset;
    QPointF m_valueOffset;
    bool m_refdesOffsetSet = false;
    bool m_valueOffsetSet = false;
    QString m_refdesText;
    QString m_valueText;
    bool m_showRefdes = true;
    bool m_showValue = true;
    QColor m_valueColor;
    double m_labelDist = 1.0;
    bool m_labelDistSet = false;
    bool m_bodyGuideStyle = true;
    int m_drawMode = DrawNone;
    QGraphicsItem* previewItem = nullptr;
    QList<QPointF> drawPoints;
    QPointF drawStart;
    bool m_drawingActive = false;
    bool m_groupDragActive = false;
    bool groupMovesBody = false;
    QPointF groupDragStart;
    QPointF groupDragLast;
    QRectF groupBodyBefore;
    QList<EditorPinItem*> groupPinItems;
    QList<symedit::EditablePin> groupPinBefore;
    QList<PrimitiveItem*> groupPrimitiveItems;
    QList<SymbolPrimitive> groupPrimitiveBefore;
    bool labelDragActive = false;
    int draggedLabel = NoLabel;
    int m_selectedLabel = NoLabel;
    QPointF labelPressPos;
    TextAnchor labelAnchorBefore = TextAnchor::Top;
    QPointF labelOffsetBefore;
    QPointF labelCentreOffset;
};

Q_DECLARE_METATYPE(EditorPinItem*)
Q_DECLARE_METATYPE(PrimitiveItem*)

// Holds the scene's change signals for its lifetime (SymbolEditorScene::holdChangeSignals); a
// scene gone meanwhile is left alone.
class SymbolSceneSignalHold
{
public:
    explicit SymbolSceneSignalHold(SymbolEditorScene* scene)
        : m_scene(scene)
    {
        if (m_scene)
            m_scene->holdChangeSignals();
    }
    ~SymbolSceneSignalHold()
    {
        if (m_scene)
            m_scene->releaseChangeSignals();
    }
    SymbolSceneSignalHold(const SymbolSceneSignalHold&) = delete;
    SymbolSceneSignalHold& operator=(const SymbolSceneSignalHold&) = delete;

private:
    QPointer<SymbolEditorScene> m_scene;
};
