#include <QTemporaryDir>
#include <QUndoStack>

#include <gtest/gtest.h>

#include "canvas/placecomponentcmd.h"
#include "canvas/renamenetcmd.h"
#include "helpers_canvas.h"
#include "helpers_commands.h"
#include "model/partkeys.h"
#include "symbolbuilders.h"
#include "symbols/custompartstore.h"
#include "symbols/symboldef.h"

// Placing a component from a library symbol.

using namespace cmdtest;

namespace {

SymbolPin symPin(const char* number, const char* name, double x, double y, int angle = 0, double length = 2.54)
{
    return makeSymbolPin(QString::fromUtf8(number), QString::fromUtf8(name), x, y, angle, length);
}

void setProperty(SymbolDef& s, const char* name, const char* value)
{
    SymbolProperty prop;
    prop.name = QString::fromUtf8(name);
    prop.value = QString::fromUtf8(value);
    s.properties.insert(prop.name, prop);
}

// A dual op-amp: two units of three pins each.
SymbolDef dualOpAmp()
{
    SymbolDef s;
    s.libId = QStringLiteral("Amplifier_Operational:LM358");
    s.name = QStringLiteral("LM358");
    s.unitCount = 2;
    SymbolUnit a;
    a.unit = 1;
    a.primitives = {rectanglePrimitive(-5, -5, 5, 5)};
    a.pins = {symPin("1", "~", 7.62, 0), symPin("2", "-", -7.62, -2.54), symPin("3", "+", -7.62, 2.54)};
    SymbolUnit b = a;
    b.unit = 2;
    b.pins = {symPin("7", "~", 7.62, 0), symPin("6", "-", -7.62, -2.54), symPin("5", "+", -7.62, 2.54)};
    s.units = {a, b};
    s.pins = a.pins;
    s.primitives = a.primitives;
    setProperty(s, "Reference", "U");
    setProperty(s, "Value", "LM358");
    return s;
}

// KiCad's ground port: one power input, its name the net's.
SymbolDef groundPort()
{
    SymbolDef s;
    s.libId = QStringLiteral("power:GND");
    s.name = QStringLiteral("GND");
    s.power = true;
    s.pins = {makeSymbolPin(QStringLiteral("1"), QStringLiteral("GND"), 0, 0, 270, 0, PinType::PowerIn)};
    setProperty(s, "Reference", "#PWR");
    setProperty(s, "Value", "GND");
    return s;
}

SymbolDef resistor()
{
    SymbolDef s;
    s.libId = QStringLiteral("Device:R");
    s.name = QStringLiteral("R");
    s.primitives = {rectanglePrimitive(-1, -2.5, 1, 2.5)};
    s.pins = {symPin("1", "~", 0, 3.81, 270, 1.31), symPin("2", "~", 0, -3.81, 90, 1.31)};
    setProperty(s, "Reference", "R");
    setProperty(s, "Value", "R");
    setProperty(s, "MPN", "r");
    setProperty(s, "Datasheet", "~");
    setProperty(s, "Footprint", " Resistor_SMD:R_0603 ");
    return s;
}

SymbolDef namedPins()
{
    SymbolDef s;
    s.libId = QStringLiteral("Custom:AMP1");
    s.name = QStringLiteral("AMP1");
    s.pins = {symPin("1", "IN+", -5, 0), symPin("2", "1", 5, 0), symPin("3", "~", 0, 5)};
    setProperty(s, "Reference", "U");
    return s;
}

} // namespace

