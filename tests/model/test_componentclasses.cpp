/*
 * Checks the rules that tie a component's class to its library id, its reference designator and
 * its colour, and those that number new parts. Most tests are tables of input and expected result
 * run through one function, with SCOPED_TRACE naming the row that fails. The class-to-symbol map
 * is global state that classFromLibId and isGenericPassiveName consult, so a test that needs
 * entries sets them itself. Numbering is tested twice: by counting over a project, and by a
 * running count that must give the same answers while parts are added.
 */
#include <gtest/gtest.h>

#include "model/classtosymbol.h"
#include "model/componentclasses.h"
#include "model/project.h"

namespace {

// Every test starts and ends with an empty class-to-symbol map.
class ComponentClassesTest : public ::testing::Test
{
protected:
    void SetUp() override { clearMap(); }
    void TearDown() override { clearMap(); }
    // Works through the failure path of loadFile, which empties the map before it returns; the
    // path must therefore not exist on the machine.
    static void clearMap() { ClassToSymbol::loadFile(QStringLiteral("/nonexistent/map.json"), nullptr); }
};

// With the map empty, only the built-in rules answer here. Their order decides where several fit:
// "Device:DGND" starts with D and ends in GND and becomes "diode-uni", while "power:DGND" becomes
// "gnd". The library matters too: "Custom:GNDA" has no class, but "power:GNDA" is "pwr".
TEST_F(ComponentClassesTest, ClassFromLibIdRules)
{
    const struct
    {
        const char* libId;
        const char* expected;
    } cases[] = {
        {"", ""},
        {"Device:R", "resistor"},
        {"Device:R_Potentiometer", "resistor"}, // the R_ rule comes first
        {"device:r_small", "resistor"},         // names compare upper-cased
        {"Device:C", "capacitor"},
        {"Device:C_Polarized", "capacitor"},
        {"Device:Crystal_GND24", "crystal"},
        {"Device:L", "inductor"},
        {"Device:LED", "led"},
        {"Device:LED_R", ""},
        {"Device:D_Zener", "diode-uni"},
        {"Kelvora:DS18B20", "diode-uni"},
        {"Device:Q_NMOS_GSD", "nmos"},
        {"Device:Q_PMOS_GSD", "pmos"},
        {"Device:Q_NPN_BCE", "npn"},
        {"Device:Q_PNP_BCE", "pnp"},
        {"Device:Q_Photo_NPN", "transistor"},
        {"Transistor_FET:2N7002", "transistor"},
        {"Transistor_BJT:BC547", "transistor"},
        {"Device:GND", "gnd"},
        {"Device:Vpwr", "pwr"},
        {"Custom:AGND", "gnd"},
        {"Custom:GNDA", ""},
        {"power:GND", "gnd"},
        {"power:+5V", "pwr"},
        {"power:GNDA", "pwr"},
        // Power libraries are classed before the D rule.
        {"power:DGND", "gnd"},
        {"power_local:DVDD", "pwr"},
        {"POWER:DGND", "gnd"},
        {"Device:DGND", "diode-uni"},
        {"Relay:G5V-1", "relay"},
        {"Relay_SolidState:ASSR", "relay"},
        {"Switch:SW_Push", "switch"},
        {"Simulation_SPICE:OPAMP", "opamp"},
        {"Simulation_SPICE:VDC", ""},
        {"Connector:Conn_01x02", ""},
        {":R", ""}, // a leading colon separates nothing: the name is ":R"
        {"R", "resistor"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.libId);
        EXPECT_EQ(classFromLibId(QString::fromUtf8(c.libId)), QString::fromUtf8(c.expected));
    }
}

TEST_F(ComponentClassesTest, ClassFromLibIdAsksTheMapFirst)
{
    // Two classes share this symbol on purpose. The lookup takes the first in sorted order, so
    // "ic" wins although "opamp" was set before it.
    ClassToSymbol::setSymbolForClass(QStringLiteral("opamp"), QStringLiteral("Amplifier_Operational:LM358"));
    ClassToSymbol::setSymbolForClass(QStringLiteral("ic"), QStringLiteral("Amplifier_Operational:LM358"));
    ClassToSymbol::setSymbolForClass(QStringLiteral("connector"), QStringLiteral("Connector:Conn_01x02"));
    // The rules alone would call this id "gnd"; the answer "fuse" below shows that a mapping
    // overrides them.
    ClassToSymbol::setSymbolForClass(QStringLiteral("fuse"), QStringLiteral("power:DGND"));
    EXPECT_EQ(classFromLibId(QStringLiteral("Amplifier_Operational:LM358")), QStringLiteral("ic"));
    EXPECT_EQ(classFromLibId(QStringLiteral("Connector:Conn_01x02")), QStringLiteral("connector"));
    EXPECT_EQ(classFromLibId(QStringLiteral("power:DGND")), QStringLiteral("fuse"));
    // Exact match only.
    EXPECT_EQ(classFromLibId(QStringLiteral("connector:Conn_01x02")), QString());
}

// The leading capitals decide, after outer blanks are trimmed, and a number is not required, as
// "C" shows. The whole prefix counts, so "RV1" is a potentiometer and not a resistor. Lower case,
// a bare "#" or digits alone give an empty class.
TEST_F(ComponentClassesTest, ClassFromRefdes)
{
    const struct
    {
        const char* ref;
        const char* expected;
    } cases[] = {
        {"R12", "resistor"},
        {" R12 ", "resistor"},
        {"r12", ""},
        {"#PWR03", "pwr"},
        {"#FLG01", "flag"},
        {"SW2", "switch"},
        {"Q1", "transistor"},
        {"D4", "diode-uni"},
        {"U7", "ic"},
        {"RV1", "potentiometer"},
        {"FB2", "ferrite-bead"},
        {"C", "capacitor"},
        {"J1", "connector"},
        {"K3", "relay"},
        {"Y1", "crystal"},
        {"T1", "transformer"},
        {"F1", "fuse"},
        {"L2", "inductor"},
        {"X1", ""},
        {"12", ""},
        {"", ""},
        {"#", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ref);
        EXPECT_EQ(classFromRefdes(QString::fromUtf8(c.ref)), QString::fromUtf8(c.expected));
    }
}

TEST_F(ComponentClassesTest, PrefixTablesAndTheirInverse)
{
    // The 24 classes share 15 prefixes, so the inverse has to pick one class for each: Q stands
    // for "transistor" though "mosfet" uses it too, and #PWR for "pwr" though "gnd" does.
    EXPECT_EQ(classRefdesPrefixTable().size(), 24);
    const QMap<QString, QString> expected{
        {"#PWR", "pwr"},         {"C", "capacitor"}, {"D", "diode-uni"},   {"F", "fuse"},       {"FB", "ferrite-bead"},
        {"J", "connector"},      {"K", "relay"},     {"L", "inductor"},    {"Q", "transistor"}, {"R", "resistor"},
        {"RV", "potentiometer"}, {"SW", "switch"},   {"T", "transformer"}, {"U", "ic"},         {"Y", "crystal"},
    };
    // Whole maps are compared, so an added prefix fails here until the expected table gains it.
    EXPECT_EQ(buildPrefixClassMap(), expected);
    EXPECT_EQ(prefixClassTable(), expected);

    const struct
    {
        const char* cls;
        const char* prefix;
    } cases[] = {
        {"resistor", "R"},       {" Resistor ", "R"}, {"mosfet", "Q"}, {"gnd", "#PWR"}, {"pwr", "#PWR"},
        {"potentiometer", "RV"}, {"switch", "SW"},    {"source", ""},  {"", ""},        {"power", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cls);
        // Class names are trimmed and matched without regard to case. "power" has no prefix, even
        // though isPowerClass accepts it.
        EXPECT_EQ(refdesPrefixForClass(QString::fromUtf8(c.cls)), QString::fromUtf8(c.prefix));
    }
}

TEST_F(ComponentClassesTest, NextRefdesTakesHighestNumberPlusOne)
{
    Project project;
    // Numbering starts at 1 when no part carries the prefix; an empty prefix gives an empty
    // reference, not a bare number.
    EXPECT_EQ(nextRefdesForPrefix(project, QStringLiteral("R")), QStringLiteral("R1"));
    EXPECT_EQ(nextRefdesForPrefix(project, QString()), QString());

    for (const char* ref : {"R7", "R03", "R10A", "r5", "RV9", "U1", "U4", "#PWR02", "Q99999999999"}) {
        Component c;
        c.refdes = QString::fromUtf8(ref);
        project.components.append(c);
    }
    // Of the R parts only R7 and R03 count: R10A has a letter after its number, r5 is in lower
    // case and RV9 belongs to another prefix. The highest is 7, hence R8.
    EXPECT_EQ(nextRefdesForPrefix(project, QStringLiteral("R")), QStringLiteral("R8"));
    EXPECT_EQ(nextRefdesForPrefix(project, QStringLiteral("RV")), QStringLiteral("RV10"));
    // Leading zeros are read but not kept: #PWR02 counts as 2 and is followed by #PWR3.
    EXPECT_EQ(nextRefdesForPrefix(project, QStringLiteral("#PWR")), QStringLiteral("#PWR3"));
    // A number that overflows is not read.
    EXPECT_EQ(nextRefdesForPrefix(project, QStringLiteral("Q")), QStringLiteral("Q1"));
    // Gaps are not filled: with U1 and U4 in use the next is U5, not U2.
    EXPECT_EQ(nextRefdes(project, QStringLiteral("opamp")), QStringLiteral("U5"));
    EXPECT_EQ(nextRefdes(project, QStringLiteral("mosfet")), QStringLiteral("Q1"));
    EXPECT_EQ(nextRefdes(project, QStringLiteral("source")), QString());

    // Regular-expression characters in a prefix are literal.
    Component odd;
    // If the dot matched any character, AxB9 would count as well and the answer would be A.B10
    // instead of A.B5.
    odd.refdes = QStringLiteral("A.B4");
    project.components.append(odd);
    odd.refdes = QStringLiteral("AxB9");
    project.components.append(odd);
    EXPECT_EQ(nextRefdesForPrefix(project, QStringLiteral("A.B")), QStringLiteral("A.B5"));

    // The largest int still has a successor.
    odd.refdes = QStringLiteral("Z2147483647");
    // The number has to be raised in a type wider than int, since 2147483647 plus one does not fit
    // there.
    project.components.append(odd);
    EXPECT_EQ(nextRefdesForPrefix(project, QStringLiteral("Z")), QStringLiteral("Z2147483648"));
}

TEST_F(ComponentClassesTest, NextFreeReferencesAgreeWithNextRefdesAsPartsJoin)
{
    // Parts join one at a time, some of a prefix counted before, some of one not yet asked for;
    // after each, the running count answers as a count over every part does.
    Project project;
    for (const char* ref : {"R7", "R03", "r5", "U4", "Q99999999999"}) {
        Component c;
        c.refdes = QString::fromUtf8(ref);
        project.components.append(c);
    }
    NextFreeReferences running(project.components);
    // The class and the reference of a joining part need not agree. The last step adds a
    // "resistor" named RV21, which must raise the RV count and leave R alone. SW1 and V1 join
    // under prefixes the loop never asks for.
    const std::pair<const char*, const char*> steps[] = {
        {"resistor", "R12"}, {"opamp", "U2"},   {"resistor", "R10A"},      {"mosfet", "Q3"},
        {"gnd", "#PWR5"},    {"opamp", "U9"},   {"mosfet", "Q2147483647"}, {"resistor", "R13"},
        {"source", "V1"},    {"switch", "SW1"}, {"potentiometer", "RV20"}, {"resistor", "RV21"},
    };
    for (const auto& [cls, joining] : steps) {
        SCOPED_TRACE(joining);
        // Asking must not use up a number: the same classes are asked in every step, and a count
        // that moved on by itself would soon differ from nextRefdes.
        for (const char* asked : {"resistor", "opamp", "mosfet", "gnd", "source", "potentiometer"})
            EXPECT_EQ(running.next(QString::fromUtf8(asked)), nextRefdes(project, QString::fromUtf8(asked))) << asked;
        Component c;
        c.cls = QString::fromUtf8(cls);
        c.refdes = QString::fromUtf8(joining);
        project.components.append(c);
        // Has to follow each append to the project; without it the running count falls behind the
        // full count in the next step.
        running.added(c.refdes);
    }
    // R7, R12 and R13 are the plain R numbers by now, and R10A is passed over, so 14 is next.
    EXPECT_EQ(running.next(QStringLiteral("resistor")), QStringLiteral("R14"));
    EXPECT_EQ(running.next(QStringLiteral("mosfet")), QStringLiteral("Q2147483648"));
    EXPECT_EQ(running.next(QStringLiteral("potentiometer")), QStringLiteral("RV22"));
}

TEST_F(ComponentClassesTest, NextRefdesSeesOnlyTheActiveSheet)
{
    // The active sheet's parts are in project.components, other sheets' in project.sheets. R40 on
    // the other sheet is not seen, so R2 leads to R3 and not to R41.
    Project project;
    SheetEntry other;
    Component c;
    c.refdes = QStringLiteral("R40");
    other.components.append(c);
    project.sheets.append(other);
    c.refdes = QStringLiteral("R2");
    project.components.append(c);
    EXPECT_EQ(nextRefdesForPrefix(project, QStringLiteral("R")), QStringLiteral("R3"));
}

TEST_F(ComponentClassesTest, PowerPassiveAndStockTests)
{
    EXPECT_TRUE(isPowerClass(QStringLiteral(" GND ")));
    EXPECT_TRUE(isPowerClass(QStringLiteral("Vcc")));
    EXPECT_TRUE(isPowerClass(QStringLiteral("power")));
    EXPECT_FALSE(isPowerClass(QStringLiteral("ground")));
    EXPECT_TRUE(isPassiveClass(QStringLiteral("Inductor ")));
    EXPECT_FALSE(isPassiveClass(QStringLiteral("potentiometer")));
    // A class is its text trimmed and in lower case, nothing looser: letters that only fold to a
    // class's (a long s, a dotted capital I, full-width letters) name no class.
    const struct
    {
        // UTF-16 text lets the rows spell out special characters. The no-break space and the em
        // space around "pWr" are trimmed like ordinary blanks, while a blank inside a word, as in
        // "fl ag", stays and spoils the match.
        const char16_t* text;
        bool power;
        bool flag;
        bool passive;
    } classes[] = {
        {u"\tFLAG\n", false, true, false},
        {u"flags", false, false, false},
        {u"fl ag", false, false, false},
        {u"\u00A0pWr\u2003", true, false, false},
        {u"  Capacitor", false, false, true},
        {u"re\u017Fi\u017Ftor", false, false, false},
        {u"\u0130nductor", false, false, false},
        {u"\uFF27\uFF2E\uFF24", false, false, false},
        {u"", false, false, false},
    };
    for (const auto& c : classes) {
        const QString text = QString::fromUtf16(c.text);
        EXPECT_EQ(isPowerClass(text), c.power) << text.toStdString();
        EXPECT_EQ(isFlagClass(text), c.flag) << text.toStdString();
        EXPECT_EQ(isPassiveClass(text), c.passive) << text.toStdString();
    }

    // Library names are trimmed but compared with their case, unlike class names: " Device " is
    // stock, "device" is not.
    EXPECT_TRUE(isStockKicadLibrary(QStringLiteral(" Device ")));
    EXPECT_TRUE(isStockKicadLibrary(QStringLiteral("Connector_Generic")));
    EXPECT_FALSE(isStockKicadLibrary(QStringLiteral("device")));
    EXPECT_FALSE(isStockKicadLibrary(QStringLiteral("kelvora")));
    EXPECT_EQ(stockKicadLibraries().size(), 10);
}

TEST_F(ComponentClassesTest, GenericPassiveNames)
{
    // A name is generic if it equals the passive class or the symbol name mapped to it, trimmed
    // and without regard to case. With "Device:R" mapped, "R" is generic for a resistor, but the
    // full id "Device:R" is not.
    ClassToSymbol::setSymbolForClass(QStringLiteral("resistor"), QStringLiteral("Device:R"));
    ClassToSymbol::setSymbolForClass(QStringLiteral("capacitor"), QStringLiteral("C_Small"));
    // Only a blank follows the colon, so there is no symbol name to match: "L" is not generic, and
    // the class name is all that remains.
    ClassToSymbol::setSymbolForClass(QStringLiteral("inductor"), QStringLiteral("Device: "));
    const struct
    {
        const char* cls;
        const char* name;
        bool expected;
    } cases[] = {
        {"resistor", "Resistor", true},  {"Resistor ", "resistor", true}, {"resistor", "R", true},
        {"resistor", " r ", true},       {"resistor", "10k", false},      {"resistor", "", false},
        {"resistor", "Device:R", false}, {"capacitor", "c_small", true}, // a lib id without a nickname is the name itself
        {"inductor", "Inductor", true},  {"inductor", "L", false},       // blank symbol name
        {"fuse", "fuse", false},         {"led", "LED", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.cls) + "/" + c.name);
        EXPECT_EQ(isGenericPassiveName(QString::fromUtf8(c.cls), QString::fromUtf8(c.name)), c.expected);
    }
}

