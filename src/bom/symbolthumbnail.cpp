/*
 * Draws a symbol into a new pixmap. A missing or empty symbol ends early with a centred note;
 * otherwise one scale and one centre are worked out from the bounding box, and the map lambda
 * carries points from symbol to pixel coordinates. Shapes are drawn first and pins after them, so
 * pins lie on top. Pen widths and pin-end circles are in pixels and do not grow with the scale.
 */
#include "bom/symbolthumbnail.h"

#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

#include "symbols/symboldef.h"

namespace {

constexpr double kMarginPx = 16.0;

void drawCentredNote(QPixmap& pixmap, const QString& text)
{
    QPainter painter(&pixmap);
    painter.setPen(Qt::gray);
    painter.drawText(QRectF(QPointF(0, 0), QSizeF(pixmap.size())), Qt::AlignCenter, text);
}

} // namespace

QPixmap renderSymbolThumbnail(const SymbolDef* symbol, const QSize& size)
{
    QPixmap pixmap(size);
    pixmap.fill(Qt::white);
    if (!symbol) {
        drawCentredNote(pixmap, QStringLiteral("(no symbol)"));
        return pixmap;
    }
    const QRectF bounds = symbol->boundingRect();
    if (bounds.width() <= 0.0 || bounds.height() <= 0.0 || (symbol->primitives.isEmpty() && symbol->pins.isEmpty())) {
        drawCentredNote(pixmap, QStringLiteral("(empty symbol)"));
        return pixmap;
    }

    const double w = size.width();
    const double h = size.height();
    // The smaller ratio wins, so the drawing fits both ways and keeps its proportions. For a 10 by
    // 10 symbol in a 200 by 132 picture the ratios are 168 / 10 = 16.8 and 100 / 10 = 10, so s is
    // 10.
    const double s = std::min((w - 2 * kMarginPx) / std::max(0.001, bounds.width()),
                              (h - 2 * kMarginPx) / std::max(0.001, bounds.height()));
    const QPointF c = bounds.center();
    // Symbols are in millimetres with Y up; the picture has Y down.
    const auto map = [&](const QPointF& p) {
        return QPointF(w / 2 + (p.x() - c.x()) * s, h / 2 - (p.y() - c.y()) * s);
    };

    // Opened only after the early returns, because drawCentredNote opens its own painter and a
    // pixmap takes one active painter at a time.
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(132, 0, 0), 1.6));
    for (const SymbolPrimitive& p : symbol->primitives) {
        const QList<QPointF>& pts = p.points;
        switch (p.kind) {
        case SymbolPrimitive::Line:
            if (pts.size() >= 2)
                painter.drawLine(map(pts.at(0)), map(pts.at(1)));
            break;
        case SymbolPrimitive::Rectangle:
            // The Y flip in map can put the first corner below the second, giving a negative
            // height that normalized() turns round.
            if (pts.size() >= 2)
                painter.drawRect(QRectF(map(pts.at(0)), map(pts.at(1))).normalized());
            break;
        case SymbolPrimitive::Circle:
            if (!pts.isEmpty())
                painter.drawEllipse(map(pts.at(0)), p.radius * s, p.radius * s);
            break;
        case SymbolPrimitive::Arc:
            // Start, middle and end joined straight: enough at this size.
            if (pts.size() >= 3)
                painter.drawPolyline(QPolygonF{map(pts.at(0)), map(pts.at(1)), map(pts.at(2))});
            break;
        case SymbolPrimitive::Polyline:
            if (pts.size() >= 2) {
                QPolygonF line;
                for (const QPointF& pt : pts)
                    line << map(pt);
                painter.drawPolyline(line);
            }
            break;
        default:
            break;
        }
    }

    painter.setPen(QPen(QColor(0, 64, 132), 1.4));
    for (const SymbolPin& pin : symbol->pins) {
        const double a = pin.angle * M_PI / 180.0;
        const QPointF start(pin.x, pin.y);
        // An angle of 0 points right and 90 points up in the picture, since map flips Y.
        const QPointF end(pin.x + pin.length * std::cos(a), pin.y + pin.length * std::sin(a));
        painter.drawLine(map(start), map(end));
        painter.drawEllipse(map(end), 2.0, 2.0);
    }
    return pixmap;
}
