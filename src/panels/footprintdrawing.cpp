/*
 * Paints a footprint record with QPainter, from its raw geometry to the finished preview.
 * paintFootprintPreview drives the rest: it measures the extent of pads and graphics, derives one
 * millimetre-to-pixel mapping from it, and hands that same mapping to each drawing step. The steps
 * run back to front (grid, graphics by layer rank, pads, pad labels), so their order decides what
 * covers what. Nothing is kept between calls, and each drawing helper saves and restores the
 * painter, so pens, brushes and transforms do not leak from one step into the next.
 */
#include "footprintdrawing.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace {

const QColor padColour(200, 52, 52, 255);
const QColor drillColour(20, 30, 45, 255);
// The low alpha keeps the grid faint, so it does not compete with the outlines drawn over it.
const QColor gridColour(255, 255, 255, 36);
const QColor labelColour(255, 255, 255, 255);
const QColor backgroundColour(0, 16, 35);
const QColor messageColour(140, 150, 165);

constexpr double pi = 3.14159265358979323846;

// Grows the bounds by a square of side 2 * half around the point. Two opposite corners are enough
// because the bounds are an axis-aligned rectangle.
void extendSquare(QRectF& rect, const QPointF& point, double half)
{
    extendBounds(rect, point - QPointF(half, half));
    extendBounds(rect, point + QPointF(half, half));
}

} // namespace

void extendBounds(QRectF& rect, const QPointF& point)
{
    // The dot needs a size: QRectF::united ignores a null rectangle, so a bare point would be
    // lost. The size also tells a footprint with a single point from one with nothing to draw.
    const QRectF dot(point, QSizeF(0.0001, 0.0001));
    rect = rect.isNull() ? dot : rect.united(dot);
}

QRectF footprintBounds(const KicadFootprint& footprint)
{
    QRectF bounds;
    for (const FootprintPad& pad : footprint.pads) {
        // Half extents of the axis-aligned box around the turned pad. The absolute values make the
        // direction of rotation irrelevant. A 2 x 1 mm pad at 90 degrees has c = 0 and s = 1, so
        // hx = 0.5 and hy = 1.
        const double theta = pad.rotation * pi / 180.0;
        const double c = std::abs(std::cos(theta));
        const double s = std::abs(std::sin(theta));
        const double hx = (pad.width * c + pad.height * s) / 2.0;
        const double hy = (pad.width * s + pad.height * c) / 2.0;
        extendBounds(bounds, QPointF(pad.x - hx, pad.y - hy));
        extendBounds(bounds, QPointF(pad.x + hx, pad.y + hy));
    }
    for (const FootprintGraphic& g : footprint.graphics) {
        // The stroke is centred on the geometry, so half of its width lies outside it.
        const double c = g.width / 2.0;
        switch (g.kind) {
        case FootprintGraphic::Line:
        case FootprintGraphic::Rectangle:
            extendSquare(bounds, g.start, c);
            extendSquare(bounds, g.end, c);
            break;
        case FootprintGraphic::Circle: {
            // For a circle, start is the centre and end a point on the rim: (0,0) and (3,4) give a
            // radius of 5.
            const double r = std::hypot(g.end.x() - g.start.x(), g.end.y() - g.start.y());
            extendSquare(bounds, g.start, r + c);
            break;
        }
        case FootprintGraphic::Arc:
            // Only the defining points: close enough for fitting a preview.
            extendSquare(bounds, g.start, c);
            extendSquare(bounds, g.end, c);
            extendSquare(bounds, g.mid, c);
            break;
        case FootprintGraphic::Polygon:
            for (const QPointF& p : g.points)
                extendSquare(bounds, p, c);
            break;
        default:
            break;
        }
    }
    return bounds;
}

FootprintViewMapping fitFootprint(const QRectF& bounds, const QSize& widget)
{
    FootprintViewMapping mapping;
    // The floor of 0.01 mm keeps the scale finite when the bounds are almost flat, as with a
    // single straight line of zero width.
    const double w = std::max(0.01, bounds.width());
    const double h = std::max(0.01, bounds.height());
    // The smaller ratio wins, so both directions fit and the tighter one keeps a 10 % margin on
    // each side. Bounds of 10 x 10 mm in a 400 x 200 widget give min(16, 32) = 16 pixels per
    // millimetre.
    mapping.scale = std::min(0.8 * widget.height() / h, 0.8 * widget.width() / w);
    mapping.widgetCentre = QPointF(widget.width() / 2.0, widget.height() / 2.0);
    mapping.contentCentre = bounds.center();
    return mapping;
}

