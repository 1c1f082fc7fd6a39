/*
 * Keeps the editor canvas's item lists, routes mouse and key input to the tools, and paints the
 * grid. loadSymbol and toEditableSymbol carry a symbol in and out, converting the body between
 * millimetres and scene units, while the insert and remove calls keep pinItems and primitiveItems
 * in step with the items in the scene. List changes are announced through notePinsChanged and
 * notePrimitivesChanged, which emit at once or, while m_signalHolds is above zero, leave the
 * signal to the outermost releaseChangeSignals. A mouse event goes to the label, group drag and
 * drawing code first and reaches QGraphicsScene only when none of them takes it.
 */
#include "symboleditorscene.h"

#include "symedit/bodyitem.h"
#include "symedit/editorpinitem.h"
#include "symedit/primitiveitem.h"

#include <QGraphicsSceneMouseEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QSettings>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// This is 4 by 6 mm, centred on the origin. It serves a new scene and any loaded symbol whose body
// is missing or too small.
const QRectF kDefaultBody(-20, -30, 40, 60);
// Far zoom-outs stop collecting grid dots beyond this many.
constexpr qsizetype kMaxGridDots = 200000;

} // namespace

double symbolEditorGridStep()
{
    const double gridMm = QSettings().value(QStringLiteral("ui/symedit_grid_mm"), 1.27).toDouble();
    // The default of 1.27 mm gives 12.7 units. The lower limit matters because snapToGrid and
    // drawBackground divide by the step and the grid loops advance by it; a setting of 0 or below
    // would otherwise keep them from ending.
    return std::max(10.0 * gridMm, 1.0);
}

SymbolEditorScene::SymbolEditorScene(QObject* parent)
    : QGraphicsScene(parent)
{
    setSceneRect(-400, -400, 800, 800);
    // A symbol holds tens of items, so a linear search paints as fast as a tree would; and an
    // index that missed a change of an item's extent would keep the item after it is deleted.
    setItemIndexMethod(NoIndex);
    body = new BodyItem;
    addItem(body);
    body->setRect(kDefaultBody);
}

SymbolEditorScene::~SymbolEditorScene()
{
    // Silenced first, so that nothing emitted during the teardown reaches a receiver.
    blockSignals(true);
    disconnect();
    // The lists are emptied before clear() deletes the items, so they never hold dead pointers.
    // The preview is deleted by hand, which also takes it out of the scene, so clear() does not
    // meet it again; the body goes with clear().
    pinItems.clear();
    primitiveItems.clear();
    clearGroupLists();
    delete previewItem;
    previewItem = nullptr;
    clear();
    body = nullptr;
}

QPointF SymbolEditorScene::sceneToMm(const QPointF& scenePoint)
{
    // Dividing by -10 turns Y from down to up: scene (25, -30) is (2.5, 3) mm.
    return QPointF(scenePoint.x() / 10.0, scenePoint.y() / -10.0);
}

QPointF SymbolEditorScene::mmToScene(const QPointF& mm)
{
    return QPointF(10.0 * mm.x(), -10.0 * mm.y());
}

QPointF SymbolEditorScene::snapToGrid(const QPointF& scenePoint)
{
    const double step = symbolEditorGridStep();
    // Each coordinate goes to the nearest multiple of the step. With a step of 12.7, x = 20 is
    // 1.57 steps, rounds to 2 and becomes 25.4.
    return QPointF(std::round(scenePoint.x() / step) * step, std::round(scenePoint.y() / step) * step);
}

quint64 SymbolEditorScene::takeId(quint64 requested)
{
    if (requested == 0)
        return nextItemId++;
    // Keeps fresh ids clear of restored ones. With nextItemId at 5, a request for 9 moves it to
    // 10, while a request for 3 leaves it at 5.
    nextItemId = std::max(nextItemId, requested + 1);
    return requested;
}

