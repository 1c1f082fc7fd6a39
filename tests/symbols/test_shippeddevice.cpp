/*
 * The library is parsed once for the whole suite, and the tests read the resulting map, looking
 * symbols up by full id or walking all of them. They compare a pin table, the power symbols, the
 * drawing rules and the class map in turn. Each test first asserts that the parse succeeded, since
 * the checks mean nothing on an empty map. The last test also loads the class map into static
 * state that outlives it, so it ends with another load.
 */
#include <cmath>

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <gtest/gtest.h>

#include "model/classtosymbol.h"
#include "model/componentclasses.h"
#include "symbols/symbolclasses.h"
#include "symbols/symboldef.h"
#include "symbols/symbolreader.h"

// The configuration folder shipped beside the executable: its Device library must read cleanly,
// keep the pin numbers, names and connection points of KiCad's own Device symbols (so a user can
// swap one for the other without breaking wires), and cover every class of the shipped map.

namespace {

// Both paths point into the source tree, so the files are checked as they are kept there, not as a
// build may have copied them.
const QString kDeviceLib = QStringLiteral(KELVORA_SOURCE_DIR "/config/symbols/Device.kicad_sym");
const QString kClassMap = QStringLiteral(KELVORA_SOURCE_DIR "/config/class_to_symbol.json");

// One row of the pin table. The fields are filled by position, so their order must match the
// braces in the table; x and y are the connection point in millimetres.
struct ExpectedPin
{
    const char* number;
    const char* name;
    double x;
    double y;
    int electricalType; // 0 input, 4 passive, 7 power_in
};

class ShippedDeviceLibrary : public ::testing::Test
{
protected:
    // GoogleTest runs this once before the first test of the suite. The outcome is stored rather
    // than asserted here, so every test can stop with the parser's own message.
    static void SetUpTestSuite()
    {
        QString error;
        loaded = parseSymbolLibraryFile(kDeviceLib, symbols, &error);
        loadError = error;
    }
    // Takes the full id, such as Device:R, and gives null when it is absent. The pointer leads
    // into the shared map, so it holds only while that map is left unchanged.
    const SymbolDef* find(const char* libId) const
    {
        const auto it = symbols.constFind(QString::fromUtf8(libId));
        return it == symbols.constEnd() ? nullptr : &*it;
    }

