/*
 * Works out the geometry of one component in a graphics scene: outline, hit shape, bounds, pin
 * positions and label boxes. Symbol data arrives in library millimetres, is converted to item
 * units, and is then mirrored and turned by layoutTransform; the item itself is placed by its
 * position, so pin and label offsets are plain scene directions from there. Setters announce a
 * geometry change before storing a value, and updateGeometry refreshes the data taken from the
 * symbol and marks the caches stale. Labels go from text to lines to rectangles along one path,
 * which both the bounds and the hit tests use.
 */
#include "componentitem.h"

#include "displayflags.h"
#include "itempainting.h"

#include "model/angles.h"
#include "model/component.h"

#include <QFont>
#include <QFontMetricsF>
#include <QtMath>

#include <algorithm>
#include <cmath>

namespace {

// Library millimetres (y up) to item units (0.1 mm, y down).
QPointF toItem(double x, double y)
{
    // For example, library (2.54, 1.27) becomes (25.4, -12.7).
    return QPointF(x * 10.0, -y * 10.0);
}

QPointF toItem(const QPointF& p)
{
    return toItem(p.x(), p.y());
}

// Connection point and body end of a library pin, item coordinates.
QLineF pinLine(const SymbolPin& pin)
{
    // The angle is applied in library space, before y is flipped, so it runs counterclockwise on
    // screen. A pin at the origin with angle 90 and length 2.54 ends at item (0, -25.4), which is
    // straight up.
    const double a = qDegreesToRadians(double(pin.angle));
    return QLineF(toItem(pin.x, pin.y), toItem(pin.x + pin.length * std::cos(a), pin.y + pin.length * std::sin(a)));
}

// Height of one plain label line in item units; styled labels scale it along with their text size.
constexpr double kLineHeight = 18.0;

// Labels show at most this much of their text: laying out a value of millions of characters
// (from a hostile or broken file) would take the text engine minutes on every repaint. The
// document keeps the whole text.
constexpr qsizetype kMaxShownLabelChars = 256;
// Limits the lines as well, since a short text made mostly of separators could still give hundreds
// of label rectangles.
constexpr qsizetype kMaxShownLabelLines = 16;

QString shownLabelText(const QString& text)
{
    if (text.size() <= kMaxShownLabelChars)
        return text;
    // 255 characters plus the ellipsis, so the result is exactly as long as the limit.
    return text.left(kMaxShownLabelChars - 1) + QChar(0x2026);
}

// Width of one label line: its advance without overbar markup in the application font at
// 10.8 points, plus padding, at least 28.
double lineWidth(const QString& line)
{
    // Built on the first call and kept, because measuring runs for every label line. A global
    // would be built before the application object exists, which fonts need.
    static QFont font = [] {
        QFont f;
        f.setPointSizeF(10.8);
        return f;
    }();
    static QFontMetricsF metrics(font);
    // The application font may change after start-up; measure with the current one then.
    QFont current;
    current.setPointSizeF(10.8);
    if (current != font) {
        font = current;
        metrics = QFontMetricsF(font);
    }
    // An advance of 40 gives 50, while one of 12 gives 22 and is raised to 28, so short or empty
    // lines still leave something to click.
    return std::max(metrics.horizontalAdvance(stripOverbarMarkup(line)) + 10.0, 28.0);
}

// Rectangles without area are skipped, such as the null ones labelLineRects gives for a side it
// does not know; they would otherwise pull the union towards the origin.
void appendNonEmpty(QRectF* united, const QList<QRectF>& rects)
{
    for (const QRectF& r : rects) {
        if (!r.isEmpty())
            *united = united->isNull() ? r : united->united(r);
    }
}

} // namespace

// QTransform applies the operation added last first, so a point is mirrored in the part's own
// frame and then turned. With rotation 90 and mirroring, (10, 0) goes to (-10, 0) and then to (0,
// -10); in the other order it would end at (0, 10).
QTransform layoutTransform(int rotation, bool mirrored)
{
    QTransform t;
    if (rotation != 0)
        t.rotate(rotation);
    if (mirrored)
        t.scale(-1, 1);
    return t;
}

// The result is in item units before rotation and mirroring, which callers apply themselves. The
// fallback serves both a missing symbol and a unit whose bounds are empty.
QRectF symbolBoundsInScene(const SymbolDef* symbol, const QRectF& fallback, int unit, int bodyStyle)
{
    if (symbol) {
        const QRectF b = symbol->boundingRectForUnit(unit, bodyStyle);
        // Flipping y swaps top and bottom: library y from -1 to 3 becomes 10 to -30, a negative
        // height, which normalized() turns into -30 to 10.
        if (!b.isEmpty())
            return QRectF(toItem(b.left(), b.top()), toItem(b.right(), b.bottom())).normalized();
    }
    return fallback;
}

