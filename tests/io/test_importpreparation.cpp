// What an import set goes through before it lands: collision renaming against a target, the
// grid for parts without pins, power references unique across the project, and the part store
// seeded from the import's BOM.
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

#include "helpers_kicad.h"
#include "io/importpreparation.h"
#include "model/partkeys.h"
#include "model/project.h"
#include "symbols/custompartstore.h"
#include "symbols/symbollibrary.h"

namespace {

Component named(const QString& refdes, const QString& cls, const QStringList& pinNets = {})
{
    Component c;
    c.refdes = refdes;
    c.cls = cls;
    for (int k = 0; k < pinNets.size(); ++k) {
        ComponentPin pin;
        pin.number = QString::number(k + 1);
        pin.net = pinNets.at(k);
        c.pins.append(pin);
    }
    return c;
}

Net netOf(const QString& name, const QList<QPair<QString, QString>>& pins)
{
    Net n;
    n.name = name;
    n.pins = pins;
    return n;
}

TEST(MergeProjectInto, TakenReferencesAndNetNamesAreRenamedPowerNamesKept)
{
    Project target;
    target.components = {named("R1", "resistor"), named("R2", "resistor"), named("U1", "ic")};
    for (const char* name : {"GND", "+3V3", "AGND", "SDA", "SDA_imp", "SCL"})
        target.nets.append(netOf(QString::fromLatin1(name), {}));

    Project incoming;
    incoming.components = {named("R1", "resistor", {"SDA", "GND"}), named("U1", "ic", {"SCL", "+3V3"}),
                           named("C1", "capacitor", {"AGND", "NEW"})};
    incoming.nets = {netOf("SDA", {{"R1", "1"}}),  netOf("GND", {{"R1", "2"}}),  netOf("SCL", {{"U1", "1"}}),
                     netOf("+3V3", {{"U1", "2"}}), netOf("AGND", {{"C1", "1"}}), netOf("NEW", {{"C1", "2"}})};
    mergeProjectInto(target, incoming);

    EXPECT_EQ(incoming.components.at(0).refdes, QStringLiteral("R3"));
    EXPECT_EQ(incoming.components.at(1).refdes, QStringLiteral("U2"));
    EXPECT_EQ(incoming.components.at(2).refdes, QStringLiteral("C1"));
    QStringList names;
    for (const Net& n : incoming.nets)
        names << n.name;
    EXPECT_EQ(names, (QStringList{"SDA_imp2", "GND", "SCL_imp", "+3V3", "AGND", "NEW"}));
    EXPECT_EQ(incoming.nets.at(0).pins, (QList<QPair<QString, QString>>{{"R3", "1"}}));
    EXPECT_EQ(incoming.components.at(0).pins.at(0).net, QStringLiteral("SDA_imp2"));
    EXPECT_EQ(incoming.components.at(1).pins.at(0).net, QStringLiteral("SCL_imp"));
}

TEST(MergeProjectInto, ReferenceWithoutAClassPrefixGetsANumberedSuffix)
{
    Project target;
    target.components = {named("X1", "mystery"), named("X1_2", "mystery")};
    Project incoming;
    incoming.components = {named("X1", "mystery")};
    mergeProjectInto(target, incoming);
    EXPECT_EQ(incoming.components.at(0).refdes, QStringLiteral("X1_3"));
}

TEST(PowerNetNames, Table)
{
    const std::pair<const char*, bool> cases[] = {
        {"GND", true}, {" agnd ", true}, {"vcc", true}, {"VDD", true},  {"VSS", true},  {"VEE", true},
        {"+5V", true}, {"-12V", true},   {"", false},   {"SDA", false}, {"VIN", false}, {"GNDX", false},
    };
    for (const auto& [name, power] : cases)
        EXPECT_EQ(isPowerNetName(QString::fromLatin1(name)), power) << name;
}

TEST(LayoutUnplacedComponents, GridOfCellsAndPinsFromTheSymbol)
{
    SymbolLibrary library;
    ASSERT_TRUE(loadShippedLibrary(library));
    for (const int count : {4, 10}) {
        Project set;
        for (int i = 0; i < count; ++i) {
            Component c = named(QStringLiteral("R%1").arg(i + 1), "resistor");
            c.symbolRef = QStringLiteral("Device:R");
            set.components.append(c);
        }
        Component wired = placedComponent(library, "Device:R", "R99", QPointF(0, 0), 0, false, "resistor");
        set.components.append(wired);
        layoutUnplacedComponents(set, &library);
        // Packed in reading order on the 1.27 mm grid (scene units are 0.1 mm) inside the page's
        // frame, no two symbols on top of each other.
        const QRectF area = placementArea(QStringLiteral("A4"));
        const auto onGrid = [](double v) { return std::abs(v / 12.7 - std::round(v / 12.7)) < 1e-6; };
        for (int i = 0; i < count; ++i) {
            const Component& c = set.components.at(i);
            EXPECT_TRUE(onGrid(c.xy.x()) && onGrid(c.xy.y())) << count << " #" << i;
            const QRectF bounds = componentSceneBounds(c, &library);
            EXPECT_TRUE(area.contains(bounds)) << count << " #" << i;
            ASSERT_EQ(c.pins.size(), 2);
            EXPECT_NE(c.pins.at(0).wireXy, c.pins.at(1).wireXy);
            for (const ComponentPin& pin : c.pins)
                EXPECT_TRUE(onGrid(pin.wireXy.x()) && onGrid(pin.wireXy.y())) << count << " #" << i;
            if (i > 0) {
                const Component& before = set.components.at(i - 1);
                EXPECT_TRUE(c.xy.y() > before.xy.y() || (c.xy.y() == before.xy.y() && c.xy.x() > before.xy.x()))
                    << count << " #" << i;
                for (int j = 0; j < i; ++j)
                    EXPECT_FALSE(bounds.intersects(componentSceneBounds(set.components.at(j), &library))) << i << j;
            }
        }
        EXPECT_EQ(set.components.last().xy, QPointF(0, 0)) << "a part with pins stays";
        EXPECT_EQ(set.components.last().pins.at(0).wireXy, wired.pins.at(0).wireXy);
    }
}

// Parts laid out on a page stay inside its frame: an A4 page that cannot hold them gives way to
// A3, a sheet's own drawing keeps its place above them, and what still cannot fit is counted.
TEST(PackOntoPage, PartsStayInsideTheFrameOrAreCounted)
{
    SymbolLibrary library;
    ASSERT_TRUE(loadShippedLibrary(library));
    const struct
    {
        const char* name;
        int resistors;
        const char* page;
        QRectF occupied; // scene units; null for an empty sheet
        const char* packedFor;
        bool allInside;
    } cases[] = {
        {"a few on an empty A4 sheet", 10, "A4", QRectF(), "A4", true},
        {"more than A4 holds", 90, "A4", QRectF(), "A3", true},
        {"a few below a drawing that fills half the page", 10, "A4", QRectF(300, 300, 2000, 700), "A4", true},
        {"a few below a drawing that fills the A4 frame", 10, "A4", QRectF(254, 254, 2400, 1500), "A3", true},
        {"an A3 page keeps its size", 10, "A3", QRectF(), "A3", true},
        {"more than A3 holds", 400, "A4", QRectF(), "A3", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Project set;
        QList<int> indexes;
        for (int i = 0; i < c.resistors; ++i) {
            Component r = named(QStringLiteral("R%1").arg(i + 1), "resistor");
            r.symbolRef = QStringLiteral("Device:R");
            set.components.append(r);
            indexes.append(i);
        }
        layoutUnplacedComponents(set, &library, placementArea(QString::fromLatin1(c.page)));
        const PagePacking packing = packOntoPage(set, indexes, &library, QString::fromLatin1(c.page), c.occupied);
        EXPECT_EQ(packing.pageSize, QString::fromLatin1(c.packedFor));
        const QRectF frame = QString::fromLatin1(c.packedFor) == QLatin1String("A3") ? QRectF(0, 0, 4200, 2970)
                                                                                     : QRectF(0, 0, 2970, 2100);
        int outside = 0;
        for (const Component& r : std::as_const(set.components)) {
            const QRectF bounds = componentSceneBounds(r, &library);
            if (!frame.contains(bounds))
                ++outside;
            EXPECT_FALSE(!c.occupied.isNull() && bounds.intersects(c.occupied)) << r.refdes.toStdString();
            // The pins went with their part.
            ASSERT_EQ(r.pins.size(), 2);
            for (const ComponentPin& pin : r.pins)
                EXPECT_TRUE(bounds.adjusted(-1, -1, 1, 1).contains(pin.wireXy)) << r.refdes.toStdString();
        }
        EXPECT_EQ(packing.outside, outside);
        EXPECT_EQ(outside == 0, c.allInside) << outside;
        EXPECT_EQ(partsOutsidePage(set, indexes, &library, packing.pageSize), outside);
    }
}

// Power references are unique across the whole project; each renamed port's own net entries
// follow it, even when two ports came in with one reference on different nets.
TEST(PrepareImportedProject, PowerReferencesRenumberedAndOnlyTheirOwnNetsFollow)
{
    SymbolLibrary library;
    ASSERT_TRUE(loadShippedLibrary(library));
    Project open;
    SheetEntry other;
    other.components = {named("#PWR1", "gnd")};
    open.sheets.append(other);
    open.components = {named("#PWR2", "gnd"), named("R1", "resistor")};

    Project set;
    for (const auto& [net, ref] : {std::pair("GND", "#PWR?"), std::pair("AGND", "#PWR?"), std::pair("GND", "#PWR1")}) {
        Component c = named(QString::fromLatin1(ref), "gnd", {QString::fromLatin1(net)});
        c.symbolRef = QStringLiteral("Device:GND");
        c.ownMpn = QStringLiteral("SOMETHING");
        set.components.append(c);
    }
    set.nets = {netOf("GND", {{"#PWR?", "1"}, {"#PWR1", "1"}}), netOf("AGND", {{"#PWR?", "1"}})};
    prepareImportedProject(open, set, &library);

    QStringList refs;
    for (const Component& c : set.components) {
        refs << c.refdes;
        EXPECT_TRUE(c.ownMpn.isEmpty());
        EXPECT_FALSE(c.showRefdes);
    }
    EXPECT_EQ(refs, (QStringList{"#PWR3", "#PWR4", "#PWR5"}));
    EXPECT_EQ(set.nets.at(0).pins, (QList<QPair<QString, QString>>{{"#PWR3", "1"}, {"#PWR5", "1"}}));
    EXPECT_EQ(set.nets.at(1).pins, (QList<QPair<QString, QString>>{{"#PWR4", "1"}}));

    // A file this program wrote comes back numbered as it went out: a port that already has the
    // free reference keeps it, and the next port does not take it too.
    Project written;
    for (const auto& [net, ref] : {std::pair("GND", "#PWR1"), std::pair("VCC", "#PWR2"), std::pair("GND", "#PWR3")}) {
        Component c = named(QString::fromLatin1(ref), "gnd", {QString::fromLatin1(net)});
        c.symbolRef = QStringLiteral("Device:GND");
        written.components.append(c);
    }
    written.nets = {netOf("GND", {{"#PWR1", "1"}, {"#PWR3", "1"}}), netOf("VCC", {{"#PWR2", "1"}})};
    prepareImportedProject(Project(), written, &library);
    refs.clear();
    for (const Component& c : written.components)
        refs << c.refdes;
    EXPECT_EQ(refs, (QStringList{"#PWR1", "#PWR2", "#PWR3"}));
    EXPECT_EQ(written.nets.at(1).pins, (QList<QPair<QString, QString>>{{"#PWR2", "1"}}));
}

// Parts not yet annotated ("R?") and parts that repeat another's reference get references of
// their own; the units of one part keep theirs, power ports keep theirs, and each net lists the
// pins it held.
TEST(AnnotateReferences, EveryPartGetsAReferenceOfItsOwn)
{
    Project set;
    const auto part = [](const QString& reference, const QString& cls, const QString& symbol, int unit,
                         const QStringList& nets) {
        Component c = named(reference, cls, nets);
        c.symbolRef = symbol;
        c.unit = unit;
        return c;
    };
    set.components = {
        part("R?", "resistor", "Device:R", 1, {"A", "B"}),
        part("R?", "resistor", "Device:R", 1, {"C", "D"}),
        part("R2", "resistor", "Device:R", 1, {"A", "E"}),
        part("R2", "resistor", "Device:R", 1, {"F", "D"}),
        part("U1", "ic", "Lib:Dual", 1, {"A"}),
        part("U1", "ic", "Lib:Dual", 2, {"C"}),
        part("U1", "ic", "Lib:Dual", 1, {"E"}),
        part("U?", "ic", "Lib:Dual", 2, {"F"}),
        part("#PWR?", "gnd", "power:GND", 1, {"B"}),
        part("#PWR?", "gnd", "power:GND", 1, {"D"}),
    };
    set.nets = {netOf("A", {{"R?", "1"}, {"R2", "1"}, {"U1", "1"}}),
                netOf("B", {{"R?", "2"}, {"#PWR?", "1"}}),
                netOf("C", {{"R?", "1"}, {"U1", "1"}}),
                netOf("D", {{"R?", "2"}, {"R2", "2"}, {"#PWR?", "1"}}),
                netOf("E", {{"R2", "2"}, {"U1", "1"}}),
                netOf("F", {{"R2", "1"}, {"U?", "1"}})};
    const QStringList changes = annotateReferences(set);

    QStringList references;
    for (const Component& c : set.components)
        references << c.refdes;
    EXPECT_EQ(references, (QStringList{"R1", "R3", "R2", "R4", "U1", "U1", "U2", "U3", "#PWR?", "#PWR?"}));
    EXPECT_EQ(changes, (QStringList{"R? \u2192 R1", "R? \u2192 R3", "R2 \u2192 R4", "U1 \u2192 U2", "U? \u2192 U3"}));
    // Each net names the pins it held, by the references they now have.
    const QList<QList<QPair<QString, QString>>> pins = {
        {{"R1", "1"}, {"R2", "1"}, {"U1", "1"}},    {{"R1", "2"}, {"#PWR?", "1"}}, {{"R3", "1"}, {"U1", "1"}},
        {{"R3", "2"}, {"R4", "2"}, {"#PWR?", "1"}}, {{"R2", "2"}, {"U2", "1"}},    {{"R4", "1"}, {"U3", "1"}}};
    for (int n = 0; n < set.nets.size(); ++n)
        EXPECT_EQ(set.nets.at(n).pins, pins.at(n)) << set.nets.at(n).name.toStdString();
    // Nothing left to annotate: a second pass changes nothing.
    EXPECT_TRUE(annotateReferences(set).isEmpty());
}

TEST(SeedPartsFromImport, OwnPartsSeededStockPassivesNot)
{
    QTemporaryDir dir;
    CustomPartStore store;
    ASSERT_TRUE(store.setDirectory(dir.path()));
    Project set;
    Component custom = named("U1", "ic");
    custom.symbolRef = QStringLiteral("Vendor:LM358");
    custom.value = QStringLiteral("LM358");
    custom.ownMpn = QStringLiteral("LM358");
    // A symbol's name is no part number, even where the value repeats it.
    Component symbolOnly = named("U2", "ic");
    symbolOnly.symbolRef = QStringLiteral("Vendor:TL074");
    symbolOnly.value = QStringLiteral("TL074");
    Component stock = named("R1", "resistor");
    stock.symbolRef = QStringLiteral("Device:R");
    stock.value = QStringLiteral("10k");
    Component ground = named("#PWR1", "gnd");
    ground.symbolRef = QStringLiteral("Device:GND");
    ground.value = QStringLiteral("GND");
    set.components = {custom, symbolOnly, stock, ground};
    BomMeta meta;
    meta.footprint = QStringLiteral("Package_SO:SOIC-8");
    meta.storageLibrary = QStringLiteral("mine");
    set.bomMeta.insert(QStringLiteral("ic|LM358"), meta);
    set.bomMeta.insert(QStringLiteral("ic|TL074"), meta);

    EXPECT_EQ(seedPartsFromImport(set, store), 1);
    EXPECT_EQ(store.mpns(), QStringList{QStringLiteral("LM358")});
    const CustomPart part = store.get(QStringLiteral("LM358"));
    EXPECT_EQ(part.value, QStringLiteral("LM358"));
    EXPECT_EQ(part.footprint, QStringLiteral("Package_SO:SOIC-8"));
    EXPECT_EQ(part.storageLibrary, QStringLiteral("mine"));
    EXPECT_EQ(part.symbolLibId, QStringLiteral("Vendor:LM358"));
}

// Only a part number the file gives names a stored part: a jumper without one is none. And parts
// of one MPN that say different things (connectors "IN" and "CONN_2" with one footprint, two
// CONN_3 with two footprints) give the stored part only what they agree on, or binding would
// give one part's value or footprint to the other.
TEST(SeedPartsFromImport, WhatPartsOfOneSymbolDisagreeOnIsNotSeeded)
{
    QTemporaryDir dir;
    CustomPartStore store;
    ASSERT_TRUE(store.setDirectory(dir.path()));
    Project set;
    const struct
    {
        const char* reference;
        const char* symbol;
        const char* value;
        const char* mpn;
        const char* footprint;
    } parts[] = {
        {"P1", "Vendor:CONN_2", "IN", "CONN_2", "Altech_AK300"},
        {"P4", "Vendor:CONN_2", "CONN_2", "CONN_2", "Altech_AK300"},
        {"K1", "Vendor:CONN_3", "CONN_3", "CONN_3", "PinHeader"},
        {"P2", "Vendor:CONN_3", "CONN_3", "CONN_3", "TerminalBlock"},
        {"U1", "Vendor:LM358", "LM358", "LM358", "SOIC-8"},
        {"U2", "Vendor:LM358", "LM358", "LM358", "SOIC-8"},
        {"JP1", "Vendor:JUMPER", "JUMPER", "", "PinHeader"},
    };
    for (int i = 0; i < int(std::size(parts)); ++i) {
        Component c = named(QString::fromLatin1(parts[i].reference), "ic");
        c.symbolRef = QString::fromLatin1(parts[i].symbol);
        c.value = QString::fromLatin1(parts[i].value);
        c.ownMpn = QString::fromLatin1(parts[i].mpn);
        c.detIndex = i;
        BomMeta meta;
        meta.footprint = QString::fromLatin1(parts[i].footprint);
        set.components.append(c);
        setImportEntry(set, c, meta);
    }
    EXPECT_EQ(seedPartsFromImport(set, store), 3);
    EXPECT_FALSE(store.contains(QStringLiteral("JUMPER")));
    const struct
    {
        const char* mpn;
        const char* value;
        const char* footprint;
    } expected[] = {{"CONN_2", "", "Altech_AK300"}, {"CONN_3", "CONN_3", ""}, {"LM358", "LM358", "SOIC-8"}};
    for (const auto& e : expected) {
        const CustomPart part = store.get(QString::fromLatin1(e.mpn));
        EXPECT_EQ(part.value, QString::fromLatin1(e.value)) << e.mpn;
        EXPECT_EQ(part.footprint, QString::fromLatin1(e.footprint)) << e.mpn;
    }
}

// A drawing anywhere (LTspice puts its origin mid-sheet) moves onto the page by whole grid
// steps, every point alike.
TEST(MoveDrawingTo, EverythingMovesByOneGridMultiple)
{
    Project p;
    Component c = named("R1", "resistor", {"A"});
    c.xy = QPointF(-384, -64);
    c.pins[0].wireXy = QPointF(-384, -128);
    c.pins[0].x = -384;
    c.pins[0].y = -128;
    p.components = {c};
    Net a = netOf("A", {{"R1", "1"}});
    a.segments = {{{-384, -128}, {-500, -128}}};
    p.nets = {a};
    TextAnnotation note;
    note.x = -10;
    note.y = -10;
    p.textAnnotations = {note};
    moveDrawingTo(p, QPointF(254, 254));
    const QPointF shift = p.components.at(0).xy - QPointF(-384, -64);
    EXPECT_NEAR(std::remainder(shift.x(), 12.7), 0.0, 1e-9);
    EXPECT_NEAR(std::remainder(shift.y(), 12.7), 0.0, 1e-9);
    EXPECT_NEAR(p.nets.at(0).segments.at(0).at(1).x(), 254.0, 12.7 / 2);
    EXPECT_NEAR(p.nets.at(0).segments.at(0).at(0).y(), 254.0, 12.7 / 2);
    EXPECT_EQ(p.components.at(0).pins.at(0).wireXy, QPointF(-384, -128) + shift);
    EXPECT_EQ(p.nets.at(0).segments.at(0).at(0), QPointF(-384, -128) + shift);
    EXPECT_DOUBLE_EQ(p.textAnnotations.at(0).x, -10 + shift.x());
}

} // namespace