void SymbolEditorScene::loadSymbol(const symedit::EditableSymbol& symbol)
{
    m_shownUnit = std::max(symbol.editUnit, 1);
    m_shownBodyStyle = std::max(symbol.editBodyStyle, 1);
    delete previewItem;
    previewItem = nullptr;
    m_drawingActive = false;
    drawPoints.clear();
    labelDragActive = false;
    draggedLabel = NoLabel;
    m_selectedLabel = NoLabel;

    // A group drag refers to the items about to go.
    m_groupDragActive = false;
    groupMovesBody = false;
    clearGroupLists();
    // The member lists are empty before the first item is deleted, so code that runs during the
    // removals cannot reach an item about to go.
    const QList<EditorPinItem*> oldPins = std::exchange(pinItems, {});
    const QList<PrimitiveItem*> oldShapes = std::exchange(primitiveItems, {});
    for (EditorPinItem* item : oldPins) {
        removeItem(item);
        delete item;
    }
    for (PrimitiveItem* item : oldShapes) {
        removeItem(item);
        delete item;
    }
    // The pins' extent depends on these: they are set before the new pins come.
    m_labelDist = symbol.labelDist;
    m_labelDistSet = symbol.labelDistSet;
    m_hidePinNumbers = symbol.hidePinNumbers;
    m_hidePinNames = symbol.hidePinNames;
    m_pinNameOffset = symbol.pinNameOffset;

    // The Y flip swaps top and bottom: a body from (-2, -3) to (2, 3) mm maps to (-20, 30) and
    // (20, -30), a height of -60. normalized() makes that 60 again, which the size test below
    // relies on.
    QRectF rect = QRectF(mmToScene(symbol.body.topLeft()), mmToScene(symbol.body.bottomRight())).normalized();
    if (symbol.body.isNull() || rect.width() < 1.0 || rect.height() < 1.0)
        rect = kDefaultBody;
    body->setRect(rect);

    for (const SymbolPrimitive& primitive : symbol.primitives) {
        auto* item = new PrimitiveItem(primitive);
        // Ids are not restarted on a load, so an id from before it does not match one of the new
        // items.
        item->setItemId(takeId(0));
        addItem(item);
        primitiveItems.append(item);
        notePrimitivesChanged();
    }
    for (const symedit::EditablePin& pin : symbol.pins) {
        auto* item = new EditorPinItem;
        item->setItemId(takeId(0));
        item->setPin(pin);
        addItem(item);
        pinItems.append(item);
        notePinsChanged();
    }
    // Unlike the two notes that follow, this signal goes out at once even while change signals are
    // held.
    emit bodyChanged();
    // Sent once more after the loops, so listeners also hear of a symbol with no pins or shapes
    // and can empty their tables.
    notePinsChanged();
    notePrimitivesChanged();
}

void SymbolEditorScene::showUnitOf(int unit, int bodyStyle)
{
    if (unit != m_shownUnit || bodyStyle != m_shownBodyStyle)
        emit unitRequested(unit, bodyStyle);
}