QPainterPath arcThroughPoints(const QPointF& start, const QPointF& mid, const QPointF& end)
{
    QPainterPath path;
    // Four times the signed area of the triangle through the points. It divides the centre
    // formulas below, so it must not be near zero.
    const double d =
        2.0 * ((end.y() - start.y()) * mid.x() + (mid.y() - end.y()) * start.x() + (start.y() - mid.y()) * end.x());
    // Points on one line, or coinciding points, have no circle through them. A straight line from
    // start to end stands in, and the middle point is dropped.
    if (std::abs(d) <= 1e-12) {
        path.moveTo(start);
        path.lineTo(end);
        return path;
    }
    const double s2 = start.x() * start.x() + start.y() * start.y();
    const double m2 = mid.x() * mid.x() + mid.y() * mid.y();
    const double e2 = end.x() * end.x() + end.y() * end.y();
    const double cx = (s2 * (mid.y() - end.y()) + m2 * (end.y() - start.y()) + e2 * (start.y() - mid.y())) / d;
    const double cy = (s2 * (end.x() - mid.x()) + m2 * (start.x() - end.x()) + e2 * (mid.x() - start.x())) / d;
    const QPointF c(cx, cy);
    const double rho = QLineF(c, start).length();
    const QRectF square(cx - rho, cy - rho, 2 * rho, 2 * rho);
    // Painter path angles run counterclockwise with y up, while item y points down, hence the
    // minus sign.
    auto angleOf = [&](const QPointF& p) { return qRadiansToDegrees(std::atan2(-(p.y() - cy), p.x() - cx)); };
    const double as = angleOf(start);
    // Both angles are counted counterclockwise from the start, and the middle point decides the
    // direction. With start (10, 0) and end (-10, 0) the sweep is 180; a middle at (0, -10) lies
    // at 90, so 180 is kept, while one at (0, 10) lies at 270, past the end, so the arc runs -180
    // the other way.
    const double sweep = normalizedDegrees(angleOf(end) - as);
    const double m = normalizedDegrees(angleOf(mid) - as);
    path.arcMoveTo(square, as);
    path.arcTo(square, as, m <= sweep ? sweep : sweep - 360.0);
    return path;
}

// The area to fill, in item units and not yet turned or mirrored. It differs from symbolOutline in
// closing open shapes; too few points or an unknown kind give an empty path.
QPainterPath primitiveFillPath(const SymbolPrimitive& primitive)
{
    QPainterPath path;
    const QList<QPointF>& pts = primitive.points;
    switch (primitive.kind) {
    case SymbolPrimitive::Line:
    case SymbolPrimitive::Polyline:
        if (pts.size() >= 2) {
            QPolygonF poly;
            for (const QPointF& p : pts)
                poly << toItem(p);
            path.addPolygon(poly);
            path.closeSubpath();
        }
        break;
    case SymbolPrimitive::Rectangle:
        if (pts.size() >= 2)
            path.addRect(QRectF(toItem(pts[0]), toItem(pts[1])).normalized());
        break;
    case SymbolPrimitive::Circle:
        if (!pts.isEmpty())
            path.addEllipse(toItem(pts[0]), primitive.radius * 10.0, primitive.radius * 10.0);
        break;
    case SymbolPrimitive::Arc:
        if (pts.size() >= 3) {
            path = arcThroughPoints(toItem(pts[0]), toItem(pts[1]), toItem(pts[2]));
            // Closing joins the ends by a straight chord, so the filled area is the segment
            // between arc and chord, not a pie slice.
            path.closeSubpath();
        }
        break;
    default:
        break;
    }
    return path;
}

// Both separators count and empty lines are kept: "10k||5%" gives "10k", "" and "5%". There is at
// least one line in the result, and valueLines relies on that when it reads the first.
QList<QString> splitValueLines(const QString& text)
{
    if (text.isEmpty())
        return {QString()};
    QList<QString> lines;
    QString current;
    for (const QChar ch : text) {
        if (ch == QLatin1Char('|') || ch == QLatin1Char('\n')) {
            lines.append(current);
            current.clear();
        } else {
            current.append(ch);
        }
    }
    lines.append(current);
    return lines;
}

// The centre belongs to the first line, not to the block, so adding lines leaves the first in
// place. Around y = 0, two lines span -9 to 9 and 9 to 27.
QList<QRectF> freeLabelLineRects(const QPointF& centre, const QList<QString>& lines)
{
    QList<QRectF> rects;
    rects.reserve(lines.size());
    for (int i = 0; i < lines.size(); ++i) {
        const double w = lineWidth(lines[i]);
        rects.append(QRectF(centre.x() - w / 2, centre.y() - 9 + i * kLineHeight, w, kLineHeight));
    }
    return rects;
}

