// Text emitted by SymbolWriter: round trips through the reader, field placement, escaping and
// the keyword tables.
#include <gtest/gtest.h>

#include "symbols/snode.h"
#include "symbols/symbolreader.h"
#include "symbols/symbolwriter.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>

#include <limits>

// googletest finds PrintTo by argument-dependent lookup, so the overload has to sit in the same
// namespace as QString, even when Qt is built inside a namespace of its own. With it, a failed
// comparison prints readable text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

// Reads library text through the real file reader, as the stem "Lib".
SymbolMap readText(const QString& text)
{
    // The directory and its file are deleted on return, so the text has to be read into the map
    // before then.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Lib.kicad_sym"));
    QFile f(path);
    // ASSERT_ macros return void and cannot stand in a function that returns a map. A failed open
    // or parse is therefore recorded, and the map is returned as it is.
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text.toUtf8());
    // Closing flushes the buffered bytes. The parser opens the file by its path and could
    // otherwise find it empty or cut short.
    f.close();
    SymbolMap symbols;
    QString error;
    EXPECT_TRUE(parseSymbolLibraryFile(path, symbols, &error)) << error.toStdString();
    return symbols;
}

// The arguments cannot be swapped: a is what was held before writing, b what came back, and the
// default width is filled in for a alone. A failed ASSERT leaves just this helper; the calling
// test runs on.
void expectSamePrimitives(const QList<SymbolPrimitive>& a, const QList<SymbolPrimitive>& b)
{
    ASSERT_EQ(a.size(), b.size());
    for (qsizetype i = 0; i < a.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "primitive " << i);
        EXPECT_EQ(a[i].kind, b[i].kind);
        EXPECT_EQ(a[i].points, b[i].points);
        EXPECT_DOUBLE_EQ(a[i].radius, b[i].radius);
        EXPECT_DOUBLE_EQ(a[i].textAngle, b[i].textAngle);
        EXPECT_EQ(a[i].text, b[i].text);
        // A width of 0 means the default and is written as that default; text has no stroke.
        const bool stroked = a[i].kind != SymbolPrimitive::Text;
        // The polyline of Gate_1_1 has width 0 and must come back as 0.254. The rectangle of
        // Shapes has 0.3 and must stay 0.3. A text item is compared as it stands.
        EXPECT_DOUBLE_EQ(stroked && a[i].strokeWidth <= 0 ? 0.254 : a[i].strokeWidth, b[i].strokeWidth);
        EXPECT_EQ(a[i].strokeColourSet, b[i].strokeColourSet);
        // An unset stroke colour is not written, so whatever value a holds has no counterpart in
        // b. The fill colour below is likewise compared just for FillColour.
        if (a[i].strokeColourSet) {
            EXPECT_EQ(a[i].strokeColour.rgba(), b[i].strokeColour.rgba());
        }
        EXPECT_EQ(a[i].fillType, b[i].fillType);
        if (a[i].fillType == SymbolPrimitive::FillColour) {
            EXPECT_EQ(a[i].fillColour.rgba(), b[i].fillColour.rgba());
        }
    }
}

// Again a is the list before writing. The first pin of Shapes has both texts empty: its name must
// come back as "~", but its number must come back empty.
void expectSamePins(const QList<SymbolPin>& a, const QList<SymbolPin>& b)
{
    ASSERT_EQ(a.size(), b.size());
    for (qsizetype i = 0; i < a.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "pin " << i);
        // KiCad's "no name" is "~"; an empty name is written as that.
        EXPECT_EQ(a[i].name.isEmpty() ? QStringLiteral("~") : a[i].name, b[i].name);
        EXPECT_EQ(a[i].number, b[i].number);
        EXPECT_DOUBLE_EQ(a[i].x, b[i].x);
        EXPECT_DOUBLE_EQ(a[i].y, b[i].y);
        EXPECT_EQ(a[i].angle, b[i].angle);
        EXPECT_DOUBLE_EQ(a[i].length, b[i].length);
        EXPECT_EQ(a[i].electricalType, b[i].electricalType);
        EXPECT_EQ(a[i].shape, b[i].shape);
        EXPECT_EQ(a[i].visible, b[i].visible);
    }
}

