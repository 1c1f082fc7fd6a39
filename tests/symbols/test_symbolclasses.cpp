#include <gtest/gtest.h>

#include "symbols/symbolclasses.h"
#include "symbols/symboldef.h"

namespace {

SymbolDef symbolWith(const char* name, const char* reference, std::initializer_list<const char*> pinNames,
                     const char* value = nullptr, bool power = false)
{
    SymbolDef s;
    s.name = QString::fromUtf8(name);
    s.power = power;
    if (reference) {
        SymbolProperty p;
        p.name = QStringLiteral("Reference");
        p.value = QString::fromUtf8(reference);
        s.properties.insert(p.name, p);
    }
    if (value) {
        SymbolProperty p;
        p.name = QStringLiteral("Value");
        p.value = QString::fromUtf8(value);
        s.properties.insert(p.name, p);
    }
    int n = 1;
    for (const char* pinName : pinNames) {
        SymbolPin pin;
        pin.name = QString::fromUtf8(pinName);
        pin.number = QString::number(n++);
        s.pins.append(pin);
    }
    return s;
}

TEST(SymbolClasses, ClassFromSymbolDef)
{
    const struct
    {
        const char* label;
        SymbolDef symbol;
        const char* expected;
    } cases[] = {
        {"mosfet pins", symbolWith("X", "U", {"G", "S", "D_1"}), "transistor"},
        {"bjt pins", symbolWith("X", "U", {" b ", "c", "E_"}), "transistor"},
        {"numbered bjt pins", symbolWith("X", "U", {"B_12", "C_3", "E"}), "transistor"},
        {"incomplete pins", symbolWith("X", "U", {"G", "S"}), ""},
        {"underscore first", symbolWith("X", "U", {"_1", "G", "S", "D"}), "transistor"},
        {"letter after underscore", symbolWith("X", "U", {"G", "S", "D_A"}), ""},
        {"connector", symbolWith("Conn", "J", {"1", "2"}), ""},
        {"Q prefix", symbolWith("X", "Q?", {}), "transistor"},
        {"R", symbolWith("X", " r ", {"~", "~"}), "resistor"},
        {"C", symbolWith("X", "C", {}), "capacitor"},
        {"L", symbolWith("X", "L", {}), "inductor"},
        {"D", symbolWith("X", "D", {"K", "A"}), "diode-uni"},
        {"Y", symbolWith("X", "Y", {}), "crystal"},
        {"K", symbolWith("X", "K", {}), "relay"},
        {"RV is not R", symbolWith("X", "RV", {}), ""},
        {"SW", symbolWith("X", "SW", {}), ""},
        {"power flag by reference", symbolWith("X", "#FLG", {}), "flag"},
        {"hash stops the prefix", symbolWith("X", "#X1", {}), ""},
        {"no reference", symbolWith("X", nullptr, {}), ""},
        {"power VCC valued AGND", symbolWith("VCC", "#PWR", {}, "AGND", true), "gnd"},
        {"power named dgnd", symbolWith(" dgnd ", "#PWR", {}, "X", true), "gnd"},
        {"power +5V", symbolWith("+5V", "#PWR", {}, "+5V", true), "pwr"},
        {"power by reference", symbolWith("GNDA", "#PWR01", {}, "GNDA"), "pwr"},
        {"ground by reference", symbolWith("Earth", "#PWR", {}, "GND"), "gnd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(classFromSymbolDef(c.symbol), QString::fromUtf8(c.expected));
    }
    // A power symbol whose pins only drive is a flag, unless its reference says it is a supply
    // or ground port: user libraries draw "+5V" and "GND" with a power output.
    const struct
    {
        const char* name;
        const char* reference;
        PinType pin;
        const char* expected;
    } powerCases[] = {
        {"PWR_FLAG", "#FLG", PinType::PowerOut, "flag"}, {"MYFLAG", "FLAG", PinType::PowerOut, "flag"},
        {"MYFLAG", "#FLG", PinType::PowerIn, "flag"},    {"+5V", "#PWR", PinType::PowerOut, "pwr"},
        {"GND", "#PWR", PinType::PowerOut, "gnd"},       {"+5V", "#PWR", PinType::PowerIn, "pwr"},
        {"MYFLAG", "FLAG", PinType::PowerIn, "pwr"},     {"GND", "#GND", PinType::PowerOut, "gnd"},
        {"GNDA", "#GND", PinType::PowerIn, "gnd"},
    };
    for (const auto& c : powerCases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.reference);
        SymbolDef symbol = symbolWith(c.name, c.reference, {"pwr"}, c.name, true);
        symbol.pins[0].electricalType = c.pin;
        EXPECT_EQ(classFromSymbolDef(symbol), QString::fromUtf8(c.expected));
    }
}

TEST(SymbolClasses, ReferencePrefixOfSymbol)
{
    const struct
    {
        const char* reference;
        const char* expected;
    } cases[] = {
        {"#PWR", "#PWR"}, {"U?", "U"}, {" sw1 ", "sw"}, {"", ""}, {"   ", ""}, {"12", ""}, {"#", "#"}, {"RV", "RV"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reference);
        EXPECT_EQ(referencePrefixOfSymbol(symbolWith("X", c.reference, {})), QString::fromUtf8(c.expected));
    }
    EXPECT_EQ(referencePrefixOfSymbol(symbolWith("X", nullptr, {})), QString());
}

} // namespace
