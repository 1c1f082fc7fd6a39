// Export and read back: the file connects what the model connects, pins land exactly where
// the model has them in every orientation, and reading our own file gives the same nets.
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "helpers_kicad.h"
#include "io/kicadexportlayout.h"
#include "io/kicadschexporter.h"
#include "io/kicadschimporter.h"
#include "symbols/symbollibrary.h"

namespace {

bool same(const QPointF& a, const QPointF& b)
{
    return std::abs(a.x() - b.x()) < 1e-6 && std::abs(a.y() - b.y()) < 1e-6;
}

// A library symbol whose pins lie off the 1.27 mm grid (the export snaps them).
SymbolDef offGridSymbol()
{
    SymbolDef s;
    s.name = "Odd";
    for (const QPointF& at : {QPointF(-2.5, 0), QPointF(3.2, 1.0)}) {
        SymbolPin pin;
        pin.number = QString::number(s.pins.size() + 1);
        pin.x = at.x();
        pin.y = at.y();
        pin.angle = at.x() < 0 ? 0 : 180;
        s.pins.append(pin);
    }
    return s;
}

// A sheet with one op-amp in each of the eight orientations chained output to input, a T on
// a three-resistor net, a net of pins without wires, two ground ports on one net, an off-grid
// part and a part with off-grid pins whose wires must follow their snapped pins, a label in
// the middle of a wire and a part without a symbol. `library` must hold Custom:Odd.
Project fixtureSheet(const SymbolLibrary& library)
{
    Project p;
    for (int i = 0; i < 8; ++i) {
        p.components.append(placedComponent(library, "Device:Opamp", QStringLiteral("U%1").arg(i + 1),
                                            QPointF(508 + 762 * i, 508), (i % 4) * 90, i >= 4));
    }
    for (int i = 0; i < 7; ++i) {
        const QString from = QStringLiteral("U%1").arg(i + 1);
        const QString to = QStringLiteral("U%1").arg(i + 2);
        const QPointF a = pinPoint(p, from, "3");
        const QPointF b = pinPoint(p, to, "2");
        const double channel = 1016 + 25.4 * i;
        Net& net = addNet(p, QStringLiteral("C%1").arg(i + 1), {{from, "3"}, {to, "2"}},
                          {{a, {a.x(), channel}, {b.x(), channel}, b}});
        if (i == 0) {
            net.showLabel = true;
            net.labelPos = QPointF((a.x() + b.x()) / 2, channel);
        }
    }

    for (int i = 0; i < 3; ++i)
        p.components.append(placedComponent(library, "Device:R", QStringLiteral("R%1").arg(i + 1),
                                            QPointF(508 + 254 * i, 2032), 0, false, "resistor"));
    const QPointF r1 = pinPoint(p, "R1", "1");
    const QPointF r2 = pinPoint(p, "R2", "1");
    const QPointF r3 = pinPoint(p, "R3", "1");
    addNet(p, "FB", {{"R1", "1"}, {"R2", "1"}, {"R3", "1"}},
           {{r1, {r1.x(), 1905}, {r3.x(), 1905}, r3}, {r2, {r2.x(), 1905}}});
    addNet(p, "NOWIRE", {{"R1", "2"}, {"R3", "2"}});

    p.components.append(placedComponent(library, "Device:R", "R4", {1270, 2032}, 0, false));
    p.components.append(placedComponent(library, "Device:GND", "#PWR01", {762, 2286}, 0, false, "gnd"));
    p.components.append(placedComponent(library, "Device:GND", "#PWR02", {1270, 2286}, 0, false, "gnd"));
    addNet(
        p, "GND", {{"R2", "2"}, {"#PWR01", "1"}, {"R4", "2"}, {"#PWR02", "1"}},
        {{pinPoint(p, "R2", "2"), pinPoint(p, "#PWR01", "1")}, {pinPoint(p, "R4", "2"), pinPoint(p, "#PWR02", "1")}});

    p.components.append(placedComponent(library, "Device:R", "R5", {1524.3, 2035.7}, 90, false));
    p.components.append(placedComponent(library, "Device:R", "R6", {1778, 2032}, 0, false));
    const QPointF r5 = pinPoint(p, "R5", "1");
    const QPointF r6 = pinPoint(p, "R6", "1");
    addNet(p, "OFF", {{"R5", "1"}, {"R6", "1"}}, {{r5, {r5.x(), 1879.6}, {r6.x(), 1879.6}, r6}});

    p.components.append(placedComponent(library, "Custom:Odd", "Y1", {2794, 2032}, 90, true));
    const QPointF y1 = pinPoint(p, "Y1", "1");
    const QPointF y2 = pinPoint(p, "Y1", "2");
    const QPointF r4 = pinPoint(p, "R4", "1");
    addNet(p, "ODD1", {{"Y1", "1"}, {"R4", "1"}}, {{y1, {y1.x(), 1854.2}, {r4.x(), 1854.2}, r4}});
    addNet(p, "ODD2", {{"Y1", "2"}, {"R6", "2"}},
           {{y2,
             {y2.x() + 127, y2.y()},
             {y2.x() + 127, 2413},
             {pinPoint(p, "R6", "2").x(), 2413},
             pinPoint(p, "R6", "2")}});

    Component x1;
    x1.refdes = "X1";
    x1.cls = "ic";
    x1.xy = {2286, 2032};
    for (const QPointF& offset : {QPointF(-76.2, 0), QPointF(-76.2, -25.4), QPointF(76.2, 0)}) {
        ComponentPin pin;
        pin.number = QString::number(x1.pins.size() + 1);
        pin.wireXy = x1.xy + offset;
        x1.pins.append(pin);
    }
    p.components.append(x1);
    const QPointF r5b = pinPoint(p, "R5", "2");
    const QPointF x12 = pinPoint(p, "X1", "2");
    addNet(p, "UB", {{"R5", "2"}, {"X1", "2"}}, {{r5b, {r5b.x(), x12.y()}, x12}});
    return p;
}

Partition withoutReference(const Partition& partition, const QString& reference)
{
    QSet<QString> keys = partitionKeys(partition);
    for (auto it = keys.begin(); it != keys.end();) {
        if (it->startsWith(reference + QLatin1Char('/')))
            it = keys.erase(it);
        else
            ++it;
    }
    return restrictPartition(partition, keys);
}

Project readBack(const QString& path, QString* message = nullptr)
{
    SymbolLibrary library;
    Project project;
    QString text;
    EXPECT_TRUE(KicadSchImporter::importSchematic(path, &project, &text, &library)) << text.toStdString();
    if (message)
        *message = text;
    return project;
}

} // namespace

