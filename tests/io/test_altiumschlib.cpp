// The Altium record encoding, library references and the symbol library: components from
// library symbols and generated ones, pins in Altium's convention, shapes, and the file.
#include <gtest/gtest.h>

#include "helpers_formats.h"
#include "io/altiumschlib.h"
#include "model/project.h"
#include "symbols/symboldef.h"
#include "symbols/symbollibrary.h"

namespace {

// Parses a record stream for the tests below. A parse error fails the calling test but does not
// stop it, so whatever could be parsed is still returned and the caller has to check the size
// before indexing.
QList<AltiumRecord> records(const QByteArray& stream)
{
    QString error;
    const QList<AltiumRecord> out = parseAltiumStream(stream, &error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    return out;
}

// Pins are the records whose RECORD field is 2. Their order in the stream is kept, because the
// tests compare them by index.
QList<AltiumRecord> pinsOf(const QList<AltiumRecord>& list)
{
    QList<AltiumRecord> out;
    for (const AltiumRecord& r : list) {
        if (r.value(QStringLiteral("RECORD")) == QLatin1String("2"))
            out.append(r);
    }
    return out;
}

// Fills only the library id, the class and the pin numbers. An empty string in pinNumbers makes a
// pin without a number, which ComponentsByReference relies on.
Component part(const QString& libId, const QString& cls, const QStringList& pinNumbers)
{
    Component c;
    c.symbolRef = libId;
    c.cls = cls;
    for (const QString& n : pinNumbers) {
        ComponentPin p;
        p.number = n;
        c.pins.append(p);
    }
    return c;
}

TEST(AltiumRecords, EncodingOfRecords)
{
    EXPECT_EQ(joinAltiumFields({QStringLiteral("RECORD=1"), QStringLiteral("Text=a b")}),
              QStringLiteral("|RECORD=1|Text=a b"));
    const QByteArray bytes = serializeAltiumRecords({QStringLiteral("|A=µ"), QStringLiteral("|B=Ω")});
    // Each record is a four-byte little-endian length, the text and a closing zero, and the length
    // counts that zero: "|A=µ" is 4 bytes of text, so 5. µ fits in one byte as B5, while Ω has no
    // single-byte form here and becomes "?". The explicit size of 18 (two records of 4 + 5) is
    // needed because the literal contains zeros.
    EXPECT_EQ(bytes, QByteArray("\x05\x00\x00\x00|A=\xb5\x00\x05\x00\x00\x00|B=?\x00", 18));

    // In pieces: the same bytes, cut only between records, a record longer than a piece alone.
    const QStringList records = {QStringLiteral("|A=1"), QStringLiteral("|B=22"), QString(40, QLatin1Char('x')),
                                 QStringLiteral("|C=µ"), QStringLiteral("|D=4")};
    const QByteArrayList pieces = serializeAltiumRecordPieces(records, 24);
    EXPECT_EQ(pieces.join(), serializeAltiumRecords(records));
    QList<qsizetype> sizes;
    for (const QByteArray& piece : pieces)
        sizes << piece.size();
    // A record takes its text plus 5 bytes, so the five take 9, 10, 45, 9 and 9. The first two
    // make 19, and adding 45 would pass the limit of 24. The 45 is over the limit by itself but is
    // never split, so it gets its own piece, and the last two make 18.
    EXPECT_EQ(sizes, (QList<qsizetype>{19, 45, 18}));
    EXPECT_TRUE(serializeAltiumRecordPieces({}).isEmpty());
}

TEST(AltiumRecords, LibraryReferences)
{
    // An empty id gets the fixed name UNBOUND. Colons, exclamation marks, slashes, backslashes and
    // control characters each become an underscore, while spaces stay. Names are cut to 31
    // characters, the longest a compound file allows for a storage name.
    const struct
    {
        QString libId;
        QString reference;
    } cases[] = {
        {QString(), QStringLiteral("UNBOUND")},
        {QStringLiteral("Device:R"), QStringLiteral("Device_R")},
        {QStringLiteral("a!b/c\\d e"), QStringLiteral("a_b_c_d e")},
        {QStringLiteral("x\ty\nz"), QStringLiteral("x_y_z")},
        {QString(40, QLatin1Char('q')), QString(31, QLatin1Char('q'))},
    };
    for (const auto& c : cases)
        EXPECT_EQ(altiumLibReference(c.libId), c.reference) << c.libId.toStdString();
}

TEST(AltiumLibrary, ComponentsByReference)
{
    Project project;
    // The first three collapse into one entry, since "Lib:Part" and "Lib/Part" both give Lib_Part
    // and the third differs only in case. The power symbol and the unbound part of class PWR get
    // no entry. That leaves Lib_Part, UNBOUND and Device_R, in order of first appearance.
    project.components = {
        part(QStringLiteral("Lib:Part"), QStringLiteral("first"), {"A", "", "C"}),
        part(QStringLiteral("Lib/Part"), QStringLiteral("second"), {"1"}),
        part(QStringLiteral("lib:part"), QStringLiteral("third"), {"1"}), // one name to a compound file
        part(QStringLiteral("power:GND"), QStringLiteral("gnd"), {"1"}),
        part(QString(), QStringLiteral("PWR"), {}),
        part(QString(), QStringLiteral("ic"), {}),
        part(QStringLiteral("Device:R"), QStringLiteral("resistor"), {"1", "2"}),
    };
    SymbolLibrary library;
    ASSERT_TRUE(loadShippedLibrary(library));
    const QList<AltiumLibComponent> lib = collectAltiumLibComponents(project, &library);
    ASSERT_EQ(lib.size(), 3);
    EXPECT_EQ(lib.at(0).libReference, QStringLiteral("Lib_Part"));
    EXPECT_EQ(lib.at(0).description, QStringLiteral("first"));
    // The first component with a reference supplies the description and the pins. A pin without a
    // number takes its position counted from one, so the empty second pin becomes "2".
    EXPECT_EQ(lib.at(0).pinNumbers, (QStringList{"A", "2", "C"}));
    EXPECT_EQ(lib.at(0).symbol, nullptr);
    EXPECT_EQ(lib.at(1).libReference, QStringLiteral("UNBOUND"));
    // A component with neither symbol nor pins still gets two pins, so it does not end up as a
    // body with nothing to connect to.
    EXPECT_EQ(lib.at(1).pinNumbers, (QStringList{"1", "2"}));
    // The entry points at the library's own symbol rather than a copy, so the library has to
    // outlive the collected list.
    EXPECT_EQ(lib.at(2).symbol, library.find(QStringLiteral("Device:R")));
    EXPECT_EQ(collectAltiumLibComponents(project, nullptr).at(2).symbol, nullptr);
}

// Without a symbol: a 40 by 40 body and the pins split between its sides, each pin's line
// from the body edge (x -20 or 20) 30 units out.
TEST(AltiumLibrary, GeneratedPins)
{
    const struct
    {
        int count;
        // Pins run down the left side first and then down the right, 20 units apart and centred on
        // y = 0. With an odd count the left side takes the extra one: 3 pins give two on the left
        // at 10 and -10, and one on the right at 0.
        QList<QPoint> bodyEnds;
    } cases[] = {
        {2, {{-20, 0}, {20, 0}}},
        {3, {{-20, 10}, {-20, -10}, {20, 0}}},
        {8, {{-20, 30}, {-20, 10}, {-20, -10}, {-20, -30}, {20, 30}, {20, 10}, {20, -10}, {20, -30}}},
    };
    for (const auto& c : cases) {
        AltiumLibComponent component{QStringLiteral("UNBOUND"), QStringLiteral("ic"), {}, nullptr};
        for (int i = 0; i < c.count; ++i)
            component.pinNumbers << QString::number(i + 1);
        const QList<AltiumRecord> pins = pinsOf(records(altiumLibComponentData(component)));
        ASSERT_EQ(pins.size(), c.count);
        for (int i = 0; i < c.count; ++i) {
            const QPoint at(pins.at(i).value(QStringLiteral("LOCATION.X")).toInt(),
                            pins.at(i).value(QStringLiteral("LOCATION.Y")).toInt());
            EXPECT_EQ(at, c.bodyEnds.at(i)) << c.count << " pins, pin " << i;
            const bool left = at.x() < 0;
            // The direction is added to 24, which is the same on both sides: 2 for a pin pointing
            // left, 0 for one pointing right.
            EXPECT_EQ(pins.at(i).value(QStringLiteral("PINCONGLOMERATE")).toInt(), left ? 2 + 24 : 0 + 24);
            EXPECT_EQ(pins.at(i).value(QStringLiteral("PINLENGTH")), QStringLiteral("30"));
            EXPECT_EQ(pins.at(i).value(QStringLiteral("DESIGNATOR")), QString::number(i + 1));
        }
        const QList<AltiumRecord> all = records(altiumLibComponentData(component));
        EXPECT_EQ(all.at(0).value(QStringLiteral("ALLPINCOUNT")), QString::number(c.count));
        // The first three records describe the component itself, so drawing starts at index 3,
        // here with the body rectangle.
        EXPECT_EQ(all.at(3).value(QStringLiteral("RECORD")), QStringLiteral("14"));
        EXPECT_EQ(all.at(3).value(QStringLiteral("CORNER.X")), QStringLiteral("20"));
    }
}

// A symbol's pins: the body end as the location, the connection one pin length out (KiCad's
// pin point), the direction from the body to the connection.
TEST(AltiumLibrary, SymbolPinsInAltiumsConvention)
{
    SymbolLibrary library;
    ASSERT_TRUE(loadShippedLibrary(library));
    const struct
    {
        const char* libId;
        const char* number;
        QPoint connection;
        // Quarter turns counter-clockwise from pointing right: 0 right, 1 up, 2 left, 3 down. For
        // pin 1 of Device:Q_NPN_BCE, a connection at x = -20 with direction 2 and length 23 puts
        // the body end at x = 3.
        int quarter;
        int length;
        const char* name; // empty: no Name field
    } cases[] = {
        {"Device:R", "1", {0, 15}, 1, 5, ""},
        {"Device:R", "2", {0, -15}, 3, 5, ""},
        {"Device:Q_NPN_BCE", "1", {-20, 0}, 2, 23, "B"},
        {"Device:Opamp", "1", {30, 0}, 0, 10, ""},
        {"Device:Opamp", "8", {-10, 30}, 1, 15, "V+"},
    };
    for (const auto& c : cases) {
        const SymbolDef* symbol = library.find(QString::fromLatin1(c.libId));
        ASSERT_NE(symbol, nullptr);
        // The pin number list stays empty because with a symbol the pins come from the symbol.
        const AltiumLibComponent component{altiumLibReference(symbol->libId), QStringLiteral("x"), {}, symbol};
        // Without this flag a pin missing from the result would pass unnoticed, as the loop would
        // simply check nothing.
        bool found = false;
        for (const AltiumPin& pin : altiumLibPins(component)) {
            if (pin.number != QLatin1String(c.number))
                continue;
            found = true;
            EXPECT_EQ(pin.connection(), c.connection) << c.libId << " " << c.number;
            EXPECT_EQ(pin.quarter, c.quarter) << c.libId << " " << c.number;
            EXPECT_EQ(pin.length, c.length) << c.libId << " " << c.number;
            EXPECT_EQ(pin.name, QString::fromLatin1(c.name)) << c.libId << " " << c.number;
        }
        EXPECT_TRUE(found) << c.libId << " " << c.number;
    }
}

TEST(AltiumLibrary, ShapesOfASymbol)
{
    SymbolDef symbol;
    symbol.libId = QStringLiteral("T:Shapes");
    const auto shape = [](int kind, QList<QPointF> points, double radius = 0.0, int fill = SymbolPrimitive::FillNone) {
        SymbolPrimitive p;
        p.kind = kind;
        p.points = std::move(points);
        p.radius = radius;
        p.fillType = fill;
        return p;
    };
    // Coordinates scale by 10 units per 2.54 and are rounded, so shapes can vanish: 0.1 becomes
    // 0.39 and then 0, which drops the thin rectangle and the tiny circle. The polyline with one
    // point and the text are dropped too.
    symbol.primitives = {
        shape(SymbolPrimitive::Line, {{0, 0}, {2.54, 0}}),
        shape(SymbolPrimitive::Polyline, {{0, 0}, {2.54, 2.54}, {5.08, 0}}),
        shape(SymbolPrimitive::Polyline, {{0, 0}}),
        shape(SymbolPrimitive::Rectangle, {{-2.54, -2.54}, {2.54, 2.54}}, 0.0, SymbolPrimitive::FillBackground),
        shape(SymbolPrimitive::Rectangle, {{0, 0}, {0.1, 5}}),
        shape(SymbolPrimitive::Circle, {{1.27, 0}}, 1.27),
        shape(SymbolPrimitive::Circle, {{0, 0}}, 0.1),
        shape(SymbolPrimitive::Arc, {{0, 1}, {1, 0}, {0, -1}}),
        shape(SymbolPrimitive::Text, {{0, 0}}),
    };
    // A pin with every fallback at once: "~" stands for no name, the number is empty and the
    // length is zero.
    SymbolPin pin;
    pin.name = QStringLiteral("~");
    pin.number = QString();
    pin.length = 0.0;
    symbol.pins = {pin};
    const QList<AltiumRecord> list =
        records(altiumLibComponentData({QStringLiteral("T_Shapes"), QStringLiteral("c"), {}, &symbol}));
    QStringList kinds;
    for (const AltiumRecord& r : list)
        kinds << r.value(QStringLiteral("RECORD"));
    // After the three leading records come the line and the polyline (both 6), the rectangle (14),
    // the circle (11), the arc as another 6, and last the pin (2).
    EXPECT_EQ(kinds, (QStringList{"1", "34", "41", "6", "6", "14", "11", "6", "2"}));
    EXPECT_EQ(list.at(3).value(QStringLiteral("LOCATIONCOUNT")), QStringLiteral("2"));
    // Point fields count from one, so X2 and Y2 are the polyline's middle point, 2.54 scaled to
    // 10.
    EXPECT_EQ(list.at(4).value(QStringLiteral("X2")), QStringLiteral("10"));
    EXPECT_EQ(list.at(4).value(QStringLiteral("Y2")), QStringLiteral("10"));
    EXPECT_EQ(list.at(5).value(QStringLiteral("ISSOLID")), QStringLiteral("T"));
    EXPECT_EQ(list.at(5).value(QStringLiteral("LOCATION.X")), QStringLiteral("-10"));
    EXPECT_EQ(list.at(6).value(QStringLiteral("RADIUS")), QStringLiteral("5"));
    // The arc is written as a polyline through three points.
    EXPECT_EQ(list.at(7).value(QStringLiteral("LOCATIONCOUNT")), QStringLiteral("3"));
    const AltiumRecord& p = list.at(8);
    EXPECT_FALSE(p.contains(QStringLiteral("NAME")));
    EXPECT_EQ(p.value(QStringLiteral("DESIGNATOR")), QStringLiteral("1"));
    // Zero length is replaced by 30, the length generated pins have. The body end moves to x = 30
    // to make room, leaving the connection at 0.
    EXPECT_EQ(p.value(QStringLiteral("PINLENGTH")), QStringLiteral("30"));
    // A zero-length pin keeps its connection at the symbol's pin point.
    EXPECT_EQ(p.value(QStringLiteral("LOCATION.X")), QStringLiteral("30"));
    EXPECT_EQ(list.at(0).value(QStringLiteral("ALLPINCOUNT")), QStringLiteral("1"));
}

TEST(AltiumLibrary, LibraryFile)
{
    const QList<AltiumLibComponent> components = {
        {QStringLiteral("Device_R"), QStringLiteral("resistor"), {"1", "2"}, nullptr},
        {QStringLiteral("UNBOUND"), QStringLiteral("ic"), {"1", "2", "3"}, nullptr},
    };
    CfbFile file;
    QString error;
    ASSERT_TRUE(readCfb(writeAltiumSchLib(components), &file, &error)) << error.toStdString();
    EXPECT_EQ(cfbTreeProblems(file), QString());
    // Each component is a storage named by its library reference, holding one Data stream, beside
    // the two streams shared by the whole library.
    EXPECT_EQ(file.streams.keys(), (QStringList{"Device_R/Data", "FileHeader", "Storage", "UNBOUND/Data"}));
    const QList<AltiumRecord> header = records(file.streams.value(QStringLiteral("FileHeader")));
    ASSERT_EQ(header.size(), 1);
    EXPECT_EQ(header.at(0).value(QStringLiteral("HEADER")),
              QStringLiteral("Protel for Windows - Schematic Library Editor Binary File Version 5.0"));
    EXPECT_EQ(header.at(0).value(QStringLiteral("COMPCOUNT")), QStringLiteral("2"));
    // Components are numbered from zero in the header's fields, so LIBREF1 is the second one.
    EXPECT_EQ(header.at(0).value(QStringLiteral("LIBREF1")), QStringLiteral("UNBOUND"));
    EXPECT_EQ(header.at(0).value(QStringLiteral("COMPDESCR0")), QStringLiteral("resistor"));
    // This is not a pin count: the component has three pins.
    EXPECT_EQ(header.at(0).value(QStringLiteral("PARTCOUNT1")), QStringLiteral("2"));
    EXPECT_EQ(pinsOf(records(file.streams.value(QStringLiteral("UNBOUND/Data")))).size(), 3);
    EXPECT_EQ(records(file.streams.value(QStringLiteral("Storage"))).at(0).value(QStringLiteral("HEADER")),
              QStringLiteral("Icon storage"));
}

} // namespace
