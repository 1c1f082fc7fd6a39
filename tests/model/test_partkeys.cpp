#include <gtest/gtest.h>

#include "model/partkeys.h"
#include "model/project.h"

namespace {

Component part(const char* symbolRef, const char* ownMpn = "", const char* refdes = "R12", const char* cls = "resistor",
               const char* value = "10k")
{
    Component c;
    c.symbolRef = QString::fromUtf8(symbolRef);
    c.ownMpn = QString::fromUtf8(ownMpn);
    c.refdes = QString::fromUtf8(refdes);
    c.cls = QString::fromUtf8(cls);
    c.value = QString::fromUtf8(value);
    return c;
}

TEST(PartKeys, SymbolNameAndStockLibrary)
{
    const struct
    {
        const char* symbolRef;
        const char* name;
        bool stock;
    } cases[] = {
        {"Device:R", "R", true},
        {" Device : R_Small ", "R_Small", true},
        {"power:GND", "GND", true},
        {"Device:", "", true},
        {"device:R", "R", false},
        {"kelvora:LM358", "LM358", false},
        {"Lib:Sub:Name", "Sub:Name", false},
        {":R", "", false},
        {"R", "", false},
        {"", "", false},
        {" :R", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.symbolRef);
        const Component comp = part(c.symbolRef);
        EXPECT_EQ(componentSymbolName(comp), QString::fromUtf8(c.name));
        EXPECT_EQ(usesStockLibrarySymbol(comp), c.stock);
    }
}

TEST(PartKeys, OwnMpnAndShownMpn)
{
    EXPECT_TRUE(part("Device:R", " LM358 ").hasOwnMpn());
    EXPECT_EQ(componentMpn(part("Device:R", " LM358 ")), QStringLiteral("LM358"));
    EXPECT_FALSE(part("Device:R", "R").hasOwnMpn());
    EXPECT_TRUE(part("Device:R", "r").hasOwnMpn()); // case-sensitive comparison
    EXPECT_FALSE(part("Device:R", "  ").hasOwnMpn());
    EXPECT_EQ(componentMpn(part("Device:R", "  ")), QStringLiteral("R"));
    EXPECT_EQ(componentMpn(part("R")), QString());
}

TEST(PartKeys, BomKeyRules)
{
    const struct
    {
        Component comp;
        const char* key;
    } cases[] = {
        {part("Device:R", " LM358 "), "LM358"},
        {part("Device:R", "R"), "R-R12"},
        {part("Device:R", "", ""), "R-X"},
        {part("Device:R", "", " R3 "), "R-R3"},
        {part("MyParts:R", ""), "resistor|10k"},
        {part("Device:", ""), "resistor|10k"}, // no symbol name, no per-instance key
        {part("", "", "C1", "capacitor", "100nF"), "capacitor|100nF"},
        {part("", "", "C1", " capacitor", "100nF "), " capacitor|100nF "}, // stored as is
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(componentBomKey(c.comp), QString::fromUtf8(c.key));
    }
    EXPECT_EQ(stockPartKey(QStringLiteral("  "), QStringLiteral("R1")), QString());
    EXPECT_EQ(stockPartKey(QStringLiteral(" C "), QStringLiteral(" ")), QStringLiteral("C-X"));
    EXPECT_EQ(userLibraryNickname, QStringLiteral("kelvora"));
}

TEST(PartKeys, DeviceNameFor)
{
    Project project;
    BomMeta meta;
    meta.mpn = QStringLiteral(" RC0603 ");
    project.bomMeta.insert(QStringLiteral("resistor|10k"), meta);

    Component pump = part("Device:R");
    pump.deviceName = QStringLiteral(" Pump ");
    Component blankName = part("Device:R", "RC0603");
    blankName.deviceName = QStringLiteral("   ");

    const struct
    {
        Component comp;
        const char* expected;
    } cases[] = {
        {pump, " Pump "},
        {blankName, "Device:RC0603"},
        {part("Device:R"), "Device:R"},
        {part("MyLib", "X1"), "MyLib:X1"},
        {part("", ""), "RC0603"},                    // from the BOM entry
        {part("", "", "R1", "resistor", "22k"), ""}, // no entry
        {part(":R", ""), "RC0603"},                  // empty library, no symbol name
        {part("Lib:", ""), "Lib:RC0603"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(project.deviceNameFor(c.comp), QString::fromUtf8(c.expected));
    }
}

} // namespace