void drawFootprintGrid(QPainter& painter, const QSize& widget, const FootprintViewMapping& mapping,
                       const QRectF& bounds)
{
    const double scale = mapping.scale;
    // Marks are kept at least 14 pixels apart: 1 mm apart from 14 pixels per millimetre up,
    // otherwise 5 mm, and no grid at all below 2.8. At scale 3 the 5 mm step is 15 pixels wide; at
    // scale 2 it would be 10, so nothing is drawn. The negated test also returns when the scale is
    // not a number.
    const double step = scale >= 14.0 ? 1.0 : 5.0;
    if (!(step * scale >= 14.0))
        return;
    painter.save();
    painter.setPen(QPen(gridColour, 1.0, Qt::SolidLine));
    const QPointF centre = bounds.center();
    // The widget's left edge in millimetres, rounded down to a multiple of the step, so marks fall
    // on whole steps of footprint coordinates. With centre 0, width 400 and scale 16 the edge is
    // -12.5 and firstX is -13, which maps to -8 pixels and is skipped below. This relies on the
    // centre of `bounds` being the mapping's contentCentre.
    const double firstX = std::floor((centre.x() - widget.width() / 2.0 / scale) / step) * step;
    const double firstY = std::floor((centre.y() - widget.height() / 2.0 / scale) / step) * step;
    // Counted steps rather than a running sum: with huge coordinates adding a step may not
    // move the value at all. Two extra steps cover the partial cells at both ends.
    const int columns = int(widget.width() / (step * scale)) + 2;
    const int rows = int(widget.height() / (step * scale)) + 2;
    for (int i = 0; i <= columns; ++i) {
        const double px = mapping.map(QPointF(firstX + i * step, 0.0)).x();
        // px grows with i, so the first column past the right edge ends the loop, while one left
        // of the widget is only skipped.
        if (px > widget.width())
            break;
        if (px < 0)
            continue;
        for (int j = 0; j <= rows; ++j) {
            const double py = mapping.map(QPointF(0.0, firstY + j * step)).y();
            if (py > widget.height())
                break;
            if (py < 0)
                continue;
            // A small cross whose arms are a fixed 2 pixels, whatever the scale.
            painter.drawLine(QPointF(px - 2, py), QPointF(px + 2, py));
            painter.drawLine(QPointF(px, py - 2), QPointF(px, py + 2));
        }
    }
    painter.restore();
}

void drawFootprintPad(QPainter& painter, const FootprintPad& pad, const FootprintViewMapping& mapping)
{
    // A pad without a size draws nothing, not even its hole.
    if (pad.width <= 0 || pad.height <= 0)
        return;
    painter.save();
    // With the origin moved to the pad's centre, the rotation turns the pad in place and the
    // shapes below can be laid out around (0,0).
    painter.translate(mapping.map(QPointF(pad.x, pad.y)));
    // KiCad turns pads counter-clockwise on a Y-down board; Qt turns clockwise.
    painter.rotate(-pad.rotation);
    painter.setPen(Qt::NoPen);
    painter.setBrush(padColour);
    const double w = pad.width * mapping.scale;
    const double h = pad.height * mapping.scale;
    const QRectF body(-w / 2, -h / 2, w, h);
    // A circle takes its diameter from the width alone; the height is not used.
    if (pad.shape == QLatin1StringView("circle")) {
        painter.drawEllipse(QPointF(), w / 2, w / 2);
    } else if (pad.shape == QLatin1StringView("oval")) {
        // A radius of half the shorter side turns both short ends into full semicircles.
        const double r = std::min(w, h) / 2;
        painter.drawRoundedRect(body, r, r, Qt::AbsoluteSize);
    } else if (pad.shape == QLatin1StringView("roundrect")) {
        // The ratio is a fraction of the shorter side: a 20 x 40 pixel pad with ratio 0.25 gets
        // corners of radius 5.
        const double r = std::min(w, h) * pad.roundrectRatio;
        painter.drawRoundedRect(body, r, r, Qt::AbsoluteSize);
    } else {
        // Shape names not matched above are drawn as the full rectangle.
        painter.drawRect(body);
    }
    // The hole goes on after the copper, as it is painted over it. It is round, with `drill` as
    // its diameter.
    if (pad.drill > 0) {
        const double r = pad.drill * mapping.scale / 2;
        painter.setBrush(drillColour);
        painter.drawEllipse(QPointF(), r, r);
    }
    painter.restore();
}