// Three placements of a dual op-amp fill U1's two units, then start U2.
TEST(PlaceComponentCmd, DualOpAmpFillsUnitsBeforeANewReference)
{
    Project p;
    const SymbolDef amp = dualOpAmp();
    QUndoStack stack;
    struct Expect
    {
        const char* refdes;
        int unit;
        const char* text;
    };
    const Expect expected[] = {
        {"U1", 1, "Place U1 (Amplifier_Operational:LM358)"},
        {"U1", 2, "Place U1 (Amplifier_Operational:LM358 unit B)"},
        {"U2", 1, "Place U2 (Amplifier_Operational:LM358)"},
    };
    for (const Expect& e : expected) {
        auto* cmd = new PlaceComponentCmd(&p, &amp, amp.libId, {1000, 1000}, 0, false, 0);
        EXPECT_EQ(cmd->text(), e.text);
        stack.push(cmd);
        const Component& c = p.components.last();
        EXPECT_EQ(c.refdes, e.refdes);
        EXPECT_EQ(c.unit, e.unit);
        ASSERT_EQ(c.pins.size(), 3);
        EXPECT_EQ(c.pins[0].number, e.unit == 2 ? "7" : "1");
    }

    // Unit 2 asked for: U1 has it already, U2 does not.
    auto* cmd = new PlaceComponentCmd(&p, &amp, amp.libId, {0, 0}, 0, false, 2);
    stack.push(cmd);
    EXPECT_EQ(p.components.last().refdes, "U2");
    EXPECT_EQ(p.components.last().unit, 2);
}

// A pin that both units of a part carry (a shared supply pin) is one pad: the second unit's pin
// is on the first unit's net, and no second net of that name appears.
TEST(PlaceComponentCmd, UnitsShareThePadTheyBothHave)
{
    SymbolDef amp = dualOpAmp();
    amp.units[0].pins.append(symPin("4", "V-", 0, -5));
    amp.units[1].pins.append(symPin("4", "V-", 0, -5));
    amp.pins = amp.units[0].pins;
    Project p;
    QUndoStack stack;
    stack.push(new PlaceComponentCmd(&p, &amp, amp.libId, {0, 0}, 0, false, 0));
    const Project afterFirst = p;
    stack.push(new PlaceComponentCmd(&p, &amp, amp.libId, {500, 0}, 0, false, 0));
    ASSERT_EQ(p.components.size(), 2);
    EXPECT_EQ(p.components[1].unit, 2);
    EXPECT_EQ(p.components[1].pins.last().net, "Net-(U1-4)");
    EXPECT_EQ(p.nets.size(), 7); // 1, 2, 3, 4 of unit A; 7, 6, 5 of unit B
    EXPECT_LT(p.indexOfNet(QStringLiteral("Net-(U1-4)_2")), 0);
    stack.undo();
    expectSameDocument(p, afterFirst);
}

