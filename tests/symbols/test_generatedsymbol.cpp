// Symbols made from a part's own pins: each pin where the part has it, reaching the body.
#include "model/component.h"
#include "symbols/generatedsymbol.h"
#include "symbols/symbolfit.h"

#include <QLineF>
#include <QRectF>
#include <QTransform>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

Component partWithPins(const QList<QPointF>& offsets, double rotation = 0.0, bool mirrored = false)
{
    Component c;
    c.refdes = QStringLiteral("X1");
    c.xy = QPointF(1000.0, 500.0);
    c.rotation = rotation;
    c.mirrored = mirrored;
    for (int k = 0; k < offsets.size(); ++k) {
        ComponentPin pin;
        pin.number = QString::number(k + 1);
        pin.wireXy = c.xy + offsets.at(k);
        c.pins.append(pin);
    }
    return c;
}

QRectF bodyOf(const SymbolDef& s)
{
    for (const SymbolPrimitive& p : s.primitives) {
        if (p.kind == SymbolPrimitive::Rectangle && p.points.size() == 2)
            return QRectF(p.points.at(0), p.points.at(1)).normalized();
    }
    return {};
}

// The pin's inner end, where its line meets the body (mm, y up).
QPointF innerEnd(const SymbolPin& pin)
{
    const double a = pin.angle * std::numbers::pi / 180.0;
    return QPointF(pin.x + pin.length * std::cos(a), pin.y + pin.length * std::sin(a));
}

bool onBorder(const QPointF& p, const QRectF& r)
{
    constexpr double e = 1e-6;
    const bool inside =
        p.x() >= r.left() - e && p.x() <= r.right() + e && p.y() >= r.top() - e && p.y() <= r.bottom() + e;
    const bool edge = std::abs(p.x() - r.left()) < e || std::abs(p.x() - r.right()) < e ||
        std::abs(p.y() - r.top()) < e || std::abs(p.y() - r.bottom()) < e;
    return inside && edge;
}

// Pins in a row, in a column, around a body and on a turned and mirrored part: every symbol pin
// sits where the part's pin is (the part's transform applied), outside the body, its line ending
// on the body's border.
TEST(GeneratedSymbol, PinsWhereThePartHasThemAndReachingTheBody)
{
    const struct
    {
        const char* label;
        QList<QPointF> offsets; // scene units, y down
        double rotation;
        bool mirrored;
    } cases[] = {
        {"row", {{0, 0}, {40, 0}, {80, 0}, {120, 0}}, 0.0, false},
        {"column", {{0, 64}, {0, 384}}, 0.0, false},
        {"one pin", {{0, 0}}, 0.0, false},
        {"around", {{-100, -20}, {-100, 20}, {100, 0}, {0, -80}}, 0.0, false},
        {"turned and mirrored", {{-100, -20}, {-100, 20}, {100, 0}}, 90.0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const Component part = partWithPins(c.offsets, c.rotation, c.mirrored);
        const SymbolDef symbol = symbolFromPins(part, QStringLiteral("Gen"));
        ASSERT_EQ(symbol.pins.size(), part.pins.size());
        EXPECT_TRUE(symbolFitsPins(symbol, part));
        const QRectF body = bodyOf(symbol);
        ASSERT_FALSE(body.isNull());
        const QTransform toScene = symbolItemTransform(part.rotation, part.mirrored);
        for (int k = 0; k < symbol.pins.size(); ++k) {
            const SymbolPin& pin = symbol.pins.at(k);
            SCOPED_TRACE(pin.number.toStdString());
            EXPECT_EQ(pin.number, part.pins.at(k).number);
            const QPointF scene = part.xy + toScene.map(QPointF(pin.x * 10.0, -pin.y * 10.0));
            EXPECT_LT(QLineF(scene, part.pins.at(k).wireXy).length(), 1e-3);
            EXPECT_FALSE(body.contains(QPointF(pin.x, pin.y)));
            EXPECT_TRUE(onBorder(innerEnd(pin), body))
                << innerEnd(pin).x() << "," << innerEnd(pin).y() << " body " << body.left() << "," << body.top() << " "
                << body.right() << "," << body.bottom();
        }
    }
}

TEST(GeneratedSymbol, FitAndNames)
{
    Component part = partWithPins({{0, 0}, {40, 0}});
    SymbolDef symbol = symbolFromPins(part, QStringLiteral("Gen"));
    EXPECT_TRUE(symbolFitsPins(symbol, part));
    symbol.pins.removeLast();
    EXPECT_FALSE(symbolFitsPins(symbol, part)) << "a pin short";
    part.pins[1].number = QStringLiteral("1");
    EXPECT_FALSE(symbolFitsPins(symbolFromPins(partWithPins({{0, 0}, {40, 0}}), "Gen"), part)) << "numbers twice";
    // A symbol that gives one number to two pins (a regulator's tab) fits a part that has both,
    // and not one that has it once.
    Component tabbed = partWithPins({{0, 0}, {40, 0}, {20, 20}});
    tabbed.pins[2].number = QStringLiteral("2");
    const SymbolDef regulator = symbolFromPins(tabbed, QStringLiteral("Reg"));
    EXPECT_TRUE(symbolFitsPins(regulator, tabbed));
    tabbed.pins.removeLast();
    EXPECT_FALSE(symbolFitsPins(regulator, tabbed)) << "the tab's pin missing";

    const struct
    {
        const char* reference;
        const char* value;
        int pins;
        const char* expected;
    } names[] = {
        {"XU1", "myamp", 4, "myamp"},
        {"XU1", "", 4, "XU_4pins"},
        {"7", "", 2, "U_2pins"},
        {"U1", "lib:part/x y\"z", 1, "lib_part_x_y_z"},
    };
    for (const auto& n : names) {
        Component c = partWithPins(QList<QPointF>(n.pins, QPointF()));
        c.refdes = QString::fromUtf8(n.reference);
        c.value = QString::fromUtf8(n.value);
        EXPECT_EQ(generatedSymbolName(c), QString::fromUtf8(n.expected)) << n.reference << " " << n.value;
    }
}

} // namespace
