/*
 * Checks the KiCad symbol library reader from the outside: library texts are written to a
 * temporary directory, parsed from disk into a map keyed "file stem:symbol name", and compared
 * with expected records or exact error messages. Small texts pin down single rules of the format,
 * such as units, inheritance, fields, pins, shapes and limits. Folder loads, with runs of
 * different sizes, are then compared with a plain pass over each file, where the writer's output
 * serves as a readable form of a whole record. Nothing is shared between tests, because each gets
 * its own fixture and directory.
 */
#include "symbols/symbolreader.h"
#include "symbols/symbolwriter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Each test runs on a new instance and so on an empty directory, which lets tests reuse file names
// such as Lib.kicad_sym freely. Within one test a second write to the same name replaces the first
// file, so a map must be read before its file is overwritten.
class SymbolReaderTest : public ::testing::Test
{
protected:
    // Returns the full path of the written file. The QFile closes when it goes out of scope at the
    // return, so the bytes are on disk before a caller hands the path to the parser. With a
    // sub-folder given, the folder is created first, since opening a file does not create missing
    // directories.
    QString write(const QString& name, const QByteArray& text, const QString& sub = QString())
    {
        QDir d(dir.path());
        if (!sub.isEmpty()) {
            d.mkpath(sub);
            d.cd(sub);
        }
        const QString path = d.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return path;
    }

    // Reads one library text (wrapped in the library list) and returns its symbols.
    SymbolMap readLibrary(const QByteArray& symbols, const QString& name = QStringLiteral("Lib.kicad_sym"))
    {
        // The stem of the name becomes the library part of each key, so with the default name a
        // symbol "R" is found as "Lib:R". The wrapper puts the symbols on the second line of the
        // file, which matters to a test that looks at reported positions.
        const QString path = write(name, "(kicad_symbol_lib (version 20211014) (generator test)\n" + symbols + "\n)\n");
        SymbolMap map;
        QString error;
        EXPECT_TRUE(parseSymbolLibraryFile(path, map, &error)) << error.toStdString();
        EXPECT_TRUE(error.isEmpty());
        return map;
    }

    // Expects exactly one top-level symbol. An empty map gives a default record instead of calling
    // first() on it, so a failed read shows up as failed expectations and not as a crash.
    SymbolDef readOne(const QByteArray& symbol)
    {
        const SymbolMap map = readLibrary(symbol);
        EXPECT_EQ(map.size(), 1);
        return map.isEmpty() ? SymbolDef() : map.first();
    }

    // The directory and its files are deleted when the fixture is destroyed, so paths held in
    // records or messages are only good during the test.
    QTemporaryDir dir;
};

// Holds just the inside of a symbol: the caller supplies the opening "(symbol" with a name and the
// closing parenthesis. The sub-symbols are named for a symbol "R", with the body in the common
// unit 0 and both pins in unit 1.
const QByteArray resistorBody = R"(
    (property "Reference" "R" (id 0) (at 2.032 0 90) (effects (font (size 1.27 1.27))))
    (property "ki_description" "Resistor" (id 5) (at 0 0 0) (effects (font (size 1.27 1.27)) hide))
    (property "ki_keywords" "R res" (id 4) (at 0 0 0) (effects (font (size 1.27 1.27)) hide))
    (symbol "R_0_1"
      (rectangle (start -1.016 -2.54) (end 1.016 2.54) (stroke (width 0.254) (type default) (color 0 0 0 0)) (fill (type none))))
    (symbol "R_1_1"
      (pin passive line (at 0 3.81 270) (length 1.27) (name "~" (effects (font (size 1.27 1.27)))) (number "1" (effects (font (size 1.27 1.27)))))
      (pin passive line (at 0 -3.81 90) (length 1.27) (name "~" (effects (font (size 1.27 1.27)))) (number "2" (effects (font (size 1.27 1.27))))))
)";

} // namespace

TEST_F(SymbolReaderTest, ReadsSymbolKeyedByFileStemWithUnitsAndFlatLists)
{
    // The extra dot in the file name shows that only the .kicad_sym ending is dropped: the key
    // starts with "my.parts", not with "my".
    const SymbolMap map =
        readLibrary("(symbol \"R\" (pin_numbers hide) (pin_names (offset 0.254) hide)" + resistorBody + ")",
                    QStringLiteral("my.parts.kicad_sym"));
    ASSERT_TRUE(map.contains("my.parts:R"));
    const SymbolDef& r = map["my.parts:R"];
    EXPECT_EQ(r.name, "R");
    EXPECT_EQ(r.libId, "my.parts:R");
    EXPECT_EQ(r.sourceFile, QDir(dir.path()).absoluteFilePath("my.parts.kicad_sym"));
    EXPECT_EQ(r.description, "Resistor");
    EXPECT_EQ(r.keywords, "R res");
    EXPECT_TRUE(r.pinNumbersHidden);
    EXPECT_TRUE(r.pinNamesHidden);
    EXPECT_DOUBLE_EQ(r.pinNameOffset, 0.254);
    EXPECT_EQ(r.unitCount, 1);
    // Both sub-symbols are kept as units, the common unit 0 included, while unitCount above is 1
    // because the common part is not a unit of its own.
    ASSERT_EQ(r.units.size(), 2);
    EXPECT_EQ(r.units[0].unit, 0);
    EXPECT_EQ(r.units[1].pins.size(), 2);
    ASSERT_EQ(r.pins.size(), 2);
    EXPECT_EQ(r.pins[0].name, "~");
    EXPECT_EQ(r.pins[1].number, "2");
    EXPECT_EQ(r.pins[0].angle, 270);
    EXPECT_DOUBLE_EQ(r.pins[0].y, 3.81);
    EXPECT_DOUBLE_EQ(r.pins[0].length, 1.27);
    ASSERT_EQ(r.primitives.size(), 1);
    EXPECT_EQ(r.primitives[0].kind, SymbolPrimitive::Rectangle);
    // Coordinates stay as the file gives them, in its units and with its y direction; only label
    // offsets are converted, as another test shows.
    EXPECT_EQ(r.primitives[0].points, (QList<QPointF>{{-1.016, -2.54}, {1.016, 2.54}}));
    EXPECT_DOUBLE_EQ(r.primitives[0].strokeWidth, 0.254);
    // A colour of 0 0 0 0 still counts as set. The flag separates a colour written in the file
    // from none at all, which the alpha of 0 alone could not tell.
    EXPECT_TRUE(r.primitives[0].strokeColourSet);
    EXPECT_EQ(r.primitives[0].strokeColour.alpha(), 0);
    EXPECT_EQ(r.propertyOrder, (QStringList{"Reference", "ki_description", "ki_keywords"}));
    EXPECT_DOUBLE_EQ(r.properties["Reference"].rotation, 90.0);
    EXPECT_TRUE(r.properties["ki_keywords"].hidden);
    EXPECT_FALSE(r.properties["Reference"].hidden);
    // The width comes from the rectangle and the height from the pins. The pin at y 3.81 points
    // down by 1.27 and ends at 2.54, on the body's edge, so its outer end sets the bound at 3.81.
    EXPECT_EQ(r.boundingRect(), QRectF(QPointF(-1.016, -3.81), QPointF(1.016, 3.81)));
}