TEST(PlaceComponentCmd, SymbolTextsAndGeometry)
{
    Project p;
    const SymbolDef r = resistor();
    PlaceComponentCmd cmd(&p, &r, r.libId, {100, 200}, -90, false, 0);
    const Component& c = cmd.component();
    EXPECT_EQ(c.refdes, "R1");
    EXPECT_EQ(c.cls, "resistor");
    EXPECT_EQ(c.rotation, 270);
    // "R" as value and "r" as MPN only repeat the symbol name: the value waits for a stored
    // part's; "~" is no datasheet.
    EXPECT_EQ(c.value, "");
    EXPECT_TRUE(c.valueNull);
    EXPECT_TRUE(c.userAdded);
    EXPECT_EQ(c.detIndex, -1);
    // Box: 2 x 7.62 mm of pins and body, unturned, centred on the position.
    EXPECT_EQ(c.rawBbox, QRectF(90, 200 - 38.1, 20, 76.2));
    // Pin 1 at (0, 3.81) mm: up on screen, then turned 270 degrees.
    ASSERT_EQ(c.pins.size(), 2);
    EXPECT_NEAR(c.pins[0].wireXy.x(), 100 - 38.1, 1e-9);
    EXPECT_NEAR(c.pins[0].wireXy.y(), 200, 1e-9);
    EXPECT_EQ(c.pins[0].x, 0.0);
    EXPECT_EQ(c.pins[0].y, 3.81);
    EXPECT_EQ(c.pins[0].edge, PinEdge::None);

    cmd.redo();
    // No stored part gives a value: the model holds the symbol's, as the sheet shows it.
    EXPECT_EQ(p.components[0].value, "R");
    EXPECT_FALSE(p.components[0].valueNull);
    // No part store holds "R": the part number is the per-instance stock key, and the symbol's
    // texts are under it, where the panels and the export read them.
    EXPECT_EQ(p.components[0].ownMpn, "R-R1");
    EXPECT_EQ(componentBomKey(p.components[0]), "R-R1");
    const BomMeta meta = p.bomMeta.value(QStringLiteral("R-R1"));
    EXPECT_EQ(meta.footprint, "Resistor_SMD:R_0603");
    EXPECT_EQ(meta.mpn, "");
    EXPECT_EQ(meta.datasheet, "");
    EXPECT_FALSE(p.bomMeta.contains(QStringLiteral("resistor|")));
    // The grouped BOM's line for the value learns the footprint it lacked.
    EXPECT_EQ(p.bomMeta.value(QStringLiteral("resistor|R")).footprint, "Resistor_SMD:R_0603");

    struct Turn
    {
        int in;
        int out;
    };
    for (const Turn t : {Turn{450, 90}, Turn{-90, 270}, Turn{720, 0}, Turn{-450, 270}})
        EXPECT_EQ(PlaceComponentCmd(&p, &r, r.libId, {}, t.in, false, 0).component().rotation, t.out) << t.in;

    const PlaceComponentCmd orphan(nullptr, &r, r.libId, {}, 0, false, 0);
    EXPECT_EQ(orphan.text(), "Place (no refdes) (Device:R)");
}

// A free pin's net is named after the part and the pin, never after the pin's name: a pin named
// IN+ (or GND) on an unconnected part is not on the net of that name.
TEST(PlaceComponentCmd, EveryFreePinGetsANetOfItsOwn)
{
    struct Case
    {
        QStringList existing;
        const char* expectFirst;
    };
    const Case cases[] = {
        {{}, "Net-(U1-1)"},
        {{"IN+"}, "Net-(U1-1)"},
        // A net left behind by a deleted U1 is another net: the name takes a suffix.
        {{"Net-(U1-1)"}, "Net-(U1-1)_2"},
        {{"Net-(U1-1)", "Net-(U1-1)_2"}, "Net-(U1-1)_3"},
    };
    const SymbolDef s = namedPins();
    for (const Case& tc : cases) {
        Project p;
        for (const QString& n : tc.existing)
            p.nets.append(makeNet(n, {}));
        const Project before = p;
        QUndoStack stack;
        auto* cmd = new PlaceComponentCmd(&p, &s, s.libId, {0, 0}, 0, false, 0);
        stack.push(cmd);
        const Component& c = p.components.last();
        EXPECT_EQ(c.pins[0].net, tc.expectFirst);
        EXPECT_EQ(c.pins[1].net, "Net-(U1-2)");
        EXPECT_EQ(c.pins[2].net, "Net-(U1-3)");
        ASSERT_EQ(p.nets.size(), tc.existing.size() + 3);
        for (qsizetype i = tc.existing.size(); i < p.nets.size(); ++i)
            EXPECT_FALSE(p.nets[i].userNamed) << p.nets[i].name.toStdString();
        EXPECT_EQ(p.nets.last().pins, (QList<QPair<QString, QString>>{{"U1", "3"}}));
        EXPECT_EQ(cmd->createdNets().size(), 3);
        stack.undo();
        expectSameDocument(p, before);
    }
}