// ---------------------------------------------------------------------------------------------

ComponentItem::ComponentItem(const Component& c, QGraphicsItem* parent)
    : QGraphicsItem(parent)
    , m_refdes(c.refdes)
    , m_value(c.value)
    , m_voltage(c.voltage)
    , m_class(c.cls)
    , m_mirrored(c.mirrored)
    , m_refdesAnchor(int(c.refdesAnchor))
    , m_valueAnchor(int(c.valueAnchor))
    , m_refdesOffset(c.refdesOffset)
    , m_valueOffset(c.valueOffset)
    , m_showRefdes(c.showRefdes)
    , m_showValue(c.showValue)
    , m_refdesText(c.refdesText)
    , m_valueText(c.valueText)
    , m_labelDistance(c.labelDistanceMm)
    , m_unit(c.unit < 1 ? 1 : c.unit)
    , m_bodyStyle(c.bodyStyle < 1 ? 1 : c.bodyStyle)
{
    m_rotation = normalizedDegrees(c.rotation);
    m_pinOffsets.reserve(c.pins.size());
    // Offsets are taken from the wire positions, which are scene coordinates, so they are used
    // without layoutTransform. Turning or mirroring the item does not move them; new ones have to
    // come through setPinOffsets.
    for (const ComponentPin& pin : c.pins)
        m_pinOffsets.append({pin.number, pin.wireXy - c.xy, pin.net, pin.noConnect});
    setPos(c.xy);
    setFlag(QGraphicsItem::ItemIsSelectable, true);
    // Qt's own dragging is switched off, so the position changes only through explicit calls.
    setFlag(QGraphicsItem::ItemIsMovable, false);
    setZValue(1);

    // Small or empty boxes grow to 24 in each direction and are centred on the item position: 10
    // by 60 becomes 24 by 60.
    const double w = std::max(c.rawBbox.width(), 24.0);
    const double h = std::max(c.rawBbox.height(), 24.0);
    m_bodyRect = QRectF(-w / 2, -h / 2, w, h);
    const double lw = std::max(80.0, w);
    // Room for a label 4 units above the body. With a body of height 24 the top is at -12, so the
    // strip runs from -34 to -16.
    m_labelStrip = QRectF(-lw / 2, m_bodyRect.top() - 18 - 4, lw, 18);
    rebuildToolTip();
}

ComponentItem::~ComponentItem() = default;

// Gives, for instance, "R1 (10k)  [R]", leaving out an empty value or class. Each part is
// shortened separately, so one huge text cannot push out the others.
void ComponentItem::rebuildToolTip()
{
    QString tip = shownLabelText(m_refdes);
    if (!m_value.isEmpty())
        tip += QStringLiteral(" (") + shownLabelText(m_value) + QLatin1Char(')');
    if (!m_class.isEmpty())
        tip += QStringLiteral("  [") + shownLabelText(m_class) + QLatin1Char(']');
    setToolTip(tip);
}

void ComponentItem::geometryWillChange()
{
    // The scene has to hear of the change while the old bounds still apply. The dirty flag follows
    // afterwards: set earlier, a boundingRect call from inside this one could rebuild the cache
    // from old values and clear the flag again.
    prepareGeometryChange();
    m_boundsDirty = true;
}

void ComponentItem::setRefdes(const QString& refdes)
{
    // The extra true is passed for the reference, value and class, which are the fields
    // rebuildToolTip reads; setVoltage leaves it out.
    setLabelField(m_refdes, refdes, true);
}

void ComponentItem::setValue(const QString& value)
{
    setLabelField(m_value, value, true);
}

void ComponentItem::setVoltage(const QString& voltage)
{
    setLabelField(m_voltage, voltage);
}

void ComponentItem::setClass(const QString& cls)
{
    setLabelField(m_class, cls, true);
}

void ComponentItem::setRotation(int degrees)
{
    geometryWillChange();
    m_rotation = normalizedDegrees(degrees);
    // Needed although the symbol is the same, because the cached outline is stored already turned.
    updateGeometry();
    update();
}

void ComponentItem::setMirrored(bool mirrored)
{
    geometryWillChange();
    m_mirrored = mirrored;
    updateGeometry();
    update();
}

void ComponentItem::setSymbol(const SymbolDef* symbol)
{
    geometryWillChange();
    // Later calls read the symbol through this pointer, so it must stay valid until another is
    // set. Null returns the item to its plain body rectangle.
    m_symbol = symbol;
    updateGeometry();
    update();
}

