// Painting of ComponentItem: the bound library symbol with its pins, pin texts and labels, or
// the class-coloured fallback box.

#include "componentitem.h"

#include "canvascolours.h"
#include "displayflags.h"
#include "itempainting.h"
#include "schematicscene.h"

#include "model/componentclasses.h"
#include "model/project.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <QtMath>

#include <cmath>

namespace {

// Library points are in millimetres with y up and item points are in 0.1 mm units with y down, so
// the values grow tenfold and y changes sign. The library point (2.54, 1.27) becomes (25.4,
// -12.7). Lengths such as radii and stroke widths do not pass through here and are multiplied by
// 10 where they are used.
QPointF toItem(double x, double y)
{
    return QPointF(x * 10.0, -y * 10.0);
}

QPointF toItem(const QPointF& p)
{
    return toItem(p.x(), p.y());
}

// KiCad writes "(color 0 0 0 0)" for "use the default colour", so a transparent colour never
// hides a stroke; an unset black one is the reader's placeholder.
QColor strokeColourOf(const SymbolPrimitive& p)
{
    const QColor& c = p.strokeColour;
    const QColor stroke = canvasColours().stroke;
    // This test comes before the one for an explicitly set colour, because a file can set a fully
    // transparent colour and still mean the default.
    if (c.alpha() < 1)
        return stroke;
    if (p.strokeColourSet)
        return readableOnPaper(c);
    // Black counts as a placeholder here because the colour was not set explicitly; a black set in
    // the file has already been returned above, adjusted for the paper.
    if (c.red() == 0 && c.green() == 0 && c.blue() == 0)
        return stroke;
    return readableOnPaper(c);
}

// The pen is cosmetic, so the dashed frame stays 2 pixels wide at any zoom.
QPen labelHighlightPen()
{
    QPen pen(QColor(0, 220, 255), 2, Qt::DashLine);
    pen.setCosmetic(true);
    return pen;
}

// The halo is painted after the part, so its colour is translucent and leaves the strokes below
// visible. Being cosmetic, it stays 8 pixels wide however far the sheet is zoomed out.
QPen haloPen()
{
    QPen pen(QColor(0, 200, 255, 150), 8);
    pen.setCosmetic(true);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// A part drawn smaller than this many pixels across is painted as a patch of its class colour:
// its strokes and texts could not be told apart, and a zoomed-out sheet of thousands of parts
// would spend its paint on them.
constexpr double kSketchPixels = 6.0;

// Below this scale the pin and label texts (13 to 15 pixels at full size) are under two pixels
// high and are left out.
constexpr double kTextDetail = 0.15;

void drawLines(QPainter* painter, const QList<QString>& lines, const QList<QRectF>& rects)
{
    // The loop stops at the shorter list, so a label whose lines or rectangles are empty draws
    // nothing.
    for (int i = 0; i < lines.size() && i < rects.size(); ++i) {
        if (!rects[i].isNull())
            drawOverbarTextInRect(painter, rects[i], Qt::AlignCenter, lines[i]);
    }
}

// Lines of a label at its own size, each centred in its rect, read upwards when `vertical`.
void drawStyledLines(QPainter* painter, const QList<QString>& lines, const QList<QRectF>& rects, bool vertical,
                     double pointSize)
{
    // The outer save and restore keep the label's own font size from leaking into whatever is
    // painted next.
    painter->save();
    QFont f = painter->font();
    f.setPointSizeF(pointSize);
    painter->setFont(f);
    for (int i = 0; i < lines.size() && i < rects.size(); ++i) {
        const QRectF& r = rects.at(i);
        if (!vertical) {
            drawOverbarTextInRect(painter, r, Qt::AlignCenter, lines.at(i));
            continue;
        }
        painter->save();
        painter->translate(r.center());
        painter->rotate(-90);
        // The painter now stands at the centre of the rectangle, turned a quarter to the left, so
        // width and height change places. A rectangle 10 wide and 40 high is passed as (-20, -5,
        // 40, 10), which after the turn covers the same area on the sheet.
        drawOverbarTextInRect(painter, QRectF(-r.height() / 2, -r.width() / 2, r.height(), r.width()), Qt::AlignCenter,
                              lines.at(i));
        painter->restore();
    }
    painter->restore();
}

} // namespace

void ComponentItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*)
{
    // This must come before paintSymbol is reached, since that method reads through m_symbol.
    if (m_retired)
        return;
    // The default selection frame is never drawn; the selected state picks the halo instead.
    const bool selected = option && (option->state & QStyle::State_Selected);
    const double detail = QStyleOptionGraphicsItem::levelOfDetailFromTransform(painter->worldTransform());
    // A bound symbol with an empty rectangle borrows the fallback body for the size test, yet is
    // still painted as a symbol above the limit.
    const QRectF body = m_symbol && !m_symbolRect.isEmpty() ? m_symbolRect : m_bodyRect;
    // The longer side decides, so a long thin part keeps its strokes even when its short side is
    // under the limit.
    if (detail * std::max(body.width(), body.height()) < kSketchPixels)
        paintSketch(painter, body, selected);
    else if (m_symbol)
        paintSymbol(painter, selected, detail >= kTextDetail);
    else
        paintFallback(painter, selected);
}