TEST(KicadRoundTrip, FixtureKeepsItsNetsAndFileIsWellFormed)
{
    SymbolLibrary library;
    ASSERT_TRUE(loadShippedLibrary(library));
    library.insert("Custom:Odd", offGridSymbol());
    const Project sheet = fixtureSheet(library);
    const KicadExportLayout layout = layoutKicadExport(sheet, &library);
    EXPECT_EQ(layout.crossNetContacts, 0);
    EXPECT_EQ(layout.unplacedPins, 0);

    QTemporaryDir dir;
    QString error;
    const QString path = exportKicadSchematic(sheet, library, dir.path(), &error, QStringLiteral("fixture"));
    ASSERT_FALSE(path.isEmpty()) << error.toStdString();

    const KicadFileView view = readKicadFileView(path);
    EXPECT_EQ(view.version, QStringLiteral("20231120"));
    // The drawing reaches 58 cm across, beyond A4 and A3: A2 holds it, which the export says.
    EXPECT_EQ(view.paper, QStringLiteral("A2"));
    EXPECT_TRUE(kicadPaper(sheet, &library)
                    .note.startsWith(QStringLiteral("The drawing does not fit the project's A4 "
                                                    "page: written on A2")));
    for (const QString& id : view.libIds)
        EXPECT_TRUE(view.embeddedNames.contains(id)) << id.toStdString();
    EXPECT_TRUE(view.subSymbolNamesPrefixed);
    EXPECT_EQ(QSet<QString>(view.uuids.begin(), view.uuids.end()).size(), view.uuids.size());
    EXPECT_FALSE(view.junctions.isEmpty());
    EXPECT_EQ(danglingWireEnds(view), 0);

    // Every bound pin sits where the model has it, except those snapping moved.
    for (const Component& c : sheet.components) {
        if (c.symbolRef.isEmpty() || c.refdes == QLatin1String("R5") || c.refdes == QLatin1String("Y1"))
            continue;
        for (const ComponentPin& pin : c.pins) {
            bool found = false;
            for (const KicadFilePin& fp : view.pins) {
                if (fp.reference == c.refdes && fp.number == pin.number)
                    found = found || same(fp.at * 10.0, pin.wireXy);
            }
            EXPECT_TRUE(found) << c.refdes.toStdString() << "/" << pin.number.toStdString();
        }
    }

    // As KiCad joins the file, the part without a symbol included.
    const Partition model = projectPartition(sheet);
    EXPECT_TRUE(fileJoinsAs(view, model));

    const Project back = readBack(path);
    const Partition expected = withoutReference(projectPartition(sheet), "X1");
    const Partition actual = withoutReference(projectPartition(back), "X1");
    EXPECT_EQ(actual, expected) << partitionDifference(expected, actual).toStdString();
    EXPECT_GE(back.indexOfNet("C1"), 0);
}

