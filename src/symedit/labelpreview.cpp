// The Reference and Value label preview of the symbol editor scene: where the two texts sit
// above the body or at a free point, their drawing in the foreground layer and their drag.
#include "canvas/itempainting.h"
#include "symedit/bodyitem.h"
#include "symedit/symboleditorscene.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace {

const QColor kGrey(154, 154, 154);

QFont labelFont(QFont base = QFont())
{
    base.setPixelSize(14);
    return base;
}

} // namespace

void SymbolEditorScene::setLabelTexts(const QString& refdes, const QString& value)
{
    if (refdes == m_refdesText && value == m_valueText)
        return;
    m_refdesText = refdes;
    m_valueText = value;
    invalidate(sceneRect(), ForegroundLayer);
}

void SymbolEditorScene::setLabelAnchors(TextAnchor refdes, TextAnchor value)
{
    m_refdesAnchor = refdes;
    m_valueAnchor = value;
    invalidate(sceneRect(), ForegroundLayer);
}

void SymbolEditorScene::setLabelOffsets(const QPointF& refdes, bool refdesSet, const QPointF& value, bool valueSet)
{
    m_refdesOffset = refdes;
    m_refdesOffsetSet = refdesSet;
    m_valueOffset = value;
    m_valueOffsetSet = valueSet;
    invalidate(sceneRect(), ForegroundLayer);
}

void SymbolEditorScene::setLabelVisibility(bool showRefdes, bool showValue)
{
    if (showRefdes == m_showRefdes && showValue == m_showValue)
        return;
    m_showRefdes = showRefdes;
    m_showValue = showValue;
    invalidate(sceneRect(), ForegroundLayer);
}

void SymbolEditorScene::setValueColor(const QColor& colour)
{
    if (colour == m_valueColor)
        return;
    m_valueColor = colour;
    invalidate(sceneRect(), ForegroundLayer);
    update();
}

void SymbolEditorScene::setLabelDistance(double mm)
{
    m_labelDist = mm;
    m_labelDistSet = true;
    invalidate(sceneRect(), ForegroundLayer);
}

void SymbolEditorScene::setLabelPlacement(int label, TextAnchor anchor, const QPointF& offset)
{
    if (label == ReferenceLabel) {
        m_refdesAnchor = anchor;
        m_refdesOffset = offset;
        m_refdesOffsetSet = anchor == TextAnchor::Free;
    } else if (label == ValueLabel) {
        m_valueAnchor = anchor;
        m_valueOffset = offset;
        m_valueOffsetSet = anchor == TextAnchor::Free;
    }
    invalidate(sceneRect(), ForegroundLayer);
}

QRectF SymbolEditorScene::labelReferenceRect() const
{
    if (body) {
        const QRectF r = body->sceneBoundingRect();
        if (!r.isNull())
            return r;
    }
    return itemsBoundingRect();
}

QRectF SymbolEditorScene::labelRect(int label) const
{
    const QString text = label == ReferenceLabel ? m_refdesText : m_valueText;
    if (text.trimmed().isEmpty())
        return QRectF();
    const QRectF r = labelReferenceRect();
    if (r.isNull())
        return QRectF();
    const QFontMetricsF fm(labelFont());
    const double w = fm.horizontalAdvance(text);
    const double h = fm.height();
    const TextAnchor anchor = label == ReferenceLabel ? m_refdesAnchor : m_valueAnchor;
    double x = r.center().x();
    double top = 0.0;
    if (anchor == TextAnchor::Free) {
        const QPointF offset = label == ReferenceLabel ? m_refdesOffset : m_valueOffset;
        x = offset.x();
        top = offset.y() - h / 2.0;
    } else {
        top = label == ValueLabel ? r.top() - 4 - h : r.top() - 4 - 2 * h;
    }
    return QRectF(x - w / 2.0, top, w, h);
}