// Pin offsets are used as they are, without layoutTransform, so they must already include the
// part's rotation and mirror. Moving the painter by pos() is enough to turn them into scene
// points.
void ComponentItem::paintPinDots(QPainter* painter, const QRectF& sceneArea) const
{
    if (m_pinOffsets.isEmpty())
        return;
    // The test below looks at the centres of the dots, so the area is widened by the larger of the
    // dot radius and kNoConnectHalf, plus one unit for the outline. A dot centred just outside the
    // area still has its edge painted.
    const double reach = std::max(kPinDotRadius, kNoConnectHalf) + 1.0;
    // The area is moved into item coordinates once, rather than moving every pin into the scene.
    // Widening it also gives a size to an area that had none, which contains() needs in order to
    // match a point.
    const QRectF area = sceneArea.translated(-pos()).adjusted(-reach, -reach, reach, reach);
    painter->save();
    painter->translate(pos());
    QPen pen;
    pen.setCosmetic(true);
    pen.setWidth(1);
    // This is null when the item is in no scene or in one of another type; the colour then comes
    // from the net name alone.
    auto* sheet = qobject_cast<SchematicScene*>(scene());
    for (const PinOffset& pin : m_pinOffsets) {
        if (!area.contains(pin.offset))
            continue;
        const QColor c = sheetNetColorOf(sheet ? sheet->netColour(pin.net) : netColor(pin.net));
        pen.setColor(c.darker(140));
        painter->setPen(pen);
        painter->setBrush(QBrush(c, Qt::SolidPattern));
        painter->drawEllipse(pin.offset, kPinDotRadius, kPinDotRadius);
        // The mark is drawn after the dot so that it lies on top of it.
        if (pin.noConnect)
            drawNoConnectMark(painter, pin.offset, canvasColours().noConnect);
    }
    painter->restore();
}

void ComponentItem::paintSketch(QPainter* painter, const QRectF& body, bool selected)
{
    painter->save();
    // Painter operations apply to points in reverse order, so calling rotate before scale mirrors
    // a point first and then turns it, as layoutTransform does. Swapping the two calls would put a
    // mirrored part turned by 90 degrees the wrong way round.
    if (m_rotation != 0)
        painter->rotate(m_rotation);
    if (m_mirrored)
        painter->scale(-1, 1);
    QColor fill = classColor(m_class);
    fill.setAlpha(160);
    painter->fillRect(body, fill);
    painter->restore();
    if (selected) {
        painter->setPen(haloPen());
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(body);
    }
}

