// Equal pin, shape, point and field-order lists are held once; anything that would read or
// write differently keeps a list of its own.

#include "symbols/symbolreader.h"
#include "symbols/symbolrecordpool.h"
#include "symbols/symbolwriter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "symbolbuilders.h"

namespace {

// Builds a new list on each call, so two calls give equal pins in separate buffers. Equal
// addresses after share() can then come only from the pool, not from Qt's implicit sharing of
// copies.
QList<SymbolPin> samplePins()
{
    return {makeSymbolPin(QStringLiteral("1"), QStringLiteral("~"), 0.0, 3.81, 270),
            makeSymbolPin(QStringLiteral("2"), QStringLiteral("~"), 0.0, -3.81, 90)};
}

// The rows of the shape test change index 1, the arc, and leave the rectangle at index 0 as it
// was. That lets the test look at a point list apart from the primitive list around it.
QList<SymbolPrimitive> sampleShapes()
{
    SymbolPrimitive arc;
    arc.kind = SymbolPrimitive::Arc;
    arc.points = {{0.0, 1.0}, {1.0, 0.0}, {0.0, -1.0}};
    arc.strokeColour = QColor(10, 20, 30);
    arc.strokeColourSet = true;
    return {rectanglePrimitive(-1.016, -2.54, 1.016, 2.54), arc};
}

TEST(SymbolRecordPool, EqualPinListsShareAndAnyDifferenceKeepsItsOwn)
{
    // Each row changes one field of the second pin. Negative zero is the subtle one: -0.0 == 0.0
    // holds in C++, so a pool comparing doubles with == would merge two lists whose bits differ.
    const struct
    {
        const char* what;
        std::function<void(SymbolPin&)> change;
    } rows[] = {
        {"name", [](SymbolPin& p) { p.name = QStringLiteral("A"); }},
        {"number", [](SymbolPin& p) { p.number = QStringLiteral("3"); }},
        {"negative zero", [](SymbolPin& p) { p.x = -0.0; }},
        {"last bit of y", [](SymbolPin& p) { p.y = std::nextafter(p.y, 10.0); }},
        {"length", [](SymbolPin& p) { p.length = 1.27; }},
        {"angle", [](SymbolPin& p) { p.angle = 180; }},
        {"type", [](SymbolPin& p) { p.electricalType = PinType::Input; }},
        {"shape", [](SymbolPin& p) { p.shape = 1; }},
        {"hidden", [](SymbolPin& p) { p.visible = false; }},
    };
    SymbolRecordPool pool;
    QList<SymbolPin> first = samplePins();
    QList<SymbolPin> second = samplePins();
    pool.share(first);
    pool.share(second);
    // Equal addresses mean one buffer. constData() is needed here, because data() on a non-const
    // list would detach it and undo the sharing being measured.
    EXPECT_EQ(first.constData(), second.constData());

    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        QList<SymbolPin> other = samplePins();
        row.change(other[1]);
        // This copy shares the buffer of other and keeps it alive, so an unchanged address after
        // share() shows that the pool did not swap in a list from an earlier row.
        const QList<SymbolPin> before = other;
        pool.share(other);
        EXPECT_NE(other.constData(), first.constData());
        EXPECT_EQ(other.constData(), before.constData());
    }
}

TEST(SymbolRecordPool, EqualShapeListsSharePointsAndColoursCompareExactly)
{
    // The point moves by one bit: x goes from 1.0 to the next double. QPointF's own == is fuzzy
    // and would call the two equal, so the pool has to compare coordinates exactly. The alpha row
    // is as narrow, 254 against 255.
    const struct
    {
        const char* what;
        std::function<void(SymbolPrimitive&)> change;
    } rows[] = {
        {"a point", [](SymbolPrimitive& p) { p.points[1].setX(std::nextafter(1.0, 2.0)); }},
        {"stroke alpha", [](SymbolPrimitive& p) { p.strokeColour.setAlpha(254); }},
        {"stroke colour unset", [](SymbolPrimitive& p) { p.strokeColourSet = false; }},
        {"fill", [](SymbolPrimitive& p) { p.fillType = SymbolPrimitive::FillBackground; }},
        {"width", [](SymbolPrimitive& p) { p.strokeWidth = 0.254; }},
        {"text", [](SymbolPrimitive& p) { p.text = QStringLiteral("x"); }},
    };
    SymbolRecordPool pool;
    QList<SymbolPrimitive> first = sampleShapes();
    QList<SymbolPrimitive> second = sampleShapes();
    pool.share(first);
    pool.share(second);
    EXPECT_EQ(first.constData(), second.constData());

    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        QList<SymbolPrimitive> other = sampleShapes();
        row.change(other[1]);
        pool.share(other);
        EXPECT_NE(other.constData(), first.constData());
        // The rectangle is unchanged, so its points are the ones met first.
        EXPECT_EQ(other.at(0).points.constData(), first.at(0).points.constData());
    }
}

