#include "primitiveitem.h"

#include "model/angles.h"
#include "symedit/symboleditorscene.h"

#include <QGraphicsSceneContextMenuEvent>
#include <QGraphicsSceneMouseEvent>
#include <QLineF>
#include <QPainter>
#include <QPainterPathStroker>
#include <QPolygonF>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const QColor kSelection(0, 120, 215);
constexpr double kGripRadius = 6.0;

QPointF toScene(const QPointF& mm)
{
    return QPointF(mm.x() * 10.0, -mm.y() * 10.0);
}

QPointF toMm(const QPointF& scene)
{
    return QPointF(scene.x() / 10.0, -scene.y() / 10.0);
}

SymbolEditorScene* editorScene(const QGraphicsItem* item)
{
    return qobject_cast<SymbolEditorScene*>(item->scene());
}

// The arc through start, middle and end (scene units); a straight line when they are collinear.
QPainterPath arcPath(const QPointF& s, const QPointF& m, const QPointF& e)
{
    QPainterPath path;
    const double d = 2.0 * (s.x() * (m.y() - e.y()) + m.x() * (e.y() - s.y()) + e.x() * (s.y() - m.y()));
    if (std::abs(d) <= 1e-12) {
        path.moveTo(s);
        path.lineTo(e);
        return path;
    }
    const double s2 = s.x() * s.x() + s.y() * s.y();
    const double m2 = m.x() * m.x() + m.y() * m.y();
    const double e2 = e.x() * e.x() + e.y() * e.y();
    const QPointF c((s2 * (m.y() - e.y()) + m2 * (e.y() - s.y()) + e2 * (s.y() - m.y())) / d,
                    (s2 * (e.x() - m.x()) + m2 * (s.x() - e.x()) + e2 * (m.x() - s.x())) / d);
    const double r = QLineF(c, s).length();
    auto angleOf = [&c](const QPointF& p) { return qRadiansToDegrees(std::atan2(-(p.y() - c.y()), p.x() - c.x())); };
    const double start = angleOf(s);
    const double endRel = normalizedDegrees(angleOf(e) - start);
    const double midRel = normalizedDegrees(angleOf(m) - start);
    const double sweep = midRel <= endRel ? endRel : endRel - 360.0;
    const QRectF circle(c.x() - r, c.y() - r, 2 * r, 2 * r);
    path.arcMoveTo(circle, start);
    path.arcTo(circle, start, sweep);
    return path;
}

} // namespace

PrimitiveItem::PrimitiveItem(const SymbolPrimitive& primitive, QGraphicsItem* parent)
    : QGraphicsItem(parent)
    , m_primitive(primitive)
{
    setFlag(ItemIsSelectable, true);
    setFlag(ItemIsMovable, false);
    setZValue(0.6);
    setAcceptedMouseButtons(Qt::LeftButton | Qt::RightButton);
}

PrimitiveItem::~PrimitiveItem() = default;

QRectF PrimitiveItem::boundingRect() const
{
    const SymbolPrimitive& p = m_primitive;
    if (p.points.isEmpty())
        return QRectF(-8, -8, 16, 16);
    double minX = std::numeric_limits<double>::infinity();
    double minY = minX;
    double maxX = -minX;
    double maxY = -minX;
    for (const QPointF& mm : p.points) {
        const QPointF s = toScene(mm);
        minX = std::min(minX, s.x());
        minY = std::min(minY, s.y());
        maxX = std::max(maxX, s.x());
        maxY = std::max(maxY, s.y());
    }
    QRectF r(QPointF(minX, minY), QPointF(maxX, maxY));
    if (p.kind == SymbolPrimitive::Circle) {
        const QPointF c = toScene(p.points.first());
        const double rad = 10.0 * p.radius;
        r = r.united(QRectF(c.x() - rad, c.y() - rad, 2 * rad, 2 * rad));
    }
    return r.adjusted(-8, -8, 8, 8);
}