void ComponentItem::setUnitAndBodyStyle(int unit, int bodyStyle)
{
    // Values below 1 count as 1, as in the constructor, so switching from 1 to 0 is no change and
    // skips the rebuild.
    const int u = unit <= 0 ? 1 : unit;
    const int b = bodyStyle <= 0 ? 1 : bodyStyle;
    if (u == m_unit && b == m_bodyStyle)
        return;
    geometryWillChange();
    m_unit = u;
    m_bodyStyle = b;
    updateGeometry();
    update();
}

void ComponentItem::setRefdesAnchor(int anchor)
{
    setLabelField(m_refdesAnchor, anchor);
}

void ComponentItem::setValueAnchor(int anchor)
{
    setLabelField(m_valueAnchor, anchor);
}

void ComponentItem::setRefdesOffset(const QPointF& offset)
{
    // The offset affects the layout only while the matching anchor is Free; other anchors place
    // the label around the body.
    setLabelField(m_refdesOffset, offset);
}

void ComponentItem::setValueOffset(const QPointF& offset)
{
    setLabelField(m_valueOffset, offset);
}

void ComponentItem::setShowRefdes(bool show)
{
    setLabelField(m_showRefdes, show);
}

void ComponentItem::setShowValue(bool show)
{
    setLabelField(m_showValue, show);
}

void ComponentItem::setFieldTexts(const FieldText& refdes, const FieldText& value)
{
    setLabelField(m_refdesText, refdes);
    setLabelField(m_valueText, value);
}

// Size, direction and line boxes of a label with its own text settings. It gives nothing for
// default settings, an anchored label or no lines, and layoutLines then keeps the plain
// rectangles.
std::optional<ComponentItem::StyledLabel> ComponentItem::styledLabel(ComponentLabel which,
                                                                     const QList<QString>& lines) const
{
    const bool reference = which == ComponentLabel::Reference;
    const FieldText& text = reference ? m_refdesText : m_valueText;
    const int anchor = reference ? m_refdesAnchor : m_valueAnchor;
    if (text.isDefault() || anchor != int(TextAnchor::Free) || lines.isEmpty())
        return std::nullopt;
    // The plain labels are 10.8 points for KiCad's 1.27 mm; a size past what reads is held.
    const double scale = std::clamp(text.heightMm / 1.27, 0.05, 40.0);
    StyledLabel label;
    // A text height of 2.54 mm gives scale 2, so 21.6 points and a line height of 36.
    label.pointSize = 10.8 * scale;
    QFont font;
    font.setPointSizeF(label.pointSize);
    const QFontMetricsF metrics(font);
    double width = 0.0;
    for (const QString& line : lines)
        width = std::max(width, metrics.horizontalAdvance(stripOverbarMarkup(line)));
    const double lineHeight = kLineHeight * scale;
    const double height = lineHeight * lines.size();

    // The box in the part's own frame, around the label's place there: KiCad lays out the text
    // by its angle and justification before it turns the part.
    const QTransform turn = layoutTransform(m_rotation, m_mirrored);
    // The offset is stored as seen in the scene, so the turn is undone first. The inverse exists,
    // since the transform only turns and mirrors.
    const QPointF place = turn.inverted().map(reference ? m_refdesOffset : m_valueOffset);
    const bool ownVertical = normalizedDegrees(text.angle) % 180 == 90;
    const QStringList words = text.justify.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const auto span = [](double at, double size, bool toStart, bool toEnd) {
        // toStart: the place is where the text starts; toEnd: where it ends; else its middle.
        return toStart ? std::pair{at, at + size}
            : toEnd    ? std::pair{at - size, at}
                       : std::pair{at - size / 2, at + size / 2};
    };
    // With the place at 100 and a width of 40, "left" gives 100 to 140, "right" 60 to 100, and
    // neither word centres the text at 80 to 120.
    const bool left = words.contains(QStringLiteral("left"));
    const bool right = words.contains(QStringLiteral("right"));
    const bool top = words.contains(QStringLiteral("top"));
    const bool bottom = words.contains(QStringLiteral("bottom"));
    QRectF box;
    if (!ownVertical) {
        const auto [x0, x1] = span(place.x(), width, left, right);
        const auto [y0, y1] = span(place.y(), height, top, bottom);
        box = QRectF(QPointF(x0, y0), QPointF(x1, y1));
    } else {
        // Read upwards: the text runs towards -y and its top faces -x.
        const auto [y0, y1] = span(place.y(), width, right, left);
        // The start of upward text is its lower end, so above "left" makes the box end at the
        // place and reach up from it. Across the text, "top" makes the box begin at the place and
        // extend towards +x.
        const auto [x0, x1] = span(place.x(), height, top, bottom);
        box = QRectF(QPointF(x0, y0), QPointF(x1, y1));
    }
    // Back to the turned frame in which the other label rectangles lie. mapRect returns an upright
    // rectangle with positive size, also after mirroring.
    box = turn.mapRect(box);
    // KiCad reads a field upwards when its angle and the part's quarter turns make it so.
    label.vertical = ownVertical != (m_rotation % 180 == 90);
    // Lines of vertical text are columns from left to right, one line height wide; lines of level
    // text are rows from top to bottom.
    for (int i = 0; i < lines.size(); ++i) {
        if (label.vertical)
            label.rects.append(QRectF(box.left() + i * lineHeight, box.top(), lineHeight, box.height()));
        else
            label.rects.append(QRectF(box.left(), box.top() + i * lineHeight, box.width(), lineHeight));
    }
    return label;
}