TEST(SymbolRecordPool, AnEditDetachesFromTheSharedList)
{
    SymbolRecordPool pool;
    SymbolDef a;
    a.pins = samplePins();
    a.primitives = sampleShapes();
    a.propertyOrder = {QStringLiteral("Reference"), QStringLiteral("Value")};
    SymbolDef b = a;
    // Assigning b from a already shares the buffers. Without these detaches the address checks
    // below would pass even if the pool did nothing.
    b.pins.detach();
    b.primitives.detach();
    b.propertyOrder.detach();
    pool.share(a);
    pool.share(b);
    ASSERT_EQ(a.pins.constData(), b.pins.constData());
    ASSERT_EQ(a.propertyOrder.constData(), b.propertyOrder.constData());

    // Non-const operator[] and append() copy a shared buffer before writing. The point edit needs
    // that twice, once for the primitive list and once for the points inside it.
    b.pins[0].name = QStringLiteral("IN");
    b.primitives[0].points[0] = QPointF(5.0, 5.0);
    b.propertyOrder.append(QStringLiteral("Footprint"));
    EXPECT_EQ(a.pins.at(0).name, QStringLiteral("~"));
    EXPECT_EQ(a.primitives.at(0).points.at(0), QPointF(-1.016, -2.54));
    EXPECT_EQ(a.propertyOrder.size(), 2);
}

// Two files on separate threads, each with symbols that repeat one another's pins and shapes:
// the records share them, and the library writes back exactly as the files read.
TEST(SymbolRecordPool, LoadedLibrariesShareRepeatsAndWriteBackUnchanged)
{
    // %1 stands for the symbol name in both sub-symbol headings, so the two symbols of a file
    // differ in name but repeat the same shape and pins.
    const QByteArray body = R"(    (symbol "%1_0_1"
      (rectangle (start -1.016 -2.54) (end 1.016 2.54) (stroke (width 0.254) (type default)) (fill (type none)))
    )
    (symbol "%1_1_1"
      (pin passive line (at 0 3.81 270) (length 1.27) (name "~" (effects (font (size 1.27 1.27)))) (number "1" (effects (font (size 1.27 1.27)))))
      (pin passive line (at 0 -3.81 90) (length 1.27) (name "~" (effects (font (size 1.27 1.27)))) (number "2" (effects (font (size 1.27 1.27)))))
    )
)";
    const auto symbol = [&](const char* name) {
        return QStringLiteral("  (symbol \"%1\" (in_bom yes) (on_board yes)\n"
                              "    (property \"Reference\" \"R\" (at 2.032 0 90) (effects (font (size 1.27 1.27))))\n")
                   .arg(QLatin1String(name))
                   .toUtf8() +
            QString::fromUtf8(body).arg(QLatin1String(name)).toUtf8() + "  )\n";
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char* file : {"A", "B"}) {
        // The destructor closes f at the end of each pass, so both files are complete on disk
        // before the directory is loaded.
        QFile f(QDir(dir.path()).filePath(QLatin1String(file) + QStringLiteral(".kicad_sym")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("(kicad_symbol_lib (version 20231120) (generator test)\n" + symbol("R") + symbol("R_Small") + ")\n");
    }
    SymbolMap symbols;
    QString error;
    ASSERT_TRUE(loadSymbolDirectory(dir.path(), symbols, &error)) << error.toStdString();
    ASSERT_EQ(symbols.size(), 4);
    const SymbolDef& r = symbols[QStringLiteral("A:R")];
    const SymbolDef& small = symbols[QStringLiteral("A:R_Small")];
    EXPECT_EQ(r.pins.constData(), small.pins.constData());
    EXPECT_EQ(r.primitives.constData(), small.primitives.constData());
    // Index 0 is the "_0_1" block with the rectangle, index 1 the "_1_1" block with both pins. The
    // symbol's own pin list holds the same two pins, so it can share the unit's buffer.
    EXPECT_EQ(r.units.at(1).pins.constData(), r.pins.constData());
    EXPECT_EQ(r.propertyOrder.constData(), small.propertyOrder.constData());

    // The element reader alone shares nothing: its records write the same text.
    QFile b(QDir(dir.path()).filePath(QStringLiteral("B.kicad_sym")));
    ASSERT_TRUE(b.open(QIODevice::ReadOnly));
    const QByteArray text = b.readAll();
    SexprTokens tokens;
    ASSERT_TRUE(parseSexprTokens(text, tokens, &error)) << error.toStdString();
    int written = 0;
    for (const SexprNode node : SexprNode(tokens, 0).at(0)) {
        // The top list also holds the bare word kicad_symbol_lib and the version and generator
        // lists. isList() is tested first, so at(0) is not asked of a bare word.
        if (!node.isList() || node.at(0).bytes() != "symbol")
            continue;
        SymbolDef own;
        QString extends;
        readSymbol(node, own, extends);
        const SymbolDef& pooled = symbols[QStringLiteral("B:") + own.name];
        EXPECT_EQ(SymbolWriter::symbolText(pooled, QStringLiteral("B")),
                  SymbolWriter::symbolText(own, QStringLiteral("B")))
            << own.name.toStdString();
        ++written;
    }
    // Without this count the test would also pass if the loop met no symbol at all. R and R_Small
    // make two.
    EXPECT_EQ(written, 2);
}

} // namespace