QPainterPath PrimitiveItem::outlinePath() const
{
    const SymbolPrimitive& p = m_primitive;
    QPainterPath path;
    switch (p.kind) {
    case SymbolPrimitive::Line:
    case SymbolPrimitive::Arc:
    case SymbolPrimitive::Polyline:
        if (p.points.size() >= 2) {
            QPolygonF poly;
            for (const QPointF& mm : p.points)
                poly << toScene(mm);
            path.addPolygon(poly);
        }
        break;
    case SymbolPrimitive::Rectangle:
        if (p.points.size() >= 2)
            path.addRect(QRectF(toScene(p.points[0]), toScene(p.points[1])).normalized());
        break;
    case SymbolPrimitive::Circle:
        if (!p.points.isEmpty())
            path.addEllipse(toScene(p.points.first()), 10.0 * p.radius, 10.0 * p.radius);
        break;
    default:
        break;
    }
    return path;
}

QPainterPath PrimitiveItem::shape() const
{
    const QPainterPath path = outlinePath();
    if (path.isEmpty()) {
        QPainterPath box;
        box.addRect(boundingRect());
        return box;
    }
    QPainterPathStroker stroker;
    stroker.setWidth(8.0);
    return path + stroker.createStroke(path);
}

void PrimitiveItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    const SymbolPrimitive& p = m_primitive;
    QColor colour;
    if (p.strokeColourSet && p.strokeColour.isValid() &&
        !(p.strokeColour.alpha() == 0 && p.strokeColour.rgb() == qRgb(0, 0, 0)))
        colour = p.strokeColour;
    else if (p.strokeColour.isValid() && p.strokeColour.alpha() > 0)
        colour = p.strokeColour;
    else
        colour = QColor(0, 0, 0);
    const double width = 10.0 * (p.strokeWidth > 0.0 ? p.strokeWidth : 0.254);
    QPen pen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    // An explicitly invisible outline stays visible and pickable as a faint dotted line. KiCad
    // writes its default colour as "0 0 0 0", which is black, not invisible.
    const bool kicadDefault = p.strokeColour.rgb() == qRgb(0, 0, 0);
    if (p.strokeColourSet && p.strokeColour.isValid() && p.strokeColour.alpha() == 0 && !kicadDefault &&
        !isSelected()) {
        pen = QPen(QColor(160, 160, 160, 140), 0, Qt::DotLine);
        pen.setCosmetic(true);
    }
    QBrush brush(Qt::NoBrush);
    if (p.fillType == SymbolPrimitive::FillOutline)
        brush = QBrush(colour);
    else if (p.fillType == SymbolPrimitive::FillBackground)
        brush = QBrush(QColor(255, 235, 180, 90));
    else if (p.fillType == SymbolPrimitive::FillColour && p.fillColour.alpha() >= 1)
        brush = QBrush(p.fillColour);
    painter->setPen(pen);
    painter->setBrush(brush);

    switch (p.kind) {
    case SymbolPrimitive::Line:
    case SymbolPrimitive::Polyline:
        if (p.points.size() >= 2) {
            QPolygonF poly;
            for (const QPointF& mm : p.points)
                poly << toScene(mm);
            if (p.fillType != SymbolPrimitive::FillNone)
                painter->drawPolygon(poly, Qt::OddEvenFill);
            else
                painter->drawPolyline(poly);
        }
        break;
    case SymbolPrimitive::Rectangle:
        if (p.points.size() >= 2)
            painter->drawRect(QRectF(toScene(p.points[0]), toScene(p.points[1])).normalized());
        break;
    case SymbolPrimitive::Circle:
        if (!p.points.isEmpty())
            painter->drawEllipse(toScene(p.points.first()), 10.0 * p.radius, 10.0 * p.radius);
        break;
    case SymbolPrimitive::Arc:
        if (p.points.size() >= 3) {
            const bool filled = p.fillType == SymbolPrimitive::FillOutline ||
                p.fillType == SymbolPrimitive::FillBackground ||
                (p.fillType == SymbolPrimitive::FillColour && p.fillColour.alpha() > 0);
            if (!filled)
                painter->setBrush(Qt::NoBrush);
            painter->drawPath(arcPath(toScene(p.points[0]), toScene(p.points[1]), toScene(p.points[2])));
        }
        break;
    default:
        break;
    }

    if (!isSelected())
        return;
    QPen frame(kSelection, 0, Qt::DashLine);
    frame.setCosmetic(true);
    painter->setPen(frame);
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(boundingRect().adjusted(4, 4, -4, -4));
    QPen gripPen(kSelection, 1);
    gripPen.setCosmetic(true);
    painter->setPen(gripPen);
    for (const QPointF& g : gripPoints()) {
        const QPointF s = toScene(g);
        painter->drawRect(QRectF(s.x() - 2, s.y() - 2, 4, 4));
    }
    if (p.kind == SymbolPrimitive::Polyline && p.points.size() > 1) {
        QPen dotted(QColor(0, 120, 215, 130), 1, Qt::DotLine);
        dotted.setCosmetic(true);
        painter->setPen(dotted);
        for (qsizetype i = 0; i + 1 < p.points.size(); ++i) {
            const QPointF mid = (toScene(p.points[i]) + toScene(p.points[i + 1])) / 2.0;
            painter->drawRect(QRectF(mid.x() - 1.5, mid.y() - 1.5, 3, 3));
        }
    }
}