// Works in two frames. Fills, strokes and pin lines are painted with the painter turned and
// mirrored; after the restore, pin texts, net names, labels, highlight and halo are painted in
// plain item coordinates, with positions mapped through layoutTransform where they depend on the
// pins. Later steps cover earlier ones, so the order matters.
void ComponentItem::paintSymbol(QPainter* painter, bool selected, bool withTexts)
{
    const CanvasDisplayFlags& flags = canvasDisplayFlags();
    painter->save();
    if (m_rotation != 0)
        painter->rotate(m_rotation);
    if (m_mirrored)
        painter->scale(-1, 1);

    // Fills: background areas in the class colour, colour fills in their own colour on top.
    QPainterPath areaBackground, areaColour;
    // With the default odd-even rule, the overlap of two filled shapes would be left as a hole.
    areaBackground.setFillRule(Qt::WindingFill);
    areaColour.setFillRule(Qt::WindingFill);
    QColor colourFill;
    for (const SymbolPrimitive& p : m_unitPrimitives) {
        // A colour fill that is fully transparent is treated like a background fill and gets the
        // class colour.
        const bool defaultColourFill = p.fillType == SymbolPrimitive::FillColour && p.fillColour.alpha() <= 0;
        if (p.fillType == SymbolPrimitive::FillBackground || defaultColourFill) {
            areaBackground.addPath(primitiveFillPath(p));
        } else if (p.fillType == SymbolPrimitive::FillColour) {
            areaColour.addPath(primitiveFillPath(p));
            colourFill = p.fillColour;
        }
    }
    areaBackground = areaBackground.simplified();
    areaColour = areaColour.simplified();
    painter->setPen(Qt::NoPen);
    if (!areaColour.isEmpty())
        painter->fillPath(areaColour, colourFill);
    if (!areaBackground.isEmpty()) {
        QColor bg = classColor(m_class);
        bg.setAlpha(70);
        // The coloured areas are cut out of the background, because the translucent class colour
        // is painted after them and would otherwise tint them.
        painter->fillPath(areaColour.isEmpty() ? areaBackground : areaBackground.subtracted(areaColour), bg);
    }

    // Strokes.
    for (const SymbolPrimitive& p : m_unitPrimitives) {
        const QColor colour = strokeColourOf(p);
        // A width of zero or less stands for the default of 0.254 mm, which gives a pen of 2.54
        // units. The pen is not cosmetic, so strokes grow and shrink with the zoom.
        QPen pen(colour, (p.strokeWidth > 0 ? p.strokeWidth : 0.254) * 10.0);
        pen.setCosmetic(false);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        painter->setPen(pen);
        // Background and colour fills are already painted by now, so apart from the outline fill,
        // which takes the stroke colour, shapes are drawn here without a brush.
        if (p.fillType == SymbolPrimitive::FillOutline)
            painter->setBrush(QBrush(colour, Qt::SolidPattern));
        else
            painter->setBrush(Qt::NoBrush);
        const QList<QPointF>& pts = p.points;
        switch (p.kind) {
        case SymbolPrimitive::Rectangle:
            // Flipping y can leave the second corner above the first: (-1, -1) and (1, 1) give a
            // height of -20, which normalized() turns positive.
            if (pts.size() >= 2)
                painter->drawRect(QRectF(toItem(pts[0]), toItem(pts[1])).normalized());
            break;
        case SymbolPrimitive::Circle:
            if (!pts.isEmpty())
                painter->drawEllipse(toItem(pts[0]), p.radius * 10.0, p.radius * 10.0);
            break;
        case SymbolPrimitive::Arc:
            if (pts.size() >= 3)
                painter->drawPath(arcThroughPoints(toItem(pts[0]), toItem(pts[1]), toItem(pts[2])));
            break;
        case SymbolPrimitive::Text:
            if (!pts.isEmpty()) {
                QFont f = painter->font();
                f.setPointSizeF(7.62);
                painter->setFont(f);
                painter->drawText(toItem(pts[0]), p.text);
            }
            break;
        case SymbolPrimitive::Line:
        case SymbolPrimitive::Polyline:
            if (pts.size() >= 2) {
                QPolygonF poly;
                for (const QPointF& pt : pts)
                    poly << toItem(pt);
                // The range check depends on the order of the fill types in the enum. drawPolygon
                // also strokes the closing edge, so a filled outline is closed while an unfilled
                // one stays open between its last and first points.
                if (p.fillType >= SymbolPrimitive::FillOutline && p.fillType <= SymbolPrimitive::FillColour)
                    painter->drawPolygon(poly, Qt::OddEvenFill);
                else
                    painter->drawPolyline(poly);
            }
            break;
        default:
            break;
        }
    }

    // Pins.
    for (const SymbolPin& pin : m_unitPins) {
        if (!pin.visible)
            continue;
        const double a = qDegreesToRadians(double(pin.angle));
        // The pin's own point is its connection end, and the body end lies `length` away along the
        // angle. A pin at (0, 0) with length 2.54 ends at (25.4, 0) for angle 0, and at (0,
        // -25.4), upwards on screen, for angle 90.
        const QLineF line(toItem(pin.x, pin.y),
                          toItem(pin.x + pin.length * std::cos(a), pin.y + pin.length * std::sin(a)));
        paintPinGraphic(painter, line, pin.shape, 1.524, canvasColours().stroke, false, 10.0, QColor(220, 30, 30));
    }

    // From here on the painter is no longer turned, so positions taken from the symbol must be
    // mapped explicitly.
    painter->restore();

    // Besides the texts, this early return leaves out the label highlight; the halo is still drawn
    // so that a selection stays visible when zoomed out.
    if (!withTexts) {
        if (selected) {
            painter->setPen(haloPen());
            painter->setBrush(Qt::NoBrush);
            painter->drawPath(symbolOutline());
        }
        return;
    }

    // Pin texts are placed in item coordinates from where the turned symbol draws each pin, so
    // they always read left to right or bottom to top, whatever the rotation and mirror.
    const QTransform t = layoutTransform(m_rotation, m_mirrored);
    if (flags.showPinNumbers && !m_symbol->pinNumbersHidden) {
        painter->save();
        QFont f = painter->font();
        // The painter's scale applies to the pixel size too, so the text is 15 scene units high
        // and zooms with the sheet.
        f.setPixelSize(15);
        painter->setFont(f);
        QPen pen(canvasColours().pinNumbers);
        pen.setCosmetic(true);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        for (const SymbolPin& pin : m_unitPins) {
            if (!pin.visible || pin.number.isEmpty())
                continue;
            const double a = qDegreesToRadians(double(pin.angle));
            const QPointF middle =
                t.map(toItem(pin.x + std::cos(a) * pin.length / 2, pin.y + std::sin(a) * pin.length / 2));
            // Just above and right of the pin's middle.
            painter->drawText(middle + QPointF(2, -2), pin.number);
        }
        painter->restore();
    }

    if (flags.showPinNames && !m_symbol->pinNamesHidden) {
        painter->save();
        QFont f = painter->font();
        f.setPixelSize(13);
        painter->setFont(f);
        QPen pen(canvasColours().pinNames);
        pen.setCosmetic(true);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        const double off = m_symbol->pinNameOffset;
        const QFontMetricsF fm(f);
        const double h = fm.height();
        for (const SymbolPin& pin : m_unitPins) {
            // KiCad writes "~" for a pin without a name.
            if (!pin.visible || pin.name.isEmpty() || pin.name == QLatin1String("~"))
                continue;
            const double a = qDegreesToRadians(double(pin.angle));
            // The width is measured without the overbar markup, as the markup characters are not
            // drawn and would make the rectangle too wide.
            const double o = fm.horizontalAdvance(stripOverbarMarkup(pin.name));
            const QPointF connection = t.map(toItem(pin.x, pin.y));
            const QPointF bodyEnd = t.map(toItem(pin.x + pin.length * std::cos(a), pin.y + pin.length * std::sin(a)));
            // Direction from the connection into the body, as drawn.
            QPointF inward = bodyEnd - connection;
            if (inward.isNull()) {
                // A pin of no length still has its angle.
                inward = t.map(QPointF(std::cos(a), -std::sin(a)));
            }
            // The direction is judged as drawn, after rotation and mirror: a pin with angle 0 in a
            // symbol turned by 90 degrees counts as upright. A tie counts as horizontal.
            const bool horizontal = std::abs(inward.x()) >= std::abs(inward.y());
            painter->save();
            QRectF r;
            int align = 0;
            // A name offset of zero or less asks for names along the pins; a positive one is the
            // gap in millimetres between the pin's body end and its name.
            if (off <= 0) {
                // Along the pin, centred just above it (left of it for an upright pin).
                painter->translate((connection + bodyEnd) / 2);
                if (!horizontal)
                    painter->rotate(-90);
                // The bottom edge lies 1.5 units above the pin line, which keeps the text off the
                // stroke.
                r = QRectF(-o / 2, -1.5 - h, o, h);
                align = Qt::AlignHCenter | Qt::AlignBottom;
            } else {
                // Inside the body, beyond the pin's body end; an upright pin's name reads upwards.
                painter->translate(bodyEnd);
                // After the turn of an upright pin, the text's x axis points up the screen.
                const bool bodyAhead = horizontal ? inward.x() > 0 : inward.y() < 0;
                if (!horizontal)
                    painter->rotate(-90);
                // The text grows away from the pin in both cases. With an offset of 0.5 mm and a
                // name 30 units wide, a pin whose body lies ahead gets a rectangle from 5 to 35,
                // and one whose body lies behind gets -35 to -5, aligned to the edge nearest the
                // pin.
                if (bodyAhead) {
                    r = QRectF(off * 10.0, -h / 2, o, h);
                    align = Qt::AlignLeft | Qt::AlignVCenter;
                } else {
                    r = QRectF(-off * 10.0 - o, -h / 2, o, h);
                    align = Qt::AlignRight | Qt::AlignVCenter;
                }
            }
            drawOverbarTextInRect(painter, r, align, pin.name);
            painter->restore();
        }
        painter->restore();
    }

    paintNetNamesAtPins(painter);

    // Labels stay horizontal around the symbol as drawn.
    {
        QFont f = painter->font();
        f.setPointSizeF(10.8);
        painter->setFont(f);
        QColor colour = sheetReferenceColor(m_refdes);
        const auto it = m_symbol->properties.constFind(QStringLiteral("Value"));
        // A visible colour set on the symbol's Value property replaces the reference colour, and
        // the one pen serves both labels. A transparent colour counts as not set.
        if (it != m_symbol->properties.constEnd() && it->colourSet && it->colour.isValid() && it->colour.alpha() > 0)
            colour = readableOnPaper(it->colour);
        painter->setPen(colour);
        painter->setBrush(Qt::NoBrush);
        QList<QString> refLines, valLines;
        // Passing true leaves the lines of a hidden label empty, so the drawing below skips it.
        labelLines(true, &refLines, &valLines);
        QList<QRectF> refRects, valueRects;
        layoutLabels(&refRects, &valueRects);
        const auto draw = [&](ComponentLabel which, const QList<QString>& lines, const QList<QRectF>& rects) {
            if (const auto styled = styledLabel(which, lines))
                drawStyledLines(painter, lines, rects, styled->vertical, styled->pointSize);
            else
                drawLines(painter, lines, rects);
        };
        draw(ComponentLabel::Reference, refLines, refRects);
        draw(ComponentLabel::Value, valLines, valueRects);
    }

    if (m_refdesHighlighted || m_valueHighlighted) {
        QList<QRectF> refRects, valueRects;
        layoutLabels(&refRects, &valueRects);
        painter->setPen(labelHighlightPen());
        painter->setBrush(Qt::NoBrush);
        for (int k = 0; k < 2; ++k) {
            const bool on = k == 0 ? m_refdesHighlighted : m_valueHighlighted;
            const QList<QRectF>& rects = k == 0 ? refRects : valueRects;
            // A hidden label has no rectangles, and first() below needs at least one.
            if (!on || rects.isEmpty())
                continue;
            QRectF u = rects.first();
            for (const QRectF& r : rects)
                u = u.united(r);
            painter->drawRect(u.adjusted(-2, -2, 2, 2));
        }
    }

    if (selected) {
        painter->setPen(haloPen());
        painter->setBrush(Qt::NoBrush);
        painter->drawPath(symbolOutline());
    }
}