void SymbolEditorScene::drawForeground(QPainter* painter, const QRectF&)
{
    if (m_refdesText.trimmed().isEmpty() && m_valueText.trimmed().isEmpty())
        return;
    const QRectF r = labelReferenceRect();
    if (r.isNull())
        return;
    painter->save();
    const QFont font = labelFont(painter->font());
    painter->setFont(font);
    const QFontMetricsF fm(font);
    const QColor colour = m_valueColor.isValid() ? m_valueColor : referenceColor(m_refdesText);
    const double h = fm.height();
    struct Line
    {
        const QString& text;
        TextAnchor anchor;
        QPointF offset;
        bool shown;
        double top;
    };
    const Line lines[] = {
        {m_valueText, m_valueAnchor, m_valueOffset, m_showValue, r.top() - 4 - h},
        {m_refdesText, m_refdesAnchor, m_refdesOffset, m_showRefdes, r.top() - 4 - 2 * h},
    };
    for (const Line& line : lines) {
        if (line.text.trimmed().isEmpty())
            continue;
        const double w = fm.horizontalAdvance(stripOverbarMarkup(line.text));
        double cx = r.center().x();
        double top = line.top;
        if (line.anchor == TextAnchor::Free) {
            cx = line.offset.x();
            top = line.offset.y() - h / 2.0;
        }
        painter->setPen(line.shown ? colour : kGrey);
        drawOverbarText(painter, QPointF(cx - w / 2.0, top + fm.ascent()), line.text);
    }
    painter->restore();

    if (m_selectedLabel != NoLabel) {
        const QRectF box = labelRect(m_selectedLabel);
        if (!box.isNull()) {
            painter->save();
            QPen pen(QColor(0, 120, 215), 1.2, Qt::DashLine);
            pen.setCosmetic(true);
            painter->setPen(pen);
            painter->setBrush(Qt::NoBrush);
            painter->drawRect(box.adjusted(-2, -2, 2, 2));
            painter->restore();
        }
    }
}

bool SymbolEditorScene::labelHitTest(const QPointF& scenePoint)
{
    int label = NoLabel;
    const QRectF refRect = labelRect(ReferenceLabel);
    const QRectF valueRect = labelRect(ValueLabel);
    if (!refRect.isNull() && refRect.adjusted(-3, -3, 3, 3).contains(scenePoint))
        label = ReferenceLabel;
    else if (!valueRect.isNull() && valueRect.adjusted(-3, -3, 3, 3).contains(scenePoint))
        label = ValueLabel;
    else
        return false;
    const QRectF r = labelReferenceRect();
    if (r.isNull())
        return false;
    draggedLabel = m_selectedLabel = label;
    labelPressPos = scenePoint;
    labelAnchorBefore = label == ReferenceLabel ? m_refdesAnchor : m_valueAnchor;
    labelOffsetBefore = label == ReferenceLabel ? m_refdesOffset : m_valueOffset;
    // Free offsets are relative to the symbol origin, as the schematic canvas reads them, so the
    // label's centre is taken from the origin rather than from the centre of the body.
    labelCentreOffset = labelRect(label).center();
    labelDragActive = true;
    invalidate(sceneRect(), ForegroundLayer);
    return true;
}

void SymbolEditorScene::labelDragMove(const QPointF& scenePoint)
{
    const double step = symbolEditorGridStep();
    const QPointF d = scenePoint - labelPressPos;
    const QPointF offset(std::round((d.x() + labelCentreOffset.x()) / step) * step,
                         std::round((d.y() + labelCentreOffset.y()) / step) * step);
    if (draggedLabel == ReferenceLabel) {
        m_refdesAnchor = TextAnchor::Free;
        m_refdesOffset = offset;
        m_refdesOffsetSet = true;
    } else if (draggedLabel == ValueLabel) {
        m_valueAnchor = TextAnchor::Free;
        m_valueOffset = offset;
        m_valueOffsetSet = true;
    }
    invalidate(sceneRect(), ForegroundLayer);
}

void SymbolEditorScene::endLabelDrag()
{
    const int label = draggedLabel;
    labelDragActive = false;
    draggedLabel = NoLabel;
    const TextAnchor anchor = label == ReferenceLabel ? m_refdesAnchor : m_valueAnchor;
    const QPointF offset = label == ReferenceLabel ? m_refdesOffset : m_valueOffset;
    if (anchor == labelAnchorBefore && offset == labelOffsetBefore)
        return;
    setLabelPlacement(label, labelAnchorBefore, labelOffsetBefore);
    emit labelMoveRequested(LabelId(label), labelAnchorBefore, labelOffsetBefore, anchor, offset);
}
