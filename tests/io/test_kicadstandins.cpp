// Components whose symbol the export cannot take from a library (a lib id no library holds, or
// no library at all) are written on generated stand-ins: every pin of the model is a pin in the
// file, every file lib id is embedded, no wire end dangles and every net stays exact.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

#include "helpers_kicad.h"
#include "io/kicadschexporter.h"
#include "io/kicadschimporter.h"
#include "model/project.h"
#include "symbols/symbollibrary.h"

namespace {

Component part(const QString& libId, const QString& refdes, QPointF xy, const QList<QPointF>& pins,
               const QString& cls = QStringLiteral("ic"))
{
    Component c;
    c.symbolRef = libId;
    c.refdes = refdes;
    c.cls = cls;
    c.xy = xy;
    for (int k = 0; k < pins.size(); ++k) {
        ComponentPin pin;
        pin.number = QString::number(k + 1);
        pin.x = pins.at(k).x();
        pin.y = pins.at(k).y();
        pin.wireXy = pins.at(k);
        c.pins.append(pin);
    }
    return c;
}

// Two power ports, a connector and a part of a library nobody has, wired as a user would.
Project netlistDocument()
{
    Project p;
    const QPointF j(1000, 1000);
    p.components.append(
        part("Connector_Generic:Conn_01x04", "J1", j,
             {j + QPointF(-50.8, -25.4), j + QPointF(-50.8, 0), j + QPointF(-50.8, 25.4), j + QPointF(-50.8, 50.8)},
             "connector"));
    p.components.append(part("power:GND", "#PWR01", {700, 1200}, {{700, 1200}}, "gnd"));
    p.components.append(part("power:+5V", "#PWR02", {700, 800}, {{700, 800}}, "pwr"));
    p.components.append(part("Vendor:NoSuchPart", "U1", {400, 1000}, {{450, 975}, {450, 1000}, {450, 1025}}));
    addNet(p, "+5V", {{"J1", "1"}, {"#PWR02", "1"}, {"U1", "1"}},
           {{{949.2, 974.6}, {800, 974.6}, {800, 800}, {700, 800}}, {{450, 975}, {450, 800}, {700, 800}}});
    addNet(
        p, "GND", {{"J1", "2"}, {"#PWR01", "1"}, {"U1", "2"}},
        {{{949.2, 1000}, {850, 1000}, {850, 1200}, {700, 1200}}, {{450, 1000}, {350, 1000}, {350, 1200}, {700, 1200}}});
    addNet(p, "SIG", {{"J1", "3"}, {"U1", "3"}}, {{{949.2, 1025.4}, {600, 1025.4}, {600, 1025}, {450, 1025}}});
    return p;
}

bool same(const QPointF& a, const QPointF& b)
{
    return std::abs(a.x() - b.x()) < 1e-6 && std::abs(a.y() - b.y()) < 1e-6;
}

bool onWire(const QPointF& p, const QPair<QPointF, QPointF>& w)
{
    const QPointF d = w.second - w.first;
    const QPointF e = p - w.first;
    const double len = std::hypot(d.x(), d.y());
    if (len < 1e-9 || std::abs(d.x() * e.y() - d.y() * e.x()) / len > 1e-6)
        return false;
    const double t = (d.x() * e.x() + d.y() * e.y()) / (len * len);
    return t >= -1e-9 && t <= 1.0 + 1e-9;
}

// Wire ends that touch no pin, label, junction or other wire.
QList<QPointF> danglingEnds(const KicadFileView& view)
{
    QList<QPointF> loose;
    for (int i = 0; i < view.wires.size(); ++i) {
        for (const QPointF& end : {view.wires.at(i).first, view.wires.at(i).second}) {
            bool held = false;
            for (const KicadFilePin& pin : view.pins)
                held = held || same(pin.at, end);
            for (const auto& label : view.labels)
                held = held || same(label.second, end);
            for (int k = 0; k < view.wires.size() && !held; ++k)
                held = k != i && onWire(end, view.wires.at(k));
            if (!held)
                loose.append(end);
        }
    }
    return loose;
}

TEST(KicadStandIns, NetlistDocumentExportsExactlyWithAndWithoutSystemLibraries)
{
    const QString system = QStringLiteral("/usr/share/kicad/symbols");
    SymbolLibrary installed;
    const bool haveSystem = QFileInfo::exists(system + QStringLiteral("/power.kicad_sym"));
    if (haveSystem) {
        QString error;
        ASSERT_TRUE(installed.loadFile(system + QStringLiteral("/power.kicad_sym"), &error)) << error.toStdString();
        ASSERT_TRUE(installed.loadFile(system + QStringLiteral("/Connector_Generic.kicad_sym"), &error))
            << error.toStdString();
    }
    const SymbolLibrary empty; // a system folder with nothing in it
    const Project document = netlistDocument();
    const Partition model = projectPartition(document);

    struct Case
    {
        const char* what;
        const SymbolLibrary* library;
    };
    QList<Case> cases = {{"empty system folder", &empty}, {"no library", nullptr}};
    if (haveSystem)
        cases.append({"installed system libraries", &installed});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        KicadSchExporter exporter;
        exporter.project = &document;
        exporter.library = c.library;
        exporter.outDir = dir.path();
        exporter.baseName = QStringLiteral("doc");
        QString error;
        ASSERT_TRUE(exporter.exportTo(&error)) << error.toStdString();
        const KicadFileView view = readKicadFileView(QDir(dir.path()).filePath(QStringLiteral("doc.kicad_sch")));

        for (const QString& id : view.libIds)
            EXPECT_TRUE(view.embeddedNames.contains(id)) << id.toStdString() << " is not embedded";
        EXPECT_EQ(view.pins.size(), 4 + 1 + 1 + 3) << "every model pin is a pin in the file";
        EXPECT_TRUE(fileJoinsAs(view, model));
        const QList<QPointF> loose = danglingEnds(view);
        EXPECT_TRUE(loose.isEmpty()) << loose.size() << " dangling wire end(s), first at " << loose.value(0).x() << ","
                                     << loose.value(0).y();
    }
}