void SymbolEditorScene::toEditableSymbol(symedit::EditableSymbol& symbol) const
{
    const QRectF r = body ? body->rect() : QRectF();
    const QPointF a = sceneToMm(r.topLeft());
    const QPointF b = sceneToMm(r.bottomRight());
    // After the Y flip the top-left corner has the larger Y, so the corners are sorted to give a
    // rectangle of positive size in millimetres.
    symbol.body = QRectF(QPointF(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                         QPointF(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
    symbol.primitives.clear();
    for (const PrimitiveItem* item : primitiveItems)
        symbol.primitives.append(item->primitive());
    symbol.pins.clear();
    for (const EditorPinItem* item : pinItems)
        symbol.pins.append(item->pin());
    symbol.pinNameOffset = m_pinNameOffset;
    symbol.hidePinNumbers = m_hidePinNumbers;
    symbol.hidePinNames = m_hidePinNames;
}

EditorPinItem* SymbolEditorScene::addPin(const symedit::EditablePin& pin, quint64 id)
{
    return insertPin(-1, pin, id);
}

// Given its former index and id, a removed pin returns to its place in the list and pinItemById
// finds it again, although it is a new object at a new address.
EditorPinItem* SymbolEditorScene::insertPin(int index, const symedit::EditablePin& pin, quint64 id)
{
    auto* item = new EditorPinItem;
    item->setItemId(takeId(id));
    item->setPin(pin);
    addItem(item);
    if (index < 0 || index > pinItems.size())
        pinItems.append(item);
    else
        pinItems.insert(index, item);
    notePinsChanged();
    return item;
}

void SymbolEditorScene::removePin(EditorPinItem* item)
{
    if (!item || !pinItems.contains(item))
        return;
    pinItems.removeOne(item);
    // The area must be read while the item exists. It is widened by one unit on each side and
    // repainted after the deletion.
    const QRectF area = item->sceneBoundingRect().adjusted(-1, -1, 1, 1);
    removeItem(item);
    delete item;
    if (!area.isNull())
        invalidate(area, AllLayers);
    // Announced last, so handlers see the list without the deleted pin.
    notePinsChanged();
}

PrimitiveItem* SymbolEditorScene::addPrimitive(const SymbolPrimitive& primitive, quint64 id)
{
    return insertPrimitive(-1, primitive, id);
}

PrimitiveItem* SymbolEditorScene::insertPrimitive(int index, const SymbolPrimitive& primitive, quint64 id)
{
    auto* item = new PrimitiveItem(primitive);
    item->setItemId(takeId(id));
    addItem(item);
    if (index < 0 || index > primitiveItems.size())
        primitiveItems.append(item);
    else
        primitiveItems.insert(index, item);
    notePrimitivesChanged();
    return item;
}

void SymbolEditorScene::removePrimitive(PrimitiveItem* item)
{
    if (!item || !primitiveItems.contains(item))
        return;
    primitiveItems.removeOne(item);
    const QRectF area = item->sceneBoundingRect().adjusted(-1, -1, 1, 1);
    removeItem(item);
    delete item;
    if (!area.isNull())
        invalidate(area, AllLayers);
    notePrimitivesChanged();
}

void SymbolEditorScene::notePinsChanged()
{
    // A flag and not a count, so ten changes during a hold end in one signal.
    if (m_signalHolds > 0)
        m_pinsChangeHeld = true;
    else
        emit pinsChanged();
}

void SymbolEditorScene::notePrimitivesChanged()
{
    if (m_signalHolds > 0)
        m_primitivesChangeHeld = true;
    else
        emit primitivesChanged();
}

void SymbolEditorScene::holdChangeSignals()
{
    ++m_signalHolds;
}

void SymbolEditorScene::releaseChangeSignals()
{
    // A release without a hold is ignored. After two holds the first release only lowers the count
    // to 1; the second reaches 0 and sends what was noted.
    if (m_signalHolds == 0 || --m_signalHolds > 0)
        return;
    // A handler may change the scene again; it sees the signals sent straight away.
    if (std::exchange(m_pinsChangeHeld, false))
        emit pinsChanged();
    if (std::exchange(m_primitivesChangeHeld, false))
        emit primitivesChanged();
}

// Returns null when no pin on the canvas has the id, as for ids noted before the last loadSymbol.
// Callers must allow for that.
EditorPinItem* SymbolEditorScene::pinItemById(quint64 id) const
{
    for (EditorPinItem* item : pinItems) {
        if (item->itemId() == id)
            return item;
    }
    return nullptr;
}

PrimitiveItem* SymbolEditorScene::primitiveItemById(quint64 id) const
{
    for (PrimitiveItem* item : primitiveItems) {
        if (item->itemId() == id)
            return item;
    }
    return nullptr;
}

void SymbolEditorScene::setBodyGuideStyle(bool on)
{
    if (m_bodyGuideStyle == on)
        return;
    m_bodyGuideStyle = on;
    if (body)
        body->update();
}

void SymbolEditorScene::setHidePinNames(bool hide)
{
    if (m_hidePinNames == hide)
        return;
    // Each pin announces its new extent while the old one still holds.
    for (EditorPinItem* item : pinItems)
        item->relayout();
    m_hidePinNames = hide;
}

void SymbolEditorScene::setHidePinNumbers(bool hide)
{
    if (m_hidePinNumbers == hide)
        return;
    m_hidePinNumbers = hide;
    for (EditorPinItem* item : pinItems)
        item->update();
}

void SymbolEditorScene::setPinNameOffset(double mm)
{
    const double value = std::max(mm, 0.0);
    // qFuzzyCompare works relative to the size of its operands and is of no use near 0, hence the
    // shift by 1. An offset of 0 and one of 1e-15 then count as equal and no pin is laid out
    // again.
    if (qFuzzyCompare(value + 1.0, m_pinNameOffset + 1.0))
        return;
    // The pins are told before the value changes, in the same order as in setHidePinNames.
    for (EditorPinItem* item : pinItems)
        item->relayout();
    m_pinNameOffset = value;
}

void SymbolEditorScene::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        if (m_groupDragActive) {
            cancelGroupDrag();
            event->accept();
            return;
        }
        // If drawEscape returns false, the key goes on to QGraphicsScene as any other key does.
        if (m_drawingActive && m_drawMode != DrawNone && drawEscape()) {
            event->accept();
            return;
        }
    }
    QGraphicsScene::keyPressEvent(event);
}

void SymbolEditorScene::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    const bool left = event->button() == Qt::LeftButton;
    const QPointF p = event->scenePos();
    // Labels and group drags are tried only without a tool and without Shift or Control. A press
    // with either modifier and no tool goes straight to the base handler.
    if (left && !m_pinToolActive && m_drawMode == DrawNone &&
        !(event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier))) {
        if (labelHitTest(p)) {
            event->accept();
            return;
        }
        // The press missed the labels, so it drops the label selection and still goes on to the
        // group drag test.
        if (m_selectedLabel != NoLabel) {
            m_selectedLabel = NoLabel;
            invalidate(sceneRect(), ForegroundLayer);
        }
        if (beginGroupDrag(p)) {
            event->accept();
            return;
        }
    }
    // The pin tool comes before a drawing mode if both are set, and gets the raw point, whereas
    // drawPress gets a snapped one.
    if (m_pinToolActive && left && body) {
        pinToolClick(p);
        event->accept();
        return;
    }
    if (m_drawMode != DrawNone && left) {
        drawPress(snapToGrid(p));
        event->accept();
        return;
    }
    QGraphicsScene::mousePressEvent(event);
    // Sent after the base handler, which is where a click changes the selection. It follows every
    // press that gets this far, whether or not the selection changed.
    emit pinSelectionChanged();
}