void PrimitiveItem::setPrimitive(const SymbolPrimitive& primitive)
{
    prepareGeometryChange();
    m_primitive = primitive;
    update();
}

void PrimitiveItem::translateBy(double dx, double dy)
{
    if (dx == 0.0 && dy == 0.0)
        return;
    prepareGeometryChange();
    for (QPointF& pt : m_primitive.points)
        pt += QPointF(dx, dy);
    update();
}

QList<QPointF> PrimitiveItem::gripPoints() const
{
    const SymbolPrimitive& p = m_primitive;
    switch (p.kind) {
    case SymbolPrimitive::Line:
    case SymbolPrimitive::Polyline:
        return p.points;
    case SymbolPrimitive::Rectangle: {
        if (p.points.size() < 2)
            return {};
        const double left = std::min(p.points[0].x(), p.points[1].x());
        const double right = std::max(p.points[0].x(), p.points[1].x());
        const double top = std::max(p.points[0].y(), p.points[1].y());
        const double bottom = std::min(p.points[0].y(), p.points[1].y());
        const double cx = (left + right) / 2.0;
        const double cy = (top + bottom) / 2.0;
        return {QPointF(left, top),     QPointF(cx, top),    QPointF(right, top),   QPointF(right, cy),
                QPointF(right, bottom), QPointF(cx, bottom), QPointF(left, bottom), QPointF(left, cy)};
    }
    case SymbolPrimitive::Circle:
        if (p.points.isEmpty())
            return {};
        return {p.points.first(), p.points.first() + QPointF(p.radius, 0)};
    case SymbolPrimitive::Arc:
        if (p.points.size() < 3)
            return {};
        return {p.points[0], p.points[1], p.points[2]};
    default:
        return {};
    }
}

PrimitiveItem::Hit PrimitiveItem::hitTest(const QPointF& scenePoint) const
{
    Hit hit;
    const QList<QPointF> grips = gripPoints();
    for (qsizetype i = 0; i < grips.size(); ++i) {
        if (QLineF(toScene(grips[i]), scenePoint).length() <= kGripRadius) {
            hit.grip = int(i);
            hit.point = grips[i];
            return hit;
        }
    }
    const SymbolPrimitive& p = m_primitive;
    if (p.kind == SymbolPrimitive::Polyline) {
        for (qsizetype i = 0; i + 1 < p.points.size(); ++i) {
            const QPointF mid = (p.points[i] + p.points[i + 1]) / 2.0;
            if (QLineF(toScene(mid), scenePoint).length() <= kGripRadius) {
                hit.grip = -2;
                hit.segment = int(i);
                hit.point = mid;
                return hit;
            }
        }
    }
    return hit;
}