void ComponentItem::setLabelDistance(double mm)
{
    // qFuzzyCompare is of no use when one side is zero, so both are shifted by one first.
    if (qFuzzyCompare(1.0 + m_labelDistance, 1.0 + mm))
        return;
    geometryWillChange();
    m_labelDistance = mm;
    update();
}

void ComponentItem::setPinOffsets(const QList<PinOffset>& offsets)
{
    // Pin dots are part of the bounds, so new offsets count as a geometry change. The symbol data
    // does not depend on them and is left as it is.
    geometryWillChange();
    m_pinOffsets = offsets;
    update();
}

// Writes the same three fields as setSelectedLabels, so whichever is called last decides the
// highlight. Highlighting does not alter the bounds, so a repaint is enough.
void ComponentItem::setHoveredLabel(std::optional<ComponentLabel> which)
{
    const bool ref = which == ComponentLabel::Reference;
    const bool val = which == ComponentLabel::Value;
    if (which == m_activeLabel && ref == m_refdesHighlighted && val == m_valueHighlighted)
        return;
    m_activeLabel = which;
    m_refdesHighlighted = ref;
    m_valueHighlighted = val;
    update();
}

void ComponentItem::setSelectedLabels(bool refdes, bool value)
{
    std::optional<ComponentLabel> active;
    // One label can be active at a time. With both selected both are highlighted but none is
    // active; with just the reference selected, it is active too.
    if (refdes != value)
        active = refdes ? ComponentLabel::Reference : ComponentLabel::Value;
    if (refdes == m_refdesHighlighted && value == m_valueHighlighted && active == m_activeLabel)
        return;
    m_refdesHighlighted = refdes;
    m_valueHighlighted = value;
    m_activeLabel = active;
    update();
}

// Has to run after the new symbol, unit or rotation is stored, since it reads those fields. The
// primitives and pins it keeps serve the outline, the hit shape and the pin lookup.
void ComponentItem::updateGeometry()
{
    m_outlineDirty = true;
    m_boundsDirty = true;
    if (m_symbol) {
        m_unitPrimitives = m_symbol->primitivesForUnit(m_unit, m_bodyStyle);
        m_unitPins = m_symbol->pinsForUnit(m_unit, m_bodyStyle);
        const QRectF b = symbolBounds(m_unitPrimitives, m_unitPins);
        // The margin is 8 on three sides and 30 on top. A symbol from -50 to 50 in both directions
        // gives -58 to 58 across and -80 to 58 down.
        if (!b.isEmpty())
            m_symbolRect =
                QRectF(toItem(b.left(), b.top()), toItem(b.right(), b.bottom())).normalized().adjusted(-8, -30, 8, 8);
        else
            m_symbolRect = QRectF();
    } else {
        m_symbolRect = QRectF();
        m_unitPrimitives.clear();
        m_unitPins.clear();
    }
}

QRectF ComponentItem::boundingRect() const
{
    // The scene asks for the bounds very often, while the label layout has to measure text, so the
    // result is kept until geometryWillChange or updateGeometry marks it stale.
    if (!m_boundsDirty)
        return m_boundsCache;
    QRectF r;
    if (!m_symbol) {
        r = m_bodyRect.united(m_labelStrip);
        appendNonEmpty(&r, labelBounds(m_bodyRect));
    } else {
        // A square around the origin that reaches the farthest edge covers the symbol in each
        // quarter turn and mirrored. For edges at -58, -80, 58 and 58, d is 80 and the square runs
        // from -80 to 80.
        const double d = std::max({std::abs(m_symbolRect.left()), std::abs(m_symbolRect.top()),
                                   std::abs(m_symbolRect.right()), std::abs(m_symbolRect.bottom())});
        r = QRectF(-d, -d, 2 * d, 2 * d);
        appendNonEmpty(&r, labelBounds(labelAnchorRect()));
    }
    // Half the size of the larger of the two pin marks plus one unit, so either mark fits at each
    // pin.
    const double reach = std::max(kPinDotRadius, kNoConnectHalf) + 1.0;
    for (const PinOffset& pin : m_pinOffsets)
        r = r.united(QRectF(pin.offset.x() - reach, pin.offset.y() - reach, 2 * reach, 2 * reach));
    m_boundsCache = r.adjusted(-12, -12, 12, 12);
    m_boundsDirty = false;
    return m_boundsCache;
}

