#include "canvas/componentitem.h"
#include "canvas/displayflags.h"

#include "helpers_canvas.h"

#include <QFont>
#include <QFontMetricsF>
#include <gtest/gtest.h>

namespace {

SymbolPin pin(const char* number, double x, double y, int angle, double length = 1.27, const char* name = "~")
{
    SymbolPin p;
    p.number = QString::fromUtf8(number);
    p.name = QString::fromUtf8(name);
    p.x = x;
    p.y = y;
    p.angle = angle;
    p.length = length;
    return p;
}

// A vertical two-pin resistor body: 2.032 x 5.08 mm, pins 1 (top) and 2 (bottom).
SymbolDef resistorSymbol()
{
    SymbolDef s;
    s.libId = QStringLiteral("Test:R");
    SymbolPrimitive body;
    body.kind = SymbolPrimitive::Rectangle;
    body.points = {QPointF(-1.016, 2.54), QPointF(1.016, -2.54)};
    s.primitives = {body};
    s.pins = {pin("1", 0, 3.81, 270), pin("2", 0, -3.81, 90)};
    return s;
}

// Three units with a distinct pin each, and a shared unit 0 body.
SymbolDef threeUnitSymbol()
{
    SymbolDef s;
    s.unitCount = 3;
    SymbolUnit common;
    common.unit = 0;
    SymbolPrimitive body;
    body.kind = SymbolPrimitive::Rectangle;
    body.points = {QPointF(-2, 2), QPointF(2, -2)};
    common.primitives = {body};
    s.units.append(common);
    for (int u = 1; u <= 3; ++u) {
        SymbolUnit unit;
        unit.unit = u;
        unit.pins = {pin(QByteArray::number(u).constData(), -4, u, 0, 2)};
        s.units.append(unit);
    }
    s.primitives = s.primitivesForUnit(1, 1);
    s.pins = s.pinsForUnit(1, 1);
    return s;
}

double lineWidth(const QString& text)
{
    QFont f;
    f.setPointSizeF(10.8);
    return std::max(QFontMetricsF(f).horizontalAdvance(text) + 10.0, 28.0);
}

TEST(ComponentItem, ConstructionWithoutDetectionBox)
{
    Component c = makeComponent("R1", "resistor", QPointF(100, 200), {QPointF(100, 170), QPointF(100, 230)});
    c.value = QStringLiteral("10k");
    c.unit = 0;
    c.bodyStyle = -2;
    ComponentItem item(c);
    EXPECT_EQ(item.type(), QGraphicsItem::UserType + 1);
    EXPECT_EQ(item.pos(), QPointF(100, 200));
    EXPECT_EQ(item.bodyRect(), QRectF(-12, -12, 24, 24));
    EXPECT_EQ(item.labelStrip(), QRectF(-40, -34, 80, 18));
    EXPECT_EQ(item.toolTip(), QStringLiteral("R1 (10k)  [resistor]"));
    EXPECT_EQ(item.unit(), 1);
    EXPECT_EQ(item.bodyStyle(), 1);
    EXPECT_EQ(item.zValue(), 1);
    EXPECT_TRUE(item.flags() & QGraphicsItem::ItemIsSelectable);
    EXPECT_FALSE(item.flags() & QGraphicsItem::ItemIsMovable);
    EXPECT_EQ(item.componentIndex(), -1);
    ASSERT_EQ(item.pinOffsets().size(), 2);
    EXPECT_EQ(item.pinOffsets()[0].offset, QPointF(0, -30));
    EXPECT_EQ(item.symbol(), nullptr);

    c.rawBbox = QRectF(0, 0, 120, 30);
    ComponentItem wide(c);
    EXPECT_EQ(wide.bodyRect(), QRectF(-60, -15, 120, 30));
    EXPECT_EQ(wide.labelStrip(), QRectF(-60, -37, 120, 18));

    item.setValue(QString());
    item.setClass(QString());
    EXPECT_EQ(item.toolTip(), QStringLiteral("R1"));
}

TEST(ComponentItem, RotationIsNormalisedAndUnitSetterIgnoresNoChange)
{
    ComponentItem item(makeComponent("R1", "resistor", QPointF()));
    const std::pair<int, int> cases[] = {{-90, 270}, {450, 90}, {360, 0}, {-720, 0}, {45, 45}};
    for (const auto& [in, out] : cases) {
        item.setRotation(in);
        EXPECT_EQ(item.rotation(), out) << in;
    }
    EXPECT_EQ(item.QGraphicsItem::rotation(), 0.0); // no graphics-item transform
    item.setUnitAndBodyStyle(0, -3);
    EXPECT_EQ(item.unit(), 1);
    EXPECT_EQ(item.bodyStyle(), 1);
    item.setUnitAndBodyStyle(2, 0);
    EXPECT_EQ(item.unit(), 2);
    EXPECT_EQ(item.bodyStyle(), 1);
}

TEST(ComponentItem, DisplayRefdesAddsTheUnitLetterForMultiUnitSymbols)
{
    const SymbolDef multi = threeUnitSymbol();
    const SymbolDef single = resistorSymbol();
    ComponentItem item(makeComponent("U1", "opamp", QPointF()));
    EXPECT_EQ(item.displayRefdes(), QStringLiteral("U1"));
    item.setSymbol(&multi);
    const std::pair<int, const char*> cases[] = {{1, "U1A"}, {2, "U1B"}, {26, "U1Z"}, {27, "U1A"}};
    for (const auto& [unit, shown] : cases) {
        item.setUnitAndBodyStyle(unit, 1);
        EXPECT_EQ(item.displayRefdes(), QString::fromUtf8(shown)) << unit;
    }
    item.setSymbol(&single);
    item.setUnitAndBodyStyle(2, 1);
    EXPECT_EQ(item.displayRefdes(), QStringLiteral("U1"));
}

TEST(ComponentItem, UnitGeometryFollowsTheUnit)
{
    const SymbolDef multi = threeUnitSymbol();
    Component c = makeComponent("U1", "opamp", QPointF(500, 500));
    c.unit = 2;
    ComponentItem item(c);
    item.setSymbol(&multi);
    ASSERT_EQ(item.unitPins().size(), 1);
    EXPECT_EQ(item.unitPins()[0].number, QStringLiteral("2"));
    EXPECT_EQ(item.unitPrimitives().size(), 1); // the shared body
    QPointF at;
    ASSERT_TRUE(item.pinScenePos(QStringLiteral("2"), &at));
    EXPECT_EQ(at, QPointF(460, 480));
    item.setUnitAndBodyStyle(3, 1);
    ASSERT_TRUE(item.pinScenePos(QStringLiteral("3"), &at));
    EXPECT_EQ(at, QPointF(460, 470));
}

TEST(ComponentItem, ValueLines)
{
    SymbolDef hidesVoltage = resistorSymbol();
    SymbolProperty voltage;
    voltage.name = QStringLiteral("Voltage");
    voltage.hidden = true;
    hidesVoltage.properties.insert(voltage.name, voltage);
    struct Case
    {
        const char* value;
        const char* voltage;
        bool hidden;
        QList<QString> lines;
    } cases[] = {
        {"10k", " 50V ", false, {"10k", "50V"}}, {"", "50V", false, {"50V"}},
        {"10k", "50V", true, {"10k"}},           {"", "", false, {""}},
        {"a|b", "", false, {"a", "b"}},          {"a|", "", false, {"a", ""}},
        {"a\nb|c", "", false, {"a", "b", "c"}},  {"|", "5V", false, {"", "", "5V"}},
    };
    for (const Case& c : cases) {
        Component comp = makeComponent("C1", "capacitor", QPointF());
        comp.value = QString::fromUtf8(c.value);
        comp.voltage = QString::fromUtf8(c.voltage);
        ComponentItem item(comp);
        if (c.hidden)
            item.setSymbol(&hidesVoltage);
        EXPECT_EQ(item.valueLines(), c.lines) << c.value << " / " << c.voltage;
    }
}

TEST(ComponentItem, LabelBlocksAroundTheSymbolAsDrawn)
{
    const SymbolDef sym = resistorSymbol();
    Component c = makeComponent("R1", "resistor", QPointF(1000, 1000));
    c.value = QStringLiteral("10k|1%");
    c.labelDistanceMm = 2.0; // gap 10
    ComponentItem item(c);
    item.setSymbol(&sym);
    const QRectF a = symbolBoundsInScene(&sym, item.bodyRect(), 1, 1);
    EXPECT_EQ(a, QRectF(QPointF(-10.16, -38.1), QPointF(10.16, 38.1)));

    QList<QRectF> ref, val;
    item.layoutLabels(&ref, &val);
    ASSERT_EQ(ref.size(), 1);
    ASSERT_EQ(val.size(), 2);
    // Both Top: one block, the reference first, the last line ending 10 units above the body.
    EXPECT_DOUBLE_EQ(val[1].bottom(), a.top() - 10);
    EXPECT_DOUBLE_EQ(val[0].bottom(), val[1].top());
    EXPECT_DOUBLE_EQ(ref[0].bottom(), val[0].top());
    EXPECT_DOUBLE_EQ(ref[0].width(), lineWidth(QStringLiteral("R1")));
    EXPECT_DOUBLE_EQ(ref[0].center().x(), 0);

    // A quarter turn lays the resistor down: the block moves down onto its turned bounds, so
    // the labels stay clear of the pins; it stays horizontal and centred.
    item.setRotation(90);
    QList<QRectF> ref90, val90;
    item.layoutLabels(&ref90, &val90);
    EXPECT_NEAR(val90[1].bottom(), -10.16 - 10, 1e-9);
    EXPECT_DOUBLE_EQ(ref90[0].width(), ref[0].width());
    EXPECT_DOUBLE_EQ(ref90[0].center().x(), 0);
    EXPECT_TRUE(item.boundingRect().contains(ref90[0]));
    // Half a turn, or a mirror, draws the same bounds: the labels do not move.
    item.setRotation(180);
    item.setMirrored(true);
    item.layoutLabels(&ref90, &val90);
    EXPECT_EQ(ref90, ref);
    EXPECT_EQ(val90, val);
    item.setRotation(0);
    item.setMirrored(false);

    // Separate sides and a free label.
    item.setRefdesAnchor(int(TextAnchor::Left));
    item.setValueAnchor(int(TextAnchor::Free));
    item.setValueOffset(QPointF(50, 60));
    item.layoutLabels(&ref, &val);
    EXPECT_DOUBLE_EQ(ref[0].right(), a.left() - 10);
    EXPECT_DOUBLE_EQ(ref[0].center().y(), a.center().y());
    EXPECT_EQ(val[0].center(), QPointF(50, 60));
    EXPECT_DOUBLE_EQ(val[1].top(), val[0].bottom());

    // Hit tests and label centres are in scene coordinates; the reference wins overlaps.
    EXPECT_EQ(item.labelAt(QPointF(1050, 1060)), ComponentLabel::Value);
    EXPECT_EQ(item.labelAt(ref[0].center() + item.pos()), ComponentLabel::Reference);
    EXPECT_EQ(item.labelAt(QPointF(1000, 1000)), std::nullopt);
    QPointF centre;
    ASSERT_TRUE(item.labelCenter(ComponentLabel::Reference, &centre));
    EXPECT_EQ(centre, ref[0].center() + item.pos());
    EXPECT_TRUE(item.labelCenter(ComponentLabel::Value, &centre));
    EXPECT_FALSE(item.labelCenter(ComponentLabel::Reference, nullptr));
}

// A free label whose file gives it an angle, a size or a justification is laid out as KiCad
// lays it out: its box around its place by the justification in the part's own frame, turned with
// the part; read upwards when the angle and the part's quarter turns make it so; sized by its text.
TEST(ComponentItem, FreeLabelsKeepTheirFilesAngleSizeAndJustification)
{
    const SymbolDef sym = resistorSymbol();
    Component c = makeComponent("R1", "resistor", QPointF(1000, 1000));
    c.value = QStringLiteral("BASE ADDRESS");
    c.refdesAnchor = TextAnchor::Free;
    c.refdesOffset = QPointF(30, -20);
    c.valueAnchor = TextAnchor::Free;
    c.valueOffset = QPointF(-30, 0);
    ComponentItem item(c);
    item.setSymbol(&sym);
    QList<QRectF> plainRef, plainValue;
    item.layoutLabels(&plainRef, &plainValue);

    FieldText small;
    small.heightMm = small.widthMm = 0.254;
    small.justify = QStringLiteral("left");
    FieldText upright;
    upright.angle = 90;
    const struct
    {
        const char* what;
        int rotation;
        bool mirrored;
        FieldText value;
        bool upwards;
    } cases[] = {
        {"upright value", 0, false, upright, true},
        {"upright value on a part turned a quarter", 90, false, upright, false},
        {"flat value on a part turned a quarter", 270, false, FieldText(), false},
        {"upright value on a mirrored part", 180, true, upright, true},
    };
    for (const auto& tc : cases) {
        item.setRotation(tc.rotation);
        item.setMirrored(tc.mirrored);
        item.setFieldTexts(small, tc.value);
        QList<QRectF> ref, value;
        item.layoutLabels(&ref, &value);
        ASSERT_EQ(value.size(), 1) << tc.what;
        if (tc.value.isDefault()) {
            EXPECT_EQ(value, plainValue) << tc.what; // KiCad's default text is the plain label
        } else {
            EXPECT_EQ(value.first().height() > value.first().width(), tc.upwards) << tc.what;
            EXPECT_NEAR(value.first().center().x(), -30, 1e-6) << tc.what; // centred on its place
            EXPECT_NEAR(value.first().center().y(), 0, 1e-6) << tc.what;
        }
        // The small reference is a fifth of the plain one's height, and starts at its place
        // (its left end there when the part stands as drawn).
        ASSERT_EQ(ref.size(), 1) << tc.what;
        const bool refUpwards = tc.rotation % 180 == 90;
        EXPECT_NEAR(refUpwards ? ref.first().width() : ref.first().height(), plainRef.first().height() / 5, 1e-6)
            << tc.what;
        if (tc.rotation == 0)
            EXPECT_NEAR(ref.first().left(), 30, 1e-6) << tc.what;
        EXPECT_EQ(item.labelAt(ref.first().center() + item.pos()), ComponentLabel::Reference) << tc.what;
    }
}

TEST(ComponentItem, HiddenLabelsAreNotHitButKeepTheBounds)
{
    Component c = makeComponent("R1", "resistor", QPointF());
    c.value = QStringLiteral("4.7k");
    ComponentItem item(c);
    const QRectF bounds = item.boundingRect();
    QList<QRectF> ref;
    item.layoutLabels(&ref, nullptr);
    const QPointF onRef = ref[0].center();
    EXPECT_EQ(item.labelAt(onRef), ComponentLabel::Reference);

    item.setShowRefdes(false);
    item.setShowValue(false);
    EXPECT_EQ(item.labelAt(onRef), std::nullopt);
    EXPECT_EQ(item.boundingRect(), bounds);

    item.setShowRefdes(true);
    item.setShowValue(true);
    canvasDisplayFlags().showRefdesLabels = false;
    EXPECT_EQ(item.labelAt(onRef), std::nullopt);
    QPointF unused;
    EXPECT_FALSE(item.labelCenter(ComponentLabel::Reference, &unused));
    canvasDisplayFlags().showRefdesLabels = true;
    EXPECT_EQ(item.labelAt(onRef), ComponentLabel::Reference);
}

TEST(ComponentItem, HighlightSetters)
{
    ComponentItem item(makeComponent("R1", "resistor", QPointF()));
    item.setHoveredLabel(ComponentLabel::Value);
    EXPECT_EQ(item.activeLabel(), ComponentLabel::Value);
    EXPECT_FALSE(item.isRefdesHighlighted());
    EXPECT_TRUE(item.isValueHighlighted());
    item.setSelectedLabels(true, true);
    EXPECT_EQ(item.activeLabel(), std::nullopt);
    EXPECT_TRUE(item.isRefdesHighlighted());
    item.setSelectedLabels(true, false);
    EXPECT_EQ(item.activeLabel(), ComponentLabel::Reference);
    item.setHoveredLabel(std::nullopt);
    EXPECT_FALSE(item.isRefdesHighlighted());
    EXPECT_FALSE(item.isValueHighlighted());
}

TEST(ComponentItem, PinPositionsFollowRotationAndMirror)
{
    const SymbolDef sym = resistorSymbol();
    Component c = makeComponent("R1", "resistor", QPointF(100, 100), {QPointF(100, 62), QPointF(100, 138)});
    c.pins.append(ComponentPin{});
    c.pins.last().number = QStringLiteral("9");
    c.pins.last().wireXy = QPointF(130, 100);
    ComponentItem item(c);
    item.setSymbol(&sym);
    struct Case
    {
        int rotation;
        bool mirrored;
        QPointF pin1;
    } cases[] = {
        {0, false, {100, 61.9}},
        {90, false, {138.1, 100}},
        {180, false, {100, 138.1}},
        {270, true, {61.9, 100}},
    };
    for (const Case& k : cases) {
        item.setRotation(k.rotation);
        item.setMirrored(k.mirrored);
        QPointF at;
        ASSERT_TRUE(item.pinScenePos(QStringLiteral("1"), &at));
        EXPECT_NEAR(at.x(), k.pin1.x(), 1e-9) << k.rotation;
        EXPECT_NEAR(at.y(), k.pin1.y(), 1e-9) << k.rotation;
    }
    QPointF at;
    ASSERT_TRUE(item.pinScenePos(QStringLiteral("9"), &at)); // not in the symbol: own offset
    EXPECT_EQ(at, QPointF(130, 100));
    EXPECT_FALSE(item.pinScenePos(QStringLiteral("7"), &at));
    EXPECT_FALSE(item.pinScenePos(QStringLiteral("1"), nullptr));
}

TEST(ComponentItem, ShapeCoversBodyAndPinsInEveryOrientation)
{
    const SymbolDef sym = resistorSymbol();
    ComponentItem item(makeComponent("R1", "resistor", QPointF()));
    item.setSymbol(&sym);
    EXPECT_TRUE(item.shape().contains(QPointF(0, 0)));
    EXPECT_TRUE(item.shape().contains(QPointF(0, -37))); // the pin stub, overlapping the body
    EXPECT_TRUE(item.shape().contains(QPointF(0, -30)));
    EXPECT_FALSE(item.shape().contains(QPointF(30, 0)));
    item.setRotation(90);
    EXPECT_TRUE(item.shape().contains(QPointF(37, 0)));
    EXPECT_FALSE(item.shape().contains(QPointF(0, -37)));
    // The bounds hold the symbol in every orientation plus the labels.
    const QRectF b = item.boundingRect();
    EXPECT_TRUE(b.contains(QRectF(-68.1, -68.1, 136.2, 136.2)));
    // Without a symbol the shape is the body box and the outline is that box too.
    item.setSymbol(nullptr);
    EXPECT_TRUE(item.shape().contains(QPointF(11, 11)));
    EXPECT_FALSE(item.shape().contains(QPointF(0, -37)));
    EXPECT_EQ(item.symbolOutline().boundingRect(), QRectF(-12, -12, 24, 24));
}

TEST(ComponentItem, OutlineFollowsShapesAndOrientation)
{
    SymbolDef sym = resistorSymbol();
    SymbolPrimitive text;
    text.kind = SymbolPrimitive::Text;
    text.points = {QPointF(5, 5)};
    text.text = QStringLiteral("ignored");
    sym.primitives.append(text);
    ComponentItem item(makeComponent("R1", "resistor", QPointF()));
    item.setSymbol(&sym);
    const QRectF outline = item.symbolOutline().boundingRect();
    EXPECT_NEAR(outline.top(), -38.1, 1e-9);
    EXPECT_NEAR(outline.left(), -10.16, 1e-9);
    item.setRotation(90);
    const QRectF turned = item.symbolOutline().boundingRect();
    EXPECT_NEAR(turned.left(), -38.1, 1e-9);
    EXPECT_NEAR(turned.top(), -10.16, 1e-9);
}

TEST(ComponentItemGeometry, ArcThroughPointsPassesThroughTheMiddle)
{
    struct Case
    {
        QPointF s, m, e;
    } cases[] = {
        {{10, 0}, {0, -10}, {-10, 0}},  // upper half (y down)
        {{10, 0}, {0, 10}, {-10, 0}},   // lower half
        {{0, 10}, {10, 0}, {0, -10}},   // right half
        {{5, 0}, {0, 5}, {-5, 0.0001}}, // nearly a half
    };
    for (const Case& c : cases) {
        const QPainterPath path = arcThroughPoints(c.s, c.m, c.e);
        const QPointF start = path.pointAtPercent(0);
        const QPointF end = path.pointAtPercent(1);
        EXPECT_NEAR(QLineF(start, c.s).length(), 0, 1e-6);
        EXPECT_NEAR(QLineF(end, c.e).length(), 0, 1e-3);
        double nearest = 1e9;
        for (int i = 0; i <= 200; ++i)
            nearest = std::min(nearest, QLineF(path.pointAtPercent(i / 200.0), c.m).length());
        EXPECT_LT(nearest, 0.2);
    }
    const QPainterPath line = arcThroughPoints({0, 0}, {5, 5}, {10, 10});
    EXPECT_EQ(line.elementCount(), 2);
    EXPECT_EQ(line.pointAtPercent(1), QPointF(10, 10));
}

TEST(ComponentItemGeometry, FillPathsAndTransforms)
{
    SymbolPrimitive poly;
    poly.kind = SymbolPrimitive::Polyline;
    poly.points = {QPointF(0, 0), QPointF(1, 0), QPointF(1, 1)};
    const QPainterPath tri = primitiveFillPath(poly);
    EXPECT_TRUE(tri.contains(QPointF(8, -2)));
    EXPECT_FALSE(tri.contains(QPointF(2, -8)));
    SymbolPrimitive text;
    text.kind = SymbolPrimitive::Text;
    text.points = {QPointF()};
    EXPECT_TRUE(primitiveFillPath(text).isEmpty());
    SymbolPrimitive shortLine;
    shortLine.points = {QPointF()};
    EXPECT_TRUE(primitiveFillPath(shortLine).isEmpty());

    // Mirror first, then rotate clockwise on screen.
    EXPECT_EQ(layoutTransform(90, false).map(QPointF(10, 0)), QPointF(0, 10));
    const QPointF m = layoutTransform(90, true).map(QPointF(10, 0));
    EXPECT_NEAR(m.x(), 0, 1e-12);
    EXPECT_NEAR(m.y(), -10, 1e-12);
    EXPECT_TRUE(layoutTransform(0, false).isIdentity());

    EXPECT_EQ(splitValueLines(QString()), QList<QString>{QString()});
    EXPECT_EQ(freeLabelLineRects(QPointF(0, 0), {QStringLiteral("x")}).first().center(), QPointF(0, 0));
}

} // namespace
