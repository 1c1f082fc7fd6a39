// The KiCad writer's check of its own layout: a file that would join two of the model's nets or
// split one is refused with the nets and the point, and nothing is written.
#include "helpers_kicad.h"

#include "io/kicadexportcheck.h"
#include "io/kicadexportlayout.h"
#include "io/schematicformat.h"
#include "model/project.h"
#include "symbolbuilders.h"
#include "symbols/symbollibrary.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

// Two resistors side by side, each end on a net of its own drawn with a wire: A and B above,
// C and D below.
Project twoResistors(const SymbolLibrary& library)
{
    Project sheet;
    sheet.components.append(placedComponent(library, "Device:R", "R1", {1016, 1016}, 0, false, "resistor"));
    sheet.components.append(placedComponent(library, "Device:R", "R2", {1524, 1016}, 0, false, "resistor"));
    const QPointF r1a = pinPoint(sheet, "R1", "1");
    const QPointF r2a = pinPoint(sheet, "R2", "1");
    const QPointF r1b = pinPoint(sheet, "R1", "2");
    const QPointF r2b = pinPoint(sheet, "R2", "2");
    addNet(sheet, "A", {{"R1", "1"}}, {{r1a, r1a - QPointF(0, 127)}});
    addNet(sheet, "B", {{"R2", "1"}}, {{r2a, r2a - QPointF(0, 127)}});
    addNet(sheet, "C", {{"R1", "2"}, {"R2", "2"}}, {{r1b, r1b + QPointF(0, 127), r2b + QPointF(0, 127), r2b}});
    return sheet;
}

