#include <gtest/gtest.h>

#include <memory>

#include "model/classtosymbol.h"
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

// The key a part on a library symbol is stored under ("R-R108") and the bare name of a stock
// symbol ("R") stand where an MPN goes but name nothing a distributor sells: what is shown and
// fetched is the BOM entry's part number then, or nothing. The entry's own part number stands,
// even where it is a stock symbol's name ("MMBT3904").
TEST(PartKeys, RealMpnNeverShowsAStandIn)
{
    QMap<QString, BomMeta> bomMeta;
    const auto entry = [&bomMeta](const char* key, const char* mpn) {
        BomMeta meta;
        meta.mpn = QString::fromUtf8(mpn);
        bomMeta.insert(QString::fromUtf8(key), meta);
    };
    entry("R-R108", " RC0805FR-0710KL ");
    entry("R-R7", "R-R7"); // a stand-in that reached the entry itself
    entry("resistor|10k", "RC0603");
    entry("LM358DR", "LM358DR");
    entry("MMBT3904-Q1", "MMBT3904");
    entry("IC-U6", "NE555DR");
    // The binder keys a part bound to no symbol by its class's symbol, loaded or not.
    const QString icSymbol = ClassToSymbol::symbolForClass(QStringLiteral("ic"));
    ClassToSymbol::setSymbolForClass(QStringLiteral("ic"), QStringLiteral("kelvora_generic:IC"));
    const std::shared_ptr<void> restore(
        nullptr, [icSymbol](void*) { ClassToSymbol::setSymbolForClass(QStringLiteral("ic"), icSymbol); });

    const struct
    {
        const char* label;
        Component comp;
        const char* expected;
        bool standIn; // whether the own MPN is a stand-in
    } cases[] = {
        {"stored key, entry names the part", part("Device:R", "R-R108", "R108"), "RC0805FR-0710KL", true},
        {"stored key, no entry", part("Device:R", "R-R5", "R5"), "", true},
        {"stored key in the entry too", part("Device:R", "R-R7", "R7"), "", true},
        {"key of a symbol outside the stock libraries",
         part("Amplifier_Operational:TL072", "TL072-U1", "U1", "ic", "TL072"), "", true},
        {"key with no reference", part("Device:C", "C-X", "", "capacitor", "1u"), "", true},
        {"bare stock symbol", part("Device:R", "", "R9"), "", false},
        {"stock symbol name as own MPN", part("Device:R", "R", "R9"), "", false},
        // A stock library's symbol may be named after a part: the BOM entry that names it counts.
        {"entry naming the stock symbol's part", part("Transistor_BJT:MMBT3904", "MMBT3904-Q1", "Q1", "transistor"),
         "MMBT3904", true},
        {"a real MPN of its own", part("Device:R", " LM358DR ", "U2"), "LM358DR", false},
        {"key made before the part was renamed", part("Device:R", "R-R108", "R2"), "RC0805FR-0710KL", true},
        {"key made before the part had a reference", part("Device:R", "R-X", "R2"), "", true},
        {"a part number that only looks like a key", part("Amplifier_Operational:OPA2365", "OPA2365-Q1", "U1", "ic"),
         "OPA2365-Q1", false},
        {"a library's symbol name alone is no part number", part("kelvora:LM358", "", "U3", "ic", "LM358"), "", false},
        {"no symbol: the group entry", part("", "", "R4"), "RC0603", false},
        {"key of a part bound to no symbol", part("", "IC-U5", "U5", "ic", "NE555"), "", true},
        {"that key with an entry naming the part", part("", "IC-U6", "U6", "ic", "NE555"), "NE555DR", true},
        {"no symbol, a real MPN of its own", part("", "NE555P", "U7", "ic", "NE555"), "NE555P", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(realComponentMpn(c.comp, bomMeta), QString::fromUtf8(c.expected));
        EXPECT_EQ(isMpnStandIn(c.comp, c.comp.ownMpn), c.standIn);
    }
    // What a caller shows instead of the own MPN goes through the same rule.
    const Component r108 = part("Device:R", "R-R108", "R108");
    EXPECT_EQ(realMpn(r108, QStringLiteral("R"), bomMeta), QStringLiteral("RC0805FR-0710KL"));
    EXPECT_EQ(realMpn(r108, QStringLiteral(" CRCW0805 "), bomMeta), QStringLiteral("CRCW0805"));
    EXPECT_FALSE(isMpnStandIn(r108, QString()));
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