// Compares the symbol before writing, a, with the one read back, b: first the symbol's own data,
// then its units, then its flat lists. A failed ASSERT in a nested helper returns to this
// function, so the later parts are still compared and reported under the same trace.
void expectSameSymbol(const SymbolDef& a, const SymbolDef& b)
{
    SCOPED_TRACE(a.libId.toStdString());
    EXPECT_EQ(a.libId, b.libId);
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.description, b.description);
    EXPECT_EQ(a.keywords, b.keywords);
    EXPECT_EQ(a.unitCount, b.unitCount);
    EXPECT_EQ(a.hasAlternateBodyStyle, b.hasAlternateBodyStyle);
    EXPECT_EQ(a.pinNameOffset, b.pinNameOffset);
    EXPECT_EQ(a.pinNumbersHidden, b.pinNumbersHidden);
    EXPECT_EQ(a.pinNamesHidden, b.pinNamesHidden);
    EXPECT_EQ(a.power, b.power);
    EXPECT_EQ(a.propertyOrder, b.propertyOrder);
    // Stops here when the names differ, because the loop looks up each name of a in both symbols
    // and would otherwise compare against a property that b does not have.
    ASSERT_EQ(a.properties.keys(), b.properties.keys());
    for (const QString& name : a.properties.keys()) {
        SCOPED_TRACE(name.toStdString());
        const SymbolProperty& p = a.properties[name];
        const SymbolProperty& q = b.properties[name];
        EXPECT_EQ(p.value, q.value);
        EXPECT_DOUBLE_EQ(p.x, q.x);
        EXPECT_DOUBLE_EQ(p.y, q.y);
        EXPECT_DOUBLE_EQ(p.rotation, q.rotation);
        EXPECT_EQ(p.hidden, q.hidden);
        EXPECT_EQ(p.justify, q.justify);
        EXPECT_EQ(p.colourSet, q.colourSet);
        if (p.colourSet) {
            EXPECT_EQ(p.colour.rgba(), q.colour.rgba());
        }
    }
    EXPECT_EQ(a.refdesAnchor, b.refdesAnchor);
    EXPECT_EQ(a.valueAnchor, b.valueAnchor);
    EXPECT_EQ(a.refdesOffset, b.refdesOffset);
    EXPECT_EQ(a.valueOffset, b.valueOffset);
    EXPECT_EQ(a.labelDistSet, b.labelDistSet);
    EXPECT_DOUBLE_EQ(a.labelDist, b.labelDist);
    // Shapes and pins outside any sub-symbol come back in the two blocks the writer makes.
    if (a.units.isEmpty()) {
        // Shapes in the fixture takes this path: its rectangle comes back in unit 0 and its two
        // pins in unit 1. A wrong size has to end the function, since the next lines index both
        // units.
        ASSERT_EQ(b.units.size(), 2);
        EXPECT_EQ(b.units[0].unit, 0);
        EXPECT_EQ(b.units[1].unit, 1);
        expectSamePrimitives(a.primitives, b.units[0].primitives);
        expectSamePins(a.pins, b.units[1].pins);
    } else {
        ASSERT_EQ(a.units.size(), b.units.size());
    }
    // Runs zero times when a has no units; the branch above has then already compared the
    // contents.
    for (qsizetype i = 0; i < a.units.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "unit " << i);
        EXPECT_EQ(a.units[i].unit, b.units[i].unit);
        EXPECT_EQ(a.units[i].bodyStyle, b.units[i].bodyStyle);
        expectSamePrimitives(a.units[i].primitives, b.units[i].primitives);
        expectSamePins(a.units[i].pins, b.units[i].pins);
    }
    // The symbol holds these lists beside its units, so equal units do not prove them equal.
    expectSamePrimitives(a.primitives, b.primitives);
    expectSamePins(a.pins, b.pins);
}

// KiCad 6 syntax (bare hide) mixed with KiCad 8 syntax ((hide yes)); every primitive kind,
// hidden pins, two units with a De Morgan body style each, a child by "extends", escapes and
// multi-word justify.
const char* const kFixture = R"KICAD((kicad_symbol_lib (version 20211014) (generator test)
  (symbol "Gate" (pin_names (offset 0.508)) (in_bom yes) (on_board yes)
    (property "Reference" "U" (id 0) (at 0 7.62 0)
      (effects (font (size 1.27 1.27)) (justify left bottom)))
    (property "Value" "Gate" (id 1) (at 0 -7.62 0)
      (effects (font (size 1.27 1.27) (color 200 10 20 0.5)) (justify right top mirror)))
    (property "Footprint" "" (id 2) (at 0 0 0) (effects (font (size 1.27 1.27)) hide))
    (property "Datasheet" "~" (id 3) (at 0 0 0) (effects (font (size 1.27 1.27)) (hide yes)))
    (property "ki_keywords" "gate logic" (id 4) (at 0 0 0) (effects (font (size 1.27 1.27)) hide))
    (property "ki_description" "Quad gate" (id 5) (at 0 0 0) (effects (font (size 1.27 1.27)) hide))
    (symbol "Gate_0_1"
      (rectangle (start -5.08 5.08) (end 5.08 -5.08)
        (stroke (width 0.254) (type default) (color 10 20 30 1)) (fill (type background))))
    (symbol "Gate_1_1"
      (polyline (pts (xy -2 0) (xy 0 2) (xy 2 0)) (stroke (width 0)) (fill (type none)))
      (circle (center 0 0) (radius 1.5) (stroke (width 0.1)) (fill (type color) (color 255 0 0 1)))
      (arc (start 1 0) (mid 0 1) (end -1 0) (stroke (width 0.2)) (fill (type outline)))
      (text "A&B" (at 0 1.27 900) (effects (font (size 1.27 1.27))))
      (pin input line (at -7.62 2.54 0) (length 2.54)
        (name "IN" (effects (font (size 1.27 1.27)))) (number "1" (effects (font (size 1.27 1.27)))))
      (pin output inverted (at 7.62 0 180) (length 3.81) hide
        (name "~" (effects (font (size 1.27 1.27)))) (number "2" (effects (font (size 1.27 1.27)))))
      (pin power_in non_logic (at 0 7.62 270) (length 2.54) (hide yes)
        (name "VCC" (effects (font (size 1.27 1.27)))) (number "14" (effects (font (size 1.27 1.27))))))
    (symbol "Gate_1_2"
      (arc (start 0 -2) (mid 2 0) (end 0 2) (stroke (width 0.254)) (fill (type background)))
      (pin input inverted (at -7.62 2.54 0) (length 2.54) (name "IN") (number "1")))
    (symbol "Gate_2_1"
      (rectangle (start -2.54 2.54) (end 2.54 -2.54) (stroke (width 0)) (fill (type none)))
      (pin bidirectional clock (at -5.08 0 0) (length 2.54) (name "B") (number "3"))
      (pin open_collector edge_clock_high (at 5.08 0 180) (length 2.54) (name "Y") (number "4")))
    (symbol "Gate_2_2"
      (text "2" (at 0 0 0) (effects (font (size 1.27 1.27))))
      (pin no_connect clock_low (at -5.08 0 0) (length 2.54) (name "B") (number "3")))
  )
  (symbol "GateChild" (extends "Gate")
    (property "Reference" "U" (id 0) (at 1 2 90) (effects (font (size 1.27 1.27))))
    (property "Value" "GateChild" (id 1) (at 3 4 0) (effects (font (size 1.27 1.27))))
    (property "ki_description" "Child gate" (id 2) (at 0 0 0) (effects (font (size 1.27 1.27)) hide))
    (property "ki_keywords" "child" (id 3) (at 0 0 0) (effects (font (size 1.27 1.27)) hide))
  )
  (symbol "Quote \"me\" \\ now" (pin_numbers hide) (pin_names (offset 0) hide) (power)
    (property "Reference" "#PWR" (at 0 0 0) (effects (font (size 1.27 1.27)) hide))
    (property "Value" "tab\there \"q\" back\\slash\nnext\rline" (at 0 -2.5 0)
      (effects (font (size 1.27 1.27))))
    (property "Note (user)" "a)(b" (at 0 0 0) (effects (font (size 1.27 1.27)) (justify bottom)))
    (symbol "Quote \"me\" \\ now_0_1"
      (text "say \"hi\"\\" (at -1 2 0) (effects (font (size 1.27 1.27)))))
    (symbol "Quote \"me\" \\ now_1_1"
      (pin power_in line (at 0 0 90) (length 0) hide (name "a\"b") (number "\\1")))
  )
  (symbol "Shapes"
    (property "Reference" "X" (at 0 0 0) (effects (font (size 1.27 1.27))))
    (rectangle (start 0 0) (end 1 1) (stroke (width 0.3) (type dash) (color 0 0 255 0.5)) (fill (type none)))
    (pin tri_state output_low (at 0 0 180) (length 1.27) (name "") (number ""))
    (pin free input_low (at 1 1 270) (length 1.27) (name "q") (number "7"))
  )
)
)KICAD";

