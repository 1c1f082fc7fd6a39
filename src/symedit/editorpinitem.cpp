#include "editorpinitem.h"

#include "canvas/itempainting.h"
#include "symedit/symboleditorscene.h"

#include <QCursor>
#include <QFont>
#include <QFontMetricsF>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QPainterPathStroker>
#include <QSettings>
#include <QtMath>

#include <algorithm>
#include <cmath>

namespace {

const QColor kSelection(0, 120, 215);
const QColor kGrey(154, 154, 154);

SymbolEditorScene* editorScene(const QGraphicsItem* item)
{
    return qobject_cast<SymbolEditorScene*>(item->scene());
}

} // namespace

double schematicGridStep()
{
    const double gridMm = QSettings().value(QStringLiteral("ui/grid_mm"), 1.27).toDouble();
    return std::max(10.0 * gridMm, 1.0);
}

double snapToSchematicGrid(double sceneCoordinate)
{
    const double step = schematicGridStep();
    return std::round(sceneCoordinate / step) * step;
}

EditorPinItem::EditorPinItem(QGraphicsItem* parent)
    : QGraphicsItem(parent)
{
    setFlag(ItemIsSelectable, true);
    setFlag(ItemIsMovable, false);
    setZValue(1.0);
    setCursor(Qt::SizeAllCursor);
}

EditorPinItem::~EditorPinItem() = default;

QPointF EditorPinItem::endPoint() const
{
    const double theta = qDegreesToRadians(double(m_pin.orientation));
    const double len = 10.0 * m_pin.length;
    return QPointF(len * std::cos(theta), -len * std::sin(theta));
}

QRectF EditorPinItem::numberBox() const
{
    const double theta = qDegreesToRadians(double(m_pin.orientation));
    const QPointF mid = endPoint() / 2.0 + QPointF(-4.0 * std::sin(theta), -4.0 * std::cos(theta));
    return QRectF(mid.x() - 14.0, mid.y() - 7.0, 28.0, 14.0);
}

bool EditorPinItem::drawsName() const
{
    return !m_pin.name.isEmpty() && m_pin.name != QLatin1String("~");
}

QRectF EditorPinItem::boundingRect() const
{
    const QPointF e = endPoint();
    QRectF r = QRectF(QPointF(0, 0), e).normalized().united(numberBox());
    if (drawsName()) {
        QFont font;
        font.setPointSizeF(8);
        const QFontMetricsF fm(font);
        const double w = std::max(fm.horizontalAdvance(stripOverbarMarkup(m_pin.name)) + 4.0, 38.0);
        const double h = std::max(fm.height(), 14.0);
        const SymbolEditorScene* s = editorScene(this);
        const double offset = s ? s->pinNameOffset() : 0.0;
        if (offset <= 0.0) {
            const double side = 2.0 * (std::max(h, w) / 2.0 + 2.0);
            const QPointF mid = e / 2.0;
            r = r.united(QRectF(mid.x() - side / 2.0, mid.y() - side / 2.0, side, side));
        } else {
            const double theta = qDegreesToRadians(double(m_pin.orientation));
            const QPointF dir(std::cos(theta), -std::sin(theta));
            const QPointF start = e + 10.0 * offset * dir;
            const QRectF nameBox = QRectF(start, start + w * dir).normalized().adjusted(-1, -(h / 2 + 1), 1, h / 2 + 1);
            r = r.united(nameBox);
        }
    }
    return r.adjusted(-8, -8, 8, 8);
}

QPainterPath EditorPinItem::shape() const
{
    QPainterPath line;
    line.moveTo(0, 0);
    line.lineTo(endPoint());
    QPainterPathStroker stroker;
    stroker.setWidth(6.0);
    stroker.setCapStyle(Qt::RoundCap);
    QPainterPath path = stroker.createStroke(line);
    path.addEllipse(QPointF(0, 0), 5.0, 5.0);
    return path;
}

void EditorPinItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    const SymbolEditorScene* s = editorScene(this);
    const QPointF e = endPoint();
    paintPinGraphic(painter, QLineF(QPointF(0, 0), e), m_pin.graphicStyle, 1.524,
                    m_pin.visible ? QColor(Qt::black) : kGrey, true, 10.0, QColor(220, 30, 30));

    if (isSelected()) {
        QPen ring(kSelection, 1);
        ring.setCosmetic(true);
        painter->setPen(ring);
        painter->setBrush(Qt::NoBrush);
        painter->drawEllipse(QPointF(0, 0), 5.0, 5.0);
        QPen dashed(kSelection, 1, Qt::DashLine);
        dashed.setCosmetic(true);
        painter->setPen(dashed);
        QRectF box = QRectF(QPointF(0, 0), e).normalized();
        if (box.width() < 1)
            box.adjust(-2, 0, 2, 0);
        if (box.height() < 1)
            box.adjust(0, -2, 0, 2);
        painter->drawRect(box.adjusted(-3, -3, 3, 3));
    }

    const bool hideNumbers = s ? s->hidePinNumbers() : false;
    QFont numberFont = painter->font();
    numberFont.setPointSizeF(7);
    painter->setFont(numberFont);
    painter->setPen(hideNumbers || !m_pin.visible ? kGrey : QColor(20, 20, 20));
    painter->drawText(numberBox(), Qt::AlignCenter, m_pin.number);

    if (!drawsName())
        return;
    painter->save();
    QFont nameFont = painter->font();
    nameFont.setPointSizeF(8);
    painter->setFont(nameFont);
    const bool hideNames = s ? s->hidePinNames() : false;
    painter->setPen(hideNames || !m_pin.visible ? kGrey : QColor(Qt::black));
    const QFontMetricsF fm(nameFont);
    const double w = fm.horizontalAdvance(stripOverbarMarkup(m_pin.name));
    const double h = std::max(fm.height(), 14.0);
    const int a = normalizedDegrees(m_pin.orientation);
    const double v = 10.0 * (s ? s->pinNameOffset() : 0.0);
    QRectF box;
    int flags = 0;
    if (v <= 0.0) {
        // Beside the pin: just above the line, centred on it.
        painter->translate(e / 2.0);
        if (a != 0 && a != 180)
            painter->rotate(-90);
        box = QRectF(-w / 2.0, -1.5 - h, w, h);
        flags = Qt::AlignHCenter | Qt::AlignBottom;
    } else {
        // Inside the body, starting the offset beyond the pin's inner end.
        painter->translate(e);
        if (a == 0) {
            box = QRectF(v, -h / 2.0, w, h);
            flags = Qt::AlignLeft | Qt::AlignVCenter;
        } else if (a == 180) {
            box = QRectF(-v - w, -h / 2.0, w, h);
            flags = Qt::AlignRight | Qt::AlignVCenter;
        } else {
            painter->rotate(-90);
            if (a == 270) {
                box = QRectF(-v - w, -h / 2.0, w, h);
                flags = Qt::AlignRight | Qt::AlignVCenter;
            } else {
                box = QRectF(v, -h / 2.0, w, h);
                flags = Qt::AlignLeft | Qt::AlignVCenter;
            }
        }
    }
    drawOverbarTextInRect(painter, box, flags, m_pin.name);
    painter->restore();
}

void EditorPinItem::setPin(const symedit::EditablePin& pin)
{
    prepareGeometryChange();
    m_pin = pin;
    setPos(SymbolEditorScene::mmToScene(pin.position));
    update();
}

void EditorPinItem::translateBy(const QPointF& delta)
{
    if (delta == QPointF(0, 0))
        return;
    setPos(pos() + delta);
    m_pin.position = SymbolEditorScene::sceneToMm(pos());
    update();
}

void EditorPinItem::relayout()
{
    prepareGeometryChange();
    update();
}

void EditorPinItem::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QGraphicsItem::mousePressEvent(event);
        return;
    }
    dragging = true;
    // The pin keeps its place under the cursor wherever along its line it was taken.
    dragOffset = event->scenePos() - pos();
    pressScenePos = event->scenePos();
    pinAtPress = m_pin;
    setSelected(true);
    event->accept();
}

void EditorPinItem::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    if (!dragging) {
        QGraphicsItem::mouseMoveEvent(event);
        return;
    }
    const QPointF cursor = event->scenePos() - dragOffset;
    const QPointF moved = event->scenePos() - pressScenePos;
    const QPointF start = SymbolEditorScene::mmToScene(pinAtPress.position);
    // An axis the drag has not gone half a grid step along keeps the pin where it was: a drag
    // straight down never moves it sideways, not even onto the grid.
    const double half = schematicGridStep() / 2.0;
    const QPointF next(std::abs(moved.x()) < half ? start.x() : snapToSchematicGrid(cursor.x()),
                       std::abs(moved.y()) < half ? start.y() : snapToSchematicGrid(cursor.y()));
    prepareGeometryChange();
    setPos(next);
    m_pin.position = SymbolEditorScene::sceneToMm(next);
    update();
    if (SymbolEditorScene* s = editorScene(this))
        s->notePinsChanged();
    event->accept();
}

void EditorPinItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    if (!dragging) {
        QGraphicsItem::mouseReleaseEvent(event);
        return;
    }
    dragging = false;
    const symedit::EditablePin after = m_pin;
    const bool changed = after.position != pinAtPress.position || after.orientation != pinAtPress.orientation ||
        after.length != pinAtPress.length;
    if (changed) {
        prepareGeometryChange();
        m_pin = pinAtPress;
        setPos(SymbolEditorScene::mmToScene(pinAtPress.position));
        update();
        if (SymbolEditorScene* s = editorScene(this))
            emit s->pinModifyRequested(this, pinAtPress, after);
    }
    event->accept();
}