// Power ports of one name are one net named by their value, also with no wire between them,
// and an IC's visible pin named GND stays off it; a hidden power input joins the net of its name.
TEST(PlaceComponentCmd, PowerPortsOfOneNameShareTheirNet)
{
    SymbolDef gnd = groundPort();
    gnd.pins[0].visible = false;

    SymbolDef ic;
    ic.libId = QStringLiteral("Custom:REG");
    ic.name = QStringLiteral("REG");
    SymbolPin vcc = makeSymbolPin(QStringLiteral("1"), QStringLiteral("VCC"), -5, 0, 0, 2.54, PinType::PowerIn);
    vcc.visible = false;
    ic.pins = {vcc, makeSymbolPin(QStringLiteral("2"), QStringLiteral("GND"), 5, 0, 180, 2.54, PinType::PowerIn),
               makeSymbolPin(QStringLiteral("3"), QStringLiteral("OUT"), 0, 5)};
    setProperty(ic, "Reference", "U");

    Project p;
    Net rail = makeNet(QStringLiteral("VCC"), {{{0, 0}, {100, 0}}});
    rail.userNamed = true;
    p.nets.append(rail);
    const Project before = p;
    PlacementFields port;
    port.cls = QStringLiteral("gnd");

    QUndoStack stack;
    stack.push(new PlaceComponentCmd(&p, &ic, ic.libId, {0, 0}, 0, false, 0));
    stack.push(new PlaceComponentCmd(&p, &gnd, gnd.libId, {200, 0}, 0, false, port, 0));
    stack.push(new PlaceComponentCmd(&p, &gnd, gnd.libId, {400, 0}, 0, false, port, 0));

    QStringList names;
    for (const Net& n : p.nets)
        names.append(n.name);
    EXPECT_EQ(names, (QStringList{"VCC", "Net-(U1-2)", "Net-(U1-3)", "GND"}));
    const Net& ground = p.nets.at(p.indexOfNet(QStringLiteral("GND")));
    EXPECT_EQ(ground.pins, (QList<QPair<QString, QString>>{{"#PWR1", "1"}, {"#PWR2", "1"}}));
    EXPECT_FALSE(ground.userNamed);
    EXPECT_EQ(p.components.at(1).pins.at(0).net, "GND");
    EXPECT_EQ(p.components.at(2).pins.at(0).net, "GND");
    // The hidden VCC input joined the existing rail.
    EXPECT_EQ(p.components.at(0).pins.at(0).net, "VCC");
    EXPECT_EQ(p.nets.at(0).pins, (QList<QPair<QString, QString>>{{"U1", "1"}}));
    // Automatic naming agrees with every name placement gave.
    Project named = p;
    EXPECT_EQ(named.assignNetNames(), 0);

    // Renamed by the user, the ground net still gathers every new ground port.
    stack.push(new RenameNetCmd(&p, QStringLiteral("GND"), QStringLiteral("0V")));
    stack.push(new PlaceComponentCmd(&p, &gnd, gnd.libId, {600, 0}, 0, false, port, 0));
    EXPECT_EQ(p.components.last().pins.at(0).net, "0V");
    EXPECT_LT(p.indexOfNet(QStringLiteral("GND")), 0);
    EXPECT_EQ(p.nets.at(p.indexOfNet(QStringLiteral("0V"))).pins.size(), 3);
    stack.undo();
    stack.undo();

    // Undo of the second port takes it out of the shared net and keeps the net.
    stack.undo();
    EXPECT_EQ(p.nets.at(p.indexOfNet(QStringLiteral("GND"))).pins, (QList<QPair<QString, QString>>{{"#PWR1", "1"}}));
    stack.redo();
    EXPECT_EQ(p.nets.at(p.indexOfNet(QStringLiteral("GND"))).pins.size(), 2);
    while (stack.canUndo())
        stack.undo();
    expectSameDocument(p, before);
}