// The stand-in of a power port is a power symbol named by its net, so KiCad joins it by that
// name; two ports of one lib id on different geometry keep apart lib ids of their own.
TEST(KicadStandIns, PowerPortsJoinByTheirNetName)
{
    Project p;
    p.components.append(part("power:GND", "#PWR1", {0, 0}, {{0, 0}}, "gnd"));
    p.components.append(part("power:GND", "#PWR2", {500, 0}, {{500, 0}}, "gnd"));
    p.components.append(part("Device:R", "R1", {0, 300}, {{0, 262}, {0, 338}}, "resistor"));
    p.components.append(part("Device:R", "R2", {500, 300}, {{500, 262}, {500, 338}}, "resistor"));
    addNet(p, "GND", {{"#PWR1", "1"}, {"#PWR2", "1"}, {"R1", "1"}, {"R2", "1"}},
           {{{0, 0}, {0, 262}}, {{500, 0}, {500, 262}}});
    addNet(p, "A", {{"R1", "2"}}, {});
    addNet(p, "B", {{"R2", "2"}}, {});

    QTemporaryDir dir;
    KicadSchExporter exporter;
    exporter.project = &p;
    exporter.outDir = dir.path();
    QString error;
    ASSERT_TRUE(exporter.exportTo(&error)) << error.toStdString();
    const KicadFileView view = readKicadFileView(QDir(dir.path()).filePath(QStringLiteral("schematic.kicad_sch")));
    int powerPins = 0;
    for (const KicadFilePin& pin : view.pins) {
        if (pin.reference.startsWith(QLatin1String("#PWR"))) {
            ++powerPins;
            EXPECT_EQ(pin.globalName, QStringLiteral("GND"));
        }
    }
    EXPECT_EQ(powerPins, 2);
    EXPECT_EQ(view.embeddedNames.count(QStringLiteral("power:GND")), 1);
    const Partition model = projectPartition(p);
    EXPECT_TRUE(fileJoinsAs(view, model));
}