TEST(KicadRoundTrip, PinsLandExactlyInEveryOrientation)
{
    SymbolLibrary library;
    ASSERT_TRUE(loadShippedLibrary(library));
    for (const char* libId : {"Device:Opamp", "Device:IC", "Device:D"}) {
        for (int rotation : {0, 90, 180, 270}) {
            for (bool mirrored : {false, true}) {
                Project sheet;
                sheet.components.append(placedComponent(library, libId, "U1", {1270, 1016}, rotation, mirrored));
                QTemporaryDir dir;
                QString error;
                const QString path = exportKicadSchematic(sheet, library, dir.path(), &error);
                ASSERT_FALSE(path.isEmpty()) << error.toStdString();
                const KicadFileView view = readKicadFileView(path);
                const Component& c = sheet.components.first();
                ASSERT_EQ(view.pins.size(), c.pins.size());
                for (const ComponentPin& pin : c.pins) {
                    bool found = false;
                    for (const KicadFilePin& fp : view.pins)
                        found = found || (fp.number == pin.number && same(fp.at * 10.0, pin.wireXy));
                    EXPECT_TRUE(found) << libId << " rotation " << rotation << " mirrored " << mirrored << " pin "
                                       << pin.number.toStdString();
                }
                const Project back = readBack(path);
                ASSERT_EQ(back.components.size(), 1);
                const Component& r = back.components.first();
                EXPECT_EQ(r.rotation, rotation) << libId << " mirrored " << mirrored;
                EXPECT_EQ(r.mirrored, mirrored) << libId << " rotation " << rotation;
                for (int k = 0; k < r.pins.size(); ++k)
                    EXPECT_TRUE(same(r.pins.at(k).wireXy, c.pins.at(k).wireXy));
            }
        }
    }
}

TEST(KicadRoundTrip, DemoReadExportedAndReadAgain)
{
    const QString demos = kicadDemosFolder();
    if (demos.isEmpty())
        GTEST_SKIP() << "KiCad demos not installed (/usr/share/kicad/demos)";
    for (const char* name : {"ecc83/ecc83-pp.kicad_sch", "stickhub/StickHub.kicad_sch",
                             "kit-dev-coldfire-xilinx_5213/xilinx.kicad_sch", "electric/electric.kicad_sch"}) {
        const QString path = QDir(demos).filePath(QString::fromLatin1(name));
        if (!QFileInfo::exists(path))
            continue;
        SymbolLibrary library;
        Project first;
        QString message;
        ASSERT_TRUE(KicadSchImporter::importSchematic(path, &first, &message, &library))
            << name << ": " << message.toStdString();

        QTemporaryDir dir;
        QString error;
        const QString written = exportKicadSchematic(first, library, dir.path(), &error);
        ASSERT_FALSE(written.isEmpty()) << error.toStdString();
        // Demos have loose ends of their own (bus entries, no-connect stubs); none may be added.
        EXPECT_LE(danglingWireEnds(readKicadFileView(written)), danglingWireEnds(readKicadFileView(path))) << name;
        const Project second = readBack(written);
        const Partition a = projectPartition(first);
        const Partition b = projectPartition(second);
        EXPECT_EQ(b, a) << name << partitionDifference(a, b).toStdString();
        const Partition file = restrictPartition(kicadFilePartition(readKicadFileView(written)), partitionKeys(a));
        EXPECT_EQ(file, a) << name << partitionDifference(a, file).toStdString();
    }
}