// Writes the net name beside a pin that nothing else on the sheet explains. The pin must match a
// component pin with a net, the net must be known and have its label switched on, and there must
// be no wire point, foreign pin end or net label at the spot. The name is then placed outside the
// body, on the side the pin points away to.
void ComponentItem::paintNetNamesAtPins(QPainter* painter)
{
    auto* s = qobject_cast<SchematicScene*>(scene());
    const Project* project = s ? s->project() : nullptr;
    // The index starts at -1 and is set from outside, so it is checked against the project's list
    // before use.
    if (!project || m_componentIndex < 0 || m_componentIndex >= project->components.size())
        return;
    const Component& comp = project->components[m_componentIndex];
    // A power port's value already names its net.
    if (isPowerClass(comp.cls) || isFlagClass(comp.cls))
        return;
    painter->save();
    QFont f = painter->font();
    f.setPointSizeF(8.1);
    painter->setFont(f);
    const QFontMetricsF fm(f);
    QPen pen(canvasColours().netNamesAtPins);
    pen.setCosmetic(true);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    const QTransform t = layoutTransform(m_rotation, m_mirrored);
    for (const SymbolPin& pin : m_unitPins) {
        const ComponentPin* own = nullptr;
        // Symbol pins and component pins are matched by number, and the first match wins.
        for (const ComponentPin& cp : comp.pins) {
            if (cp.number == pin.number) {
                own = &cp;
                break;
            }
        }
        if (!own || own->net.trimmed().isEmpty())
            continue;
        const int netIndex = s->netIndexOf(own->net);
        // A negative index means the net is not known and must be ruled out before nets is read.
        if (netIndex < 0 || !project->nets[netIndex].showLabel)
            continue;
        const QPointF p = t.map(toItem(pin.x, pin.y));
        // The item has no transform of its own, so adding pos() to an item point gives its scene
        // point.
        if (s->hasWirePointNear(p + pos(), 2.0) || otherPinEndsAt(p + pos()))
            continue;
        // The net's own label standing on this pin already names it there.
        const QPointF label = project->nets[netIndex].labelPos;
        // A label position of exactly (0, 0) counts as not placed; without this test a pin near
        // the scene origin would lose its name.
        if ((label.x() != 0.0 || label.y() != 0.0) &&
            std::hypot(label.x() - (p + pos()).x(), label.y() - (p + pos()).y()) <= 2.0)
            continue;
        const double a = qDegreesToRadians(double(pin.angle));
        // This is the direction from the body out through the connection end, the reverse of the
        // pin's angle with y pointing down. Subtracting the mapped origin leaves a pure direction.
        // For angle 0 in an unturned part it is (-10, 0), scaled below to (-1, 0).
        QPointF d = t.map(QPointF(-10.0 * std::cos(a), 10.0 * std::sin(a))) - t.map(QPointF());
        const double len = std::hypot(d.x(), d.y());
        if (len > 1e-6)
            d /= len;
        const double rw = fm.horizontalAdvance(own->net);
        const double h = fm.height();
        // The rectangle starts centred 3 units outside the pin and is then pushed outwards by half
        // its size, so that its near edge ends up 3 units away. For direction (-1, 0) and a name
        // 40 wide it spans -23 to 17 from the pin, and -43 to -3 after the shift. A diagonal
        // direction, about 0.7 each way, passes both tests and shifts on both axes.
        QRectF r(p.x() + 3 * d.x() - rw / 2, p.y() + 3 * d.y() - h / 2, rw, h);
        if (d.x() > 0.5)
            r.translate(rw / 2, 0);
        else if (d.x() < -0.5)
            r.translate(-rw / 2, 0);
        if (d.y() > 0.5)
            r.translate(0, h / 2);
        else if (d.y() < -0.5)
            r.translate(0, -h / 2);
        drawOverbarTextInRect(painter, r, Qt::AlignCenter, own->net);
    }
    painter->restore();
}

