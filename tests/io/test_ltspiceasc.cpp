// The LTspice schematic reader on files written in LTspice's own syntax: pins where LTspice's
// symbols have them in every orientation, wires and flags joined into nets, text encodings,
// and input that must fail cleanly.
#include <QDir>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

#include "helpers_formats.h"
#include "io/ltspiceascimporter.h"
#include "io/ltspicetext.h"
#include "io/schematicformat.h"
#include "model/project.h"
#include "symbols/symbolfit.h"

namespace {

// Pin offsets of LTspice's symbols (from their .asy files), independent of the reader's table.
struct SymbolPins
{
    const char* symbol;
    QList<std::tuple<const char*, int, int>> pins; // name, dx, dy
};

const QList<SymbolPins>& ltspicePins()
{
    static const QList<SymbolPins> pins = {
        {"res", {{"1", 16, 16}, {"2", 16, 96}}},
        {"cap", {{"1", 16, 0}, {"2", 16, 64}}},
        {"ind", {{"1", 16, 16}, {"2", 16, 96}}},
        {"voltage", {{"+", 0, 16}, {"-", 0, 96}}},
        {"current", {{"+", 0, 0}, {"-", 0, 80}}},
        {"diode", {{"A", 16, 0}, {"K", 16, 64}}},
        {"LED", {{"A", 16, 0}, {"K", 16, 64}}},
        {"npn", {{"C", 64, 0}, {"B", 0, 48}, {"E", 64, 96}}},
        {"nmos", {{"D", 48, 0}, {"G", 0, 80}, {"S", 48, 96}}},
        {"nmos4", {{"D", 48, 0}, {"G", 0, 80}, {"S", 48, 96}, {"B", 48, 48}}},
        {"njf", {{"D", 48, 0}, {"G", 0, 64}, {"S", 48, 96}}},
    };
    return pins;
}

const SymbolPins& pinsOf(const QString& symbol)
{
    for (const SymbolPins& s : ltspicePins()) {
        if (symbol.compare(QLatin1String(s.symbol), Qt::CaseInsensitive) == 0)
            return s;
    }
    ADD_FAILURE() << "no pins for " << symbol.toStdString();
    return ltspicePins().first();
}

// Where LTspice draws a pin: R<n> turns clockwise on screen by n, M<n> turns and then flips x.
QPoint ascPinPoint(const QPoint& origin, const QString& orientation, int dx, int dy)
{
    const int n = orientation.mid(1).toInt();
    for (int r = 0; r < n; r += 90)
        std::tie(dx, dy) = std::pair(-dy, dx);
    if (orientation.startsWith(QLatin1Char('M')))
        dx = -dx;
    return origin + QPoint(dx, dy);
}

class AscFile
{
public:
    AscFile() { m_lines << QStringLiteral("Version 4") << QStringLiteral("SHEET 1 880 680"); }