// Unit and body style are the last two numbers of a sub-symbol's name, whatever stands before
// them. "U_A_2_1" therefore gives unit 2, style 1, and "_1_1" works with nothing in front.
TEST_F(SymbolReaderTest, SubSymbolNamesGiveUnitsAndBodyStyles)
{
    struct Case
    {
        const char* subName;
        int unit;
        int bodyStyle;
        // True when the parts also go to the symbol's flat pin and primitive lists, which take
        // unit 0 or 1 in body style 0 or 1.
        bool flat;
        int unitCount;
        bool alternate;
    };
    // The unit count never falls below 1 here: "U_0_1" and "U_-1_1" both give 1, while "U_2_1"
    // gives 2 even though no unit 1 exists. Only body style 2 raises the alternate flag.
    const Case cases[] = {
        {"U_0_1", 0, 1, true, 1, false}, {"U_1_1", 1, 1, true, 1, false},    {"U_2_1", 2, 1, false, 2, false},
        {"U_1_2", 1, 2, false, 1, true}, {"U_0_0", 0, 0, true, 1, false},    {"U_A_2_1", 2, 1, false, 2, false},
        {"_1_1", 1, 1, true, 1, false},  {"U_-1_1", -1, 1, false, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subName);
        const QByteArray text = QByteArray("(symbol \"U\" (symbol \"") + c.subName +
            "\" (pin input line (at 0 0 0)) (circle (center 0 0) (radius 1)) (property \"Ignored\" \"x\")))";
        const SymbolDef s = readOne(text);
        ASSERT_EQ(s.units.size(), 1);
        EXPECT_EQ(s.units[0].unit, c.unit);
        EXPECT_EQ(s.units[0].bodyStyle, c.bodyStyle);
        EXPECT_EQ(s.units[0].pins.size(), 1);
        EXPECT_EQ(s.units[0].primitives.size(), 1);
        EXPECT_EQ(s.pins.size(), c.flat ? 1 : 0);
        EXPECT_EQ(s.primitives.size(), c.flat ? 1 : 0);
        EXPECT_EQ(s.unitCount, c.unitCount);
        EXPECT_EQ(s.hasAlternateBodyStyle, c.alternate);
        EXPECT_TRUE(s.properties.isEmpty()); // fields inside sub-symbols are not read
    }
    // None of these ends in two numbers: "U_1" has one, "U_A_1" and "U_1_B" have a letter in one
    // of the two places. The whole sub-symbol is dropped with its pins, without an error, since
    // readOne expects the read to succeed.
    for (const char* ignored : {"U_1", "U_A_1", "U_1_B", "U"}) {
        SCOPED_TRACE(ignored);
        const SymbolDef s = readOne(QByteArray("(symbol \"U\" (symbol \"") + ignored + "\" (pin input line)))");
        EXPECT_TRUE(s.units.isEmpty());
        EXPECT_TRUE(s.pins.isEmpty());
    }
}

TEST_F(SymbolReaderTest, MultiUnitAndDeMorganQueries)
{
    // Unit 0 is common; units 1..4 each have one pin; unit 1 has a De Morgan body.
    QByteArray text =
        "(symbol \"G\" (symbol \"G_0_1\" (pin power_in line (at 0 5 270) (name \"VCC\") (number \"14\")))";
    // QByteArray::replace changes every "%1", so u sets the unit, the rectangle's far corner and
    // the pin number together. For u = 3 the unit is "G_3_1" with a corner at (3, 3) and pin "3",
    // which lets the checks below tell units apart.
    for (int u = 1; u <= 4; ++u) {
        text +=
            QByteArray(
                "(symbol \"G_%1_1\" (rectangle (start 0 0) (end %1 %1)) (pin input line (at -5 0 0) (number \"%1\")))")
                .replace("%1", QByteArray::number(u));
    }
    // The last parenthesis closes the outer symbol "G", so any further unit has to be added before
    // this line.
    text += "(symbol \"G_1_2\" (circle (center 0 0) (radius 3)) (pin input inverted (at -5 0 0) (number \"1\"))))";
    const SymbolDef g = readOne(text);

    EXPECT_EQ(g.unitCount, 4);
    EXPECT_TRUE(g.hasAlternateBodyStyle);
    EXPECT_TRUE(g.hasUnitGraphics());

    // The common pin comes before the unit's own pin, which is why "14" is expected first and "3"
    // second.
    const QList<SymbolPin> unit3 = g.pinsForUnit(3, 1);
    ASSERT_EQ(unit3.size(), 2);
    EXPECT_EQ(unit3[0].number, "14");
    EXPECT_EQ(unit3[1].number, "3");
    EXPECT_EQ(g.unitPins(3, 1).size(), 1); // without the common pin

    // The De Morgan body: G_0_1 belongs to body style 1 only, so it is not part of it.
    const QList<SymbolPin> deMorgan = g.pinsForUnit(1, 2);
    ASSERT_EQ(deMorgan.size(), 1);
    EXPECT_EQ(deMorgan[0].shape, 1); // inverted
    ASSERT_EQ(g.primitivesForUnit(1, 2).size(), 1);
    EXPECT_EQ(g.primitivesForUnit(1, 2)[0].kind, SymbolPrimitive::Circle);
    EXPECT_TRUE(g.unitPins(5, 1).isEmpty());
    // The pin starts at x = -5 and, with the default length 2.54, ends at -2.46 inside the circle.
    // So the pin sets the left edge and the circle of radius 3 sets the other three.
    EXPECT_EQ(g.boundingRectForUnit(1, 2), QRectF(QPointF(-5, -3), QPointF(3, 3)));
    // Unit 2 has no second body style, and asking for it gives nothing rather than falling back to
    // the normal body.
    EXPECT_EQ(g.pinsForUnit(2, 2).size(), 0);

    // Flat lists hold unit 1 in its normal body style plus the common parts.
    EXPECT_EQ(g.pins.size(), 2);
    // This is unit 1's rectangle. The common unit holds only a pin, and the circle belongs to body
    // style 2, which stays out of the flat lists.
    EXPECT_EQ(g.primitives.size(), 1);

    // Without units, the flat lists answer for unit 1 only.
    const SymbolDef plain = readOne("(symbol \"P\" (pin input line (at 0 0 0)) (polyline (pts (xy 0 0) (xy 1 1))))");
    EXPECT_EQ(plain.unitPins(1, 1).size(), 1);
    EXPECT_TRUE(plain.unitPins(2, 1).isEmpty());
    // These two queries treat parts outside any unit as common, so units 2 and 3 still get them,
    // in any body style. unitPins leaves common parts out and credits such pins to unit 1 alone.
    EXPECT_EQ(plain.pinsForUnit(2, 1).size(), 1);
    EXPECT_EQ(plain.primitivesForUnit(3, 2).size(), 1);
    EXPECT_FALSE(plain.hasUnitGraphics());
}

TEST_F(SymbolReaderTest, ExtendsCopiesGraphicsButKeepsOwnFields)
{
    // "B" gives two fields and no graphics, so its shapes, pins and units can only come from "A".
    // "C" names a parent that is not in the library; it must still load, with its own field and
    // empty lists.
    const SymbolMap map = readLibrary(R"(
(symbol "A" (power)
  (property "Reference" "#PWR" (at 0 0 0))
  (property "ki_description" "Parent text" (at 0 0 0))
  (property "_labelDist" "2.5" (at 0 0 0))
  (symbol "A_0_1" (polyline (pts (xy 0 0) (xy 0 1))))
  (symbol "A_1_1" (pin power_in line (at 0 0 90) (number "1")))
  (symbol "A_2_1" (pin power_in line (at 0 0 90) (number "2"))))
(symbol "B" (extends "A")
  (property "Reference" "U" (at 1.27 2.54 0))
  (property "Value" "B" (at 0 0 0)))
(symbol "C" (extends "Missing") (property "Value" "C" (at 0 0 0)))
)");
    ASSERT_EQ(map.size(), 3);
    const SymbolDef& a = map["Lib:A"];
    const SymbolDef& b = map["Lib:B"];
    // The flat list of "A" holds only pin "1", because pin "2" sits in unit 2. The child gets the
    // flat lists as well as the units, so both views of the parent agree.
    EXPECT_EQ(b.pins.size(), a.pins.size());
    EXPECT_EQ(b.primitives.size(), 1);
    EXPECT_EQ(b.units.size(), 3);
    EXPECT_EQ(b.unitCount, 2);
    // The description is handed down as a value, but the field it was read from is not:
    // "ki_description" must be absent from the child's properties. Copying the field too would
    // make a writer give the child a field it never had.
    EXPECT_EQ(b.description, "Parent text");
    // Fields, power flag and label layout stay the child's own.
    EXPECT_FALSE(b.power);
    EXPECT_TRUE(a.power);
    EXPECT_EQ(b.properties["Reference"].value, "U");
    EXPECT_FALSE(b.properties.contains("ki_description"));
    EXPECT_EQ(b.propertyOrder, (QStringList{"Reference", "Value"}));
    // The parent's "_labelDist" must not leak into the child, since the label layout belongs to
    // the symbol whose fields are placed.
    EXPECT_FALSE(b.labelDistSet);
    EXPECT_DOUBLE_EQ(a.labelDist, 2.5);

    const SymbolDef& c = map["Lib:C"];
    EXPECT_TRUE(c.pins.isEmpty());
    EXPECT_EQ(c.name, "C");
}