// A part of a library nobody has, placed as its unit 2 or beside another unit: the stand-in has
// every unit its parts use, each with its part's pins, so that the file's unit 2 has pins, also
// where units repeat a pin number (an RGB LED's common anode, an op amp's supply). Read back and
// written again, the file is the same.
TEST(KicadStandIns, EveryUnitPlacedHasItsPins)
{
    const auto unitPart = [](const QString& libId, const QString& refdes, int unit, QPointF xy,
                             const QList<QPair<QString, QPointF>>& pins) {
        Component c;
        c.symbolRef = libId;
        c.refdes = refdes;
        c.cls = QStringLiteral("ic");
        c.unit = unit;
        c.xy = xy;
        for (const auto& [number, offset] : pins) {
            ComponentPin pin;
            pin.number = number;
            pin.wireXy = xy + offset;
            c.pins.append(pin);
        }
        return c;
    };
    const QList<QPair<QString, QPointF>> unitA = {
        {"1", {76.2, 0}}, {"2", {-76.2, -25.4}}, {"3", {-76.2, 25.4}}, {"4", {0, 76.2}}, {"8", {0, -76.2}}};
    const QList<QPair<QString, QPointF>> unitB = {
        {"7", {76.2, 0}}, {"6", {-76.2, -25.4}}, {"5", {-76.2, 25.4}}, {"4", {0, 76.2}}, {"8", {0, -76.2}}};
    Project opamps;
    opamps.components = {unitPart("Gone:Dual", "U1", 2, {1016, 1016}, unitB),
                         unitPart("Gone:Dual", "U2", 1, {1524, 1016}, unitA),
                         unitPart("Gone:Dual", "U2", 2, {2032, 1016}, unitB)};
    addNet(opamps, "VN", {{"U1", "4"}, {"U2", "4"}});
    addNet(opamps, "VP", {{"U1", "8"}, {"U2", "8"}});
    addNet(opamps, "OUT", {{"U1", "7"}, {"U2", "3"}});
    addNet(opamps, "FB", {{"U2", "1"}, {"U2", "5"}});

    Project led;
    for (int unit = 1; unit <= 3; ++unit)
        led.components.append(unitPart("Gone:RGB", "D1", unit, {1016.0 + 254.0 * unit, 1016},
                                       {{QString::number(unit), {0, -38.1}}, {"4", {0, 38.1}}}));
    addNet(led, "ANODE", {{"D1", "4"}});
    addNet(led, "RED", {{"D1", "1"}});
    addNet(led, "GREEN", {{"D1", "2"}});

    for (const auto& [what, document] : {std::pair{"dual op amp", opamps}, std::pair{"RGB LED", led}}) {
        SCOPED_TRACE(what);
        QTemporaryDir dir;
        const SymbolLibrary none;
        QString error;
        const QString first = exportKicadSchematic(document, none, dir.filePath("1"), &error);
        ASSERT_FALSE(first.isEmpty()) << error.toStdString();
        const KicadFileView view = readKicadFileView(first);
        // Every pin of every unit is a pin of the file where the model has it.
        int pins = 0;
        for (int c = 0; c < document.components.size(); ++c) {
            for (const ComponentPin& pin : document.components.at(c).pins) {
                ++pins;
                bool found = false;
                for (const KicadFilePin& filePin : view.pins)
                    found = found ||
                        (filePin.symbol == c && filePin.number == pin.number && same(filePin.at * 10.0, pin.wireXy));
                EXPECT_TRUE(found) << "symbol " << c << " pin " << pin.number.toStdString();
            }
        }
        EXPECT_EQ(view.pins.size(), pins);
        EXPECT_TRUE(fileJoinsAs(view, projectPartition(document)));

        // Read back and written again: the same file.
        SymbolLibrary embedded;
        Project read;
        ASSERT_TRUE(KicadSchImporter::importSchematic(first, &read, &error, &embedded)) << error.toStdString();
        for (int c = 0; c < read.components.size(); ++c)
            EXPECT_EQ(read.components.at(c).pins.size(), document.components.at(c).pins.size()) << c;
        const QString second = exportKicadSchematic(read, embedded, dir.filePath("2"), &error);
        ASSERT_FALSE(second.isEmpty()) << error.toStdString();
        EXPECT_EQ(kicadFilePartitionBySymbol(readKicadFileView(second)), kicadFilePartitionBySymbol(view));
        QFile a(first);
        QFile b(second);
        ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        static const QRegularExpression uuid(
            QStringLiteral("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}"));
        EXPECT_EQ(QString::fromUtf8(a.readAll()).replace(uuid, "<uuid>"),
                  QString::fromUtf8(b.readAll()).replace(uuid, "<uuid>"));
    }
}

} // namespace