TEST_F(ComponentClassesTest, BuiltinNamesAndTheirCanonicalForms)
{
    const QStringList names = builtinClassNames();
    ASSERT_EQ(names.size(), 12);
    EXPECT_EQ(names.first(), QStringLiteral("GND"));
    EXPECT_EQ(names.last(), QStringLiteral("crystal"));
    QStringList canonical;
    for (const QString& n : names)
        canonical << canonicalClassName(n);
    EXPECT_EQ(canonical,
              (QStringList{"gnd", "pwr", "transistor", "resistor", "capacitor", "inductor", "diode-bi", "diode-uni",
                           "ic", "connector", "fuse", "crystal"}));
    // Only the exact offered spelling is converted: "GND" becomes "gnd", but "Gnd" is kept as a
    // class of the user's own.
    EXPECT_EQ(canonicalClassName(QStringLiteral("Gnd")), QStringLiteral("Gnd"));
    EXPECT_EQ(canonicalClassName(QStringLiteral("gnd")), QStringLiteral("gnd"));
    // Shown again as they were offered; near misses stay as stored.
    for (const QString& n : names)
        EXPECT_EQ(displayClassName(canonicalClassName(n)), n);
    EXPECT_EQ(displayClassName(QStringLiteral("Gnd")), QStringLiteral("Gnd"));
    EXPECT_EQ(displayClassName(QStringLiteral("pwr ")), QStringLiteral("pwr "));
    // Every canonical class has a prefix.
    for (const QString& c : canonical)
        EXPECT_FALSE(refdesPrefixForClass(c).isEmpty()) << c.toStdString();
}

TEST_F(ComponentClassesTest, ColourTableCoversEveryPrefixedClassButMosfet)
{
    const QList<ClassColor>& colours = classColorTable();
    ASSERT_EQ(colours.size(), 23);
    // With 23 rows and 23 of the 24 prefixed classes found among them, no row can be a duplicate
    // or name a class without a prefix.
    QSet<QString> named;
    for (const ClassColor& row : colours) {
        EXPECT_TRUE(row.colour.isValid());
        EXPECT_EQ(row.colour.alpha(), 255);
        named.insert(row.name);
    }
    for (auto it = classRefdesPrefixTable().constBegin(); it != classRefdesPrefixTable().constEnd(); ++it)
        EXPECT_EQ(named.contains(it.key()), it.key() != QLatin1String("mosfet")) << it.key().toStdString();
    // Ties the colour to a position as well as a name, so reordering the rows fails here.
    EXPECT_EQ(colours.at(4).name, QStringLiteral("nmos"));
    EXPECT_EQ(colours.at(4).colour, QColor(255, 0, 200));
}

} // namespace