TEST_F(SymbolReaderTest, ExtendsChainsResolveOnlyInNameOrder)
{
    // "%C" stands for the symbol's name. The empty (description) list carries no text, so the
    // description has to come from the "ki_description" field.
    const QByteArray content =
        R"((symbol "%C" (description) (pin input line (at 1 2 0)) (property "ki_description" "root")))";
    {
        // A extends B extends C: A is visited first and receives B's empty lists.
        QByteArray text =
            R"((symbol "A" (extends "B")) (symbol "B" (extends "C")))" + QByteArray(content).replace("%C", "C");
        const SymbolMap map = readLibrary(text);
        EXPECT_TRUE(map["Lib:A"].pins.isEmpty());
        EXPECT_TRUE(map["Lib:A"].description.isEmpty());
        // B sorts before C but needs only one step: C holds its own pin from the start and waits
        // for no parent.
        EXPECT_EQ(map["Lib:B"].pins.size(), 1);
        EXPECT_EQ(map["Lib:B"].description, "root");
    }
    {
        // Z extends Y extends X: each parent sorts first, so the chain resolves fully.
        QByteArray text =
            R"((symbol "Z" (extends "Y")) (symbol "Y" (extends "X")))" + QByteArray(content).replace("%C", "X");
        // The texts list children before parents here just as in the block above, yet this chain
        // resolves. What decides is the order of the names, not the order in the file.
        const SymbolMap map = readLibrary(text, QStringLiteral("Other.kicad_sym"));
        EXPECT_EQ(map["Other:Z"].pins.size(), 1);
        EXPECT_EQ(map["Other:Z"].description, "root");
    }
}

TEST_F(SymbolReaderTest, FieldsLabelAnchorsAndOffsets)
{
    {
        // Label offsets are ten times the file's values with y turned over: (1.27, 2.54) becomes
        // (12.7, -25.4), and (-1, 0.5) becomes (-10, -5). The position makes the anchor Free, but
        // the "Set" flags stay false, because they mark only anchors and offsets written in fields
        // of their own.
        const SymbolDef s =
            readOne(R"((symbol "S" (property "Reference" "R" (at 1.27 2.54 0)) (property "Value" "v" (at -1 0.5 0))))");
        EXPECT_EQ(s.refdesAnchor, TextAnchor::Free);
        EXPECT_EQ(s.refdesOffset, QPointF(12.7, -25.4));
        EXPECT_FALSE(s.refdesAnchorSet);
        EXPECT_FALSE(s.refdesOffsetSet);
        EXPECT_TRUE(s.referencePosSet);
        EXPECT_EQ(s.valueAnchor, TextAnchor::Free);
        EXPECT_EQ(s.valuePos, QPointF(-10, -5));
    }
    {
        // An explicit anchor or offset field beats the position of the label itself, so neither
        // label becomes Free. The offset "3 -4" is taken as it stands, without the factor ten or
        // the turned y axis, and the spaces around "Bottom" do no harm.
        const SymbolDef s = readOne(
            R"((symbol "S" (property "Reference" "R" (at 1.27 2.54 0)) (property "_refdesAnchor" " Bottom " (at 0 0 0))
            (property "_valueOffset" "3 -4" (at 0 0 0)) (property "Value" "v" (at 5 5 0))))");
        EXPECT_EQ(s.refdesAnchor, TextAnchor::Bottom);
        EXPECT_TRUE(s.refdesAnchorSet);
        EXPECT_EQ(s.refdesOffset, QPointF());
        EXPECT_EQ(s.valueOffset, QPointF(3, -4));
        EXPECT_TRUE(s.valueOffsetSet);
        EXPECT_EQ(s.valueAnchor, TextAnchor::Top);
    }
    // An offset must be exactly two numbers. Anything else is dropped as a whole: "3 x" does not
    // leave an x of 3 behind.
    for (const char* bad : {"3", "3 x", "1 2 3", ""}) {
        SCOPED_TRACE(bad);
        const SymbolDef s = readOne(QByteArray("(symbol \"S\" (property \"_refdesOffset\" \"") + bad + "\"))");
        EXPECT_FALSE(s.refdesOffsetSet);
        EXPECT_EQ(s.refdesOffset, QPointF());
    }

    struct DistCase
    {
        const char* fields;
        double dist;
    };
    // A "_labelDist" field decides over the distances of single sides, as in the third row, where
    // 2 wins over 3. Without it a side's distance is used, and text that is no number leaves the
    // default of 1.
    const DistCase dists[] = {
        {R"((property "_labelDistTop" "1.5") (property "_labelDistLeft" "0.5"))", 1.5},
        {R"((property "_labelDistLeft" "0.5"))", 0.5},
        {R"((property "_labelDistTop" "3") (property "_labelDist" "2"))", 2.0},
        {R"((property "_labelDist" "abc"))", 1.0},
    };
    for (const DistCase& d : dists) {
        SCOPED_TRACE(d.fields);
        const SymbolDef s = readOne(QByteArray("(symbol \"S\" ") + d.fields + ")");
        EXPECT_DOUBLE_EQ(s.labelDist, d.dist);
        // Works because 1.0 appears only in the row where nothing valid is written. A new row that
        // writes a distance of 1 would need its own expected flag.
        EXPECT_EQ(s.labelDistSet, d.dist != 1.0);
    }
}

TEST_F(SymbolReaderTest, FieldDetails)
{
    // The repeated "Value" replaces the first one's text and position but keeps its place at the
    // front of the order. "Short" has a name and no value, so it is not recorded at all.
    const SymbolDef s = readOne(R"((symbol "S"
        (property "Value" "first" (id 1) (at 1 2 90) (effects (font (size 1.27 1.27)) (justify left bottom)))
        (property "Footprint" "" (at 5) (effects (font (size 1 1) (color 10 20 30 0.5)) (justify right)))
        (property "Datasheet" "~" (at 0 0 0) (effects (font (color 0 0 300 1))))
        (property "Short")
        (property "Value" "second" (at 3 4 0))))");
    EXPECT_EQ(s.propertyOrder, (QStringList{"Value", "Footprint", "Datasheet"}));
    EXPECT_EQ(s.properties["Value"].value, "second");
    EXPECT_DOUBLE_EQ(s.properties["Value"].x, 3.0);
    const SymbolProperty& fp = s.properties["Footprint"];
    EXPECT_EQ(fp.justify, "right");
    EXPECT_DOUBLE_EQ(fp.x, 0.0); // an "at" of two elements gives no position
    EXPECT_TRUE(fp.colourSet);
    EXPECT_EQ(fp.colour.red(), 10);
    EXPECT_EQ(fp.colour.blue(), 30);
    // The alpha is compared with a tolerance because a QColor does not hold each fraction exactly.
    EXPECT_NEAR(fp.colour.alphaF(), 0.5, 0.001);
    EXPECT_TRUE(s.properties["Datasheet"].colourSet);
    // A field colour with a component past 255 is kept as set but invalid. Shapes differ: their
    // colours are clamped into range, as the polyline in the shape test shows.
    EXPECT_FALSE(s.properties["Datasheet"].colour.isValid());

    const SymbolDef j =
        readOne(R"((symbol "J" (property "Reference" "J" (at 0 0 0) (effects (justify left bottom)))))");
    // Every word of the justification is kept, so a writer can write it back.
    EXPECT_EQ(j.properties["Reference"].justify, "left bottom");
}