TEST(SymbolWriterText, RoundTripKeepsEverythingTheReaderHolds)
{
    const SymbolMap original = readText(QString::fromUtf8(kFixture));
    // Gate brings units and primitive kinds, GateChild inheritance, the quoted name escapes, and
    // Shapes elements with no sub-symbol around them.
    ASSERT_EQ(original.size(), 4);
    // The fixture must exercise what it claims to, or the round trip proves little.
    const SymbolDef& gate = original[QStringLiteral("Lib:Gate")];
    // The blocks are _0_1, _1_1, _1_2, _2_1 and _2_2. The unit count is still 2, because unit 0 is
    // what the units have in common. The blocks ending in _2 are what give the symbol its
    // alternate body style.
    ASSERT_EQ(gate.units.size(), 5);
    EXPECT_TRUE(gate.hasAlternateBodyStyle);
    EXPECT_EQ(gate.unitCount, 2);
    EXPECT_EQ(gate.properties[QStringLiteral("Value")].justify, QStringLiteral("right top mirror"));
    // units[1] is Gate_1_1. Its second pin is hidden by a bare hide and its third by (hide yes),
    // so both spellings must have been understood.
    EXPECT_FALSE(gate.units[1].pins[1].visible);
    EXPECT_FALSE(gate.units[1].pins[2].visible);
    EXPECT_TRUE(gate.properties[QStringLiteral("Datasheet")].hidden);
    // GateChild has no blocks of its own in the text; these five are inherited from Gate.
    EXPECT_EQ(original[QStringLiteral("Lib:GateChild")].units.size(), 5);

    // The text is read back under the same stem, "Lib", so the ids match and the keys can be
    // compared before the symbols are.
    const SymbolMap reread = readText(SymbolWriter::libraryText(original, QStringLiteral("Lib")));
    ASSERT_EQ(reread.keys(), original.keys());
    for (const QString& id : original.keys())
        expectSameSymbol(original[id], reread[id]);

    // One symbol alone gives the same result.
    const SymbolMap single = readText(SymbolWriter::symbolText(gate, QStringLiteral("Lib")));
    ASSERT_EQ(single.size(), 1);
    expectSameSymbol(gate, single.first());
}

TEST(SymbolWriterText, InheritedDescriptionAndKeywordsSurvive)
{
    const SymbolMap original = readText(
        QStringLiteral("(kicad_symbol_lib\n"
                       " (symbol \"A\" (property \"ki_description\" \"Parent text\" (at 0 0 0))\n"
                       "  (property \"ki_keywords\" \"kw1 kw2\" (at 0 0 0))\n"
                       "  (symbol \"A_1_1\" (pin passive line (at 0 0 0) (length 2.54) (name \"p\") (number \"1\"))))\n"
                       " (symbol \"B\" (extends \"A\") (property \"Reference\" \"R\" (at 0 0 0))))\n"));
    // B states no description, keywords or pins, so what is checked below has to come from A.
    const SymbolDef& child = original[QStringLiteral("Lib:B")];
    // If the reader had not passed on the parent's text, there would be nothing for the writer to
    // lose and the rest would prove little.
    ASSERT_EQ(child.description, QStringLiteral("Parent text"));

    // B is written alone, with no A in the text to extend. Its inherited pins and texts must
    // therefore be written out in full.
    const SymbolMap reread = readText(SymbolWriter::symbolText(child, QStringLiteral("Lib")));
    ASSERT_EQ(reread.size(), 1);
    const SymbolDef& b = reread.first();
    EXPECT_EQ(b.description, QStringLiteral("Parent text"));
    EXPECT_EQ(b.keywords, QStringLiteral("kw1 kw2"));
    expectSamePins(child.pins, b.pins);
    // What A gave as ki_description comes back in B as a hidden property named Description.
    EXPECT_TRUE(b.properties[QStringLiteral("Description")].hidden);
}