QPainterPath ComponentItem::shape() const
{
    QPainterPath path;
    // Body and pin rectangles overlap; winding fill keeps the overlaps inside the shape.
    path.setFillRule(Qt::WindingFill);
    const QRectF body = symbolBoundsInScene(m_symbol, m_bodyRect, m_unit, m_bodyStyle);
    if (!body.isEmpty())
        path.addRect(body);
    if (m_symbol) {
        for (const SymbolPin& pin : m_unitPins) {
            // Hidden pins add nothing to the clickable area, just as they are left out of the
            // outline.
            if (!pin.visible)
                continue;
            const QLineF l = pinLine(pin);
            // A level or upright pin line has a rectangle without area, so it is widened by 2 on
            // each side to a band 4 units wide that can be hit.
            path.addRect(QRectF(l.p1(), l.p2()).normalized().adjusted(-2, -2, 2, 2));
        }
    }
    const QTransform t = layoutTransform(m_rotation, m_mirrored);
    return t.isIdentity() ? path : t.map(path);
}

// Stroke path of the symbol with its visible pins. Unlike the fill path it leaves polylines and
// arcs open, and it is cached in its turned and mirrored form.
QPainterPath ComponentItem::symbolOutline() const
{
    if (!m_outlineDirty)
        return m_outline;
    QPainterPath path;
    if (m_symbol) {
        for (const SymbolPrimitive& p : m_unitPrimitives) {
            const QList<QPointF>& pts = p.points;
            switch (p.kind) {
            case SymbolPrimitive::Line:
            case SymbolPrimitive::Polyline:
                if (pts.size() >= 2) {
                    path.moveTo(toItem(pts[0]));
                    for (int i = 1; i < pts.size(); ++i)
                        path.lineTo(toItem(pts[i]));
                }
                break;
            case SymbolPrimitive::Rectangle:
                if (pts.size() >= 2)
                    path.addRect(QRectF(toItem(pts[0]), toItem(pts[1])).normalized());
                break;
            case SymbolPrimitive::Circle:
                if (!pts.isEmpty())
                    path.addEllipse(toItem(pts[0]), p.radius * 10.0, p.radius * 10.0);
                break;
            case SymbolPrimitive::Arc:
                if (pts.size() >= 3)
                    path.addPath(arcThroughPoints(toItem(pts[0]), toItem(pts[1]), toItem(pts[2])));
                break;
            default:
                break;
            }
        }
        for (const SymbolPin& pin : m_unitPins) {
            if (!pin.visible)
                continue;
            const QLineF l = pinLine(pin);
            path.moveTo(l.p1());
            path.lineTo(l.p2());
        }
        // A unit without anything drawable falls back to its bounds or the body rectangle, so it
        // still has an outline.
        if (path.isEmpty()) {
            const QRectF r = symbolBoundsInScene(m_symbol, m_bodyRect, m_unit, m_bodyStyle);
            if (!r.isEmpty())
                path.addRect(r);
        }
    } else if (!m_bodyRect.isEmpty()) {
        path.addRect(m_bodyRect);
    }
    const QTransform t = layoutTransform(m_rotation, m_mirrored);
    m_outline = t.isIdentity() ? path : t.map(path);
    m_outlineDirty = false;
    return m_outline;
}

// Symbol pins come first, since they follow the current rotation, and hidden ones count too. The
// stored offsets serve numbers the unit does not have. The first match wins, and out is left
// untouched when the result is false.
bool ComponentItem::pinScenePos(const QString& number, QPointF* out) const
{
    if (!out)
        return false;
    if (m_symbol) {
        for (const SymbolPin& pin : m_unitPins) {
            if (pin.number == number) {
                *out = layoutTransform(m_rotation, m_mirrored).map(toItem(pin.x, pin.y)) + pos();
                return true;
            }
        }
    }
    for (const PinOffset& po : m_pinOffsets) {
        if (po.number == number) {
            *out = pos() + po.offset;
            return true;
        }
    }
    return false;
}

int ComponentItem::pinDotAt(const QRectF& sceneArea) const
{
    const double reach = kPinDotRadius + 1.0;
    // The item position is taken off the area once, instead of being added to each pin offset.
    const QRectF area = sceneArea.normalized().translated(-pos());
    for (qsizetype i = 0; i < m_pinOffsets.size(); ++i) {
        const QPointF& at = m_pinOffsets[i].offset;
        // Compared by hand because QRectF::intersects is false for a rectangle without area, and a
        // single point must still hit a dot. When dots overlap, the lowest index is returned.
        if (area.left() <= at.x() + reach && area.right() >= at.x() - reach && area.top() <= at.y() + reach &&
            area.bottom() >= at.y() - reach)
            return int(i);
    }
    return -1;
}