TEST(KicadRoundTrip, GeneratedSheetsConnectAsTheModel)
{
    // Off-grid parts of every kind in every orientation, nets of two to four pins drawn in
    // channels of their own (trunk and branches, so T meetings), nets without wires, wire ends
    // a hair beside their pins, and labels away from the drawing: KiCad's joining of the file
    // gives the model's nets, no wire end is left loose, and reading it back agrees.
    SymbolLibrary library;
    ASSERT_TRUE(loadShippedLibrary(library));
    const QStringList kinds = {
        "Device:R",          "Device:C",          "Device:Opamp",           "Device:IC",
        "Device:Q_NPN_BCE",  "Device:Relay_SPDT", "Device:R_Potentiometer", "Device:Transformer_1P_1S",
        "Device:Conn_01x02", "Device:D"};
    for (quint32 seed = 1; seed <= 12; ++seed) {
        QRandomGenerator random(seed);
        const auto uniform = [&](double lo, double hi) { return lo + (hi - lo) * random.generateDouble(); };
        Project sheet;
        const int parts = 24;
        for (int i = 0; i < parts; ++i) {
            const QString kind = kinds.at(random.bounded(int(kinds.size())));
            // One part per 40 mm cell, placed anywhere near its centre (off the grid).
            const QPointF at(400.0 * i + 200.0 + std::round(uniform(-30, 30) * 10) / 10,
                             600.0 + std::round(uniform(-30, 30) * 10) / 10);
            sheet.components.append(placedComponent(library, kind, QStringLiteral("P%1").arg(i), at,
                                                    90 * random.bounded(4), random.bounded(2) == 1));
        }
        QList<QPair<int, int>> free;
        QHash<qint64, int> pinsInColumn; // a branch runs down only from a pin alone in its column
        for (int i = 0; i < parts; ++i) {
            for (int k = 0; k < sheet.components.at(i).pins.size(); ++k) {
                free.append({i, k});
                ++pinsInColumn[qRound64(sheet.components.at(i).pins.at(k).wireXy.x() * 10)];
            }
        }
        int netIndex = 0;
        while (free.size() >= 2) {
            const int size = std::min<int>(int(free.size()), 2 + random.bounded(3));
            QList<QPair<QString, QString>> members;
            QList<QPointF> ends;
            for (int m = 0; m < size; ++m) {
                const auto [ci, pk] = free.takeAt(random.bounded(int(free.size())));
                const Component& c = sheet.components.at(ci);
                members.append({c.refdes, c.pins.at(pk).number});
                const QPointF pin = c.pins.at(pk).wireXy;
                if (pinsInColumn.value(qRound64(pin.x() * 10)) != 1)
                    continue;
                // Some wires stop a hair beside the pin (up to 0.35 mm), as drawn by hand.
                const double hair = std::array{0.0, 0.0, 0.3, 3.5}[random.bounded(4)];
                ends.append(pin + QPointF(random.bounded(2) ? hair : 0.0, hair));
            }
            QList<QList<QPointF>> wires;
            const int style = random.bounded(4);
            if (style > 0 && ends.size() >= 2) {
                // Below every part, each net in a channel of its own.
                const double channel = 1500.0 + 25.4 * netIndex + uniform(0, 5);
                double lo = ends.first().x();
                double hi = lo;
                for (const QPointF& e : std::as_const(ends)) {
                    lo = std::min(lo, e.x());
                    hi = std::max(hi, e.x());
                    wires.append({e, {e.x(), channel}});
                }
                if (hi > lo)
                    wires.append({{lo, channel}, {hi, channel}});
            }
            Net& net = addNet(sheet, QStringLiteral("S%1").arg(netIndex++), members, wires);
            if (random.bounded(3) == 0) {
                net.showLabel = true;
                net.labelPos = QPointF(uniform(0, 9600), uniform(0, 400));
            }
        }

        const KicadExportLayout layout = layoutKicadExport(sheet, &library);
        EXPECT_EQ(layout.unplacedPins, 0) << "seed " << seed;
        EXPECT_EQ(layout.crossNetContacts, 0) << "seed " << seed;
        QTemporaryDir dir;
        QString error;
        const QString path = exportKicadSchematic(sheet, library, dir.path(), &error);
        ASSERT_FALSE(path.isEmpty()) << error.toStdString();
        const KicadFileView view = readKicadFileView(path);
        const Partition model = projectPartition(sheet);
        EXPECT_TRUE(fileJoinsAs(view, model)) << "seed " << seed;
        EXPECT_EQ(danglingWireEnds(view), 0) << "seed " << seed;
        const Partition back = projectPartition(readBack(path));
        EXPECT_EQ(back, model) << "seed " << seed << partitionDifference(model, back).toStdString();
    }
}

