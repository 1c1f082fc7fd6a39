// The editor's symbol records and their conversion to and from library symbols.
#include "model/component.h"
#include "symbols/symbolreader.h"
#include "symbols/symbolwriter.h"
#include "symedit/editablesymbol.h"
#include "symedit/symboleditor.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using symedit::EditablePin;
using symedit::EditableSymbol;

namespace {

SymbolPin libraryPin(const QString& number, const QString& name = QStringLiteral("A"))
{
    SymbolPin p;
    p.number = number;
    p.name = name;
    return p;
}

SymbolPrimitive shape(int kind, QList<QPointF> points, double radius = 0.0)
{
    SymbolPrimitive p;
    p.kind = kind;
    p.points = std::move(points);
    p.radius = radius;
    return p;
}

SymbolUnit unitRecord(int unit, int bodyStyle, QList<SymbolPin> pins, QList<SymbolPrimitive> shapes = {})
{
    SymbolUnit u;
    u.unit = unit;
    u.bodyStyle = bodyStyle;
    u.pins = std::move(pins);
    u.primitives = std::move(shapes);
    return u;
}

TEST(FromSymbolDef, LibraryUnitCountAndLibraryName)
{
    const struct
    {
        const char* libId;
        int unitCount;
        const char* library;
        int expectedUnits;
    } cases[] = {
        {"Lib:Part", 0, "Lib", 1}, {"Lib:Part", -3, "Lib", 1},  {"NoColon", 2, "Custom", 2},
        {":Part", 1, "Custom", 1}, {"Lib:Part:X", 4, "Lib", 4},
    };
    for (const auto& c : cases) {
        SymbolDef def;
        def.libId = QString::fromLatin1(c.libId);
        def.unitCount = c.unitCount;
        const EditableSymbol es = symedit::fromSymbolDef(def);
        EXPECT_EQ(es.library, QString::fromLatin1(c.library)) << c.libId;
        EXPECT_EQ(es.unitCount, c.expectedUnits) << c.libId;
        EXPECT_EQ(es.refPrefix, "U") << "no Reference field keeps the default";
    }
    EditableSymbol none;
    none.unitCount = 0;
    EXPECT_EQ(symedit::toSymbolDef(none).unitCount, 1);
}

TEST(FromSymbolDef, BodyComesFromTheFirstRectangleElseTheExtentOfTheShapes)
{
    SymbolDef empty;
    EXPECT_TRUE(symedit::fromSymbolDef(empty).body.isNull());

    SymbolDef circle;
    circle.primitives = {shape(SymbolPrimitive::Circle, {QPointF(1, 1)}, 2.0)};
    EXPECT_EQ(symedit::fromSymbolDef(circle).body, QRectF(QPointF(-1, -1), QPointF(3, 3)));

    SymbolDef mixed;
    mixed.primitives = {shape(SymbolPrimitive::Polyline, {QPointF(-20, 0), QPointF(20, 9)}),
                        shape(SymbolPrimitive::Rectangle, {QPointF(5, 4), QPointF(-5, -4)}),
                        shape(SymbolPrimitive::Rectangle, {QPointF(0, 0), QPointF(1, 1)})};
    EXPECT_EQ(symedit::fromSymbolDef(mixed).body, QRectF(QPointF(-5, -4), QPointF(5, 4)));
}

TEST(FromSymbolDef, TakesUnitOnePinsWithoutTheSharedOnesAndKeepsTheRecords)
{
    SymbolDef def;
    def.libId = "Lib:Dual";
    def.unitCount = 2;
    def.units = {unitRecord(0, 1, {libraryPin("8", "V+")}, {shape(SymbolPrimitive::Rectangle, {{0, 0}, {2, 2}})}),
                 unitRecord(1, 1, {libraryPin("1", ""), libraryPin("2")}), unitRecord(2, 1, {libraryPin("3")})};
    const EditableSymbol es = symedit::fromSymbolDef(def);
    ASSERT_EQ(es.pins.size(), 2);
    EXPECT_EQ(es.pins[0].number, "1");
    EXPECT_EQ(es.pins[0].name, "~") << "an empty name reads as unnamed";
    for (const EditablePin& p : es.pins)
        EXPECT_EQ(p.unit, 1);
    EXPECT_EQ(es.primitives.size(), 1) << "the shared drawing shows with unit 1";
    EXPECT_EQ(es.units.size(), 3);
    EXPECT_FALSE(es.perUnitMode);
}

TEST(ToSymbolDef, PinsAreWrittenInTheLibraryFrame)
{
    const struct
    {
        int orientation;
        double length;
        const char* name;
        int angle;
        double writtenLength;
        const char* writtenName;
    } cases[] = {
        {-90, 2.54, "IN", 270, 2.54, "IN"},
        {450, 1.0, "", 90, 1.0, "~"},
        {0, -1.0, "~", 0, 2.54, "~"},
        {180, 0.0, "OUT", 180, 0.0, "OUT"},
    };
    for (const auto& c : cases) {
        EditableSymbol es;
        es.name = "X";
        EditablePin pin;
        pin.number = "1";
        pin.name = QString::fromLatin1(c.name);
        pin.orientation = c.orientation;
        pin.length = c.length;
        es.pins = {pin};
        const SymbolDef def = symedit::toSymbolDef(es);
        ASSERT_EQ(def.pins.size(), 1);
        EXPECT_EQ(def.pins[0].angle, c.angle) << c.orientation;
        EXPECT_DOUBLE_EQ(def.pins[0].length, c.writtenLength) << c.length;
        EXPECT_EQ(def.pins[0].name, QString::fromLatin1(c.writtenName));
    }
}

TEST(ToSymbolDef, ShapesWinOverTheBodyAndFieldsAreCompleted)
{
    EditableSymbol es;
    es.library = QString();
    es.name = "X";
    es.refPrefix = QString();
    es.body = QRectF(QPointF(-2, -3), QPointF(2, 3));
    SymbolDef def = symedit::toSymbolDef(es);
    EXPECT_EQ(def.libId, ":X");
    ASSERT_EQ(def.primitives.size(), 1) << "the body stands in for a missing drawing";
    EXPECT_EQ(def.primitives[0].kind, SymbolPrimitive::Rectangle);
    EXPECT_DOUBLE_EQ(def.primitives[0].strokeWidth, 0.254);
    EXPECT_EQ(def.properties.value("Reference").value, "U");
    EXPECT_EQ(def.properties.value("Value").value, "X");
    EXPECT_FALSE(def.properties.contains("Description"));
    EXPECT_TRUE(def.propertyOrder.isEmpty());

    es.primitives = {shape(SymbolPrimitive::Circle, {QPointF(0, 0)}, 1.0)};
    EXPECT_EQ(symedit::toSymbolDef(es).primitives.size(), 1);
    EXPECT_EQ(symedit::toSymbolDef(es).primitives[0].kind, SymbolPrimitive::Circle);
    es.primitives.clear();
    es.body = QRectF();
    EXPECT_TRUE(symedit::toSymbolDef(es).primitives.isEmpty());

    SymbolProperty value;
    value.name = "Value";
    value.value = "10k";
    es.properties.insert("Value", value);
    es.name = QString();
    EXPECT_EQ(symedit::toSymbolDef(es).properties.value("Value").value, "10k");
    es.name = "RC0603";
    es.description = "Thick film";
    def = symedit::toSymbolDef(es);
    EXPECT_EQ(def.properties.value("Value").value, "RC0603");
    EXPECT_TRUE(def.properties.value("Description").hidden);
}

// The flat lists of a library symbol stand for unit 1. Saved while another unit is shown, its
// pins must not turn up in unit 1 as well.
TEST(ToSymbolDef, SavingWhileAnotherUnitIsShownKeepsUnitOneAsItWas)
{
    EditableSymbol es;
    es.name = "Relay";
    es.library = "mine";
    es.unitCount = 2;
    es.units = {unitRecord(1, 1, {libraryPin("1", "COIL")}),
                unitRecord(2, 1, {libraryPin("3", "COM"), libraryPin("4", "NO"), libraryPin("5", "NC")})};
    es.editUnit = 2;
    for (const SymbolPin& p : es.units[1].pins)
        es.pins.append(symedit::editablePinFromSymbolPin(p, 2, 1));

    QTemporaryDir dir;
    QString error;
    const QString path = dir.filePath("mine.kicad_sym");
    ASSERT_TRUE(SymbolWriter::mergeSymbol(symedit::toSymbolDef(es), "mine", path, &error)) << error.toStdString();
    SymbolMap read;
    ASSERT_TRUE(parseSymbolLibraryFile(path, read, &error));
    const SymbolDef back = read.value("mine:Relay");
    EXPECT_EQ(back.unitPins(1, 1).size(), 1);
    EXPECT_EQ(back.unitPins(2, 1).size(), 3);
    EXPECT_EQ(back.pins.size(), 1);
}

TEST(PinOrder, NumbersByValueFirstThenTextByCodeUnits)
{
    QList<EditablePin> pins;
    for (const char* n : {"10", "2", "A1", "1", "B", "a", "01"}) {
        EditablePin p;
        p.number = QString::fromLatin1(n);
        pins.append(p);
    }
    pins[6].name = "second one";
    SymbolEditor::sortPins(pins);
    QStringList order;
    for (const EditablePin& p : pins)
        order << p.number;
    EXPECT_EQ(order, QStringList({"1", "01", "2", "10", "A1", "B", "a"})) << order.join(' ').toStdString();
}

TEST(LibIdOrder, StoredValuesFirstBySizeThenNamesNaturally)
{
    const QHash<QString, QString> values = {{"L:R1", "10k"}, {"L:R2", "4.7k"}, {"L:X", "n/a"}};
    EXPECT_TRUE(SymbolEditor::libIdLess("L:R2", "L:R1", values));
    EXPECT_FALSE(SymbolEditor::libIdLess("L:R1", "L:R2", values));
    EXPECT_TRUE(SymbolEditor::libIdLess("L:R1", "L:X", values)) << "a value that parses comes first";
    EXPECT_TRUE(SymbolEditor::libIdLess("L:U2", "L:U10", values)) << "names compare naturally";
    EXPECT_TRUE(SymbolEditor::libIdLess("Z:a", "A:b", values)) << "the library part plays no role";
}

TEST(DefaultFileName, LibraryThenReferenceThenClassAndValueAsASafeFileName)
{
    const struct
    {
        const char* libId;
        const char* refdes;
        const char* cls;
        const char* value;
        const char* file;
    } cases[] = {
        {"Opamps:LM358", "U1", "ic", "LM358", "Opamps.kicad_sym"},
        {" :X", "U3", "ic", "", "U3.kicad_sym"},
        {"", "", "ic", "", "ic_Custom.kicad_sym"},
        {"", "", "", "10k", "Symbol_10k.kicad_sym"},
        {"", "../../etc/U1", "", "", ".._.._etc_U1.kicad_sym"},
        {"a/b:X", "", "", "", "a_b.kicad_sym"},
    };
    for (const auto& c : cases) {
        Component component;
        component.symbolRef = QString::fromLatin1(c.libId);
        component.refdes = QString::fromLatin1(c.refdes);
        component.cls = QString::fromLatin1(c.cls);
        component.value = QString::fromLatin1(c.value);
        EXPECT_EQ(SymbolEditor::defaultFileName(component).toStdString(), c.file);
    }
}

TEST(OrientationForSide, PinsPointIntoTheBody)
{
    EXPECT_EQ(symedit::orientationForSide(0), 0);
    EXPECT_EQ(symedit::orientationForSide(1), 180);
    EXPECT_EQ(symedit::orientationForSide(2), 270);
    EXPECT_EQ(symedit::orientationForSide(3), 90);
    EXPECT_EQ(symedit::orientationForSide(7), 0);
}

// Two pins meet when their lines share any point: the editor places new pins where none does.
TEST(PinsTouch, AnySharedPointCounts)
{
    const auto pin = [](double x, double y, int orientation, double length = 2.54) {
        symedit::EditablePin p;
        p.position = QPointF(x, y);
        p.orientation = orientation;
        p.length = length;
        return p;
    };
    const struct
    {
        const char* label;
        symedit::EditablePin a, b;
        bool touch;
    } cases[] = {
        {"one connection point", pin(7.62, 2.54, 180), pin(7.62, 2.54, 0), true},
        {"in line, end to end", pin(7.62, 2.54, 180), pin(10.16, 2.54, 180), true},
        {"in line, overlapping", pin(7.62, 2.54, 180), pin(8.89, 2.54, 180), true},
        {"in line, a step apart", pin(7.62, 2.54, 180), pin(11.43, 2.54, 180), false},
        {"side by side, a pitch apart", pin(7.62, 2.54, 180), pin(7.62, 0, 180), false},
        {"crossing", pin(0, 0, 0, 5.08), pin(2.54, -2.54, 90, 5.08), true},
        {"one ends on the other", pin(0, 0, 0, 5.08), pin(2.54, 2.54, 270), true},
        {"ends a grid step apart", pin(-7.62, 7.62, 0), pin(-3.81, 10.16, 270), false},
        {"ends on one point", pin(-7.62, 7.62, 0), pin(-5.08, 10.16, 270), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(symedit::pinsTouch(c.a, c.b), c.touch);
        EXPECT_EQ(symedit::pinsTouch(c.b, c.a), c.touch);
    }
}

// Pins of one number in one package: of two units, of a unit and the shared unit 0, or twice in a
// unit. The two body styles of a unit repeat its pins by design.
TEST(RepeatedPinNumbers, CountUnitsAndBodyStylesAsKicadDoes)
{
    auto pin = [](const char* number, int unit, int bodyStyle = 0) {
        EditablePin p;
        p.number = QString::fromLatin1(number);
        p.unit = unit;
        p.bodyStyle = bodyStyle;
        return p;
    };
    const struct
    {
        const char* what;
        QList<EditablePin> pins;
        QStringList expected; // "number: units"
    } cases[] = {
        {"all different", {pin("1", 1), pin("2", 1), pin("3", 2)}, {}},
        {"two units", {pin("1", 1), pin("9", 1), pin("9", 3)}, {"9: 1 3"}},
        {"twice in one unit", {pin("4", 2), pin("4", 2)}, {"4: 2 2"}},
        {"a shared pin and a unit's", {pin("7", 0), pin("7", 2)}, {"7: 0 2"}},
        {"the two body styles of a unit", {pin("1", 1, 1), pin("1", 1, 2)}, {}},
        {"a style-free pin and a style's", {pin("1", 1, 0), pin("1", 1, 2)}, {"1: 1 1"}},
        {"three pins, reported once", {pin("5", 1), pin("5", 2), pin("5", 3)}, {"5: 1 2 3"}},
        {"blanks around the number", {pin(" 6", 1), pin("6 ", 2)}, {"6: 1 2"}},
        {"empty numbers are another fault", {pin("", 1), pin("", 2)}, {}},
        {"numbers in the order they first appear",
         {pin("B", 1), pin("A", 1), pin("B", 2), pin("A", 3)},
         {"B: 1 2", "A: 1 3"}},
        {"a body style twice beside another", {pin("2", 1, 1), pin("2", 1, 2), pin("2", 1, 1)}, {"2: 1 1 1"}},
    };
    for (const auto& c : cases) {
        QStringList got;
        for (const symedit::RepeatedPinNumber& r : symedit::repeatedPinNumbers(c.pins)) {
            QString line = r.number + QLatin1Char(':');
            for (int unit : r.units)
                line += QLatin1Char(' ') + QString::number(unit);
            got.append(line);
        }
        EXPECT_EQ(got, c.expected) << c.what;
    }
}

} // namespace