QString ComponentItem::pinToolTip(int index) const
{
    // Also takes the -1 that pinDotAt returns for no hit, and answers with an empty text.
    if (index < 0 || index >= m_pinOffsets.size())
        return QString();
    const PinOffset& pin = m_pinOffsets[index];
    // Gives "U1.3 = GND", or "U1.3 = (unassigned)" without a net. Passing the three texts in one
    // arg call keeps a "%2" inside a name from being replaced.
    return QStringLiteral("%1.%2 = %3")
        .arg(m_refdes, pin.number, pin.net.isEmpty() ? QStringLiteral("(unassigned)") : pin.net);
}

QString ComponentItem::displayRefdes() const
{
    // Parts with several units get a letter: unit 2 of U1 shows as "U1B". After Z the letters
    // begin again, so unit 27 shows A.
    if (m_symbol && m_symbol->unitCount > 1 && m_unit >= 1)
        return shownLabelText(m_refdes) + QChar(QLatin1Char('A').unicode() + (m_unit - 1) % 26);
    return shownLabelText(m_refdes);
}

QList<QString> ComponentItem::valueLines() const
{
    // Shortened before splitting, so the number of pieces is limited however long the value is.
    QList<QString> lines = splitValueLines(shownLabelText(m_value));
    if (lines.size() > kMaxShownLabelLines) {
        lines.resize(kMaxShownLabelLines);
        // The sixteenth line becomes the ellipsis, leaving 15 lines of text. The voltage below may
        // still add one more.
        lines.last() = QString(QChar(0x2026));
    }
    QString v = shownLabelText(m_voltage.trimmed());
    if (!v.isEmpty() && m_symbol) {
        const auto it = m_symbol->properties.constFind(QStringLiteral("Voltage"));
        // A symbol that marks its "Voltage" property as hidden suppresses the voltage line;
        // without a symbol or that property the voltage is shown.
        if (it != m_symbol->properties.constEnd() && it->hidden)
            v.clear();
    }
    if (!v.isEmpty()) {
        // The voltage takes the place of an empty value, so no blank line stands above it: "" with
        // "5V" gives one line, "10k" with "5V" gives two.
        if (lines.size() == 1 && lines.first().isEmpty())
            lines.first() = v;
        else
            lines.append(v);
    }
    return lines;
}

QRectF ComponentItem::labelAnchorRect() const
{
    const QRectF bounds = symbolBoundsInScene(m_symbol, m_bodyRect, m_unit, m_bodyStyle);
    // Around a symbol as it is drawn: after a quarter turn its bounds are turned too, and
    // labels left on the unturned bounds would sit on its pins.
    if (!m_symbol)
        return bounds;
    return layoutTransform(m_rotation, m_mirrored).mapRect(bounds);
}

double ComponentItem::labelGap() const
{
    // In item units, at 5 per unit of distance: 2 gives 10. Zero and negative distances give 5,
    // the same as a distance of 1.
    return m_labelDistance > 0 ? m_labelDistance * 5.0 : 5.0;
}

QList<QRectF> ComponentItem::labelLineRects(const QRectF& a, int side, const QList<QString>& lines) const
{
    QList<QRectF> rects;
    rects.reserve(lines.size());
    const double g = labelGap();
    const int n = int(lines.size());
    const QPointF c = a.center();
    for (int i = 0; i < n; ++i) {
        const double w = lineWidth(lines[i]);
        double x = 0, y = 0;
        // Sides 0 and 1 are left and right, with the block centred in height; 2 and 3 are above
        // and below, with each line centred. Above a body whose top is at -50, with a gap of 5,
        // two lines start at -91 and -73, and the last ends at -55.
        switch (side) {
        case 0:
            x = a.left() - g - w;
            y = c.y() - n * kLineHeight / 2 + i * kLineHeight;
            break;
        case 1:
            x = a.right() + g;
            y = c.y() - n * kLineHeight / 2 + i * kLineHeight;
            break;
        case 2:
            x = c.x() - w / 2;
            y = a.top() - g - (n - i) * kLineHeight;
            break;
        case 3:
            x = c.x() - w / 2;
            y = a.bottom() + g + i * kLineHeight;
            break;
        default:
            // A null rectangle keeps one entry per line, because layoutLines splits the list by
            // line counts.
            rects.append(QRectF());
            continue;
        }
        rects.append(QRectF(x, y, w, kLineHeight));
    }
    return rects;
}