TEST(KicadRoundTrip, ANetOfManyPinsConnectsAsTheModel)
{
    // A ground bus under a row of 60 off-grid resistors: every pin 2 joins it by a drop, some
    // drawn a hair beside the pin, the bus drawn in pieces; pins 1 pair up. A net this large
    // finds its pins by position rather than by scanning them.
    SymbolLibrary library;
    ASSERT_TRUE(loadShippedLibrary(library));
    Project sheet;
    const int parts = 60;
    QList<QPair<QString, QString>> ground;
    QList<QList<QPointF>> groundWires;
    for (int i = 0; i < parts; ++i) {
        const QPointF at(152.4 * i + 200.0 + (i % 7) * 0.3, 600.0 + (i % 5) * 0.2);
        sheet.components.append(placedComponent(library, "Device:R", QStringLiteral("R%1").arg(i), at, 0, false));
        const Component& r = sheet.components.last();
        ground.append({r.refdes, QStringLiteral("2")});
        const QPointF pin = r.pins.at(1).wireXy;
        const double hair = (i % 4 == 0) ? 3.5 : 0.0; // 0.35 mm
        groundWires.append({pin + QPointF(0.0, hair), {pin.x(), 1500.0}});
        if (i % 2 == 1) {
            const Component& left = sheet.components.at(i - 1);
            addNet(sheet, QStringLiteral("P%1").arg(i / 2), {{left.refdes, "1"}, {r.refdes, "1"}}, {});
        }
    }
    // The bus in pieces of ten drops, meeting end to end.
    const double first = sheet.components.first().pins.at(1).wireXy.x();
    const double last = sheet.components.last().pins.at(1).wireXy.x();
    for (double x = first; x < last; x += 1524.0)
        groundWires.append({{x, 1500.0}, {std::min(x + 1524.0, last), 1500.0}});
    addNet(sheet, QStringLiteral("GND"), ground, groundWires);

    const KicadExportLayout layout = layoutKicadExport(sheet, &library);
    EXPECT_EQ(layout.unplacedPins, 0);
    EXPECT_EQ(layout.crossNetContacts, 0);
    EXPECT_EQ(layout.wiresDropped, 0);
    // The bus holds together by its wires alone: no label was needed to join a piece.
    EXPECT_TRUE(layout.nets.last().labels.isEmpty());
    QTemporaryDir dir;
    QString error;
    const QString path = exportKicadSchematic(sheet, library, dir.path(), &error);
    ASSERT_FALSE(path.isEmpty()) << error.toStdString();
    const KicadFileView view = readKicadFileView(path);
    const Partition model = projectPartition(sheet);
    EXPECT_TRUE(fileJoinsAs(view, model));
    EXPECT_EQ(danglingWireEnds(view), 0);
}