TEST(PlaceComponentCmd, PowerSymbolKeepsItsOwnLabelLayout)
{
    SymbolDef s;
    s.libId = QStringLiteral("power:GND");
    s.power = true;
    s.pins = {symPin("1", "GND", 0, 0)};
    s.primitives = {rectanglePrimitive(-1, -1, 1, 0)};
    s.valueAnchor = TextAnchor::Bottom;
    s.valueOffset = {0, 25};
    s.valueOffsetSet = true;
    s.refdesOffset = {7, 7}; // no explicit offset mark: not copied
    setProperty(s, "Reference", "#PWR");
    PlacementFields fields;
    fields.cls = QStringLiteral("pwr");
    Project p;
    PlaceComponentCmd cmd(&p, &s, s.libId, {50, 50}, 0, false, fields, 0);
    const Component& c = cmd.component();
    EXPECT_FALSE(c.showRefdes);
    EXPECT_TRUE(c.showValue);
    EXPECT_FALSE(c.labelLayoutSet);
    EXPECT_EQ(c.valueAnchor, TextAnchor::Bottom);
    EXPECT_EQ(c.valueOffset, QPointF(0, 25));
    EXPECT_EQ(c.refdesOffset, QPointF());
}

// The part store in memory fills the metadata, also with parts not saved yet; undo puts the
// metadata back exactly.
TEST(PlaceComponentCmd, StoredPartFillsMetadataAndUndoRestoresIt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CustomPartStore store;
    ASSERT_TRUE(store.setDirectory(dir.path()));
    CustomPart part;
    part.mpn = QStringLiteral("LM358DR");
    part.cls = QStringLiteral("opamp");
    part.value = QStringLiteral(" LM358DR ");
    part.footprint = QStringLiteral("Package_SO:SOIC-8");
    part.website = QStringLiteral("https://example.com/lm358");
    store.put(part); // in memory only

    Project p = wiredSheet();
    BomMeta old;
    old.notes = QStringLiteral("keep");
    p.bomMeta.insert(QStringLiteral("opamp|LM358DR"), old);
    p.partStore = &store;
    const Project before = p;

    const SymbolDef amp = dualOpAmp();
    PlacementFields fields;
    fields.mpn = QStringLiteral("LM358DR");
    QUndoStack stack;
    stack.push(
        new PlaceComponentCmd(&p, &amp, QStringLiteral("Amplifier_Operational:LM358DR"), {0, 0}, 0, false, fields, 0));
    const Component& c = p.components.last();
    EXPECT_EQ(c.cls, "opamp");   // the stored part's class
    EXPECT_EQ(c.value, "LM358"); // from the symbol's Value property
    EXPECT_EQ(c.ownMpn, "LM358DR");
    const BomMeta meta = p.bomMeta.value(QStringLiteral("opamp|LM358"));
    EXPECT_EQ(meta.mpn, "LM358DR");
    EXPECT_EQ(meta.footprint, "Package_SO:SOIC-8");
    EXPECT_EQ(meta.website, "https://example.com/lm358");
    EXPECT_TRUE(store.contains(QStringLiteral("LM358DR"))); // not dropped by a reload
    stack.undo();
    expectSameDocument(p, before);

    // Without a value of its own the part takes the stored one.
    SymbolDef bare = dualOpAmp();
    bare.properties.remove(QStringLiteral("Value"));
    stack.push(
        new PlaceComponentCmd(&p, &bare, QStringLiteral("Amplifier_Operational:LM358DR"), {0, 0}, 0, false, fields, 0));
    EXPECT_EQ(p.components.last().value, "LM358DR");
    EXPECT_EQ(p.bomMeta.value(QStringLiteral("opamp|LM358DR")).notes, "keep");
    EXPECT_EQ(p.bomMeta.value(QStringLiteral("opamp|LM358DR")).footprint, "Package_SO:SOIC-8");
    stack.undo();
    expectSameDocument(p, before);
}