// Text taken from a file must never turn into structure in the written file.
TEST(SymbolWriterText, CraftedTextCannotInjectStructure)
{
    // Three quoted strings carry quotes and brackets: a word in justify, a property value and a
    // pin name. Written without escapes, each would close its own list and open another.
    const SymbolMap original = readText(
        QStringLiteral("(kicad_symbol_lib (symbol \"Evil\"\n"
                       "  (property \"Reference\" \"U\" (at 0 0 0) (effects (font (size 1.27 1.27))\n"
                       "    (justify left \"x)) (property \\\"Injected\\\" \\\"1\\\") (y\" bottom (nested list))))\n"
                       "  (property \"Value\" \"v\\\") (property \\\"Injected2\\\" \\\"2\" (at 0 0 0))\n"
                       "  (symbol \"Evil_1_1\" (pin passive line (at 0 0 0) (length 2.54)\n"
                       "    (name \"n\\\")) (pin input line (at 0 0 0)\") (number \"1\")))))\n"));
    const SymbolDef& evil = original.first();
    // Shows that the reader hands the odd word on inside justify, so the plain result below is the
    // writer's work.
    ASSERT_TRUE(evil.properties[QStringLiteral("Reference")].justify.contains(QStringLiteral("Injected")));

    const QString text = SymbolWriter::libraryText(original, QStringLiteral("Lib"));
    // justify is a set of keywords, so the writer keeps left and bottom and leaves the rest out
    // instead of escaping it. The value and the pin name are free text and must come back
    // unchanged.
    EXPECT_TRUE(text.contains(QStringLiteral("(justify left bottom)\n")));
    const SymbolDef reread = readText(text).first();
    EXPECT_EQ(reread.propertyOrder, QStringList({QStringLiteral("Reference"), QStringLiteral("Value")}));
    EXPECT_EQ(reread.properties[QStringLiteral("Reference")].justify, QStringLiteral("left bottom"));
    EXPECT_EQ(reread.properties[QStringLiteral("Value")].value, evil.properties[QStringLiteral("Value")].value);
    // A second pin here would mean that the pin name had ended its string early and started a pin
    // of its own.
    ASSERT_EQ(reread.pins.size(), 1);
    EXPECT_EQ(reread.pins[0].name, evil.pins[0].name);

    // The same from records built in memory: names, values, pin texts and justify.
    SymbolDef built;
    // Written raw, this name would end at its quote and add a (power) entry, which is why
    // back.power is checked below.
    built.name = QStringLiteral("x\") (power) (y");
    SymbolProperty p;
    p.name = QStringLiteral("Reference");
    p.value = QStringLiteral("R\n)(");
    // Also mixes case and repeats a keyword: RIGHT, right and Mirror come back as "right mirror",
    // in lower case and with one right.
    p.justify = QStringLiteral("left) (property \"X\" \"1\") (justify RIGHT right Mirror");
    built.properties.insert(p.name, p);
    built.propertyOrder = {p.name};
    SymbolPin pin;
    pin.number = QStringLiteral("1\")(");
    built.pins = {pin};
    SymbolPrimitive t;
    t.kind = SymbolPrimitive::Text;
    t.points = {QPointF(1, 2)};
    // Starts with a backslash followed by a quote. The backslash needs an escape of its own, or
    // the reader would pair it with the character after it and end the string in the wrong place.
    t.text = QStringLiteral("\\\")\t(");
    built.primitives = {t};
    const SymbolDef back = readText(SymbolWriter::symbolText(built, QString())).first();
    EXPECT_EQ(back.name, built.name);
    EXPECT_FALSE(back.power);
    EXPECT_EQ(back.propertyOrder, QStringList{QStringLiteral("Reference")});
    EXPECT_EQ(back.properties[QStringLiteral("Reference")].value, p.value);
    EXPECT_EQ(back.properties[QStringLiteral("Reference")].justify, QStringLiteral("right mirror"));
    ASSERT_EQ(back.pins.size(), 1);
    EXPECT_EQ(back.pins[0].number, pin.number);
    ASSERT_EQ(back.primitives.size(), 1);
    EXPECT_EQ(back.primitives[0].text, t.text);
}

// The reader truncates alpha·255, so every alpha must come back exactly, not one lower.
TEST(SymbolWriterText, ShapeColourAlphaSurvivesASave)
{
    SymbolDef s;
    s.name = QStringLiteral("A");
    // Rounding decides the result. 127/255 written as 0.498039 gives 126.99995 when multiplied by
    // 255, which truncates to 126. More digits alone do not help: 128/255 rounded down to
    // 0.501960784 gives 127.99999992, hence 127. The written fraction must therefore not fall
    // short of the true one, and trying all 256 values catches each such case.
    for (int alpha = 0; alpha < 256; ++alpha) {
        SymbolPrimitive r;
        r.kind = SymbolPrimitive::Rectangle;
        // A rectangle with fewer than two points is not written. Each one has to be written here,
        // because the checks below use the index in the list as the alpha value.
        r.points = {QPointF(0, 0), QPointF(1, 1)};
        r.strokeColour = QColor(1, 2, 3, alpha);
        r.strokeColourSet = true;
        r.fillType = SymbolPrimitive::FillColour;
        r.fillColour = QColor(4, 5, 6, alpha);
        s.primitives.append(r);
    }
    const SymbolDef back = readText(SymbolWriter::symbolText(s, QString())).first();
    ASSERT_EQ(back.primitives.size(), 256);
    for (int alpha = 0; alpha < 256; ++alpha) {
        EXPECT_EQ(back.primitives[alpha].strokeColour.alpha(), alpha);
        EXPECT_EQ(back.primitives[alpha].fillColour.alpha(), alpha);
    }
}

TEST(SymbolWriterText, QuotedEscapesWhatAStringCannotHoldRaw)
{
    EXPECT_EQ(SymbolWriter::quoted(QStringLiteral("a\"b\\c\td\ne\rf")), QStringLiteral("\"a\\\"b\\\\c\\td\\ne\\rf\""));
    EXPECT_EQ(SymbolWriter::quoted(QString()), QStringLiteral("\"\""));
    // Letters outside ASCII, spaces and brackets stay raw: inside quotes a bracket neither opens
    // nor closes a list.
    EXPECT_EQ(SymbolWriter::quoted(QStringLiteral("µΩ ()")), QStringLiteral("\"µΩ ()\""));
    // Every other control character as KiCad's hex escapes of its UTF-8 bytes; read back alike.
    const QString controls = QStringLiteral("a\u0001b\u001b[c\u007fd\u0085e");
    // U+0085 takes two bytes in UTF-8, C2 85, and so two escapes. The letters b and e that follow
    // \x01 and \x85 are hex digits themselves, so a reader must take exactly two digits per escape
    // for the text to come back alike.
    EXPECT_EQ(SymbolWriter::quoted(controls), QStringLiteral("\"a\\x01b\\x1b[c\\x7fd\\xc2\\x85e\""));
    SNode node;
    QString error;
    // parse() puts the top-level items into the children of node, so the string is child 0.
    // value(0) gives a default node if there is none, which makes the comparison fail instead of
    // reading out of range.
    ASSERT_TRUE(SNode::parse(SymbolWriter::quoted(controls), node, &error)) << error.toStdString();
    EXPECT_EQ(node.children.value(0).text, controls);
}

