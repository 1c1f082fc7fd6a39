// Field editing of library symbols, power symbols, and the label layout components take from
// their symbols.

#include <QPointF>

#include <gtest/gtest.h>

#include "helpers_workspace.h"
#include "model/component.h"
#include "symbols/symbolfields.h"
#include "symbols/symbollibrary.h"

namespace {

SymbolPin pinAt(double x, double y, int angle, const char* number = "1")
{
    SymbolPin pin;
    pin.x = x;
    pin.y = y;
    pin.angle = angle;
    pin.length = 0.0;
    pin.number = QString::fromLatin1(number);
    return pin;
}

SymbolPrimitive line(QPointF a, QPointF b)
{
    SymbolPrimitive p;
    p.kind = SymbolPrimitive::Polyline;
    p.points = {a, b};
    return p;
}

SymbolProperty visibleProperty(const QString& name, const QString& value)
{
    SymbolProperty p;
    p.name = name;
    p.value = value;
    return p;
}

} // namespace

TEST(SymbolFields, EnsurePropertyKeepsAnEmptyOrderEmpty)
{
    SymbolDef empty;
    SymbolProperty& created = ensureSymbolProperty(empty, QStringLiteral("MPN"), QStringLiteral("X1"));
    EXPECT_EQ(created.value, QStringLiteral("X1"));
    EXPECT_TRUE(created.hidden);
    EXPECT_FALSE(created.colourSet);
    EXPECT_EQ(created.x, 0.0);
    EXPECT_TRUE(empty.propertyOrder.isEmpty());

    SymbolDef ordered;
    ordered.properties.insert(QStringLiteral("Reference"),
                              visibleProperty(QStringLiteral("Reference"), QStringLiteral("U")));
    ordered.propertyOrder = {QStringLiteral("Value")};
    // An existing property missing from the order joins it; its value stays.
    SymbolProperty& existing = ensureSymbolProperty(ordered, QStringLiteral("Reference"), QStringLiteral("#PWR"));
    EXPECT_EQ(existing.value, QStringLiteral("U"));
    EXPECT_FALSE(existing.hidden);
    EXPECT_EQ(ordered.propertyOrder, (QStringList{QStringLiteral("Value"), QStringLiteral("Reference")}));
}

TEST(SymbolFields, SetFieldIgnoresBlanksAndAlwaysOrdersNewFields)
{
    SymbolDef symbol;
    setSymbolField(symbol, QStringLiteral("Value"), QStringLiteral("   "));
    EXPECT_TRUE(symbol.properties.isEmpty());

    setSymbolField(symbol, QStringLiteral("Value"), QStringLiteral("10k"));
    ASSERT_TRUE(symbol.properties.contains(QStringLiteral("Value")));
    const SymbolProperty& value = symbol.properties[QStringLiteral("Value")];
    EXPECT_EQ(value.value, QStringLiteral("10k"));
    EXPECT_TRUE(value.hidden);
    EXPECT_EQ(QPointF(value.x, value.y), QPointF(0, 0));
    EXPECT_EQ(symbol.propertyOrder, QStringList{QStringLiteral("Value")});

    // An existing field takes the untrimmed value and keeps everything else, order included.
    symbol.properties[QStringLiteral("Value")].x = 3.0;
    symbol.propertyOrder = {QStringLiteral("Reference")};
    setSymbolField(symbol, QStringLiteral("Value"), QStringLiteral(" 4k7 "));
    EXPECT_EQ(symbol.properties[QStringLiteral("Value")].value, QStringLiteral(" 4k7 "));
    EXPECT_EQ(symbol.properties[QStringLiteral("Value")].x, 3.0);
    EXPECT_EQ(symbol.propertyOrder, QStringList{QStringLiteral("Reference")});
}