void ComponentItem::paintFallback(QPainter* painter, bool selected)
{
    painter->save();
    if (m_rotation != 0)
        painter->rotate(m_rotation);
    if (m_mirrored)
        painter->scale(-1, 1);
    const QColor cls = classColor(m_class);
    QPen border(cls.darker(160), 2);
    border.setCosmetic(true);
    painter->setPen(border);
    QColor fill = cls;
    fill.setAlpha(110);
    painter->setBrush(fill);
    painter->drawRect(m_bodyRect);

    // The box always shows both labels, whatever the display flags say.
    QFont f = painter->font();
    f.setPointSizeF(10.8);
    painter->setFont(f);
    painter->setPen(sheetReferenceColor(m_refdes));
    painter->setBrush(Qt::NoBrush);
    // A part without a reference shows "?" so that the box still has a reference line.
    const QList<QString> refLines{m_refdes.isEmpty() ? QStringLiteral("?") : displayRefdes()};
    const QList<QString> valLines = valueLines();
    const int free = int(TextAnchor::Free);
    // Labels on the same side are laid out as one block with the reference first, so the value's
    // lines take the next rectangles instead of landing on the same ones.
    if (m_refdesAnchor == m_valueAnchor) {
        const QList<QString> block = refLines + valLines;
        const QList<QRectF> rects = m_refdesAnchor == free ? freeLabelLineRects(m_refdesOffset, block)
                                                           : labelLineRects(m_bodyRect, m_refdesAnchor, block);
        drawLines(painter, block, rects);
    } else {
        drawLines(painter, refLines,
                  m_refdesAnchor == free ? freeLabelLineRects(m_refdesOffset, refLines)
                                         : labelLineRects(m_bodyRect, m_refdesAnchor, refLines));
        drawLines(painter, valLines,
                  m_valueAnchor == free ? freeLabelLineRects(m_valueOffset, valLines)
                                        : labelLineRects(m_bodyRect, m_valueAnchor, valLines));
    }
    // symbolOutline() is in item coordinates, so the turned frame must be dropped before the halo
    // is drawn.
    painter->restore();

    if (selected) {
        painter->setPen(haloPen());
        painter->setBrush(Qt::NoBrush);
        painter->drawPath(symbolOutline());
    }
}

bool ComponentItem::otherPinEndsAt(const QPointF& scenePoint) const
{
    const QGraphicsScene* s = scene();
    if (!s)
        return false;
    // Two pin ends meeting are joined there, like a pin on a wire: its net needs no name.
    const QRectF spot(scenePoint - QPointF(2.0, 2.0), QSizeF(4.0, 4.0));
    for (QGraphicsItem* it : s->items(spot, Qt::IntersectsItemBoundingRect)) {
        // The scene's search goes by bounding rectangles and may return wires, other kinds of item
        // or this part itself. The type check must come before the cast, and pinDotAt then tests
        // the actual pins rather than the whole bounds.
        if (it != this && it->type() == ComponentItem::Type && static_cast<ComponentItem*>(it)->pinDotAt(spot) >= 0)
            return true;
    }
    return false;
}