void PrimitiveItem::moveGrip(int grip, const QPointF& scenePoint)
{
    const QPointF mm = toMm(scenePoint);
    prepareGeometryChange();
    SymbolPrimitive& p = m_primitive;
    switch (p.kind) {
    case SymbolPrimitive::Line:
    case SymbolPrimitive::Polyline:
        if (grip >= 0 && grip < p.points.size())
            p.points[grip] = mm;
        break;
    case SymbolPrimitive::Rectangle:
        if (p.points.size() >= 2) {
            double left = std::min(p.points[0].x(), p.points[1].x());
            double right = std::max(p.points[0].x(), p.points[1].x());
            double top = std::max(p.points[0].y(), p.points[1].y());
            double bottom = std::min(p.points[0].y(), p.points[1].y());
            if (grip == 0 || grip == 1 || grip == 2)
                top = mm.y();
            if (grip == 2 || grip == 3 || grip == 4)
                right = mm.x();
            if (grip == 4 || grip == 5 || grip == 6)
                bottom = mm.y();
            if (grip == 6 || grip == 7 || grip == 0)
                left = mm.x();
            p.points[0] = QPointF(left, bottom);
            p.points[1] = QPointF(right, top);
        }
        break;
    case SymbolPrimitive::Circle:
        if (!p.points.isEmpty()) {
            if (grip == 0)
                p.points[0] = mm;
            else if (grip == 1)
                p.radius = std::max(QLineF(p.points[0], mm).length(), 0.001);
        }
        break;
    case SymbolPrimitive::Arc:
        if (p.points.size() >= 3 && grip >= 0 && grip <= 2)
            p.points[grip] = mm;
        break;
    default:
        break;
    }
    update();
}

QPointF PrimitiveItem::snapped(const QPointF& scenePoint) const
{
    return editorScene(this) ? SymbolEditorScene::snapToGrid(scenePoint) : scenePoint;
}

void PrimitiveItem::requestChange(const SymbolPrimitive& before, const SymbolPrimitive& after)
{
    if (SymbolEditorScene* s = editorScene(this))
        emit s->primitiveModifyRequested(this, before, after);
}

void PrimitiveItem::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && isSelected()) {
        const Hit hit = hitTest(event->scenePos());
        primitiveAtPress = m_primitive;
        if (hit.grip >= 0) {
            gripDrag = true;
            activeGrip = hit.grip;
        } else {
            moveDrag = true;
            lastDragPos = snapped(event->scenePos());
        }
        event->accept();
        return;
    }
    if (event->button() == Qt::RightButton) {
        // The context-menu event follows the press. A press nobody takes makes the scene clear
        // its selection, and the vertex menu needs the shape still selected, so a selected shape
        // takes it.
        if (isSelected())
            event->accept();
        else
            event->ignore();
        return;
    }
    QGraphicsItem::mousePressEvent(event);
}

void PrimitiveItem::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    if (gripDrag) {
        moveGrip(activeGrip, snapped(event->scenePos()));
        return;
    }
    if (moveDrag) {
        const QPointF now = snapped(event->scenePos());
        const QPointF delta = now - lastDragPos;
        if (delta != QPointF(0, 0)) {
            translateBy(delta.x() / 10.0, -delta.y() / 10.0);
            lastDragPos = now;
        }
        return;
    }
    QGraphicsItem::mouseMoveEvent(event);
}

void PrimitiveItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    if (!gripDrag && !moveDrag) {
        QGraphicsItem::mouseReleaseEvent(event);
        return;
    }
    gripDrag = false;
    moveDrag = false;
    activeGrip = -1;
    const SymbolPrimitive after = m_primitive;
    const SymbolPrimitive& before = primitiveAtPress;
    bool same = after.points.size() == before.points.size() && qFuzzyCompare(after.radius + 1.0, before.radius + 1.0);
    for (qsizetype i = 0; same && i < after.points.size(); ++i)
        same = after.points[i] == before.points[i];
    if (same)
        return;
    setPrimitive(before);
    requestChange(before, after);
}

void PrimitiveItem::contextMenuEvent(QGraphicsSceneContextMenuEvent* event)
{
    if (m_primitive.kind != SymbolPrimitive::Polyline || !isSelected()) {
        event->ignore();
        return;
    }
    const Hit hit = hitTest(event->scenePos());
    if (hit.grip >= 0) {
        if (m_primitive.points.size() >= 3) {
            SymbolPrimitive after = m_primitive;
            after.points.removeAt(hit.grip);
            requestChange(m_primitive, after);
        }
        event->accept();
        return;
    }
    if (hit.grip == -2) {
        SymbolPrimitive after = m_primitive;
        after.points.insert(hit.segment + 1, hit.point);
        requestChange(m_primitive, after);
        event->accept();
        return;
    }
    event->ignore();
}