TEST(KicadExportCheck, LayoutsThatConnectOtherwiseAreNamed)
{
    SymbolLibrary library;
    ASSERT_TRUE(loadShippedLibrary(library));
    const Project sheet = twoResistors(library);
    const KicadExportLayout good = layoutKicadExport(sheet, &library);
    ASSERT_EQ(kicadConnectivityFault(sheet, good), QString());

    const auto netDrawing = [&](KicadExportLayout& layout, const char* name) -> KicadNetDrawing& {
        return layout.nets[sheet.indexOfNet(QString::fromUtf8(name))];
    };
    const struct
    {
        const char* label;
        std::function<void(KicadExportLayout&)> change;
        QStringList named;         // what the message must hold
        std::optional<QPointF> at; // where it must say, scene units
    } cases[] = {
        {"a wire of A drawn to B's wire end",
         [&](KicadExportLayout& l) {
             QList<FilePoint>& line = netDrawing(l, "A").polylines.first();
             line.append(netDrawing(l, "B").polylines.first().last());
         },
         {"net \"A\"", "net \"B\"", "would join", "mm"},
         pinPoint(sheet, "R2", "1") - QPointF(0, 127)},
        {"a wire end of A on the middle of C's wire",
         [&](KicadExportLayout& l) {
             const QList<FilePoint>& c = netDrawing(l, "C").polylines.first();
             const FilePoint middle{(c.at(1).x + c.at(2).x) / 2, c.at(1).y};
             netDrawing(l, "A").polylines.first().append(middle);
         },
         {"net \"A\"", "net \"C\"", "would join"},
         {}},
        {"labels of one text on two nets",
         [&](KicadExportLayout& l) {
             netDrawing(l, "A").labelName = QStringLiteral("X");
             netDrawing(l, "A").labels.append({netDrawing(l, "A").polylines.first().last(), false, false, "X"});
             netDrawing(l, "B").labelName = QStringLiteral("X");
             netDrawing(l, "B").labels.append({netDrawing(l, "B").polylines.first().last(), false, false, "X"});
         },
         {"net \"A\"", "net \"B\"", "would join"},
         {}},
        {"C's wire taken away",
         [&](KicadExportLayout& l) { netDrawing(l, "C").polylines.clear(); },
         {"net \"C\"", "would fall apart", "R1.2", "R2.2"},
         pinPoint(sheet, "R2", "2")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        KicadExportLayout layout = good;
        c.change(layout);
        const QString fault = kicadConnectivityFault(sheet, layout);
        for (const QString& part : c.named)
            EXPECT_TRUE(fault.contains(part)) << fault.toStdString() << " lacks " << part.toStdString();
        // The spot, as the status bar shows the cursor, for the window to show it.
        const std::optional<KicadConnectivityFault> found = findKicadConnectivityFault(sheet, layout);
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(found->message, fault);
        const QString shown =
            QStringLiteral("X: %1, Y: %2").arg(found->at.x(), 0, 'f', 1).arg(found->at.y(), 0, 'f', 1);
        EXPECT_TRUE(fault.contains(shown)) << fault.toStdString() << " lacks " << shown.toStdString();
        if (c.at) {
            EXPECT_NEAR(found->at.x(), c.at->x(), 0.5);
            EXPECT_NEAR(found->at.y(), c.at->y(), 0.5);
        }
    }
}

// Two parts on one spot join their pins whatever is drawn: the writer refuses and writes nothing.
TEST(KicadExportCheck, TheWriterRefusesAndWritesNothing)
{
    SymbolLibrary library;
    ASSERT_TRUE(loadShippedLibrary(library));
    Project sheet = twoResistors(library);
    Component stacked = placedComponent(library, "Device:R", "R3", {1016, 1016}, 0, false, "resistor");
    sheet.components.append(stacked);
    addNet(sheet, "D", {{"R3", "1"}});
    QTemporaryDir dir;
    QString error;
    EXPECT_TRUE(exportKicadSchematic(sheet, library, dir.path(), &error).isEmpty());
    EXPECT_TRUE(error.contains("would join")) << error.toStdString();
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

// Power ports of one name on no net are one net in the file, as their name says.
TEST(KicadExportCheck, PortsOfOneNameOnNoNetAreOneNet)
{
    SymbolLibrary library;
    ASSERT_TRUE(loadShippedLibrary(library));
    Project sheet = twoResistors(library);
    for (const double x : {762.0, 2032.0}) {
        Component port = placedComponent(library, "Device:GND", "", {x, 508}, 0, false, "gnd");
        port.value = QStringLiteral("GND");
        sheet.components.append(port);
    }
    QTemporaryDir dir;
    QString error;
    EXPECT_FALSE(exportKicadSchematic(sheet, library, dir.path(), &error).isEmpty()) << error.toStdString();
}

// A sheet made before a part's stacked pins were one net (its pad on a net of its own, or both
// on none): the writers join them, as KiCad does, and say so instead of refusing.
TEST(KicadExportCheck, APartsStackedPinsApartAreJoinedAndSaid)
{
    SymbolLibrary library;
    SymbolDef ldo;
    ldo.libId = QStringLiteral("Custom:LDO_EP");
    ldo.name = QStringLiteral("LDO_EP");
    ldo.pins = {makeSymbolPin("1", "IN", -7.62, 0), makeSymbolPin("2", "GND", 0, -7.62, 90),
                makeSymbolPin("3", "OUT", 7.62, 0, 180), makeSymbolPin("4", "EP", 0, -7.62, 90)};
    library.insert(ldo.libId, ldo);
    struct Case
    {
        const char* what;
        bool padOnNet;
        const char* said;
    };
    const Case cases[] = {
        {"ground wired, pad on a net of its own", true,
         "U1 pins 2, 4 stand at one point: nets GND, Net-(U1-4) are one"},
        {"neither on a net", false, "U1 pins 2, 4 stand at one point: one node"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Project sheet;
        sheet.components.append(placedComponent(library, ldo.libId, "U1", {1016, 1016}, 0, false));
        const QPointF ground = pinPoint(sheet, "U1", "2");
        if (c.padOnNet) {
            addNet(sheet, "GND", {{"U1", "2"}}, {{ground, ground + QPointF(0, 127)}}).userNamed = true;
            addNet(sheet, "Net-(U1-4)", {{"U1", "4"}});
        }
        EXPECT_FALSE(kicadExportFault(sheet, &library).has_value());
        QTemporaryDir dir;
        QString error;
        QString changes;
        const SchematicWriter* writer = schematicWriterFor(QStringLiteral("kicad"));
        ASSERT_NE(writer, nullptr);
        ASSERT_TRUE(writer->write(sheet, &library, nullptr, dir.path(), QStringLiteral("ldo"), &error, &changes))
            << error.toStdString();
        EXPECT_TRUE(changes.split(QLatin1Char('\n')).contains(QString::fromUtf8(c.said))) << changes.toStdString();
        const Partition file = kicadFilePartition(readKicadFileView(dir.filePath(QStringLiteral("ldo.kicad_sch"))));
        EXPECT_TRUE(file.contains(QStringList({"U1/2", "U1/4"})));
        EXPECT_TRUE(file.contains(QStringList({"U1/1"})));
        EXPECT_TRUE(file.contains(QStringList({"U1/3"})));
        // The sheet itself is as it was: the writer joined its own copy.
        EXPECT_EQ(sheet.nets.size(), c.padOnNet ? 2 : 0);
    }
}

} // namespace