void SymbolEditorScene::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    if (labelDragActive) {
        labelDragMove(event->scenePos());
        event->accept();
        return;
    }
    if (m_groupDragActive) {
        groupDragMove(event->scenePos());
        event->accept();
        return;
    }
    if (m_drawingActive && m_drawMode != DrawNone) {
        drawMove(snapToGrid(event->scenePos()));
        event->accept();
        return;
    }
    QGraphicsScene::mouseMoveEvent(event);
}

void SymbolEditorScene::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    // The drags are tested in the same order as in mouseMoveEvent, so the gesture that received
    // the moves also receives the release.
    if (labelDragActive) {
        endLabelDrag();
        event->accept();
        return;
    }
    if (m_groupDragActive) {
        endGroupDrag();
        event->accept();
        return;
    }
    if (m_drawingActive && event->button() == Qt::LeftButton && drawRelease(snapToGrid(event->scenePos()))) {
        event->accept();
        return;
    }
    QGraphicsScene::mouseReleaseEvent(event);
}

void SymbolEditorScene::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event)
{
    if (m_drawingActive && m_drawMode == DrawPolyline && drawDoubleClick()) {
        event->accept();
        return;
    }
    QGraphicsScene::mouseDoubleClickEvent(event);
}

void SymbolEditorScene::drawBackground(QPainter* painter, const QRectF& rect)
{
    painter->fillRect(rect, QColor(245, 244, 239));
    const double step = symbolEditorGridStep();
    // Width 0 and the cosmetic flag keep the dots one pixel wide at any zoom.
    QPen dotPen(QColor(40, 40, 40, 70), 0);
    dotPen.setCosmetic(true);
    painter->setPen(dotPen);
    QList<QPointF> dots;
    dots.reserve(2048);
    // Starts at the multiple of the step at or before the edge, so dots fall on the points
    // snapToGrid returns whichever part is repainted. With a left edge of -30 and a step of 12.7,
    // x0 is -38.1.
    const double x0 = std::floor(rect.left() / step) * step;
    const double y0 = std::floor(rect.top() / step) * step;
    // The limit is tested once per row, so a started row is finished and the count may pass
    // kMaxGridDots by up to one row. The rows after it stay without dots.
    for (double y = y0; y <= rect.bottom() && dots.size() <= kMaxGridDots; y += step) {
        for (double x = x0; x <= rect.right(); x += step)
            dots.append(QPointF(x, y));
    }
    painter->drawPoints(dots.constData(), int(dots.size()));
    QPen axisPen(QColor(70, 70, 70, 150), 0);
    axisPen.setCosmetic(true);
    painter->setPen(axisPen);
    // The axes cross at the symbol's origin and are drawn after the dots, so they lie on top of
    // them.
    painter->drawLine(QPointF(0, rect.top()), QPointF(0, rect.bottom()));
    painter->drawLine(QPointF(rect.left(), 0), QPointF(rect.right(), 0));
}