TEST(KicadRoundTrip, PowerPortsWithoutValueKeepTheirNetsApart)
{
    // KiCad joins power ports by their Value. Ports given no value share their symbol's name,
    // so ports of different nets must be told apart; ports of one net, and ports with a value
    // of their own, keep theirs.
    SymbolLibrary library;
    ASSERT_TRUE(loadShippedLibrary(library));
    Project sheet;
    const struct
    {
        const char* port;
        const char* libId;
        const char* value;
        const char* net;
    } rows[] = {
        {"#PWR1", "Device:Vpwr", "", "P5V"},    {"#PWR2", "Device:Vpwr", "", "P3V3"},
        {"#PWR3", "Device:Vpwr", "", "P5V"},    {"#PWR4", "Device:GND", "", "GND"},
        {"#PWR5", "Device:GND", "", "GND"},     {"#PWR6", "Device:Vpwr", "12V", "P12"},
        {"#PWR7", "Device:Vpwr", "12V", "P12"},
    };
    QHash<QString, QList<QPair<QString, QString>>> members;
    QStringList order;
    for (int i = 0; i < int(std::size(rows)); ++i) {
        const QString r = QStringLiteral("R%1").arg(i + 1);
        sheet.components.append(placedComponent(library, "Device:R", r, {508.0 + 508 * i, 1016}, 0, false, "resistor"));
        Component port = placedComponent(library, rows[i].libId, rows[i].port, {508.0 + 508 * i, 762}, 0, false, "pwr");
        port.value = QString::fromLatin1(rows[i].value);
        sheet.components.append(port);
        const QString net = QString::fromLatin1(rows[i].net);
        if (!members.contains(net))
            order.append(net);
        members[net].append({r, "1"});
        members[net].append({QString::fromLatin1(rows[i].port), "1"});
    }
    for (const QString& net : std::as_const(order))
        addNet(sheet, net, members.value(net));

    QTemporaryDir dir;
    QString error;
    const QString written = exportKicadSchematic(sheet, library, dir.path(), &error);
    ASSERT_FALSE(written.isEmpty()) << error.toStdString();
    const KicadFileView view = readKicadFileView(written);
    const Partition model = projectPartition(sheet);
    EXPECT_TRUE(fileJoinsAs(view, model));
    QHash<QString, QString> valueOf;
    for (const KicadFilePin& pin : view.pins)
        valueOf.insert(pin.reference, pin.globalName);
    EXPECT_EQ(valueOf.value("#PWR1"), QStringLiteral("P5V"));
    EXPECT_EQ(valueOf.value("#PWR2"), QStringLiteral("P3V3"));
    EXPECT_EQ(valueOf.value("#PWR4"), QStringLiteral("GND"));
    EXPECT_EQ(valueOf.value("#PWR6"), QStringLiteral("12V"));

    // Each rail's symbol names its power pin after the rail (one symbol, Device:Vpwr, serves
    // three rails here), so KiCad 6, which joins by that name, reads the same nets; and so
    // does our reader.
    KicadFileView byPinName = view;
    for (KicadFilePin& pin : byPinName.pins) {
        EXPECT_EQ(pin.powerPinName, pin.globalName) << pin.reference.toStdString();
        if (!pin.powerPinName.isEmpty())
            pin.globalName = pin.powerPinName;
    }
    EXPECT_TRUE(fileJoinsAs(byPinName, model));
    const Partition back = projectPartition(readBack(written));
    EXPECT_EQ(back, model) << partitionDifference(model, back).toStdString();
}

TEST(KicadRoundTrip, LabelsKeepClearOfOtherNets)
{
    // Net A's stub ends on the middle of net B's wire (no junction: not joined), and A also
    // holds a pin without wires, so A gets labels; none may sit on B's wire, where KiCad would
    // join the two nets.
    SymbolLibrary library;
    ASSERT_TRUE(loadShippedLibrary(library));
    Project sheet;
    for (const auto& [ref, x] : {std::pair{"R1", 1270.0}, {"R2", 1016.0}, {"R3", 1524.0}, {"R4", 2032.0}}) {
        sheet.components.append(placedComponent(library, "Device:R", ref, {x, 1016}, 0, false, "resistor"));
    }
    const QPointF r1 = pinPoint(sheet, "R1", "1");
    const QPointF r2 = pinPoint(sheet, "R2", "1");
    const QPointF r3 = pinPoint(sheet, "R3", "1");
    addNet(sheet, "B", {{"R2", "1"}, {"R3", "1"}}, {{r2, {r2.x(), 762}, {r3.x(), 762}, r3}});
    Net& a = addNet(sheet, "A", {{"R1", "1"}, {"R4", "1"}}, {{r1, {r1.x(), 762}}});
    a.showLabel = true;
    a.labelPos = QPointF(r1.x(), 762); // on B's wire too

    const KicadExportLayout layout = layoutKicadExport(sheet, &library);
    EXPECT_EQ(layout.crossNetContacts, 0);
    QTemporaryDir dir;
    QString error;
    const QString written = exportKicadSchematic(sheet, library, dir.path(), &error);
    ASSERT_FALSE(written.isEmpty()) << error.toStdString();
    const KicadFileView view = readKicadFileView(written);
    const Partition model = projectPartition(sheet);
    EXPECT_TRUE(fileJoinsAs(view, model));
    const Partition back = projectPartition(readBack(written));
    EXPECT_EQ(back, model) << partitionDifference(model, back).toStdString();
}