void drawPadLabel(QPainter& painter, const QFont& font, const FootprintPad& pad, const FootprintViewMapping& mapping)
{
    if (pad.number.isEmpty() || pad.width <= 0 || pad.height <= 0)
        return;
    // The label stays upright while the pad turns, so for a pad nearer to a quarter turn the box
    // swaps width and height. fmod folds half turns away: 270 and -90 both give 90 and count as
    // turned, 180 gives 0 and does not.
    const double e = std::abs(std::fmod(pad.rotation, 180.0));
    const bool turned = e > 45.0 && e < 135.0;
    const double boxW = (turned ? pad.height : pad.width) * mapping.scale;
    const double boxH = (turned ? pad.width : pad.height) * mapping.scale;
    const double side = std::min(boxW, boxH);
    // Below 11 pixels on the shorter side a label would be unreadable, so it is left out.
    if (!(side >= 11.0))
        return;
    const bool twoLines = !pad.pinFunction.isEmpty() && boxH >= 26.0;
    // The text height follows the shorter side, with a smaller share when two lines must fit. A
    // side of 40 gives 18 pixels for the number alone and 12 with the pin function; a side of 11
    // gives 4, raised to 7.
    const double size = std::clamp(std::trunc(side * (twoLines ? 0.3 : 0.45)), 7.0, 48.0);
    QFont labelFont(font);
    labelFont.setPixelSize(int(size));

    painter.save();
    painter.setFont(labelFont);
    painter.setPen(labelColour);
    const QPointF centre = mapping.map(QPointF(pad.x, pad.y));
    const QRectF box(centre.x() - boxW / 2, centre.y() - boxH / 2, boxW, boxH);
    const QString text = twoLines ? pad.number + QLatin1Char('\n') + pad.pinFunction : pad.number;
    painter.drawText(box, Qt::AlignCenter, text);
    painter.restore();
}