    void wire(QPoint a, QPoint b)
    {
        m_lines << QStringLiteral("WIRE %1 %2 %3 %4").arg(a.x()).arg(a.y()).arg(b.x()).arg(b.y());
    }
    void flag(QPoint at, const QString& name)
    {
        m_lines << QStringLiteral("FLAG %1 %2 %3").arg(at.x()).arg(at.y()).arg(name);
    }
    void symbol(const QString& symbol, QPoint at, const QString& orientation, const QString& name,
                const QString& value = QString())
    {
        m_lines << QStringLiteral("SYMBOL %1 %2 %3 %4").arg(symbol).arg(at.x()).arg(at.y()).arg(orientation);
        m_lines << QStringLiteral("WINDOW 0 36 40 Left 2");
        m_lines << QStringLiteral("SYMATTR InstName ") + name;
        if (!value.isEmpty())
            m_lines << QStringLiteral("SYMATTR Value ") + value;
    }
    void line(const QString& text) { m_lines << text; }
    QString text() const { return m_lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"); }

private:
    QStringList m_lines;
};

// "reference.pin name" keys grouped by the net each pin carries; also checks that every net's
// pin list says the same as the pins.
Partition namePartition(const Project& project)
{
    QMap<QString, QString> keyToNet;
    for (const Component& c : project.components) {
        for (const ComponentPin& pin : c.pins) {
            const QString key = c.refdes + QLatin1Char('.') + pin.name;
            keyToNet.insert(key, pin.net.isEmpty() ? QStringLiteral("lone:") + key : pin.net);
            const int n = project.indexOfNet(pin.net);
            EXPECT_GE(n, 0) << key.toStdString() << " is on no net";
            if (n >= 0) {
                EXPECT_TRUE(project.nets.at(n).pins.contains(qMakePair(c.refdes, pin.number))) << key.toStdString();
            }
        }
    }
    return partitionFromNets(keyToNet);
}

Partition expectedPartition(const QList<QStringList>& groups)
{
    Partition out;
    for (QStringList g : groups) {
        g.sort();
        out.append(g);
    }
    std::sort(out.begin(), out.end(), [](const QStringList& a, const QStringList& b) { return a.first() < b.first(); });
    return out;
}

struct Part
{
    const char* symbol;
    const char* name;
    QPoint at;
    const char* orientation;
};

// A circuit of every supported kind, in several orientations, each pin wired to the hub of
// its net; GND is drawn as three separate groups with "0" flags and OUT as two groups with
// an "OUT" flag each, which the labels must join.
AscFile circuitFile(const QString& capValue)
{
    const QList<Part> parts = {
        {"voltage", "V1", {0, 0}, "R0"},   {"res", "R1", {320, 0}, "R90"},     {"cap", "C1", {640, 0}, "M0"},
        {"ind", "L1", {960, 0}, "R180"},   {"diode", "D1", {0, 320}, "M90"},   {"LED", "LED1", {320, 320}, "R270"},
        {"npn", "Q1", {640, 320}, "M180"}, {"nmos", "M1", {960, 320}, "M270"}, {"current", "I1", {0, 640}, "R0"},
        {"res", "R2", {320, 640}, "M270"},
    };
    // net, group, members
    const QList<std::tuple<QString, int, QStringList>> nets = {
        {QStringLiteral("IN"), 0, {"V1.+", "R1.1"}},
        {QStringLiteral("MID"), 0, {"R1.2", "C1.1", "L1.1", "D1.A"}},
        {QStringLiteral("0"), 0, {"V1.-", "C1.2"}},
        {QStringLiteral("0"), 1, {"Q1.E", "M1.S"}},
        {QStringLiteral("0"), 2, {"I1.-"}},
        {QStringLiteral("OUT"), 0, {"L1.2", "D1.K"}},
        {QStringLiteral("OUT"), 1, {"LED1.A", "R2.1"}},
        {QString(), 0, {"LED1.K", "Q1.C"}},
        {QString(), 1, {"Q1.B", "I1.+"}},
        {QString(), 2, {"M1.G", "R2.2"}},
        {QString(), 3, {"M1.D"}},
    };
    AscFile f;
    QHash<QString, QPoint> pinAt;
    for (const Part& p : parts) {
        const SymbolPins& pins = pinsOf(QString::fromLatin1(p.symbol));
        for (const auto& [pin, dx, dy] : pins.pins) {
            pinAt.insert(QString::fromLatin1(p.name) + QLatin1Char('.') + QString::fromLatin1(pin),
                         ascPinPoint(p.at, QString::fromLatin1(p.orientation), dx, dy));
        }
        const QString name = QString::fromLatin1(p.name);
        f.symbol(QString::fromLatin1(p.symbol), p.at, QString::fromLatin1(p.orientation), name,
                 name == QLatin1String("C1") ? capValue : QStringLiteral("1k"));
    }
    int hubIndex = 0;
    for (const auto& [net, group, members] : nets) {
        const QPoint hub(2000 + 160 * hubIndex++, 2000 + 160 * group);
        for (const QString& m : members) {
            EXPECT_TRUE(pinAt.contains(m)) << m.toStdString();
            f.wire(pinAt.value(m), hub);
        }
        if (!net.isEmpty())
            f.flag(hub, net);
    }
    return f;
}

Partition circuitPartition()
{
    return expectedPartition({
        {"V1.+", "R1.1"},
        {"R1.2", "C1.1", "L1.1", "D1.A"},
        {"V1.-", "C1.2", "Q1.E", "M1.S", "I1.-"},
        {"L1.2", "D1.K", "LED1.A", "R2.1"},
        {"LED1.K", "Q1.C"},
        {"Q1.B", "I1.+"},
        {"M1.G", "R2.2"},
        {"M1.D"},
    });
}

class LtspiceAsc : public ::testing::Test
{
protected:
    QString write(const QByteArray& bytes, const QString& name = QStringLiteral("t.asc"))
    {
        return writeFixture(QDir(m_dir.path()), name, bytes);
    }
    QTemporaryDir m_dir;
};

TEST_F(LtspiceAsc, CircuitOfEveryKindImportsWithItsConnections)
{
    const QString path = write(circuitFile(QStringLiteral("10n")).text().toUtf8());
    Project project;
    QString error;
    ASSERT_TRUE(importLtspiceAsc(path, &project, &error)) << error.toStdString();
    EXPECT_EQ(namePartition(project), circuitPartition())
        << partitionDifference(circuitPartition(), namePartition(project)).toStdString();
    EXPECT_TRUE(project.dirty);
    EXPECT_EQ(project.components.size(), 10);
    ASSERT_GE(project.indexOfNet(QStringLiteral("GND")), 0);
    ASSERT_GE(project.indexOfNet(QStringLiteral("OUT")), 0);
    EXPECT_EQ(project.nets.at(project.indexOfNet(QStringLiteral("GND"))).segments.size(), 5);
    EXPECT_EQ(project.indexOfNet(QStringLiteral("0")), -1);

    const Component& q = project.components.at(6);
    EXPECT_EQ(q.refdes, QStringLiteral("Q1"));
    EXPECT_EQ(q.cls, QStringLiteral("transistor"));
    EXPECT_EQ(q.symbolRef, QStringLiteral("Device:Q_NPN_BCE"));
    EXPECT_EQ(q.detIndex, 6);
    EXPECT_TRUE(q.userAdded);
    EXPECT_EQ(q.conf, 1.0);
    EXPECT_EQ(project.components.at(1).value, QStringLiteral("1k"));
    EXPECT_EQ(project.components.at(0).symbolRef, QString());
    EXPECT_EQ(project.components.at(0).cls, QStringLiteral("source"));
    // Anonymous nets are numbered from 1, each name once.
    QSet<QString> names;
    for (const Net& n : project.nets) {
        EXPECT_FALSE(names.contains(n.name)) << n.name.toStdString();
        names.insert(n.name);
    }
    EXPECT_TRUE(names.contains(QStringLiteral("N$1")));
}

// Pin numbers are those of the lib id's KiCad symbol, so that binding it connects each pin
// where LTspice does (a KiCad diode is 1 = K, 2 = A).
TEST_F(LtspiceAsc, PinNumbersFollowTheKicadSymbol)
{
    const struct
    {
        const char* symbol;
        const char* libId;
        QStringList numberedNames; // "number=name" in table order
    } cases[] = {
        {"res", "Device:R", {"1=1", "2=2"}},
        {"diode", "Device:D", {"2=A", "1=K"}},
        {"LED", "Device:LED", {"2=A", "1=K"}},
        {"npn", "Device:Q_NPN_BCE", {"2=C", "1=B", "3=E"}},
        {"pnp2", "Device:Q_PNP_BCE", {"2=C", "1=B", "3=E"}},
        {"nmos", "Device:Q_NMOS_GSD", {"3=D", "1=G", "2=S"}},
        {"pmos4", "Device:Q_PMOS_GSD", {"3=D", "1=G", "2=S", "4=B"}},
        {"njf", "Device:Q_NJFET_DGS", {"1=D", "2=G", "3=S"}},
        {"voltage", "", {"1=+", "2=-"}},
    };
    for (const auto& c : cases) {
        const LtspiceSymbolInfo& info = ltspiceSymbolInfo(QString::fromLatin1(c.symbol));
        EXPECT_EQ(info.libId, QString::fromLatin1(c.libId)) << c.symbol;
        QStringList got;
        for (const LtspicePinInfo& p : info.pins)
            got << p.number + QLatin1Char('=') + p.name;
        EXPECT_EQ(got, c.numberedNames) << c.symbol;
    }
    EXPECT_EQ(ltspiceSymbolInfo(QStringLiteral("polcap")).className, QStringLiteral("capacitor"));
    EXPECT_EQ(ltspiceSymbolInfo(QStringLiteral("varactor")).className, QStringLiteral("diode"));
    EXPECT_EQ(ltspiceSymbolInfo(QStringLiteral("res2")).className, QStringLiteral("resistor"));
    EXPECT_EQ(ltspiceSymbolInfo(QStringLiteral("Misc\\signal")).className, QStringLiteral("ic"));
    EXPECT_TRUE(ltspiceSymbolInfo(QStringLiteral("Misc\\signal")).pins.isEmpty());
}

// Every orientation of every kind: each pin is wired to a flag of its own, so it can only land
// on that net when it sits exactly where LTspice draws it. The component's rotation and
// mirror place the table's offsets at the same points.
TEST_F(LtspiceAsc, EveryRotationAndMirrorPutsThePinsWhereLtspiceDrawsThem)
{
    const QStringList orientations = {"R0", "R90", "R180", "R270", "M0", "M90", "M180", "M270"};
    AscFile f;
    QMap<QString, QString> expectedNet;
    int index = 0;
    for (const SymbolPins& s : ltspicePins()) {
        for (const QString& o : orientations) {
            const QPoint at(400 * (index % 11), 400 * (index / 11));
            const QString ref = QStringLiteral("X%1").arg(index++);
            f.symbol(QString::fromLatin1(s.symbol), at, o, ref);
            for (const auto& [pin, dx, dy] : s.pins) {
                const QPoint p = ascPinPoint(at, o, dx, dy);
                const QString net = ref + QLatin1Char('_') + QString::fromLatin1(pin);
                // A short slanted stub: LTspice joins anything lying on a wire, so a longer
                // one could pass over another pin.
                f.wire(p, p + QPoint(5, 7));
                f.flag(p + QPoint(5, 7), net);
                expectedNet.insert(ref + QLatin1Char('.') + QString::fromLatin1(pin), net);
            }
        }
    }
    Project project;
    QString error;
    ASSERT_TRUE(importLtspiceAsc(write(f.text().toUtf8()), &project, &error)) << error.toStdString();
    ASSERT_EQ(project.components.size(), index);
    for (const Component& c : project.components) {
        const SymbolPins& s = pinsOf(ltspicePins().at(c.detIndex / 8).symbol);
        ASSERT_EQ(c.pins.size(), s.pins.size());
        for (int k = 0; k < c.pins.size(); ++k) {
            const ComponentPin& pin = c.pins.at(k);
            EXPECT_EQ(pin.net, expectedNet.value(c.refdes + QLatin1Char('.') + pin.name))
                << c.refdes.toStdString() << " " << s.symbol << " " << orientations.at(c.detIndex % 8).toStdString();
            // Library offsets are millimetres with y up; one LTspice unit is 0.4 mm.
            const auto& [name, dx, dy] = s.pins.at(k);
            const QPointF viaModel = symbolPinScenePos(c.xy, c.rotation, c.mirrored, QPointF(dx * 0.4, -dy * 0.4));
            EXPECT_NEAR(viaModel.x(), pin.wireXy.x(), 1e-6) << c.refdes.toStdString();
            EXPECT_NEAR(viaModel.y(), pin.wireXy.y(), 1e-6) << c.refdes.toStdString();
        }
    }
}

TEST_F(LtspiceAsc, ResistorPinPositionsInSceneUnits)
{
    const struct
    {
        const char* orientation;
        QPointF pin1, pin2;
        int rotation;
        bool mirrored;
    } cases[] = {
        {"R0", {64, 64}, {64, 384}, 0, false},       {"R90", {-64, 64}, {-384, 64}, 90, false},
        {"M0", {-64, 64}, {-64, 384}, 0, true},      {"M90", {64, 64}, {384, 64}, 270, true},
        {"M270", {-64, -64}, {-384, -64}, 90, true}, {"m180", {64, -64}, {64, -384}, 180, true},
    };
    for (const auto& c : cases) {
        const QString path =
            write(QStringLiteral("symbol RES 0 0 %1\n").arg(QString::fromLatin1(c.orientation)).toUtf8());
        Project project;
        QString error;
        ASSERT_TRUE(importLtspiceAsc(path, &project, &error)) << error.toStdString();
        const Component& r = project.components.at(0);
        EXPECT_EQ(r.pins.at(0).wireXy, c.pin1) << c.orientation;
        EXPECT_EQ(r.pins.at(1).wireXy, c.pin2) << c.orientation;
        EXPECT_EQ(r.pins.at(0).x, c.pin1.x()) << c.orientation;
        EXPECT_EQ(r.rotation, c.rotation) << c.orientation;
        EXPECT_EQ(r.mirrored, c.mirrored) << c.orientation;
        EXPECT_EQ(r.refdes, QString()) << "no InstName";
    }
}

// LTspice XVII writes UTF-16LE without a byte-order mark; older versions wrote Latin-1, with
// "µ" as the single byte B5.
TEST_F(LtspiceAsc, TextEncodings)
{
    const QString text = circuitFile(QStringLiteral("10µ")).text();
    QStringEncoder utf16(QStringConverter::Utf16LE);
    const QByteArray le = utf16(text);
    QByteArray beWithMark = QByteArray::fromHex("FEFF");
    QStringEncoder utf16be(QStringConverter::Utf16BE);
    beWithMark += utf16be(text);
    const struct
    {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"UTF-16LE without mark", le},      {"UTF-16LE with mark", QByteArray::fromHex("FFFE") + le},
        {"UTF-16BE with mark", beWithMark}, {"Latin-1", text.toLatin1()},
        {"UTF-8", text.toUtf8()},           {"UTF-8 with mark", QByteArray::fromHex("EFBBBF") + text.toUtf8()},
    };
    for (const auto& c : cases) {
        Project project;
        QString error;
        ASSERT_TRUE(importLtspiceAsc(write(c.bytes), &project, &error)) << c.what << ": " << error.toStdString();
        EXPECT_EQ(namePartition(project), circuitPartition()) << c.what;
        EXPECT_EQ(project.components.at(2).value, QStringLiteral("10µ")) << c.what;
    }
}

TEST_F(LtspiceAsc, NetsFromWiresAndLabels)
{
    // Wires listed out of order form one net, and a wire of no length adds no segment to it; an
    // IOPIN at a FLAG's point keeps the FLAG's name, before it or after, and two ports are not one
    // net for their direction; a lone label yields no net; a pin touching nothing gets a net of
    // its own; two pins at one point share one.
    AscFile f;
    f.wire({64, 64}, {64, 200});
    f.wire({300, 200}, {300, 200});
    f.wire({300, 200}, {300, 500});
    f.wire({64, 200}, {300, 200});
    f.flag({300, 500}, QStringLiteral("VOUT"));
    f.line(QStringLiteral("IOPIN 300 500 Out"));
    f.line(QStringLiteral("IOPIN 64 -16 In"));
    f.flag({64, -16}, QStringLiteral("VIN"));
    f.flag({5000, 5000}, QStringLiteral("NOWHERE"));
    f.symbol(QStringLiteral("res"), {48, -32}, QStringLiteral("R0"), QStringLiteral("R1")); // pins (64,-16), (64,64)
    f.symbol(QStringLiteral("cap"), {1000, 1000}, QStringLiteral("R0"), QStringLiteral("C1"));
    f.symbol(QStringLiteral("cap"), {1000, 1064}, QStringLiteral("R0"), QStringLiteral("C2")); // C2.1 on C1.2
    Project project;
    QString error;
    ASSERT_TRUE(importLtspiceAsc(write(f.text().toUtf8()), &project, &error)) << error.toStdString();
    const int vout = project.indexOfNet(QStringLiteral("VOUT"));
    ASSERT_GE(vout, 0);
    EXPECT_EQ(project.nets.at(vout).segments.size(), 3);
    EXPECT_EQ(project.nets.at(vout).segments.at(0), (QList<QPointF>{{256, 256}, {256, 800}}));
    EXPECT_EQ(project.nets.at(vout).pins, (QList<QPair<QString, QString>>{{"R1", "2"}}));
    EXPECT_EQ(project.indexOfNet(QStringLiteral("NOWHERE")), -1);
    const int vin = project.indexOfNet(QStringLiteral("VIN"));
    ASSERT_GE(vin, 0);
    EXPECT_EQ(project.nets.at(vin).pins, (QList<QPair<QString, QString>>{{"R1", "1"}}));
    EXPECT_EQ(project.indexOfNet(QStringLiteral("IO")), -1);
    EXPECT_EQ(namePartition(project), expectedPartition({{"R1.1"}, {"R1.2"}, {"C1.1"}, {"C1.2", "C2.1"}, {"C2.2"}}));
}

// LTspice joins whatever lies on the middle of a wire: another wire's end (a T), a flag and a
// pin. A wire that only crosses another joins nothing.
TEST_F(LtspiceAsc, PointsOnTheMiddleOfAWireJoinIt)
{
    AscFile f;
    f.wire({0, 0}, {400, 0});        // the bus
    f.wire({200, 0}, {200, 200});    // a T on its middle
    f.wire({100, -100}, {100, 100}); // crosses the bus without ending on it
    f.flag({300, 0}, QStringLiteral("BUS"));
    // R1's pin 2 at (64, 0) on the bus; R2's pin 1 on the T's stem; R3 on the crossing wire.
    f.symbol(QStringLiteral("res"), {48, -96}, QStringLiteral("R0"), QStringLiteral("R1"));
    f.symbol(QStringLiteral("res"), {184, 112}, QStringLiteral("R0"), QStringLiteral("R2"));
    f.symbol(QStringLiteral("res"), {84, 84}, QStringLiteral("R0"), QStringLiteral("R3"));
    Project project;
    QString error;
    ASSERT_TRUE(importLtspiceAsc(write(f.text().toUtf8()), &project, &error)) << error.toStdString();
    EXPECT_EQ(namePartition(project), expectedPartition({{"R1.1"}, {"R1.2", "R2.1"}, {"R2.2"}, {"R3.1"}, {"R3.2"}}))
        << partitionDifference(expectedPartition({{"R1.1"}, {"R1.2", "R2.1"}, {"R2.2"}, {"R3.1"}, {"R3.2"}}),
                               namePartition(project))
               .toStdString();
    const int bus = project.indexOfNet(QStringLiteral("BUS"));
    ASSERT_GE(bus, 0);
    EXPECT_EQ(project.nets.at(bus).segments.size(), 2) << "the crossing wire is a net of its own";
}

// Labels that look like anonymous names keep every net name unique: the generated names step
// over them, and two labels of one such name on separate groups are one net.
TEST_F(LtspiceAsc, LabelsShapedLikeAnonymousNames)
{
    AscFile f;
    f.symbol(QStringLiteral("res"), {0, 0}, QStringLiteral("R0"), QStringLiteral("R1"));   // (16,16), (16,96)
    f.symbol(QStringLiteral("res"), {400, 0}, QStringLiteral("R0"), QStringLiteral("R2")); // (416,16), (416,96)
    f.wire({16, 16}, {16, -100});
    f.flag({16, -100}, QStringLiteral("N$1"));
    f.wire({416, 16}, {416, -100});
    f.flag({416, -100}, QStringLiteral("N$1"));
    Project project;
    QString error;
    ASSERT_TRUE(importLtspiceAsc(write(f.text().toUtf8()), &project, &error)) << error.toStdString();
    QStringList names;
    for (const Net& n : project.nets)
        names << n.name;
    names.sort();
    EXPECT_EQ(names, (QStringList{"N$1", "N$2", "N$3"}));
    EXPECT_EQ(namePartition(project), expectedPartition({{"R1.1", "R2.1"}, {"R1.2"}, {"R2.2"}}));
}

// A pin joins the nearest registered point within 4 scene units (one LTspice unit), also in a
// neighbouring grid cell, the earlier point winning a tie; a point 5 units away does not join.
TEST_F(LtspiceAsc, PinsJoinNearbyPoints)
{
    const struct
    {
        const char* what;
        QStringList wires;
        const char* expectedNet;
    } cases[] = {
        {"3 units away, other cell", {"WIRE 16.75 16 16.75 500", "FLAG 16.75 500 A"}, "A"},
        {"5 units away", {"WIRE 17.25 16 17.25 500", "FLAG 17.25 500 A"}, ""},
        {"tie: first listed wins",
         {"WIRE 15.25 16 15.25 500", "FLAG 15.25 500 FIRST", "WIRE 16.75 16 16.75 -500", "FLAG 16.75 -500 SECOND"},
         "FIRST"},
        {"tie: first listed wins, reversed",
         {"WIRE 16.75 16 16.75 -500", "FLAG 16.75 -500 SECOND", "WIRE 15.25 16 15.25 500", "FLAG 15.25 500 FIRST"},
         "SECOND"},
        {"nearer wins over earlier",
         {"WIRE 15 16 15 500", "FLAG 15 500 FAR", "WIRE 16.5 16 16.5 -500", "FLAG 16.5 -500 NEAR"},
         "NEAR"},
    };
    for (const auto& c : cases) {
        const QString text = c.wires.join(QLatin1Char('\n')) + QStringLiteral("\nSYMBOL res 0 0 R0\n");
        Project project;
        QString error;
        ASSERT_TRUE(importLtspiceAsc(write(text.toUtf8()), &project, &error)) << error.toStdString();
        const QString net = project.components.at(0).pins.at(0).net;
        if (*c.expectedNet)
            EXPECT_EQ(net, QString::fromLatin1(c.expectedNet)) << c.what;
        else
            EXPECT_TRUE(net.startsWith(QLatin1String("N$"))) << c.what << ": " << net.toStdString();
    }
}

// A symbol the table does not know takes the loose wire ends within 128 units of it as its
// pins, each end going to the nearest such symbol (the later one on a tie).
TEST_F(LtspiceAsc, LooseEndsBecomeThePinsOfTheNearestUnknownSymbol)
{
    const struct
    {
        const char* what;
        QStringList lines;
        QList<int> pinsOf; // per symbol, in file order
    } cases[] = {
        {"at the reach on either side", {"WIRE 128 0 128 -400", "WIRE -128 0 -128 -400"}, {2}},
        {"just past the reach", {"WIRE 129 0 129 -400", "WIRE 0 -129 -400 -129"}, {0}},
        {"the nearer of two", {"WIRE 100 0 100 -400", "SYMBOL mystery 180 0 R0"}, {0, 1}},
        {"a tie goes to the later", {"WIRE 100 0 100 -400", "SYMBOL mystery 200 0 R0"}, {0, 1}},
        {"far from the origin", {"WIRE 1000100 0 1000100 -400", "SYMBOL mystery 1000000 0 R0"}, {0, 1}},
    };
    for (const auto& c : cases) {
        const QString text = QStringLiteral("SYMBOL mystery 0 0 R0\n") + c.lines.join(QLatin1Char('\n')) +
            QStringLiteral("\nSYMBOL res 5000 5000 R0\n");
        Project project;
        QString error;
        ASSERT_TRUE(importLtspiceAsc(write(text.toUtf8()), &project, &error)) << c.what << ": " << error.toStdString();
        for (int i = 0; i < c.pinsOf.size(); ++i)
            EXPECT_EQ(project.components.at(i).pins.size(), c.pinsOf.at(i)) << c.what << ", symbol " << i;
    }
}

// Small drawings, each of one way LTspice joins pins, against the nets worked out by hand from
// the drawing: flags of several names on one wire are one node named by ground, else by the
// first flag read, and so are flags of one name in any letter case; a jumper is a wire; res2's
// pins; symbols named by a library path; an opamp2 wired by a flag on every pin; a drawing whose
// last line has no line break, and one with old Macintosh line ends; parts in every turn and
// mirror; and a drawing made with LTspice.
TEST_F(LtspiceAsc, FixturesJoinAsLtspiceDoes)
{
    using Nets = QList<std::pair<const char*, QStringList>>; // name ("" for anonymous), "ref/pin" keys
    const struct
    {
        const char* file;
        Nets nets;
        QStringList references;
    } cases[] = {
        {"two_names.asc",
         {{"SUPPLY", {"R1/1", "R2/1", "R3/1"}}, {"GND", {"R1/2", "R2/2", "R3/2"}}},
         {"R1", "R2", "R3"}},
        {"jumper.asc", {{"A", {"R1/2", "R2/2"}}, {"IN", {"R1/1"}}, {"OUT", {"R2/1"}}}, {"R1", "R2"}},
        {"res2_flags.asc", {{"TOP", {"R1/1", "R2/1"}}, {"GND", {"R1/2"}}, {"MID", {"R2/2"}}}, {"R1", "R2"}},
        {"absolute_paths.asc",
         {{"IN", {"V1/1", "R1/1", "C1/1"}}, {"GND", {"V1/2", "R1/2", "C1/2"}}},
         {"V1", "R1", "C1"}},
        // U1's pins are numbered in reading order: V+, In-, OUT, In+, V-.
        {"opamp2_flags.asc",
         {{"VCC", {"U1/1"}},
          {"INN", {"U1/2", "R1/2"}},
          {"OUT", {"U1/3", "R1/1"}},
          {"INP", {"U1/4", "V1/1"}},
          {"VEE", {"U1/5"}},
          {"GND", {"V1/2"}}},
         {"U1", "R1", "V1"}},
        {"no_final_newline.asc",
         {{"in", {"V1/1", "R1/2"}}, {"out", {"R1/1", "C1/1"}}, {"GND", {"V1/2", "C1/2"}}},
         {"V1", "R1", "C1"}},
        // Old Macintosh line ends: a lone CR ends every line.
        {"cr_line_ends.asc",
         {{"in", {"V1/1", "R1/2"}}, {"out", {"R1/1", "C1/1"}}, {"GND", {"V1/2", "C1/2"}}},
         {"V1", "R1", "C1"}},
        // SPICE names ignore letter case: flags differing only in it are one node, named by the
        // first read.
        {"flag_case.asc",
         {{"VCC", {"R1/1", "R2/1", "R3/1"}}, {"Out", {"R1/2", "R2/2"}}, {"GND", {"R3/2"}}},
         {"R1", "R2", "R3"}},
        // Two switches of one value whose pins were guessed apart: S2's control input is wired.
        {"same_value_parts.asc",
         {{"A", {"S1/1", "S2/1"}}, {"GND", {"S1/2", "S2/3"}}, {"CTRL", {"S2/2"}}},
         {"S1", "S2"}},
        // Every turn and mirror of a resistor, two sources, a diode and a mirrored op-amp whose pins
        // are guessed from loose ends (numbered in reading order: B, OUT, A).
        {"orientations.asc",
         {{"A", {"R1/1", "R2/1", "R3/1", "R4/1", "R5/1", "R6/1", "R7/1", "R8/1", "V1/1", "V2/1", "U1/3", "D1/2"}},
          {"B", {"R1/2", "R2/2", "R3/2", "R4/2", "R5/2", "R6/2", "R7/2", "R8/2", "V1/2", "U1/1", "D1/1"}},
          {"GND", {"V2/2"}},
          {"OUT", {"U1/2"}}},
         {"R1", "R2", "R3", "R4", "R5", "R6", "R7", "R8", "V1", "V2", "U1", "D1"}},
        // Symbol files beside the drawing give an op-amp and a diode their pins; the drawing's
        // graphics are left out.
        {"beside/custom_parts.asc",
         {{"IN", {"V1/1", "U1/1"}},
          {"FB", {"U1/2"}},
          {"VCC", {"U1/3"}},
          {"VEE", {"U1/4"}},
          {"", {"U1/5", "D1/1"}},
          {"GND", {"V1/2", "D1/2"}}},
         {"V1", "U1", "D1"}},
        {"ltspicejl_example2.asc",
         {{"", {"V1/1", "R1/2"}}, {"load", {"R1/1", "R2/2"}}, {"GND", {"V1/2", "R2/1"}}},
         {"V1", "R1", "R2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = QStringLiteral(KELVORA_TEST_DATA "/spice/") + QString::fromLatin1(c.file);
        Project project;
        QString error;
        ASSERT_TRUE(importLtspiceAsc(path, &project, &error)) << error.toStdString();
        QStringList references;
        for (const Component& component : std::as_const(project.components))
            references << component.refdes;
        EXPECT_EQ(references, c.references);
        QMap<QString, QString> keyToNet;
        for (const auto& [name, keys] : c.nets) {
            for (const QString& key : keys)
                keyToNet.insert(key, keys.join(QLatin1Char(',')));
        }
        const Partition expected = partitionFromNets(keyToNet);
        EXPECT_EQ(projectPartition(project), expected)
            << partitionDifference(expected, projectPartition(project)).toStdString();
        for (const auto& [name, keys] : c.nets) {
            const QStringList key = keys.first().split(QLatin1Char('/'));
            QString net;
            for (const Component& component : std::as_const(project.components)) {
                for (const ComponentPin& pin : component.pins) {
                    if (component.refdes == key.at(0) && pin.number == key.at(1))
                        net = pin.net;
                }
            }
            if (*name)
                EXPECT_EQ(net, QString::fromLatin1(name)) << keys.first().toStdString();
            else
                EXPECT_TRUE(net.startsWith(QLatin1String("N$"))) << net.toStdString();
            const int n = project.indexOfNet(net);
            ASSERT_GE(n, 0) << net.toStdString();
            EXPECT_EQ(project.nets.at(n).pins.size(), keys.size()) << net.toStdString();
        }
    }
    // The symbols found by their last path element are those of the table.
    Project project;
    QString error;
    ASSERT_TRUE(importLtspiceAsc(QStringLiteral(KELVORA_TEST_DATA "/spice/absolute_paths.asc"), &project, &error));
    EXPECT_EQ(project.components.at(0).cls, QStringLiteral("source"));
    EXPECT_EQ(project.components.at(1).symbolRef, QStringLiteral("Device:R"));
    EXPECT_EQ(project.components.at(2).symbolRef, QStringLiteral("Device:C"));
    ASSERT_TRUE(importLtspiceAsc(QStringLiteral(KELVORA_TEST_DATA "/spice/no_final_newline.asc"), &project, &error));
    EXPECT_EQ(project.components.at(2).value, QStringLiteral("100n")) << "the last line is read";
}

// The parts whose pins were guessed, and those that got none or fewer than their symbol is
// drawn with, are named with their symbols, so that the user knows which connections to check;
// a drawing of known symbols only leaves the warning alone.
TEST_F(LtspiceAsc, GuessedAndUnwiredPartsAreNamed)
{
    const QString untouched = QStringLiteral("untouched");
    const QString guessed = QStringLiteral("Guessed the pins of %1 part(s) from loose wire ends and lone flags");
    const QString unknown = QStringLiteral(" (LTspice symbols the importer does not know); check their connections: ");
    const struct
    {
        const char* what;
        QString path;
        QString warning;
    } cases[] = {
        {"an op-amp wired by its pins", QStringLiteral(KELVORA_TEST_DATA "/spice/opamp_follower.asc"),
         guessed.arg(1) + unknown + QStringLiteral("U1 (symbol OpAmps\\\\opamp, 3 pin(s))")},
        {"two unknown symbols, one without a name",
         write("SYMBOL mystery 0 0 R0\nSYMATTR InstName X1\nWIRE 64 0 64 -400\nWIRE 0 64 -400 64\n"
               "SYMBOL box 2000 0 R0\nWIRE 2032 0 2032 -400\nSYMBOL res 5000 5000 R0\n",
               QStringLiteral("two.asc")),
         guessed.arg(2) + unknown +
             QStringLiteral("X1 (symbol mystery, 2 pin(s)), unnamed part 2 (symbol box, 1 pin(s))")},
        {"known symbols only", QStringLiteral(KELVORA_TEST_DATA "/spice/rc_lowpass.asc"), untouched},
        {"an unknown symbol out of reach of every end",
         write("SYMBOL mystery 0 0 R0\nWIRE 400 0 400 -400\nSYMBOL res 5000 5000 R0\n", QStringLiteral("far.asc")),
         QStringLiteral("Found no pins for 1 part(s)") + unknown +
             QStringLiteral("unnamed part 1 (symbol mystery, no pins)")},
        // The output sits on a flag at the end of a wire and the supplies on another part's pins:
        // no loose end or lone flag shows where they are.
        {"an op-amp whose output is flagged and whose supplies touch pins",
         QStringLiteral(KELVORA_TEST_DATA "/spice/unwired_parts.asc"),
         guessed.arg(1) + QStringLiteral(" and found no pins for 1 part(s)") + unknown +
             QStringLiteral("U1 (symbol Opamps\\\\opamp2, 2 of 5 pins), X9 (symbol my\\ box, no pins)")},
    };
    for (const auto& c : cases) {
        Project project;
        QString error;
        QString warning = untouched;
        ASSERT_TRUE(importLtspiceAsc(c.path, &project, &error, &warning)) << c.what << ": " << error.toStdString();
        EXPECT_EQ(warning, c.warning) << c.what;
    }
    // The window and the command line read through the format's reader: it passes the warning on.
    Project project;
    QString error;
    QString warning;
    ASSERT_TRUE(schematicReaderFor(cases[0].path)->read(cases[0].path, project, nullptr, &error, &warning));
    EXPECT_EQ(warning, cases[0].warning);
}

TEST_F(LtspiceAsc, AttributesAndNames)
{
    const QString text = QStringLiteral("SYMATTR Value ignored\n"
                                        "SYMBOL res 0 0 R0\n"
                                        "SYMATTR InstName R7\n"
                                        "SYMATTR Value \"10k 1%\"\n"
                                        "SYMATTR SpiceLine tol=1\n"
                                        "SYMBOL res 0 400 R0\n"
                                        "SYMATTR Value 10k   1%\n"
                                        "SYMATTR InstName R8\n"
                                        "SYMATTR InstName R9\n"
                                        "SYMBOL my\\ part 32 48 R90\n"
                                        "SYMATTR InstName U1\n"
                                        "SYMBOL Misc\\\\signal\\ gen\\ 2 8 12 M180\n"
                                        "SYMATTR Value \"\"\n"
                                        "LINE Normal 0 0 32 32\n"
                                        "RECTANGLE Normal 0 0 32 32\n"
                                        "LINE Normal 32 32 64 0 2\n"
                                        "CIRCLE Normal 0 0 32 32\n"
                                        "ARC Normal 0 0 32 32 0 16 16 0\n"
                                        "DATAFLAG 16 16 \"\"\n"
                                        "NOSUCHOP 1 2\n"
                                        "FLAG 5000 5000 0\n");
    Project project;
    QString error;
    QString warning;
    LogCatcher log;
    ASSERT_TRUE(importLtspiceAsc(write(text.toUtf8()), &project, &error, &warning)) << error.toStdString();
    ASSERT_EQ(project.components.size(), 4);
    EXPECT_EQ(project.components.at(0).refdes, QStringLiteral("R7"));
    EXPECT_EQ(project.components.at(0).value, QStringLiteral("10k 1%"));
    EXPECT_EQ(project.components.at(1).refdes, QStringLiteral("R9"));
    EXPECT_EQ(project.components.at(1).value, QStringLiteral("10k 1%"));
    const Component& u1 = project.components.at(2);
    EXPECT_EQ(u1.cls, QStringLiteral("ic"));
    EXPECT_TRUE(u1.symbolRef.isEmpty());
    EXPECT_TRUE(u1.pins.isEmpty());
    EXPECT_EQ(u1.xy, QPointF(128, 192));
    EXPECT_EQ(u1.rotation, 90);
    EXPECT_EQ(project.components.at(3).xy, QPointF(32, 48));
    EXPECT_TRUE(project.components.at(3).mirrored);
    EXPECT_TRUE(project.components.at(3).value.isEmpty());
    // The drawing's graphics are said once, by kind; only a line of no known kind is warned of.
    EXPECT_EQ(log.messages(), QStringList{QStringLiteral("ltspice .asc line 20: ignoring unknown op 'NOSUCHOP'")});
    EXPECT_TRUE(
        warning.endsWith(QStringLiteral("Not carried: 2 drawn line(s), 1 drawn rectangle(s), 1 drawn circle(s), "
                                        "1 drawn arc(s), 1 data flag(s) (LTspice graphics).")))
        << warning.toStdString();
    EXPECT_EQ(project.indexOfNet(QStringLiteral("GND")), -1) << "a lone flag makes no net";
}

TEST(LtspiceAscTokens, Tokenizer)
{
    EXPECT_EQ(tokenizeAscLine(QStringLiteral("  SYMATTR\tValue  \"10k 1%\"  ")),
              (QStringList{"SYMATTR", "Value", "10k 1%"}));
    EXPECT_EQ(tokenizeAscLine(QStringLiteral("a\"b c\"d e")), (QStringList{"ab cd", "e"}));
    EXPECT_EQ(tokenizeAscLine(QStringLiteral("x \"open quote to the end")),
              (QStringList{"x", "open quote to the end"}));
    EXPECT_EQ(tokenizeAscLine(QStringLiteral("\"\" a")), (QStringList{"a"}));
    EXPECT_TRUE(tokenizeAscLine(QStringLiteral("   ")).isEmpty());
}

// Coordinates are read by a fast path for plain decimals; every token, plain or not, must read
// as QString::toDouble reads it, to the bit and with the same verdict.
TEST(LtspiceNumbers, ReadAsQStringReadsThem)
{
    const char* const tokens[] = {"0",
                                  "-0",
                                  "16",
                                  "-112",
                                  "007",
                                  "0.5",
                                  "-2.25",
                                  "0.1",
                                  "9007199254740993",
                                  "123456789012345678901.25",
                                  "1234567890123456789012.25",
                                  "0.000000000000000000001",
                                  "1.",
                                  ".5",
                                  "-.5",
                                  "+16",
                                  "1e3",
                                  "1e400",
                                  "inf",
                                  "nan",
                                  "-",
                                  "",
                                  "1.2.3",
                                  "1-2",
                                  "12x",
                                  "\xd9\xa1\xd9\xa2"}; // Arabic-Indic digits
    for (const char* token : tokens) {
        const QString text = QString::fromUtf8(token);
        bool fastOk = false;
        bool qtOk = false;
        const double fast = readLtspiceNumber(text, &fastOk);
        const double qt = text.toDouble(&qtOk);
        EXPECT_EQ(fastOk, qtOk) << token;
        EXPECT_EQ(std::memcmp(&fast, &qt, sizeof fast), 0) << token << ": " << fast << " against " << qt;
    }
}

TEST_F(LtspiceAsc, BadInputFailsCleanly)
{
    const struct
    {
        const char* what;
        QByteArray text;
        const char* error; // %1: the path
    } cases[] = {
        {"only wires and flags", "WIRE 0 0 16 0\nFLAG 16 0 0\n", "LTspice .asc has zero components: %1"},
        {"empty file", "", "LTspice .asc has zero components: %1"},
        {"short SYMBOL", "\n\nSYMBOL res 16 32\n", ".asc line 3: malformed SYMBOL"},
        {"bad coords", "SYMBOL res x 32 R0\n", ".asc line 1: bad SYMBOL coords"},
        {"infinite coords", "SYMBOL res inf 32 R0\n", ".asc line 1: bad SYMBOL coords"},
        {"overflowing coords", "SYMBOL res 1e400 32 R0\n", ".asc line 1: bad SYMBOL coords"},
        {"coords past four times the largest double", "SYMBOL res 1e308 32 R0\n", ".asc line 1: bad SYMBOL coords"},
        {"rotation 45", "SYMBOL res 16 32 R45\n", ".asc line 1: bad SYMBOL rotation 'R45'"},
        {"rotation letter", "SYMBOL res 16 32 X90\n", ".asc line 1: bad SYMBOL rotation 'X90'"},
        {"InstName first", "SYMATTR InstName R1\nSYMBOL res 0 0 R0\n",
         ".asc line 1: SYMATTR InstName with no preceding SYMBOL"},
        {"binary junk", QByteArray("\x00\x01\xff\xfe\x80garbage\x00\x00\n\x7f", 16),
         "LTspice .asc has zero components: %1"},
    };
    for (const auto& c : cases) {
        const QString path = write(c.text);
        Project project;
        project.components.append(Component());
        QString error;
        EXPECT_FALSE(importLtspiceAsc(path, &project, &error)) << c.what;
        EXPECT_EQ(error, QString::fromLatin1(c.error).replace(QLatin1String("%1"), path)) << c.what;
        EXPECT_TRUE(project.components.isEmpty()) << c.what << ": the project is left cleared";
        EXPECT_TRUE(project.nets.isEmpty()) << c.what;
        EXPECT_FALSE(project.dirty) << c.what;
    }
    // Malformed wires, flags and attributes are skipped with a warning.
    LogCatcher log;
    Project project;
    QString error;
    ASSERT_TRUE(importLtspiceAsc(write("WIRE 0 0 16\nWIRE 0 0 nan 0\nFLAG 0 0\nFLAG 1e999 0 A\n"
                                       "SYMBOL res 0 0 R0\nSYMATTR\n"),
                                 &project, &error));
    EXPECT_EQ(log.messages(),
              (QStringList{
                  "ltspice .asc line 1: malformed WIRE",
                  "ltspice .asc line 2: bad WIRE coords",
                  "ltspice .asc line 3: malformed FLAG/IOPIN",
                  "ltspice .asc line 4: bad FLAG coords",
                  "ltspice .asc line 6: malformed SYMATTR",
              }));
}

TEST_F(LtspiceAsc, PathsThatAreNoRegularFileLeaveTheProjectUntouched)
{
    QDir(m_dir.path()).mkdir(QStringLiteral("folder.asc"));
    const QStringList paths = {m_dir.filePath(QStringLiteral("missing.asc")),
                               m_dir.filePath(QStringLiteral("folder.asc")), QStringLiteral("/dev/zero"),
                               QStringLiteral("/dev/null")};
    for (const QString& path : paths) {
        Project project;
        project.components.append(Component());
        QString error;
        EXPECT_FALSE(importLtspiceAsc(path, &project, &error)) << path.toStdString();
        EXPECT_EQ(error, QStringLiteral("cannot open .asc: ") + path);
        EXPECT_EQ(project.components.size(), 1) << path.toStdString();
    }
}

} // namespace