// With honourVisibility set, a label needs both the canvas-wide flag and the item's own; without
// it, lines are given as if both labels were shown.
void ComponentItem::labelLines(bool honourVisibility, QList<QString>* refLines, QList<QString>* valLines) const
{
    const CanvasDisplayFlags& flags = canvasDisplayFlags();
    refLines->clear();
    valLines->clear();
    if (!honourVisibility || (flags.showValueLabels && m_showValue))
        *valLines = valueLines();
    // A missing reference shows as "?", so the label can still be seen and clicked.
    if (!honourVisibility || (flags.showRefdesLabels && m_showRefdes))
        refLines->append(m_refdes.isEmpty() ? QStringLiteral("?") : displayRefdes());
}

void ComponentItem::layoutLines(const QRectF& a, const QList<QString>& refLines, const QList<QString>& valLines,
                                QList<QRectF>* refRects, QList<QRectF>* valueRects) const
{
    const int free = int(TextAnchor::Free);
    // Labels on the same side are laid out as one block, reference lines first; laid out
    // separately they would cover each other. Returning here skips no styling, since styled labels
    // need a Free anchor.
    if (m_refdesAnchor == m_valueAnchor && m_refdesAnchor != free) {
        const QList<QRectF> block = labelLineRects(a, m_refdesAnchor, refLines + valLines);
        *refRects = block.mid(0, refLines.size());
        *valueRects = block.mid(refLines.size());
        return;
    }
    *refRects = m_refdesAnchor == free ? freeLabelLineRects(m_refdesOffset, refLines)
                                       : labelLineRects(a, m_refdesAnchor, refLines);
    *valueRects = m_valueAnchor == free ? freeLabelLineRects(m_valueOffset, valLines)
                                        : labelLineRects(a, m_valueAnchor, valLines);
    // Replaces the plain rectangles when the label has its own text settings; otherwise those
    // computed above stay.
    if (const auto styled = styledLabel(ComponentLabel::Reference, refLines))
        *refRects = styled->rects;
    if (const auto styled = styledLabel(ComponentLabel::Value, valLines))
        *valueRects = styled->rects;
}

// Rectangles of the labels now shown, relative to the item position. Either output may be null if
// the caller needs only the other, and a hidden label gives an empty list.
void ComponentItem::layoutLabels(QList<QRectF>* refdesRects, QList<QRectF>* valueRects) const
{
    if (refdesRects)
        refdesRects->clear();
    if (valueRects)
        valueRects->clear();
    QList<QString> refLines, valLines;
    labelLines(true, &refLines, &valLines);
    QList<QRectF> r, v;
    layoutLines(labelAnchorRect(), refLines, valLines, &r, &v);
    if (refdesRects)
        *refdesRects = r;
    if (valueRects)
        *valueRects = v;
}

QList<QRectF> ComponentItem::labelBounds(const QRectF& anchorRect) const
{
    QList<QString> refLines, valLines;
    // Hidden labels count as well, so turning labels on through the canvas-wide flags, which does
    // not mark this item's bounds stale, cannot draw outside the cached bounds.
    labelLines(false, &refLines, &valLines);
    QList<QRectF> r, v;
    layoutLines(anchorRect, refLines, valLines, &r, &v);
    return r + v;
}

std::optional<ComponentLabel> ComponentItem::labelAt(const QPointF& scenePos) const
{
    // Subtracting the position is enough, because the label rectangles already include the part's
    // rotation.
    const QPointF p = scenePos - pos();
    QList<QRectF> r, v;
    layoutLabels(&r, &v);
    // The reference is tested first, so it wins where both labels overlap. Hidden labels have no
    // rectangles and cannot be hit.
    for (const QRectF& rect : r) {
        if (!rect.isEmpty() && rect.contains(p))
            return ComponentLabel::Reference;
    }
    for (const QRectF& rect : v) {
        if (!rect.isEmpty() && rect.contains(p))
            return ComponentLabel::Value;
    }
    return std::nullopt;
}

bool ComponentItem::labelCenter(ComponentLabel which, QPointF* out) const
{
    if (!out)
        return false;
    QList<QRectF> r, v;
    layoutLabels(&r, &v);
    const QList<QRectF>& rects = which == ComponentLabel::Reference ? r : v;
    if (rects.isEmpty())
        return false;
    // The centre is that of all lines together, so a label of several lines gives the middle of
    // the block. If the label is hidden or has no area, the result is false and out keeps its
    // value.
    QRectF u = rects.first();
    for (int i = 1; i < rects.size(); ++i)
        u = u.united(rects[i]);
    if (u.isEmpty())
        return false;
    *out = u.center() + pos();
    return true;
}