TEST(SymbolWriterText, FormatNumber)
{
    // Six significant digits are kept, so 1234567 becomes 1.23457e+06 and would read back as
    // 1234570, while the rounding noise of 0.1 + 0.2 disappears. Negative zero loses its sign. NaN
    // and infinity become 0, since their usual spellings are not numbers a library file can hold.
    const struct
    {
        double value;
        const char* text;
    } cases[] = {
        {2.54, "2.54"},
        {90, "90"},
        {0.00001, "1e-05"},
        {-0.0, "0"},
        {-1.27, "-1.27"},
        {1234567, "1.23457e+06"},
        {0.1 + 0.2, "0.3"},
        {std::numeric_limits<double>::quiet_NaN(), "0"},
        {std::numeric_limits<double>::infinity(), "0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SymbolWriter::formatNumber(c.value), QLatin1String(c.text)) << c.text;
}

SymbolPrimitive rectangle(QPointF a, QPointF b)
{
    SymbolPrimitive r;
    r.kind = SymbolPrimitive::Rectangle;
    r.points = {a, b};
    return r;
}

SymbolProperty field(const QString& name, const QString& value, double x, double y, double rot)
{
    SymbolProperty p;
    p.name = name;
    p.value = value;
    p.x = x;
    p.y = y;
    p.rotation = rot;
    return p;
}

// The properties are looked up by name, so the order of the fields has to be recorded apart, in
// propertyOrder. The writer follows that list, and an empty one would make it write its default
// fields instead.
SymbolDef withFields(const QList<SymbolProperty>& fields)
{
    SymbolDef s;
    s.name = QStringLiteral("S");
    for (const SymbolProperty& p : fields) {
        s.properties.insert(p.name, p);
        s.propertyOrder.append(p.name);
    }
    return s;
}

// The "(at ...)" line written for a property, or empty when it is not written.
QString atLineOf(const QString& text, const QString& name)
{
    // The name is quoted as the writer quotes it and then escaped for the pattern, so brackets or
    // dots in it match literally. [^\n]* stays on the property's own line, and the "(at" must
    // begin the next one, so the position of a later property cannot be picked up by mistake.
    const QRegularExpression re(QStringLiteral("\\(property ") +
                                QRegularExpression::escape(SymbolWriter::quoted(name)) +
                                QStringLiteral(" [^\\n]*\\n\\t*(\\(at [^\\n]*\\))"));
    const QRegularExpressionMatch m = re.match(text);
    return m.hasMatch() ? m.captured(1) : QString();
}

TEST(SymbolWriterText, ReferenceAndValuePlacement)
{
    // Both stored fields are turned by 90, while a computed position is written with rotation 0.
    // The third number in each expected line thus shows whether the stored position was kept or
    // replaced.
    const SymbolProperty ref = field(QStringLiteral("Reference"), QStringLiteral("U"), 7, 8, 90);
    const SymbolProperty val = field(QStringLiteral("Value"), QStringLiteral("S"), -3, -4, 90);
    SymbolDef s = withFields({ref, val});
    s.primitives = {rectangle(QPointF(-5, -5), QPointF(5, 5))};

    // How the expected numbers arise: the shape reaches 5 from the origin, the gap is 0.5 times
    // labelDist and a line is 1.8 high. One line below is centred at -(5 + 0.5 + 0.9) = -6.4. Two
    // lines above sit at 6.4 and 6.4 + 1.8 = 8.2, the reference on top. Beside the shape, x is 5 +
    // 0.5 = 5.5 on either side.
    struct Case
    {
        const char* what;
        // An anchor counts only when its flag is set. In "bottom reference only" valAnchor holds
        // Top, yet the value stays at its stored place and the reference is laid out as a single
        // line.
        bool refAnchorSet, valAnchorSet;
        TextAnchor refAnchor, valAnchor;
        bool refOffsetSet;
        // The offset is ten times the written unit with y pointing down, so (12.7, -25.4) is
        // written as 1.27 2.54. Turning the sign of a zero y can give -0, which must still print
        // as 0. A Free anchor uses the offset even while refOffsetSet is false.
        QPointF refOffset;
        // With a distance of 2 the gap becomes 1, so a left anchor gives x = -(5 + 1) = -6. The
        // two lines there are centred around 0, at 0.9 and -0.9.
        double labelDist;
        bool labelDistSet;
        const char* refAt;
        const char* valAt;
    } cases[] = {
        {"nothing set keeps stored positions",
         false,
         false,
         TextAnchor::Top,
         TextAnchor::Top,
         false,
         {},
         1,
         false,
         "(at 7 8 90)",
         "(at -3 -4 90)"},
        {"both top stack two lines",
         true,
         true,
         TextAnchor::Top,
         TextAnchor::Top,
         false,
         {},
         1,
         false,
         "(at 0 8.2 0)",
         "(at 0 6.4 0)"},
        {"bottom reference only",
         true,
         false,
         TextAnchor::Bottom,
         TextAnchor::Top,
         false,
         {},
         1,
         false,
         "(at 0 -6.4 0)",
         "(at -3 -4 90)"},
        {"different sides one line each",
         true,
         true,
         TextAnchor::Left,
         TextAnchor::Right,
         false,
         {},
         1,
         false,
         "(at -5.5 0 0)",
         "(at 5.5 0 0)"},
        {"label distance widens the gap",
         true,
         true,
         TextAnchor::Left,
         TextAnchor::Left,
         false,
         {},
         2,
         true,
         "(at -6 0.9 0)",
         "(at -6 -0.9 0)"},
        {"zero offset never prints -0", false, false, TextAnchor::Top, TextAnchor::Top, true, QPointF(0, 0), 1, false,
         "(at 0 0 0)", "(at -3 -4 90)"},
        {"free anchor uses the stored offset", true, false, TextAnchor::Free, TextAnchor::Top, false,
         QPointF(12.7, -25.4), 1, false, "(at 1.27 2.54 0)", "(at -3 -4 90)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts from an unchanged copy, so no anchor or offset carries over from the row before.
        SymbolDef d = s;
        d.refdesAnchorSet = c.refAnchorSet;
        d.valueAnchorSet = c.valAnchorSet;
        d.refdesAnchor = c.refAnchor;
        d.valueAnchor = c.valAnchor;
        d.refdesOffsetSet = c.refOffsetSet;
        d.refdesOffset = c.refOffset;
        d.labelDist = c.labelDist;
        d.labelDistSet = c.labelDistSet;
        const QString text = SymbolWriter::symbolText(d, QString());
        EXPECT_EQ(atLineOf(text, QStringLiteral("Reference")), QLatin1String(c.refAt));
        EXPECT_EQ(atLineOf(text, QStringLiteral("Value")), QLatin1String(c.valAt));
    }

    // Without any shape or pin there is nothing to place beside: stored positions stay.
    SymbolDef bare = withFields({ref});
    bare.refdesAnchorSet = true;
    EXPECT_EQ(atLineOf(SymbolWriter::symbolText(bare, QString()), QStringLiteral("Reference")),
              QStringLiteral("(at 7 8 90)"));
}

TEST(SymbolWriterText, ProgramFieldsAreFoldedIntoPositionsAndOneLabelDist)
{
    // The fields whose names begin with an underscore stand between and after the ordinary ones,
    // to show both what is left out and where the combined distance ends up.
    SymbolDef s = withFields({field(QStringLiteral("Reference"), QStringLiteral("U"), 0, 0, 0),
                              field(QStringLiteral("_refdesOffset"), QStringLiteral("3 -4"), 0, 0, 0),
                              field(QStringLiteral("_labelDistTop"), QStringLiteral("1.5"), 0, 0, 0),
                              field(QStringLiteral("Value"), QStringLiteral("S"), 0, 0, 0),
                              field(QStringLiteral("_labelDistLeft"), QStringLiteral("0.5"), 0, 0, 0),
                              field(QStringLiteral("_valueAnchor"), QStringLiteral("top"), 0, 0, 0)});
    s.labelDist = 1.5;
    s.labelDistSet = true;
    const SymbolDef back = readText(SymbolWriter::symbolText(s, QString())).first();
    // The two _labelDist fields become one, in the place of the first, between Reference and
    // Value. The second, with its 0.5, is gone, and _refdesOffset and _valueAnchor are not written
    // as fields at all.
    EXPECT_EQ(back.propertyOrder,
              QStringList({QStringLiteral("Reference"), QStringLiteral("_labelDist"), QStringLiteral("Value")}));
    EXPECT_EQ(back.properties[QStringLiteral("_labelDist")].value, QStringLiteral("1.5"));
    EXPECT_TRUE(back.properties[QStringLiteral("_labelDist")].hidden);

    // Set but never named in the order: written last.
    SymbolDef last = withFields({field(QStringLiteral("Reference"), QStringLiteral("U"), 0, 0, 0)});
    last.labelDist = 2;
    last.labelDistSet = true;
    EXPECT_EQ(readText(SymbolWriter::symbolText(last, QString())).first().propertyOrder,
              QStringList({QStringLiteral("Reference"), QStringLiteral("_labelDist")}));
}

TEST(SymbolWriterText, EmptyPropertyOrderWritesTheDefaultFields)
{
    // propertyOrder stays empty, which makes the writer supply its own list of fields. Value then
    // takes the symbol's name, and Description and ki_keywords take the texts held by the record
    // itself.
    SymbolDef s;
    s.name = QStringLiteral("Part");
    s.description = QStringLiteral("desc");
    s.keywords = QStringLiteral("kw");
    const SymbolDef back = readText(SymbolWriter::symbolText(s, QString())).first();
    EXPECT_EQ(back.propertyOrder,
              QStringList({QStringLiteral("Reference"), QStringLiteral("Value"), QStringLiteral("Footprint"),
                           QStringLiteral("Datasheet"), QStringLiteral("Description"), QStringLiteral("ki_keywords"),
                           QStringLiteral("ki_fp_filters")}));
    // Entry i belongs to name i in the order checked above; the two lists have to be changed
    // together.
    const QStringList values = {QStringLiteral("U"),    QStringLiteral("Part"), QString(), QStringLiteral("~"),
                                QStringLiteral("desc"), QStringLiteral("kw"),   QString()};
    for (int i = 0; i < values.size(); ++i)
        EXPECT_EQ(back.properties[back.propertyOrder[i]].value, values[i]) << i;
    EXPECT_FALSE(back.properties[QStringLiteral("Reference")].hidden);
    EXPECT_TRUE(back.properties[QStringLiteral("Footprint")].hidden);
    EXPECT_DOUBLE_EQ(back.properties[QStringLiteral("Reference")].x, 2.032);
    EXPECT_DOUBLE_EQ(back.properties[QStringLiteral("Reference")].rotation, 90);

    // A stored Voltage with text is added; a blank one is not.
    SymbolDef v = s;
    // Voltage goes into the properties but not into propertyOrder. The order is therefore still
    // empty, the default list still applies, and Voltage follows at its end.
    v.properties.insert(QStringLiteral("Voltage"), field(QStringLiteral("Voltage"), QStringLiteral("5V"), 0, 0, 0));
    EXPECT_EQ(readText(SymbolWriter::symbolText(v, QString())).first().propertyOrder.last(), QStringLiteral("Voltage"));
    // Spaces alone count as no text, so the list ends with ki_fp_filters again.
    v.properties[QStringLiteral("Voltage")].value = QStringLiteral("  ");
    EXPECT_EQ(readText(SymbolWriter::symbolText(v, QString())).first().propertyOrder.last(),
              QStringLiteral("ki_fp_filters"));
}

TEST(SymbolWriterText, SymbolBlockLines)
{
    // The expected pieces include tabs and line breaks, so these checks hold the layout as well as
    // the words: one tab before the symbol's head, three before its contents and two before its
    // closing bracket. A record with no shapes or pins still gets both blocks, E_0_1 and E_1_1,
    // left empty.
    SymbolDef s;
    s.name = QStringLiteral("E");
    QString text = SymbolWriter::symbolText(s, QStringLiteral("ignored"));
    EXPECT_TRUE(text.startsWith(
        QStringLiteral("(kicad_symbol_lib\n\t(version 20231120)\n\t(generator kelvora_local)\n\t(symbol \"E\"\n")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("\t\t\t(symbol \"E_0_1\"\n\t\t\t)\n"
                                             "\t\t\t(symbol \"E_1_1\"\n\t\t\t)\n\t\t)\n)\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\t\t\t(exclude_from_sim no)\n\t\t\t(in_bom yes)\n"
                                             "\t\t\t(on_board yes)\n")));
    EXPECT_FALSE(text.contains(QStringLiteral("(pin_numbers")));
    EXPECT_TRUE(text.contains(QStringLiteral("\t\t\t(pin_names\n\t\t\t\t(offset 0)\n\t\t\t)\n")));
    EXPECT_FALSE(text.contains(QStringLiteral("(power)")));

    // The flag has two effects on the text: it adds the (power) entry and turns in_bom from yes to
    // no.
    s.power = true;
    text = SymbolWriter::symbolText(s, QString());
    EXPECT_TRUE(text.contains(QStringLiteral("\t\t\t(power)\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("(in_bom no)")));

    // An empty map still gives a complete list with the version and generator lines, not an empty
    // text.
    const SymbolMap none;
    EXPECT_EQ(SymbolWriter::libraryText(none, QString()),
              QStringLiteral("(kicad_symbol_lib\n\t(version 20231120)\n\t(generator kelvora_local)\n)\n"));
}

TEST(SymbolWriterText, ElementWriters)
{
    // Collects what one element writer puts out. QTextStream buffers its output, so it has to be
    // flushed before text is returned. The generic parameter lets each caller pass a lambda with
    // the arguments its writer needs.
    auto render = [](auto write) {
        QString text;
        QTextStream out(&text);
        write(out);
        out.flush();
        return text;
    };

    SymbolPin pin;
    // Name and number follow different rules when empty: the name is written as "~", the number as
    // an empty string.
    pin.number = QString();
    const QString pinText = render([&](QTextStream& o) { SymbolWriter::writePin(o, 0, pin); });
    EXPECT_TRUE(pinText.contains(QStringLiteral("\t(name \"~\"\n")));
    EXPECT_TRUE(pinText.contains(QStringLiteral("\t(number \"\"\n")));
    EXPECT_TRUE(pinText.startsWith(QStringLiteral("(pin passive line\n\t(at 0 0 0)\n\t(length 2.54)\n")));

    // Too few points write nothing.
    SymbolPrimitive line;
    // Each shape below is one point short. The polyline needs two and has one, the rectangle needs
    // two and has one, the arc needs three and has two, and the circle has no centre.
    line.kind = SymbolPrimitive::Polyline;
    line.points = {QPointF(1, 1)};
    SymbolPrimitive rect = rectangle(QPointF(0, 0), QPointF(1, 1));
    rect.points.removeLast();
    SymbolPrimitive arc;
    arc.kind = SymbolPrimitive::Arc;
    arc.points = {QPointF(0, 0), QPointF(1, 1)};
    SymbolPrimitive circle;
    circle.kind = SymbolPrimitive::Circle;
    EXPECT_TRUE(render([&](QTextStream& o) { SymbolWriter::writePolyline(o, 0, line); }).isEmpty());
    EXPECT_TRUE(render([&](QTextStream& o) { SymbolWriter::writeRectangle(o, 0, rect); }).isEmpty());
    EXPECT_TRUE(render([&](QTextStream& o) { SymbolWriter::writeArc(o, 0, arc); }).isEmpty());
    EXPECT_TRUE(render([&](QTextStream& o) { SymbolWriter::writeCircle(o, 0, circle); }).isEmpty());

    // One more point is enough for the same polyline to be written. Indent 1 puts its contents at
    // two tabs, and the points share a single line at three.
    line.points.append(QPointF(-2.5, 0));
    EXPECT_TRUE(render([&](QTextStream& o) {
                    SymbolWriter::writePolyline(o, 1, line);
                }).contains(QStringLiteral("\t\t(pts\n\t\t\t(xy 1 1) (xy -2.5 0)\n\t\t)\n")));

    // A width of zero or less is replaced by 0.254, as the 0 here and the -1 below show. The
    // colour entry depends on the last argument.
    EXPECT_EQ(render([&](QTextStream& o) { SymbolWriter::writeStroke(o, 0, 0, QColor(), false); }),
              QStringLiteral("(stroke\n\t(width 0.254)\n\t(type default)\n)\n"));
    // 127/255 is written with nine digits, where formatNumber would keep six. The shorter 0.498039
    // would read back as alpha 126.
    EXPECT_EQ(render([&](QTextStream& o) { SymbolWriter::writeStroke(o, 0, -1, QColor(1, 2, 3, 127), true); }),
              QStringLiteral("(stroke\n\t(width 0.254)\n\t(type default)\n\t(color 1 2 3 0.498039216)\n)\n"));
    // The number picks the fill type. 2 is background and drops the red passed along with it. 3 is
    // colour, with a colour entry just when the QColor is valid. 7 matches no type and falls back
    // to none.
    EXPECT_EQ(render([&](QTextStream& o) { SymbolWriter::writeFill(o, 0, 2, QColor(Qt::red)); }),
              QStringLiteral("(fill\n\t(type background)\n)\n"));
    EXPECT_EQ(render([&](QTextStream& o) { SymbolWriter::writeFill(o, 0, 3, QColor()); }),
              QStringLiteral("(fill\n\t(type color)\n)\n"));
    EXPECT_EQ(render([&](QTextStream& o) { SymbolWriter::writeFill(o, 0, 3, QColor(255, 0, 0)); }),
              QStringLiteral("(fill\n\t(type color)\n\t(color 255 0 0 1)\n)\n"));
    EXPECT_EQ(render([&](QTextStream& o) { SymbolWriter::writeFill(o, 0, 7, QColor()); }),
              QStringLiteral("(fill\n\t(type none)\n)\n"));
}

TEST(SymbolWriterText, ShapesOutsideSubSymbolsSurvive)
{
    // The rectangle and pin 2 stand directly in the symbol, pin 2 between two sub-symbols. Pins 1
    // and 3 belong to units 1 and 2.
    const SymbolMap read =
        readText(QStringLiteral("(kicad_symbol_lib (symbol \"M\"\n"
                                "  (rectangle (start 0 0) (end 1 1))\n"
                                "  (symbol \"M_1_1\" (pin passive line (at 0 0 0) (length 2.54) (number \"1\")))\n"
                                "  (pin input line (at 5 0 180) (length 2.54) (number \"2\"))\n"
                                "  (symbol \"M_2_1\" (pin passive line (at 0 5 0) (length 2.54) (number \"3\")))))\n"));
    const SymbolDef& m = read.first();
    ASSERT_EQ(m.primitives.size(), 1);
    // These are pins 1 and 2. The symbol's own list takes the pin of unit 1 and the loose one, but
    // not pin 3 of unit 2.
    ASSERT_EQ(m.pins.size(), 2);

    const SymbolDef back = readText(SymbolWriter::libraryText(read, QStringLiteral("Lib"))).first();
    expectSamePrimitives(m.primitives, back.primitives);
    ASSERT_EQ(back.pins.size(), 2);
    EXPECT_EQ(back.pins[0].number, QStringLiteral("1"));
    EXPECT_EQ(back.pins[1].number, QStringLiteral("2"));
    // Unit 2 must still have just its own pin 3; writing the loose pin out must not add it there.
    EXPECT_EQ(back.unitPins(2, 1).size(), 1);
}

// What KiCad 8 refuses to load would cost the user the whole library, not one element.
TEST(SymbolWriterText, NothingKiCadRefusesIsWritten)
{
    // A pin angle is written as the nearest quarter turn, with ties going up: 44 gives 0, 45 gives
    // 90. The result wraps at a full turn, so 315 rounds to 360 and is written as 0, and -90 is
    // written as 270.
    const struct
    {
        int angle;
        int written;
    } angles[] = {{0, 0},    {90, 90},   {180, 180}, {270, 270}, {44, 0},  {45, 90},
                  {134, 90}, {136, 180}, {314, 270}, {315, 0},   {359, 0}, {-90, 270}};
    for (const auto& c : angles) {
        SCOPED_TRACE(c.angle);
        SymbolPin pin;
        pin.angle = c.angle;
        QString text;
        QTextStream out(&text);
        SymbolWriter::writePin(out, 0, pin);
        // The stream may still hold the text in its buffer, so it is flushed before text is
        // searched.
        out.flush();
        EXPECT_TRUE(text.contains(QStringLiteral("\t(at 0 0 %1)\n").arg(c.written))) << text.toStdString();
    }

    // A field without a name is left out; the others stay.
    const SymbolMap read = readText(
        QStringLiteral("(kicad_symbol_lib (symbol \"N\" (property \"\" \"x\" (at 0 0 0))\n"
                       "  (property \"Value\" \"N\" (at 0 0 0)) (pin passive line (at 0 0 45) (length 2.54))))\n"));
    const QString text = SymbolWriter::libraryText(read, QStringLiteral("Lib"));
    EXPECT_FALSE(text.contains(QStringLiteral("(property \"\"")));
    const SymbolDef back = readText(text).first();
    EXPECT_EQ(back.propertyOrder, QStringList{QStringLiteral("Value")});
    ASSERT_EQ(back.pins.size(), 1);
    // The input angle of 45 lies exactly between 0 and 90 and comes back as the upper one, as in
    // the table above.
    EXPECT_EQ(back.pins[0].angle, 90);
}

TEST(SymbolWriterText, StackedFieldPositionSides)
{
    const QRectF r(QPointF(-50, -20), QPointF(50, 20));
    EXPECT_EQ(stackedFieldPosition(r, 5, 18, TextAnchor::Left, 0, 1), QPointF(-55, 0));
    EXPECT_EQ(stackedFieldPosition(r, 5, 18, TextAnchor::Right, 1, 2), QPointF(55, 9));
    EXPECT_EQ(stackedFieldPosition(r, 5, 18, TextAnchor::Top, 0, 1), QPointF(0, -34));
    EXPECT_EQ(stackedFieldPosition(r, 5, 18, TextAnchor::Bottom, 1, 2), QPointF(0, 52));
    // Free names no side to stack against, so the centre of the rectangle is returned, here (0,
    // 0).
    EXPECT_EQ(stackedFieldPosition(r, 5, 18, TextAnchor::Free, 0, 1), r.center());
}

} // namespace