// A port placed with its pin end on a part's pin end is connected, as in KiCad, and so is a part
// placed onto a port; undo leaves the sheet as it was.
TEST(PlaceComponentCmd, PinEndsThatMeetJoinTheirNets)
{
    const SymbolDef gnd = groundPort();
    const SymbolDef r = resistor();
    PlacementFields port;
    port.cls = QStringLiteral("gnd");

    Project p;
    QUndoStack stack;
    // R1's pins end at (0, -38.1) and (0, 38.1).
    stack.push(new PlaceComponentCmd(&p, &r, r.libId, {0, 0}, 0, false, 0));
    const Project withR1 = p;
    stack.push(new PlaceComponentCmd(&p, &gnd, gnd.libId, {0, 38.1}, 0, false, port, 0));
    EXPECT_EQ(p.components.at(0).pins.at(1).net, "GND");
    EXPECT_LT(p.indexOfNet(QStringLiteral("Net-(R1-2)")), 0);
    const Project withPort = p;

    // R2's pin 1 on the port: on GND as well.
    stack.push(new PlaceComponentCmd(&p, &r, r.libId, {0, 76.2}, 0, false, 0));
    EXPECT_EQ(p.components.at(2).pins.at(0).net, "GND");
    EXPECT_EQ(p.nets.at(p.indexOfNet(QStringLiteral("GND"))).pins.size(), 3);
    EXPECT_EQ(p.components.at(2).pins.at(1).net, "Net-(R2-2)");

    stack.undo();
    expectSameDocument(p, withPort);
    stack.undo();
    expectSameDocument(p, withR1);
}

// A regulator whose exposed pad stands under its ground pin: the two are one net from the start.
TEST(PlaceComponentCmd, StackedPinsOfThePartAreOneNet)
{
    SymbolDef ldo;
    ldo.libId = QStringLiteral("Regulator_Linear:LDO_EP");
    ldo.name = QStringLiteral("LDO_EP");
    ldo.pins = {symPin("1", "IN", -7.62, 0), symPin("2", "GND", 0, -7.62, 90), symPin("3", "OUT", 7.62, 0, 180),
                symPin("4", "EP", 0, -7.62, 90)};
    setProperty(ldo, "Reference", "U");

    Project p;
    QUndoStack stack;
    stack.push(new PlaceComponentCmd(&p, &ldo, ldo.libId, {0, 0}, 90, false, 0));
    const Component& u1 = p.components.first();
    const QString pad = u1.pins.at(1).net;
    EXPECT_EQ(u1.pins.at(3).net, pad);
    ASSERT_GE(p.indexOfNet(pad), 0);
    const Net& net = p.nets.at(p.indexOfNet(pad));
    QList<QPair<QString, QString>> members = net.pins;
    std::sort(members.begin(), members.end());
    EXPECT_EQ(members, (QList<QPair<QString, QString>>{{"U1", "2"}, {"U1", "4"}}));
    EXPECT_EQ(net.name, QStringLiteral("Net-(U1-2)"));
    EXPECT_NE(u1.pins.at(0).net, pad);
    EXPECT_NE(u1.pins.at(2).net, pad);
    EXPECT_EQ(p.nets.size(), 3);

    stack.undo();
    expectSameDocument(p, Project());
    stack.redo();
    EXPECT_EQ(p.components.first().pins.at(3).net, pad);
}