TEST_F(SymbolReaderTest, HidingInEverySyntax)
{
    struct Case
    {
        const char* field;
        bool hidden;
    };
    // A (hide ...) list directly in the field overrules the effects, as the row with "(hide no)
    // (effects hide)" shows. The bare word counts only as an unquoted atom: "hide" in quotes is a
    // string and hides nothing.
    const Case fields[] = {
        {R"((property "F" "v" (effects (font (size 1 1)) hide)))", true},       // KiCad 6/7
        {R"((property "F" "v" (effects (font (size 1 1)) (hide yes))))", true}, // KiCad 8
        {R"((property "F" "v" (hide yes) (effects (font (size 1 1)))))", true}, // KiCad 9
        {R"((property "F" "v" (effects (font (size 1 1)) (hide no))))", false},
        {R"((property "F" "v" (hide no) (effects hide)))", false},
        {R"((property "F" "v" (effects (font (size 1 1)) "hide")))", false},
        {R"((property "F" "v" (effects (font (size 1 1)))))", false},
    };
    for (const Case& c : fields) {
        SCOPED_TRACE(c.field);
        const SymbolDef s = readOne(QByteArray("(symbol \"S\" ") + c.field + ")");
        EXPECT_EQ(s.properties["F"].hidden, c.hidden);
    }

    // The pins cover the bare word, the list with yes, the list with no, and no mark at all. A pin
    // without a mark is visible, so the third and fourth must come out the same.
    const SymbolDef pins = readOne(R"((symbol "P"
        (pin_names (offset 0.5) (hide yes)) (pin_numbers (hide yes))
        (pin input line (at 0 0 0) hide (number "1"))
        (pin input line (at 0 0 0) (hide yes) (number "2"))
        (pin input line (at 0 0 0) (hide no) (number "3"))
        (pin input line (at 0 0 0) (number "4"))))");
    EXPECT_TRUE(pins.pinNamesHidden);
    EXPECT_TRUE(pins.pinNumbersHidden);
    EXPECT_DOUBLE_EQ(pins.pinNameOffset, 0.5);
    ASSERT_EQ(pins.pins.size(), 4);
    EXPECT_FALSE(pins.pins[0].visible);
    EXPECT_FALSE(pins.pins[1].visible);
    EXPECT_TRUE(pins.pins[2].visible);
    EXPECT_TRUE(pins.pins[3].visible);

    // The mere presence of a pin_names or pin_numbers list must not hide anything; it takes a hide
    // mark inside.
    const SymbolDef shown = readOne(R"((symbol "P" (pin_names (offset 0) (hide no)) (pin_numbers)))");
    EXPECT_FALSE(shown.pinNamesHidden);
    EXPECT_FALSE(shown.pinNumbersHidden);
}

// KiCad 9 may mark a field or a text as private with a bare keyword before its texts.
TEST_F(SymbolReaderTest, PrivateMarkIsNotText)
{
    // The reader has to tell the atom from the quoted string, since both spell the same word. In
    // the last text the bare word is followed by no string, so it is taken as the text itself and
    // the shape is not lost.
    const SymbolDef s = readOne(R"((symbol "S"
        (property private "Sim.Note" "kept" (at 1 2 0))
        (property "private" "quoted is a name" (at 0 0 0))
        (symbol "S_0_1"
          (text private "T1" (at 0 0 0))
          (text "private" (at 0 0 0))
          (text private (at 0 0 0)))))");
    EXPECT_EQ(s.propertyOrder, QStringList({"Sim.Note", "private"}));
    EXPECT_EQ(s.properties["Sim.Note"].value, QStringLiteral("kept"));
    EXPECT_DOUBLE_EQ(s.properties["Sim.Note"].x, 1.0);
    EXPECT_EQ(s.properties["private"].value, QStringLiteral("quoted is a name"));
    ASSERT_EQ(s.primitives.size(), 3);
    EXPECT_EQ(s.primitives[0].text, QStringLiteral("T1"));
    EXPECT_EQ(s.primitives[1].text, QStringLiteral("private"));
    EXPECT_EQ(s.primitives[2].text, QStringLiteral("private"));
}

TEST_F(SymbolReaderTest, PinDetails)
{
    // A pin needs both its type and its shape to be read, so the last two of the eight are dropped
    // and six remain. Unknown words are no reason to drop a pin: they turn into a passive pin of
    // shape 0.
    const SymbolDef s = readOne(R"((symbol "P"
        (pin input line (at 1 2 -90) (length 5))
        (pin INPUT line (at 0 0 450))
        (pin Input clock (at 0 0 89.9))
        (pin weird nonsense (at 0 0 0))
        (pin power_out edge_clock_high (at 3 4))
        (pin no_connect non_logic (length x))
        (pin input)
        (pin)))");
    ASSERT_EQ(s.pins.size(), 6);
    // Angles are brought into one turn and cut to whole degrees: -90 becomes 270, 450 becomes 90,
    // and 89.9 becomes 89 because it is not rounded.
    EXPECT_EQ(s.pins[0].angle, 270);
    EXPECT_DOUBLE_EQ(s.pins[0].length, 5.0);
    EXPECT_DOUBLE_EQ(s.pins[0].x, 1.0);
    EXPECT_EQ(s.pins[1].angle, 90);
    EXPECT_EQ(s.pins[1].electricalType, PinType::Input);
    EXPECT_EQ(s.pins[2].angle, 89);
    EXPECT_EQ(s.pins[2].electricalType, PinType::Input);
    EXPECT_EQ(s.pins[2].shape, 2);
    EXPECT_EQ(s.pins[3].electricalType, PinType::Passive);
    EXPECT_EQ(s.pins[3].shape, 0);
    EXPECT_EQ(s.pins[4].electricalType, PinType::PowerOut);
    EXPECT_EQ(s.pins[4].shape, 7);
    // An "at" with two numbers is enough for a pin's position, and the angle is then 0. A length
    // that is absent or no number becomes 2.54.
    EXPECT_DOUBLE_EQ(s.pins[4].x, 3.0);
    EXPECT_EQ(s.pins[4].angle, 0);
    EXPECT_DOUBLE_EQ(s.pins[4].length, 2.54);
    EXPECT_EQ(s.pins[5].electricalType, PinType::NoConnect);
    EXPECT_EQ(s.pins[5].shape, 8);
    EXPECT_DOUBLE_EQ(s.pins[5].x, 0.0);
    EXPECT_DOUBLE_EQ(s.pins[5].length, 2.54);
    EXPECT_TRUE(s.pins[5].name.isEmpty());

    // The index is cast to PinType, so the words must stand in the order of the enum's values. A
    // new type needs its word at the matching place and a higher loop bound.
    for (int type = 0; type < 12; ++type) {
        static const char* const names[] = {"input",     "output",         "bidirectional", "tri_state",
                                            "passive",   "free",           "unspecified",   "power_in",
                                            "power_out", "open_collector", "open_emitter",  "no_connect"};
        EXPECT_EQ(pinElectricalTypeFromKeyword(QString::fromLatin1(names[type])), PinType(type));
    }
    // Upper and lower case are treated alike, but spaces are not trimmed: " input" is an unknown
    // word and falls back to Passive.
    EXPECT_EQ(pinElectricalTypeFromKeyword(" input"), PinType::Passive);
    EXPECT_EQ(pinShapeFromKeyword("Inverted_Clock"), 3);
}