void drawFootprintGraphic(QPainter& painter, const FootprintGraphic& graphic, const FootprintViewMapping& mapping)
{
    const QColor colour = footprintLayerColor(graphic.layer);
    painter.save();
    // At least one pixel wide, so thin strokes stay visible in a small preview of a large
    // footprint.
    painter.setPen(
        QPen(colour, std::max(1.0, graphic.width * mapping.scale), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(graphic.filled ? QBrush(colour) : QBrush(Qt::NoBrush));
    switch (graphic.kind) {
    case FootprintGraphic::Line:
        painter.drawLine(mapping.map(graphic.start), mapping.map(graphic.end));
        break;
    case FootprintGraphic::Rectangle:
        // start and end may be any two opposite corners; normalized() turns a negative width or
        // height positive.
        painter.drawRect(QRectF(mapping.map(graphic.start), mapping.map(graphic.end)).normalized());
        break;
    case FootprintGraphic::Circle: {
        const double r = std::hypot(graphic.end.x() - graphic.start.x(), graphic.end.y() - graphic.start.y());
        painter.drawEllipse(mapping.map(graphic.start), r * mapping.scale, r * mapping.scale);
        break;
    }
    case FootprintGraphic::Arc: {
        QPolygonF line;
        for (const QPointF& p : arcPolyline(graphic.start, graphic.mid, graphic.end))
            line.append(mapping.map(p));
        // An arc is drawn as an open stroke even when the graphic is marked as filled.
        painter.setBrush(Qt::NoBrush);
        painter.drawPolyline(line);
        break;
    }
    case FootprintGraphic::Polygon: {
        QPolygonF polygon;
        for (const QPointF& p : graphic.points)
            polygon.append(mapping.map(p));
        if (graphic.filled)
            painter.drawPolygon(polygon, Qt::OddEvenFill);
        else
            painter.drawPolyline(polygon);
        break;
    }
    default:
        break;
    }
    painter.restore();
}

QList<int> footprintDrawOrder(const QList<FootprintGraphic>& graphics)
{
    // Sorts indices instead of the graphics themselves, which leaves the record untouched. The
    // stable sort keeps the original order within a rank, so of two graphics on one layer the
    // later one is still drawn on top.
    QList<int> order(graphics.size());
    for (int i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return footprintLayerRank(graphics[a].layer) < footprintLayerRank(graphics[b].layer);
    });
    return order;
}

int footprintLayerRank(const QString& layer)
{
    if (layer.contains(QLatin1StringView("Fab")))
        return 0;
    if (layer.contains(QLatin1StringView("Cu")))
        return 1;
    if (layer.contains(QLatin1StringView("CrtYd")))
        return 2;
    if (layer.contains(QLatin1StringView("SilkS")))
        return 3;
    return 1;
}

// Substring matching gives the front and back of a layer one colour: F.SilkS and B.SilkS look the
// same.
QColor footprintLayerColor(const QString& layer)
{
    if (layer.contains(QLatin1StringView("CrtYd")))
        return QColor(255, 38, 226);
    if (layer.contains(QLatin1StringView("SilkS")))
        return QColor(242, 237, 161);
    if (layer.contains(QLatin1StringView("Fab")))
        return QColor(127, 127, 127);
    if (layer.contains(QLatin1StringView("Cu")))
        return QColor(200, 52, 52);
    if (layer.contains(QLatin1StringView("Mask")))
        return QColor(216, 100, 255);
    return QColor(132, 132, 132);
}

QList<QPointF> arcPolyline(const QPointF& start, const QPointF& mid, const QPointF& end)
{
    const double x1 = start.x(), y1 = start.y();
    const double x2 = mid.x(), y2 = mid.y();
    const double x3 = end.x(), y3 = end.y();
    // d is zero when the three points lie on a line or two of them coincide; no single circle is
    // defined then, and dividing by d would fail. The negated test also catches a d that is not a
    // number.
    const double d = 2.0 * ((y3 - y1) * x2 + (y2 - y3) * x1 + (y1 - y2) * x3);
    if (!(std::abs(d) >= 1e-9))
        return {start, end};
    const double s1 = x1 * x1 + y1 * y1;
    const double s2 = x2 * x2 + y2 * y2;
    const double s3 = x3 * x3 + y3 * y3;
    // Centre of the circle through the three points. For (1,0), (0,1), (-1,0) d is 4, the centre
    // (0,0) and the radius 1.
    const double cx = ((y3 - y1) * s2 + (y2 - y3) * s1 + (y1 - y2) * s3) / d;
    const double cy = ((x1 - x3) * s2 + (x3 - x2) * s1 + (x2 - x1) * s3) / d;
    const double r = std::hypot(x1 - cx, y1 - cy);

    // Brings an angle into one positive turn; fmod keeps the sign, so negative results need a full
    // turn added.
    auto wrap = [](double a) {
        a = std::fmod(a, 2 * pi);
        return a < 0 ? a + 2 * pi : a;
    };
    const double a0 = std::atan2(y1 - cy, x1 - cx);
    // Both angles are measured from the start, which makes them comparable. If the end comes at or
    // after mid, the sweep runs in the positive direction; otherwise it must go the other way to
    // pass through mid. With mid at 90 and end at 180 degrees the sweep is 180; with mid at 270 it
    // is 180 - 360 = -180.
    const double am = wrap(std::atan2(y2 - cy, x2 - cx) - a0);
    const double ae = wrap(std::atan2(y3 - cy, x3 - cx) - a0);
    const double sweep = ae >= am ? ae : ae - 2 * pi;

    QList<QPointF> points;
    points.reserve(33);
    for (int i = 0; i <= 32; ++i) {
        const double a = a0 + i / 32.0 * sweep;
        points.append(QPointF(cx + r * std::cos(a), cy + r * std::sin(a)));
    }
    return points;
}

void paintFootprintPreview(QPainter& painter, const QSize& widget, const QFont& font, const KicadFootprint* footprint,
                           const QString& message)
{
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.fillRect(QRect(QPoint(), widget), backgroundColour);
    const QRectF bounds = footprint ? footprintBounds(*footprint) : QRectF();
    // A footprint without pads or drawable graphics has null bounds and shows the message too;
    // there would be nothing to fit the mapping to.
    if (!footprint || bounds.isNull()) {
        painter.setPen(messageColour);
        painter.setFont(font);
        painter.drawText(QRect(QPoint(), widget), Qt::AlignCenter, message);
        return;
    }
    const FootprintViewMapping mapping = fitFootprint(bounds, widget);
    drawFootprintGrid(painter, widget, mapping, bounds);
    for (int i : footprintDrawOrder(footprint->graphics))
        drawFootprintGraphic(painter, footprint->graphics[i], mapping);
    for (const FootprintPad& pad : footprint->pads)
        drawFootprintPad(painter, pad, mapping);
    // Labels have a loop of their own so that no later pad can cover the text of an earlier one.
    for (const FootprintPad& pad : footprint->pads)
        drawPadLabel(painter, font, pad, mapping);
}