// Many parts placed in one step (a paste) end as the same parts placed one by one: each sees the
// parts before it, pins that meet the sheet, a wire end or each other join their nets, ports join
// their net by name, a part's second unit shares its pad, and undo and redo give each state back.
// One thing may differ: a port that joins its net by name lists its pin there before the pins
// that earlier parts of the step brought by touching that net, which one by one came first.
TEST(PlacementStepCmd, EndsAsThePlacementsOneByOne)
{
    const SymbolDef gnd = groundPort();
    SymbolDef amp = dualOpAmp();
    amp.units[0].pins.append(symPin("4", "V-", 0, -5));
    amp.units[1].pins.append(symPin("4", "V-", 0, -5));
    amp.pins = amp.units[0].pins;
    const SymbolDef r = resistor();

    struct Placement
    {
        const SymbolDef* symbol;
        QPointF at;
        const char* refdes; // "" lets the command choose
        const char* cls;
        int unit;
    };
    // A resistor's pins end 38.1 units above and below it.
    struct Case
    {
        const char* name;
        QList<Placement> placements;
        bool portAfterTouch = false; // a net's pins may be listed in another order
    };
    const QList<Case> cases = {
        {"apart from everything", {{&r, {2000, 0}, "R10", "", 1}, {&r, {2500, 0}, "R11", "", 1}}},
        {"on the sheet's pin, then a port on the new pin",
         {{&r, {0, 76.2}, "R10", "", 1}, {&gnd, {0, 114.3}, "#PWR10", "gnd", 1}},
         true},
        {"meeting each other",
         {{&r, {1000, 0}, "R10", "", 1}, {&r, {1000, 76.2}, "R11", "", 1}, {&r, {1000, 152.4}, "R12", "", 1}}},
        {"on a wire end", {{&r, {500, 38.1}, "R10", "", 1}}},
        {"ports by name, apart", {{&gnd, {3000, 0}, "#PWR10", "gnd", 1}, {&gnd, {3500, 0}, "#PWR11", "gnd", 1}}},
        {"two units of one new part", {{&amp, {4000, 0}, "", "", 0}, {&amp, {4500, 0}, "", "", 0}}},
        {"on top of the sheet's parts",
         {{&r, {0, 0}, "R10", "", 1}, {&gnd, {0, 38.1}, "#PWR10", "gnd", 1}, {&r, {0, 0}, "R11", "", 1}},
         true},
        {"on top of the sheet's parts, no port", {{&r, {0, 0}, "R10", "", 1}, {&r, {0, 0}, "R11", "", 1}}},
    };

    // R1 at the origin with a port on its lower pin; a rail whose end is at (500, 0).
    Project sheet;
    {
        QUndoStack setup;
        PlacementFields port;
        port.cls = QStringLiteral("gnd");
        setup.push(new PlaceComponentCmd(&sheet, &r, r.libId, {0, 0}, 0, false, 0));
        setup.push(new PlaceComponentCmd(&sheet, &gnd, gnd.libId, {0, 38.1}, 0, false, port, 0));
        Net rail = makeNet(QStringLiteral("VCC"), {{{500, 0}, {700, 0}}});
        rail.userNamed = true;
        sheet.nets.append(rail);
    }

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto fieldsOf = [](const Placement& p) {
            PlacementFields fields;
            fields.refdes = QString::fromUtf8(p.refdes);
            fields.cls = QString::fromUtf8(p.cls);
            return fields;
        };
        Project oneByOne = sheet;
        QUndoStack single;
        for (const Placement& p : c.placements) {
            single.push(
                new PlaceComponentCmd(&oneByOne, p.symbol, p.symbol->libId, p.at, 0, false, fieldsOf(p), p.unit));
        }

        Project stepped = sheet;
        QUndoStack stack;
        auto* step = new PlacementStepCmd(&stepped, QStringLiteral("Paste components"));
        for (const Placement& p : c.placements)
            step->place(p.symbol, p.symbol->libId, p.at, 0, false, fieldsOf(p), p.unit);
        step->finish();
        stack.push(step);
        ASSERT_EQ(stack.count(), 1);
        EXPECT_EQ(stack.command(0)->text(), "Paste components");
        const auto expectPlacedOneByOne = [&] {
            if (!c.portAfterTouch) {
                expectSameDocument(stepped, oneByOne);
                return;
            }
            const auto membersInOrder = [](Project p) {
                for (Net& n : p.nets)
                    std::sort(n.pins.begin(), n.pins.end());
                return p;
            };
            expectSameDocument(membersInOrder(stepped), membersInOrder(oneByOne));
        };
        expectPlacedOneByOne();

        stack.undo();
        expectSameDocument(stepped, sheet);
        stack.redo();
        expectPlacedOneByOne();
    }
}