TEST_F(SymbolReaderTest, ShapesAndMalformedShapes)
{
    // Six of the eleven shapes are kept. Dropped are the polyline left with a single valid point,
    // the rectangle without an end, the circle without a radius, the arc without a middle point
    // and the text without a string. None of them fails the read.
    const SymbolDef s = readOne(R"((symbol "S"
        (polyline (pts (xy 0 0) (xy 1 0) (bad) (xy 1 1)) (stroke (width 0.1) (color 300 -5 12.9 0.5)) (fill (type Background)))
        (polyline (pts (xy 0 0) (xy 1)))
        (rectangle (start 0 0))
        (rectangle (start 0 0) (end 1 1) (fill (type color) (color 255 0 0 1)))
        (circle (center 1 1))
        (circle (center 1 1) (radius 2) (fill (type outline)))
        (arc (start 0 0) (end 1 1))
        (arc (start 0 1) (mid 1 0) (end 0 -1) (fill (type sideways)))
        (text "Hello \"world\"" (at 1 2 90) (effects (font (size 1 1))))
        (text "NoAt")
        (text)))");
    ASSERT_EQ(s.primitives.size(), 6);
    const SymbolPrimitive& poly = s.primitives[0];
    EXPECT_EQ(poly.kind, SymbolPrimitive::Polyline);
    // The list (bad) is passed over on its own, so the three real points around it survive.
    EXPECT_EQ(poly.points.size(), 3);
    EXPECT_DOUBLE_EQ(poly.strokeWidth, 0.1);
    // Colour parts are clamped and then cut to whole numbers: 300 becomes 255, -5 becomes 0 and
    // 12.9 becomes 12. The alpha of 0.5 gives 0.5 * 255 = 127.5, cut to 127.
    EXPECT_EQ(poly.strokeColour, QColor(255, 0, 12, 127));
    EXPECT_EQ(poly.fillType, SymbolPrimitive::FillBackground);

    const SymbolPrimitive& rect = s.primitives[1];
    EXPECT_EQ(rect.kind, SymbolPrimitive::Rectangle);
    EXPECT_EQ(rect.fillType, SymbolPrimitive::FillColour);
    EXPECT_EQ(rect.fillColour, QColor(255, 0, 0, 255));
    EXPECT_FALSE(rect.strokeColourSet);

    EXPECT_EQ(s.primitives[2].kind, SymbolPrimitive::Circle);
    EXPECT_DOUBLE_EQ(s.primitives[2].radius, 2.0);
    EXPECT_EQ(s.primitives[2].fillType, SymbolPrimitive::FillOutline);

    EXPECT_EQ(s.primitives[3].kind, SymbolPrimitive::Arc);
    EXPECT_EQ(s.primitives[3].points.size(), 3);
    // An unknown fill word means no fill; the arc itself is kept.
    EXPECT_EQ(s.primitives[3].fillType, SymbolPrimitive::FillNone);

    const SymbolPrimitive& text = s.primitives[4];
    EXPECT_EQ(text.kind, SymbolPrimitive::Text);
    EXPECT_EQ(text.text, "Hello \"world\"");
    EXPECT_EQ(text.points, (QList<QPointF>{{1, 2}}));
    EXPECT_DOUBLE_EQ(text.textAngle, 90.0);
    // Unlike the other shapes, a text without a position is kept and placed at the origin.
    EXPECT_EQ(s.primitives[5].points, (QList<QPointF>{{0, 0}}));

    // Text inside a sub-symbol is kept as well.
    const SymbolDef sub = readOne(R"((symbol "T" (symbol "T_1_1" (text "A" (at 0 0 0)))))");
    ASSERT_EQ(sub.units.size(), 1);
    ASSERT_EQ(sub.units[0].primitives.size(), 1);
    EXPECT_EQ(sub.units[0].primitives[0].text, "A");
}

TEST_F(SymbolReaderTest, BoundsOfCirclesAndPins)
{
    SymbolPrimitive circle;
    circle.kind = SymbolPrimitive::Circle;
    circle.points = {{0, 0}};
    circle.radius = 2;
    // The centre is the circle's only point, so the bounds must add the radius on each side; the
    // points alone would give an empty rectangle.
    EXPECT_EQ(symbolBounds({circle}, {}), QRectF(QPointF(-2, -2), QPointF(2, 2)));

    // The pin keeps its default length of 2.54 and points along positive y, so it covers (0, 0) to
    // (0, 2.54). The end point comes from an angle in floating point, hence the tolerances.
    SymbolPin pin;
    pin.angle = 90;
    const QRectF r = symbolBounds({}, {pin});
    EXPECT_NEAR(r.left(), 0.0, 1e-9);
    EXPECT_NEAR(r.right(), 0.0, 1e-9);
    EXPECT_NEAR(r.top(), 0.0, 1e-9);
    EXPECT_NEAR(r.bottom(), 2.54, 1e-9);

    EXPECT_TRUE(symbolBounds({}, {}).isNull());
    // A shape without points must add nothing, and bounding code must not reach for its first
    // point.
    SymbolPrimitive empty;
    EXPECT_TRUE(symbolBounds({empty}, {}).isNull());
}

TEST_F(SymbolReaderTest, QuotedNamesAndEscapes)
{
    // In this raw string the backslashes are the file's own: the name reads as Odd "Name"\x, and
    // the value holds a real tab and line break. Names and values may also stand without quotes,
    // as in the second symbol.
    const SymbolMap map = readLibrary(R"((symbol "Odd \"Name\"\\x" (property "Value" "a\tb\nc" (at 0 0 0)))
(symbol Bare (property Reference U (at 0 0 0))))");
    ASSERT_TRUE(map.contains(QStringLiteral("Lib:Odd \"Name\"\\x")));
    EXPECT_EQ(map[QStringLiteral("Lib:Odd \"Name\"\\x")].properties["Value"].value, "a\tb\nc");
    ASSERT_TRUE(map.contains("Lib:Bare"));
    EXPECT_EQ(map["Lib:Bare"].properties["Reference"].value, "U");
}