TEST(SymbolFields, PowerValueAnchorSitsClearOfTheBody)
{
    const struct
    {
        const char* what;
        QList<SymbolPrimitive> shapes;
        QList<SymbolPin> pins;
        QPointF expected;
    } cases[] = {
        {"body below the pin", {line({-1, -2}, {1, 0})}, {}, {0, -3.27}},
        {"body above the pin", {line({-1, 0}, {1, 2})}, {}, {0, 3.27}},
        {"nothing in unit 1", {}, {}, {0, 2.54}},
        // Bounds of no area (a bar, a stroke down from the pin) are empty though not null.
        {"a horizontal bar on the pin", {line({-1.27, 0}, {1.27, 0})}, {}, {0, 2.54}},
        {"a vertical stroke below the pin", {line({0, 0}, {0, -2.54})}, {}, {0, 2.54}},
        {"pins only, in one vertical line", {}, {pinAt(0, 0, 90), pinAt(0, 1.5, 90, "2")}, {0, 2.54}},
        {"pins only, side by side", {}, {pinAt(0, 0, 90), pinAt(1, 1.5, 90, "2")}, {0, 2.77}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SymbolDef symbol;
        symbol.primitives = c.shapes;
        symbol.pins = c.pins;
        const QPointF p = powerValueAnchor(symbol);
        EXPECT_NEAR(p.x(), c.expected.x(), 1e-9);
        EXPECT_NEAR(p.y(), c.expected.y(), 1e-9);
    }
}

TEST(SymbolFields, SetupPowerSymbolMakesAGlobalPowerSymbol)
{
    SymbolDef symbol;
    symbol.primitives = {line({-1, 0}, {1, 2})};
    symbol.properties.insert(QStringLiteral("Reference"),
                             visibleProperty(QStringLiteral("Reference"), QStringLiteral("U")));
    SymbolProperty value = visibleProperty(QStringLiteral("Value"), QStringLiteral("+3V3"));
    value.x = 5;
    value.rotation = 90;
    symbol.properties.insert(QStringLiteral("Value"), value);
    symbol.propertyOrder = {QStringLiteral("Reference"), QStringLiteral("Value")};
    // Made from a template: its power input still named after the template ("Vpwr"); a unit's
    // power input too, while a passive pin keeps its name.
    SymbolPin powerIn = pinAt(0, 0, 90);
    powerIn.name = QStringLiteral("Vpwr");
    powerIn.electricalType = PinType::PowerIn;
    SymbolPin passive = pinAt(0, 0, 90, "2");
    passive.name = QStringLiteral("K");
    symbol.pins = {powerIn, passive};
    SymbolUnit unit;
    unit.primitives = symbol.primitives;
    unit.pins = {powerIn};
    symbol.units = {unit};

    setupPowerSymbol(symbol, QStringLiteral(" +3V3 "));

    EXPECT_TRUE(symbol.power);
    EXPECT_EQ(symbol.keywords, QStringLiteral("global power"));
    EXPECT_EQ(symbol.properties[QStringLiteral("ki_keywords")].value, QStringLiteral("global power"));
    EXPECT_EQ(symbol.properties[QStringLiteral("Reference")].value, QStringLiteral("U"));
    EXPECT_TRUE(symbol.properties[QStringLiteral("Reference")].hidden);
    EXPECT_EQ(symbol.properties[QStringLiteral("Description")].value,
              QStringLiteral("Power symbol creates a global label +3V3"));
    EXPECT_TRUE(symbol.description.isEmpty());
    const SymbolProperty& placed = symbol.properties[QStringLiteral("Value")];
    EXPECT_NEAR(placed.x, 0.0, 1e-9);
    EXPECT_NEAR(placed.y, 3.27, 1e-9);
    EXPECT_EQ(placed.rotation, 0.0);
    EXPECT_EQ(symbol.valueAnchor, TextAnchor::Free);
    EXPECT_FALSE(symbol.valueAnchorSet);
    EXPECT_TRUE(symbol.valuePosSet);
    EXPECT_NEAR(symbol.valueOffset.y(), -32.7, 1e-9);
    EXPECT_EQ(symbol.valuePos, symbol.valueOffset);
    EXPECT_EQ(symbol.propertyOrder,
              (QStringList{QStringLiteral("Reference"), QStringLiteral("Value"), QStringLiteral("ki_keywords"),
                           QStringLiteral("Description")}));
    EXPECT_EQ(symbol.pins.at(0).name, QStringLiteral("+3V3"));
    EXPECT_EQ(symbol.pins.at(1).name, QStringLiteral("K"));
    EXPECT_EQ(symbol.units.at(0).pins.at(0).name, QStringLiteral("+3V3"));
}

TEST(SymbolFields, SetupPowerSymbolLeavesANearlyPlacedValueAndCreatesNoValue)
{
    SymbolDef symbol;
    symbol.primitives = {line({-1, 0}, {1, 2})};
    SymbolProperty value = visibleProperty(QStringLiteral("Value"), QStringLiteral("VCC"));
    value.y = 3.275;
    symbol.properties.insert(QStringLiteral("Value"), value);
    symbol.valueOffsetSet = true;
    symbol.valueOffset = QPointF(7, 7);
    setupPowerSymbol(symbol, QString());
    EXPECT_EQ(symbol.properties[QStringLiteral("Value")].y, 3.275);
    EXPECT_EQ(symbol.valueOffset, QPointF(7, 7));
    EXPECT_FALSE(symbol.properties.contains(QStringLiteral("Description")));

    SymbolDef noValue;
    setupPowerSymbol(noValue, QStringLiteral("GND"));
    EXPECT_FALSE(noValue.properties.contains(QStringLiteral("Value")));
    EXPECT_EQ(noValue.properties[QStringLiteral("Reference")].value, QStringLiteral("#PWR"));
    EXPECT_FALSE(noValue.valuePosSet);
}

TEST(SymbolFields, LabelLayoutTouchesOnlyUntouchedComponents)
{
    SymbolLibrary library;
    SymbolDef resistor;
    resistor.primitives = {line({-1, -2}, {1, 2})};
    resistor.pins = {pinAt(0, 3.81, 270), pinAt(0, -3.81, 90, "2")};
    library.insert(QStringLiteral("Device:R"), resistor);
    SymbolDef ground;
    ground.primitives = {line({-1, -2}, {1, 0})};
    ground.pins = {pinAt(0, 0, 90)};
    ground.refdesAnchor = TextAnchor::Bottom;
    ground.valueAnchor = TextAnchor::Free;
    ground.valueOffset = QPointF(0, 32.7);
    ground.valuePosSet = true;
    ground.refdesOffset = QPointF(9, 9); // not flagged as set: ignored
    library.insert(QStringLiteral("power:GND"), ground);

    Component plain;
    plain.cls = QStringLiteral("resistor");
    plain.symbolRef = QStringLiteral("Device:R");
    Component moved = plain;
    moved.refdesOffset = QPointF(5, 0);
    Component gnd;
    gnd.cls = QStringLiteral(" GND ");
    gnd.symbolRef = QStringLiteral("power:GND");
    Component gndDone = gnd;
    gndDone.labelLayoutSet = true;
    Component gndFree = gnd;
    gndFree.valueAnchor = TextAnchor::Free;
    Component unknown = plain;
    unknown.symbolRef = QStringLiteral("Device:Missing");

    QList<Component> components{plain, moved, gnd, gndDone, gndFree, unknown};
    applySymbolLabelLayout(components, &library);

    // Vertical pins: the labels go to a side.
    EXPECT_TRUE(components[0].labelLayoutSet);
    EXPECT_EQ(components[0].refdesAnchor, components[0].labelSide);
    EXPECT_TRUE(components[0].labelSide == TextAnchor::Left || components[0].labelSide == TextAnchor::Right);
    EXPECT_DOUBLE_EQ(components[0].labelDistanceMm, 1.27);
    EXPECT_EQ(components[1], moved);
    for (int i : {2, 4}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(components[i].refdesAnchor, TextAnchor::Bottom);
        EXPECT_EQ(components[i].valueAnchor, TextAnchor::Free);
        EXPECT_EQ(components[i].valueOffset, QPointF(0, 32.7));
        EXPECT_EQ(components[i].refdesOffset, QPointF(0, 0));
        EXPECT_FALSE(components[i].labelLayoutSet);
    }
    EXPECT_EQ(components[3], gndDone);
    EXPECT_EQ(components[5], unknown);
}