    static inline SymbolMap symbols;
    static inline bool loaded = false;
    static inline QString loadError;
};

TEST_F(ShippedDeviceLibrary, NamedSymbolsKeepKiCadPinout)
{
    ASSERT_TRUE(loaded) << loadError.toStdString();
    // Pin numbers follow the letters at the end of a transistor's name: pin 2 of Q_NPN_BCE is C at
    // y 5.08, but pin 2 of Q_NMOS_GSD is S at y -5.08. A change here means wires drawn to the old
    // points no longer meet the pins.
    const struct
    {
        const char* libId;
        const char* reference;
        std::vector<ExpectedPin> pins;
    } cases[] = {
        {"Device:R", "R", {{"1", "~", 0, 3.81, 4}, {"2", "~", 0, -3.81, 4}}},
        {"Device:C", "C", {{"1", "~", 0, 3.81, 4}, {"2", "~", 0, -3.81, 4}}},
        {"Device:L", "L", {{"1", "1", 0, 3.81, 4}, {"2", "2", 0, -3.81, 4}}},
        {"Device:D", "D", {{"1", "K", -3.81, 0, 4}, {"2", "A", 3.81, 0, 4}}},
        {"Device:LED", "D", {{"1", "K", -3.81, 0, 4}, {"2", "A", 3.81, 0, 4}}},
        {"Device:Q_NPN_BCE", "Q", {{"1", "B", -5.08, 0, 0}, {"2", "C", 2.54, 5.08, 4}, {"3", "E", 2.54, -5.08, 4}}},
        {"Device:Q_PNP_BCE", "Q", {{"1", "B", -5.08, 0, 0}, {"2", "C", 2.54, 5.08, 4}, {"3", "E", 2.54, -5.08, 4}}},
        {"Device:Q_NMOS_GSD", "Q", {{"1", "G", -5.08, 0, 0}, {"2", "S", 2.54, -5.08, 4}, {"3", "D", 2.54, 5.08, 4}}},
        {"Device:Q_PMOS_GSD", "Q", {{"1", "G", -5.08, 0, 0}, {"2", "S", 2.54, -5.08, 4}, {"3", "D", 2.54, 5.08, 4}}},
        {"Device:GND", "#PWR", {{"1", "GND", 0, 0, 7}}},
        {"Device:Vpwr", "#PWR", {{"1", "Vpwr", 0, 0, 7}}},
        {"Device:D_TVS", "D", {{"1", "A1", -3.81, 0, 4}, {"2", "A2", 3.81, 0, 4}}},
        {"Device:Fuse", "F", {{"1", "~", 0, 3.81, 4}, {"2", "~", 0, -3.81, 4}}},
        {"Device:FerriteBead", "FB", {{"1", "~", 0, 3.81, 4}, {"2", "~", 0, -3.81, 4}}},
        {"Device:Crystal", "Y", {{"1", "1", -3.81, 0, 4}, {"2", "2", 3.81, 0, 4}}},
        {"Device:R_Potentiometer", "RV", {{"1", "1", 0, 3.81, 4}, {"2", "2", 3.81, 0, 4}, {"3", "3", 0, -3.81, 4}}},
        {"Device:Transformer_1P_1S",
         "T",
         {{"1", "AA", -10.16, 5.08, 4},
          {"2", "AB", -10.16, -5.08, 4},
          {"3", "SA", 10.16, -5.08, 4},
          {"4", "SB", 10.16, 5.08, 4}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.libId);
        const SymbolDef* symbol = find(c.libId);
        ASSERT_NE(symbol, nullptr);
        EXPECT_EQ(referencePrefixOfSymbol(*symbol), QString::fromUtf8(c.reference));
        // With equal counts and distinct numbers in the table, finding every expected pin below
        // also proves that the symbol has no extra one.
        ASSERT_EQ(symbol->pins.size(), int(c.pins.size()));
        for (const ExpectedPin& expected : c.pins) {
            SCOPED_TRACE(expected.number);
            const SymbolPin* pin = nullptr;
            // Pins are matched by number, so their order in the library file does not matter.
            for (const SymbolPin& p : symbol->pins) {
                if (p.number == QString::fromUtf8(expected.number))
                    pin = &p;
            }
            ASSERT_NE(pin, nullptr);
            EXPECT_EQ(pin->name, QString::fromUtf8(expected.name));
            EXPECT_DOUBLE_EQ(pin->x, expected.x);
            EXPECT_DOUBLE_EQ(pin->y, expected.y);
            EXPECT_EQ(int(pin->electricalType), expected.electricalType);
        }
    }
}

TEST_F(ShippedDeviceLibrary, PowerSymbolsAreMarkedAndClassified)
{
    ASSERT_TRUE(loaded) << loadError.toStdString();
    for (const char* libId : {"Device:GND", "Device:Vpwr"}) {
        SCOPED_TRACE(libId);
        const SymbolDef* symbol = find(libId);
        ASSERT_NE(symbol, nullptr);
        EXPECT_TRUE(symbol->power);
        ASSERT_EQ(symbol->pins.size(), 1);
        // The pin and the reference are hidden and the value is shown, so the value is the label a
        // reader sees on the sheet.
        EXPECT_FALSE(symbol->pins.first().visible);
        EXPECT_TRUE(symbol->properties.value(QStringLiteral("Reference")).hidden);
        EXPECT_FALSE(symbol->properties.value(QStringLiteral("Value")).hidden);
    }
    EXPECT_EQ(classFromSymbolDef(*find("Device:GND")), QStringLiteral("gnd"));
    EXPECT_EQ(classFromSymbolDef(*find("Device:Vpwr")), QStringLiteral("pwr"));
    // The definition alone yields the broad class. For the same symbol, the lookup by library id
    // in the last test gives the narrower nmos.
    EXPECT_EQ(classFromSymbolDef(*find("Device:Q_NMOS_GSD")), QStringLiteral("transistor"));
    EXPECT_EQ(classFromSymbolDef(*find("Device:R")), QStringLiteral("resistor"));
}

TEST_F(ShippedDeviceLibrary, EverySymbolIsDrawnOnTheGrid)
{
    ASSERT_TRUE(loaded) << loadError.toStdString();
    // A floor, not an exact count: symbols can be added without touching this test.
    EXPECT_GE(symbols.size(), 23);
    // The grid step is 1.27 mm. 3.81 / 1.27 is 3 and passes; 4.0 / 1.27 is about 3.15, some 0.15
    // from a whole step, and fails. The tolerance absorbs the rounding of the division.
    auto onGrid = [](double mm) { return std::abs(mm / 1.27 - std::round(mm / 1.27)) < 1e-9; };
    for (const SymbolDef& symbol : symbols) {
        SCOPED_TRACE(symbol.libId.toStdString());
        // Symbols record the absolute path of their file, so the constant is made absolute before
        // the comparison.
        EXPECT_EQ(symbol.sourceFile, QFileInfo(kDeviceLib).absoluteFilePath());
        EXPECT_FALSE(symbol.pins.isEmpty());
        EXPECT_FALSE(symbol.primitives.isEmpty());
        EXPECT_FALSE(symbol.boundingRect().isEmpty());
        for (const QString& field :
             {QStringLiteral("Footprint"), QStringLiteral("Datasheet"), QStringLiteral("Description")}) {
            // Presence is asserted first because value() on a missing key would return a default
            // property, and the next check would then judge a field that is not there.
            ASSERT_TRUE(symbol.properties.contains(field)) << field.toStdString();
            EXPECT_TRUE(symbol.properties.value(field).hidden) << field.toStdString();
        }
        // Started afresh for each symbol: pin numbers must be unique within a symbol, not across
        // the library.
        QSet<QString> numbers;
        for (const SymbolPin& pin : symbol.pins) {
            EXPECT_TRUE(onGrid(pin.x) && onGrid(pin.y)) << pin.number.toStdString() << " at " << pin.x << ", " << pin.y;
            EXPECT_FALSE(pin.name.isEmpty());
            EXPECT_FALSE(numbers.contains(pin.number)) << pin.number.toStdString();
            numbers.insert(pin.number);
        }
    }
}

TEST_F(ShippedDeviceLibrary, ClassMapNamesShippedSymbolsWithMatchingPrefixes)
{
    ASSERT_TRUE(loaded) << loadError.toStdString();
    QString error;
    ASSERT_TRUE(ClassToSymbol::loadFile(kClassMap, &error)) << error.toStdString();
    // A local copy, so the loops below do not depend on the loaded state staying put.
    const QMap<QString, QString> map = ClassToSymbol::mappings();
    // Every class of the vocabulary has a default symbol.
    for (auto it = classRefdesPrefixTable().constBegin(); it != classRefdesPrefixTable().constEnd(); ++it)
        EXPECT_TRUE(map.contains(it.key())) << it.key().toStdString();

    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        // A default in one of KiCad's own libraries has a shipped stand-in of the same name for
        // machines without KiCad's libraries.
        const QString name = it.value().section(QLatin1Char(':'), 1);
        // For a value such as power:GND the part after the first colon is GND, and the symbol
        // looked up is Device:GND. A value already in Device is looked up unchanged.
        const SymbolDef* symbol = it.value().startsWith(QLatin1String("Device:"))
            ? find(it.value().toUtf8().constData())
            : find(("Device:" + name).toUtf8().constData());
        ASSERT_NE(symbol, nullptr) << it.value().toStdString();
        // The prefix in the drawn symbol and the one in the class table must agree, or a part's
        // reference would change letters depending on which of them supplied it.
        EXPECT_EQ(referencePrefixOfSymbol(*symbol), refdesPrefixForClass(it.key()));
        // Reading the class back from the symbol lands on a class with the same prefix.
        EXPECT_EQ(refdesPrefixForClass(classFromLibId(it.value())), refdesPrefixForClass(it.key()));
    }
    // The symbols the program names keep their own classes with the map loaded.
    EXPECT_EQ(classFromLibId(QStringLiteral("Device:Q_NMOS_GSD")), QStringLiteral("nmos"));
    EXPECT_EQ(classFromLibId(QStringLiteral("Device:Q_NPN_BCE")), QStringLiteral("npn"));
    EXPECT_EQ(classFromLibId(QStringLiteral("Device:GND")), QStringLiteral("gnd"));
    EXPECT_EQ(classFromLibId(QStringLiteral("Device:Vpwr")), QStringLiteral("pwr"));
    // The mappings are static and outlive this test. This load names a path that does not exist,
    // so its result is ignored and no error text is requested.
    ClassToSymbol::loadFile(QStringLiteral("/nonexistent/class_to_symbol.json"), nullptr);
}

} // namespace