TEST_F(SymbolReaderTest, FileErrors)
{
    SymbolMap map;
    // An entry from before the reads, which shows that a failing file leaves the caller's map
    // untouched.
    map.insert("Keep:Me", SymbolDef());
    struct Case
    {
        const char* name;
        QByteArray text;
        QString message;
    };
    // Lines and columns count from 1. In the string case, two spaces and the eight characters of
    // "(symbol " put the opening quote at column 11, and the message names that start, not the end
    // of the file where the string ran out. An empty file parses but has no root.
    const Case cases[] = {
        {"open.kicad_sym", "(kicad_symbol_lib (symbol \"X\"", "%1: unexpected EOF inside list"},
        {"extra.kicad_sym", "(kicad_symbol_lib (symbol \"X\"))\n)", "%1: unmatched ')' at line 2 col 1"},
        {"string.kicad_sym", "(kicad_symbol_lib\n  (symbol \"X))", "%1: unterminated string starting at line 2 col 11"},
        {"noroot.kicad_sym", "(kicad_sch (symbol \"X\"))", "%1: no (kicad_symbol_lib ...) root"},
        {"empty.kicad_sym", "", "%1: no (kicad_symbol_lib ...) root"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = write(QString::fromLatin1(c.name), c.text);
        QString error;
        EXPECT_FALSE(parseSymbolLibraryFile(path, map, &error));
        EXPECT_EQ(error, c.message.arg(path));
    }
    // Failed files add nothing and remove nothing.
    EXPECT_EQ(map.keys(), QStringList{"Keep:Me"});

    QString error;
    const QString missing = dir.filePath("missing.kicad_sym");
    EXPECT_FALSE(parseSymbolLibraryFile(missing, map, &error));
    // Only the start of the message is compared, since the rest is the reason given by the system
    // and can differ between machines.
    EXPECT_TRUE(error.startsWith(missing + ": cannot open " + missing + ": ")) << error.toStdString();

    // A library without symbols is fine; a later list of the same head is not the library.
    const QString emptyLib =
        write("emptylib.kicad_sym", "(other) (kicad_symbol_lib (version 1)) (kicad_symbol_lib (symbol \"Y\"))");
    EXPECT_TRUE(parseSymbolLibraryFile(emptyLib, map, &error));
    // Still just "Keep:Me": the first library list is empty, and "Y" from the second one must not
    // be added.
    EXPECT_EQ(map.size(), 1);
}

// A symbol of more pins than a unit or a symbol may have leaves its library out, counted before
// anything is made of the pins; one at the bounds reads.
TEST_F(SymbolReaderTest, PinsPerUnitAndPerSymbolAreBounded)
{
    // Makes one symbol whose units are numbered from 1, one for each entry. The pin numbers run on
    // across the units, so no two pins of the symbol share a number.
    const auto symbol = [](const QList<int>& pinsPerUnit) {
        QByteArray text = "(kicad_symbol_lib (symbol \"MANY\"";
        int number = 0;
        for (qsizetype u = 0; u < pinsPerUnit.size(); ++u) {
            text += "\n (symbol \"MANY_" + QByteArray::number(u + 1) + "_1\"";
            for (int i = 0; i < pinsPerUnit.at(u); ++i)
                text +=
                    "\n  (pin passive line (at 0 0 0) (length 2.54) (number \"" + QByteArray::number(++number) + "\"))";
            text += ")";
        }
        return text + "))\n";
    };
    // The first row sits on both limits, with 10000 pins in each unit and 20000 in all. In the
    // last row no unit passes 10000, but 8000 + 8000 + 4001 is 20001, so only the limit for the
    // symbol can catch it.
    const struct
    {
        const char* what;
        QList<int> pinsPerUnit;
        const char* error; // empty: read
    } cases[] = {
        {"units at both bounds", {10000, 10000}, ""},
        {"one pin past the unit bound",
         {10, 10001},
         "symbol \"MANY\": pins of unit 2: 10001 is out of range (at most 10000)"},
        {"past the symbol bound", {8000, 8000, 4001}, "symbol \"MANY\": pins: 20001 is out of range (at most 20000)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = write(QStringLiteral("Many.kicad_sym"), symbol(c.pinsPerUnit));
        SymbolMap map;
        QString error;
        const bool ok = parseSymbolLibraryFile(path, map, &error);
        if (*c.error == '\0') {
            ASSERT_TRUE(ok) << error.toStdString();
            // The flat list holds unit 1 only, so 10000 pins are expected here although 20000 were
            // read.
            EXPECT_EQ(map.value(QStringLiteral("Many:MANY")).pins.size(), c.pinsPerUnit.first());
        } else {
            EXPECT_FALSE(ok);
            EXPECT_EQ(error, path + QStringLiteral(": ") + QLatin1String(c.error));
            EXPECT_TRUE(map.isEmpty());
        }
    }
}

// Texts keep the bound every document text keeps: a library holding a longer one is not read, and
// none is written with one.
TEST_F(SymbolReaderTest, TextsAreBoundedInAndOut)
{
    // One character more than the limit of 100000, so the first 100000 of it make the longest text
    // that is still read.
    const QByteArray longText(100001, 'd');
    const struct
    {
        const char* what;
        QByteArray symbol;
        const char* error; // empty: read
    } cases[] = {
        {"a description at the bound", "(property \"Description\" \"" + longText.left(100000) + "\")", ""},
        {"a description past it", "(property \"Description\" \"" + longText + "\")",
         "symbol \"LONG\": description: 100001 characters long (at most 100000)"},
        {"a pin name past it",
         "(symbol \"LONG_1_1\" (pin passive line (at 0 0 0) (length 2.54) (name \"" + longText + "\") (number \"1\")))",
         "symbol \"LONG\": pin \"1\" name: 100001 characters long (at most 100000)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path =
            write(QStringLiteral("Long.kicad_sym"), "(kicad_symbol_lib (symbol \"LONG\" " + c.symbol + "))\n");
        // A new map for each row, because the rows share one file name and a record left from the
        // accepted text would hide a wrong result in the refused ones.
        SymbolMap map;
        QString error;
        const bool ok = parseSymbolLibraryFile(path, map, &error);
        if (*c.error == '\0') {
            ASSERT_TRUE(ok) << error.toStdString();
            // What was read is written again, and one text longer is not.
            SymbolDef symbol = map.value(QStringLiteral("Long:LONG"));
            const QString out = write(QStringLiteral("Out.kicad_sym"), QByteArray());
            EXPECT_TRUE(SymbolWriter::writeSymbolFile(symbol, QStringLiteral("Out"), out, &error))
                << error.toStdString();
            // The record is changed in memory, so the reader cannot have caught the long text: the
            // writer has to check the limit itself.
            symbol.description = QString::fromLatin1(longText);
            EXPECT_FALSE(SymbolWriter::writeSymbolFile(symbol, QStringLiteral("Out"), out, &error));
            // Only the end is compared, which leaves what precedes the field name open. On failure
            // the message is cut to 300 characters to keep the log short.
            EXPECT_TRUE(error.endsWith(QStringLiteral("description: 100001 characters long (at most 100000)")))
                << error.left(300).toStdString();
        } else {
            EXPECT_FALSE(ok);
            EXPECT_EQ(error, path + QStringLiteral(": ") + QLatin1String(c.error));
            EXPECT_TRUE(map.isEmpty());
        }
    }
}

// Carriage returns are not part of a library's text: a file written with them reads exactly as
// the same file without them, inside strings, between the bytes of an atom and in the
// positions of messages.
TEST_F(SymbolReaderTest, CarriageReturnsReadAsWithout)
{
    // The returns sit where dropping them matters: "in\rput" must read as the type input and
    // "2.5\r4" as 2.54. In the two error rows a stray parenthesis comes after or before a return,
    // so a column that counted the return would differ from the other file's.
    const struct
    {
        const char* name;
        QByteArray text;
    } cases[] = {
        {"crlf", "(kicad_symbol_lib (version 20211014)\r\n  (symbol \"R\"" + resistorBody + ")\r\n)\r\n"},
        {"in-string", "(kicad_symbol_lib (symbol \"R\" (property \"Value\" \"a\rb\" (at 0 0 0))))"},
        {"in-escaped-string", "(kicad_symbol_lib (symbol \"R\" (property \"Value\" \"a\\\"\rb\" (at 0 0 0))))"},
        {"in-atom", "(kicad_symbol_lib (symbol \"U\" (pin in\rput line (at 0 0 0) (length 2.5\r4))))"},
        {"in-name", "(kicad_symbol_lib (symbol \"U\r1\" (property \"Reference\" \"U\" (at 0 0 0))))"},
        {"before-error", "(kicad_symbol_lib (symbol \"X\"))\r)"},
        {"after-error", "(kicad_symbol_lib (symbol \"X\")))\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray without = c.text;
        without.replace("\r", "");
        // The two files share a name and differ only in folder. The stem, and with it each key, is
        // then the same on both sides.
        const QString withPath =
            write(QString::fromLatin1(c.name) + QStringLiteral(".kicad_sym"), c.text, QStringLiteral("with"));
        const QString withoutPath =
            write(QString::fromLatin1(c.name) + QStringLiteral(".kicad_sym"), without, QStringLiteral("without"));
        SymbolMap withMap, withoutMap;
        QString withError, withoutError;
        EXPECT_EQ(parseSymbolLibraryFile(withPath, withMap, &withError),
                  parseSymbolLibraryFile(withoutPath, withoutMap, &withoutError));
        // Messages begin with the file's path, which differs by folder, so both paths are replaced
        // before the comparison. What is left must match to the column.
        EXPECT_EQ(withError.replace(withPath, QStringLiteral("<file>")),
                  withoutError.replace(withoutPath, QStringLiteral("<file>")));
        EXPECT_EQ(withMap.keys(), withoutMap.keys());
        // Comparing the written form covers the fields the writer puts out without listing them
        // here.
        EXPECT_EQ(SymbolWriter::libraryText(withMap, QStringLiteral("Lib")),
                  SymbolWriter::libraryText(withoutMap, QStringLiteral("Lib")));
    }
}

TEST_F(SymbolReaderTest, LaterSymbolOfTheSameNameWinsAndRecordsAreReplaced)
{
    SymbolMap map;
    SymbolDef stale;
    stale.name = "Old";
    map.insert("Lib:Gone", stale);
    const QString path = write("Lib.kicad_sym", R"((kicad_symbol_lib
        (symbol "R" (property "Value" "first" (at 0 0 0)))
        (symbol "R" (property "Value" "second" (at 0 0 0)))))");
    QString error;
    ASSERT_TRUE(parseSymbolLibraryFile(path, map, &error));
    // The two entries are the old "Lib:Gone" and a single "Lib:R". A read adds or overwrites but
    // does not clear out what the same library held before.
    EXPECT_EQ(map.size(), 2);
    EXPECT_EQ(map["Lib:R"].properties["Value"].value, "second");
    EXPECT_TRUE(map.contains("Lib:Gone")); // never removed by a read
}

TEST_F(SymbolReaderTest, DirectoryReads)
{
    // Good and broken files are mixed so that their names alternate: a_broken, b_good, c_broken.
    // Reading goes on past a broken file, one good file is enough for success, and the messages
    // are joined in order of file name.
    const QByteArray good = "(kicad_symbol_lib (symbol \"A\") (symbol \"B\"))";
    write("b_good.kicad_sym", good, "mixed");
    const QString broken = write("a_broken.kicad_sym", "(kicad_symbol_lib (symbol", "mixed");
    const QString broken2 = write("c_broken.kicad_sym", "(nothing)", "mixed");
    write("ignored.txt", good, "mixed");

    SymbolMap map;
    QString error;
    const QString mixed = dir.filePath("mixed");
    EXPECT_TRUE(loadSymbolDirectory(mixed, map, &error));
    EXPECT_EQ(map.keys(), (QStringList{"b_good:A", "b_good:B"}));
    EXPECT_EQ(error, broken + ": unexpected EOF inside list\n" + broken2 + ": no (kicad_symbol_lib ...) root");

    // A second folder with the same stem and names replaces the records.
    write("b_good.kicad_sym", "(kicad_symbol_lib (symbol \"A\" (property \"Value\" \"new\" (at 0 0 0))))", "second");
    // Cleared here so that the check for an empty message does not depend on the loader resetting
    // the string.
    error.clear();
    EXPECT_TRUE(loadSymbolDirectory(dir.filePath("second"), map, &error));
    EXPECT_TRUE(error.isEmpty());
    // Only "A" is replaced; "B" is absent from the second folder and stays from the first, so the
    // size is still 2.
    EXPECT_EQ(map.size(), 2);
    EXPECT_EQ(map["b_good:A"].properties["Value"].value, "new");
    EXPECT_TRUE(map["b_good:A"].sourceFile.contains("second"));

    write("x.kicad_sym", "(", "allbad");
    error.clear();
    // With no file read the load fails, and the message is that of the file. The next two cases
    // differ from this one and from each other: a folder without libraries, and a folder that does
    // not exist.
    EXPECT_FALSE(loadSymbolDirectory(dir.filePath("allbad"), map, &error));
    EXPECT_TRUE(error.endsWith("x.kicad_sym: unexpected EOF inside list"));

    QDir(dir.path()).mkpath("none");
    EXPECT_FALSE(loadSymbolDirectory(dir.filePath("none"), map, &error));
    EXPECT_EQ(error, "no .kicad_sym files in " + dir.filePath("none"));
    EXPECT_FALSE(loadSymbolDirectory(dir.filePath("nowhere"), map, &error));
    EXPECT_EQ(error, "directory does not exist: " + dir.filePath("nowhere"));
}

// KiCad writes a derived symbol without pin-name settings and a symbol with default settings
// without a "pin_names" list; both must draw as KiCad draws them.
TEST_F(SymbolReaderTest, PinNameSettingsFollowKiCadDefaultsAndParents)
{
    // Inheritance works on each setting as a whole. "AmpC" writes an offset but no hide, so its
    // names are shown: the parent's hide is not merged into the child's own list. It writes
    // nothing on pin numbers, so those stay hidden as in "Amp".
    const SymbolMap map = readLibrary(R"(
(symbol "Amp" (pin_names (offset 0.127) hide) (pin_numbers hide)
  (symbol "Amp_1_1" (pin input line (at -5.08 0 0) (length 2.54) (name "+") (number "3"))))
(symbol "AmpB" (extends "Amp") (property "Value" "AmpB" (at 0 0 0)))
(symbol "AmpC" (extends "Amp") (pin_names (offset 1)) (property "Value" "AmpC" (at 0 0 0)))
(symbol "Plain"
  (symbol "Plain_1_1" (pin input line (at -5.08 0 0) (length 2.54) (name "IN") (number "1"))))
)");
    struct Case
    {
        const char* libId;
        double offset;
        bool namesHidden;
        bool numbersHidden;
    };
    const Case cases[] = {
        {"Lib:Amp", 0.127, true, true},
        {"Lib:AmpB", 0.127, true, true},    // inherited
        {"Lib:AmpC", 1.0, false, true},     // own pin_names wins, numbers still inherited
        {"Lib:Plain", 0.508, false, false}, // KiCad's default offset
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.libId);
        ASSERT_TRUE(map.contains(c.libId));
        const SymbolDef& s = map[c.libId];
        EXPECT_DOUBLE_EQ(s.pinNameOffset, c.offset);
        EXPECT_EQ(s.pinNamesHidden, c.namesHidden);
        EXPECT_EQ(s.pinNumbersHidden, c.numbersHidden);
    }
}

namespace {

// Everything a loaded record holds that the rest of the program reads, as text.
QString recordText(const SymbolDef& s)
{
    // The arg calls apply only to the format text on the right of the plus, so a percent sign
    // inside the symbol's own text is not taken for a placeholder. Library id, source file and the
    // pin display settings are listed by themselves, so that a difference in them is seen whatever
    // the writer puts out.
    return SymbolWriter::symbolText(s, QStringLiteral("Lib")) +
        QStringLiteral("\nlib id %1\nfile %2\noffset %3 names hidden %4 numbers hidden %5\n%6\n%7")
            .arg(s.libId, s.sourceFile)
            .arg(s.pinNameOffset)
            .arg(int(s.pinNamesHidden))
            .arg(int(s.pinNumbersHidden))
            .arg(s.description, s.keywords);
}

// Loads `folder` as the program does and reads each of its libraries alone in one pass; the two
// must agree on every record, on success and on the messages.
void expectFolderReadsAsOnePass(const QString& folder, const SymbolLoadSizes& sizes = {})
{
    SymbolMap loaded;
    QString loadError;
    const bool loadedOk = loadSymbolDirectory(folder, loaded, &loadError, sizes);

    // All libraries go into one map, in the same order by name that the loader's messages follow.
    // Another sort order here would make the joined messages differ even when each read agrees.
    SymbolMap single;
    QStringList messages;
    bool anyRead = false;
    const QDir dir(folder);
    for (const QString& name : dir.entryList({QStringLiteral("*.kicad_sym")}, QDir::Files, QDir::Name)) {
        QString error;
        if (parseSymbolLibraryFile(dir.absoluteFilePath(name), single, &error))
            anyRead = true;
        else
            messages.append(error);
    }
    EXPECT_EQ(loadedOk, anyRead);
    EXPECT_EQ(loadError, messages.join(QLatin1Char('\n')));
    // The keys are compared first, and a difference ends the helper. The lookup in the loop is on
    // a map that is not const, where a missing key would quietly add an empty record.
    ASSERT_EQ(loaded.keys(), single.keys());
    for (auto it = single.cbegin(); it != single.cend(); ++it)
        ASSERT_EQ(recordText(loaded[it.key()]), recordText(it.value())) << it.key().toStdString();
}

// A library past a megabyte, written as KiCad writes one: `count` resistors with the text of
// `extra` after the symbol numbered `at`. "#" in `extra` is the number of the symbol before it.
QByteArray largeLibrary(int count, const QList<QPair<int, QByteArray>>& extras, const QByteArray& indent = "\t")
{
    QByteArray text =
        "(kicad_symbol_lib\n" + indent + "(version 20231120)\n" + indent + "(generator \"kicad_symbol_editor\")\n";
    for (int i = 0; i < count; ++i) {
        const QByteArray n = QByteArray::number(i);
        text += indent + "(symbol \"R" + n + "\"\n" + indent + indent +
            "(property \"Reference\" \"R\" (at 2.032 0 90))\n" + indent + indent + "(property \"Value\" \"" + n +
            "k\" (at 0 0 90))\n" + indent + indent + "(symbol \"R" + n + "_1_1\"\n";
        // The pin numbers shift by i % 3: symbol R3 has pins 1 to 8 and R4 has 2 to 9.
        // Neighbouring symbols therefore differ in more than name and value, so mixed-up content
        // shows.
        for (int pin = 1; pin <= 8; ++pin)
            text += indent + indent + indent + "(pin passive line (at 0 " + QByteArray::number(pin * 2.54) +
                " 270) (length 1.27) (name \"P" + QByteArray::number(pin) + "\") (number \"" +
                QByteArray::number(pin + i % 3) + "\"))\n";
        text += indent + indent + ")\n" + indent + ")\n";
        // An extra text goes in after the closing line of its symbol, at the top level of the
        // library. The copy is needed because replace changes the array in place. With "#"
        // replaced, "Late_#" after symbol 3 becomes "Late_3".
        for (const auto& [at, extra] : extras) {
            if (at == i)
                text += QByteArray(extra).replace("#", n);
        }
    }
    return text + ")\n";
}

} // namespace

// Large libraries are read in runs on several threads; every outcome must be what one pass over
// the file gives, whatever the text holds where the runs are cut.
TEST_F(SymbolReaderTest, LargeLibrariesReadInRunsAsInOnePass)
{
    constexpr int count = 2400; // about 1.6 MB
    // A string longer than a run, full of lines that look like the start of a symbol.
    QByteArray fakes = "\t(symbol \"Odd\" (property \"Value\" \"a";
    // Each round adds 27 bytes to the file, 324000 in all. The inner quotes are escaped, so it is
    // all one string value, and a cut chosen by looking at line starts alone would split it and
    // turn its lines into symbols.
    for (int i = 0; i < 12000; ++i)
        fakes += "\n\t(symbol \\\"Fake\\\" (pin x))";
    fakes += "\" (at 0 0 0)))\n";
    const QByteArray late = "\t(symbol \"Late_#\" (extends \"Parent\") (property \"Value\" \"late\" (at 0 0 0)))\n";
    // In the second row the extra "R7" comes before the real one and loses to it, while the "R5"
    // after symbol 2300 wins. In the third, "Late_3" is given again without a parent and must not
    // keep the inherited pin. With two numbers out of range, the message must be the one a single
    // pass gives, whichever run finishes first.
    const struct
    {
        const char* name;
        QByteArray text;
    } cases[] = {
        {"plain", largeLibrary(count, {})},
        {"a name given again far on wins",
         largeLibrary(count,
                      {{5, "\t(symbol \"R7\" (property \"Value\" \"again\" (at 0 0 0)))\n"},
                       {2300, "\t(symbol \"R5\" (property \"Value\" \"later\" (at 0 0 0)))\n"}})},
        {"children before and after their parent, one redefined without it",
         largeLibrary(count,
                      {{3, late},
                       {1200,
                        "\t(symbol \"Parent\" (pin_names (offset 1.5) hide) (symbol \"Parent_1_1\" (pin "
                        "input line (at 0 0 0) (length 2.54) (name \"X\") (number \"1\"))))\n"},
                       {2000, late},
                       {2390, "\t(symbol \"Late_3\" (property \"Value\" \"own\" (at 0 0 0)))\n"}})},
        {"syntax error late", largeLibrary(count, {{2200, "\t(symbol \"Broken\" (pin (at 0 0 0)\n"}})},
        {"numbers out of range in two runs",
         largeLibrary(count,
                      {{900, "\t(symbol \"Far\" (symbol \"Far_1_1\" (pin input line (at 1e300 0 0))))\n"},
                       {2100, "\t(symbol \"Nan\" (symbol \"Nan_1_1\" (pin input line (at nan 0 0))))\n"}})},
        {"a cut inside a string", largeLibrary(count, {{1500, fakes}})},
        {"text after the library", largeLibrary(count, {}) + "(kicad_symbol_lib (symbol \"Ignored\"))\n"},
        {"a stray closing parenthesis", largeLibrary(count, {{1800, "\t)\n"}})},
        {"two-space indentation", largeLibrary(count, {{1000, "  (symbol \"Dup\")\n"}}, "  ")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = QString::fromLatin1(c.name).replace(QLatin1Char(' '), QLatin1Char('_'));
        // Guards the premise of the test: if the generated text shrank to 1048576 bytes or less,
        // it might no longer be split, and the comparison would prove little.
        ASSERT_GT(c.text.size(), 1 << 20);
        write(QStringLiteral("Big.kicad_sym"), c.text, folder);
        // A second library with its own "R5" shows that keys of different files do not mix. It
        // also keeps the folder load successful in the rows where the big file fails, so both a
        // message and records are compared.
        write(QStringLiteral("Small.kicad_sym"), "(kicad_symbol_lib (symbol \"R5\"))", folder);
        expectFolderReadsAsOnePass(dir.filePath(folder));
        // Short runs: a cut at nearly every symbol, the small file split as well.
        expectFolderReadsAsOnePass(dir.filePath(folder), SymbolLoadSizes{0, 4096});
        // The same text written on Windows.
        QByteArray crlf = c.text;
        // The replacement changes the copy, including the line breaks inside string values. The
        // file grows by one byte for each line, so its cuts can fall at other places than before.
        write(QStringLiteral("Big.kicad_sym"), crlf.replace("\n", "\r\n"), folder + QStringLiteral("_crlf"));
        expectFolderReadsAsOnePass(dir.filePath(folder + QStringLiteral("_crlf")));
    }
}

// The installed libraries large enough to be read in runs, including ones full of derived
// symbols.
TEST(SymbolReaderInstalled, LargeInstalledLibrariesReadAsInOnePass)
{
    const QDir installed(QStringLiteral("/usr/share/kicad/symbols"));
    const QStringList names{"Device", "Regulator_Linear", "MCU_ST_STM32F4", "Connector_Generic",
                            "Amplifier_Operational"};
    // Only the chosen libraries are linked into a folder of their own, because the loader takes a
    // whole directory and the installed one holds others as well.
    QTemporaryDir copies;
    ASSERT_TRUE(copies.isValid());
    int linked = 0;
    for (const QString& name : names) {
        const QString file = name + QStringLiteral(".kicad_sym");
        if (installed.exists(file) && QFile::link(installed.absoluteFilePath(file), QDir(copies.path()).filePath(file)))
            ++linked;
    }
    // Skips only when none could be linked. With some of them present the test runs on those.
    if (linked == 0)
        GTEST_SKIP() << "KiCad symbol libraries not installed";
    expectFolderReadsAsOnePass(copies.path());
}
