#include <gtest/gtest.h>

#include <QSet>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>

#include "model/netjoin.h"
#include "model/project.h"

// Nets that become one: where pin ends meet, and by name when a drawing is merged.

namespace {

ComponentPin pinAt(const char* number, const char* net, QPointF at)
{
    ComponentPin p;
    p.number = QString::fromUtf8(number);
    p.net = QString::fromUtf8(net);
    p.wireXy = at;
    return p;
}

Component part(const char* refdes, const char* cls, QList<ComponentPin> pins, const char* value = "")
{
    Component c;
    c.refdes = QString::fromUtf8(refdes);
    c.cls = QString::fromUtf8(cls);
    c.value = QString::fromUtf8(value);
    c.xy = pins.isEmpty() ? QPointF() : pins.first().wireXy;
    c.pins = std::move(pins);
    return c;
}

Net net(const char* name, QList<QPair<QString, QString>> pins, QList<QList<QPointF>> wires = {}, bool user = false)
{
    Net n;
    n.name = QString::fromUtf8(name);
    n.pins = std::move(pins);
    n.segments = std::move(wires);
    n.userNamed = user;
    return n;
}

// R1 pin 1 wired to R2 pin 1; every other pin on a net of its own; a user's net OUT with a loose
// wire from (500, 100) to (600, 100) and nothing on it.
Project sheet()
{
    Project p;
    p.components = {
        part("R1", "resistor", {pinAt("1", "Net-(R1-1)", {100, 100}), pinAt("2", "Net-(R1-2)", {100, 200})}),
        part("R2", "resistor", {pinAt("1", "Net-(R1-1)", {300, 100}), pinAt("2", "Net-(R2-2)", {300, 200})}),
    };
    p.nets = {
        net("Net-(R1-1)", {{"R1", "1"}, {"R2", "1"}}, {{{100, 100}, {300, 100}}}),
        net("Net-(R1-2)", {{"R1", "2"}}),
        net("Net-(R2-2)", {{"R2", "2"}}),
        net("OUT", {}, {{{500, 100}, {600, 100}}}, true),
    };
    return p;
}

// A ground port (class gnd, value GND) on its own net GND, its pin at `at`.
void addGround(Project& p, QPointF at)
{
    p.components.append(part("#PWR1", "gnd", {pinAt("1", "GND", at)}, "GND"));
    p.nets.append(net("GND", {{"#PWR1", "1"}}));
}

// A third resistor R3 with its pins at `one` and `two`, on the nets given.
void addR3(Project& p, QPointF one, QPointF two, const char* netOne, const char* netTwo)
{
    p.components.append(part("R3", "resistor", {pinAt("1", netOne, one), pinAt("2", netTwo, two)}));
    for (const auto& [name, number] : {std::pair{netOne, "1"}, std::pair{netTwo, "2"}}) {
        if (*name == '\0')
            continue;
        const int n = p.indexOfNet(QString::fromUtf8(name));
        if (n >= 0)
            p.nets[n].pins.append({QStringLiteral("R3"), QString::fromUtf8(number)});
        else
            p.nets.append(net(name, {{QStringLiteral("R3"), QString::fromUtf8(number)}}, {}, true));
    }
}

// "reference/pin" groups by the net each pin is on, sorted; pins on no net stand alone.
QList<QStringList> groups(const Project& p)
{
    QMap<QString, QStringList> byNet;
    QList<QStringList> out;
    for (const Component& c : p.components) {
        for (const ComponentPin& pin : c.pins) {
            const QString key = c.refdes + QLatin1Char('/') + pin.number;
            if (pin.net.isEmpty())
                out.append({key});
            else
                byNet[pin.net].append(key);
        }
    }
    for (QStringList group : byNet) {
        group.sort();
        out.append(group);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Every net's own pin list names exactly the pins that say they are on it, and no two nets
// share a name.
void expectConsistent(const Project& p)
{
    QSet<QString> names;
    for (const Net& n : p.nets) {
        EXPECT_FALSE(names.contains(n.name)) << "two nets named " << n.name.toStdString();
        names.insert(n.name);
        QSet<QString> listed;
        for (const auto& [ref, number] : n.pins)
            listed.insert(ref + QLatin1Char('/') + number);
        QSet<QString> onIt;
        for (const Component& c : p.components) {
            for (const ComponentPin& pin : c.pins) {
                if (pin.net == n.name)
                    onIt.insert(c.refdes + QLatin1Char('/') + pin.number);
            }
        }
        EXPECT_EQ(listed, onIt) << "net " << n.name.toStdString();
    }
}

QString netOf(const Project& p, const QString& refdes, const QString& number)
{
    for (const Component& c : p.components) {
        for (const ComponentPin& pin : c.pins) {
            if (c.refdes == refdes && pin.number == number)
                return pin.net;
        }
    }
    return QStringLiteral("<no pin>");
}

} // namespace

TEST(NetJoin, PinEndsThatMeetJoinTheirNets)
{
    struct Case
    {
        const char* what;
        std::function<void(Project&)> build;
        QList<int> moved;
        int joins;
        QList<QStringList> expected; // the groups that must exist (others as they were)
        const char* pin;             // "ref/number" whose net name is checked
        const char* name;
    };
    const QList<Case> cases = {
        {"a ground port placed on R1 pin 1 takes R1's net, R2 and the wire with it",
         [](Project& p) {
             addGround(p, {100, 100});
         },
         {2},
         1,
         {{"#PWR1/1", "R1/1", "R2/1"}},
         "R1/1",
         "GND"},
        {"R1 moved onto the port: the same one net, still named by the port",
         [](Project& p) {
             addGround(p, {100, 100});
         },
         {0},
         1,
         {{"#PWR1/1", "R1/1", "R2/1"}},
         "R2/1",
         "GND"},
        {"half a scene unit apart is the same point",
         [](Project& p) {
             addGround(p, {100.5, 100});
         },
         {2},
         1,
         {{"#PWR1/1", "R1/1", "R2/1"}},
         "#PWR1/1",
         "GND"},
        {"two scene units apart is not",
         [](Project& p) {
             addGround(p, {102, 100});
         },
         {2},
         0,
         {{"#PWR1/1"}, {"R1/1", "R2/1"}},
         "R1/1",
         "Net-(R1-1)"},
        {"a pin on the loose end of another net's wire joins that net, which keeps the user's name",
         [](Project& p) {
             addR3(p, {600, 100}, {600, 200}, "", "");
         },
         {2},
         1,
         {{"R3/1"}},
         "R3/1",
         "OUT"},
        {"two pins on no net start a net of their own",
         [](Project& p) {
             addR3(p, {700, 100}, {700, 200}, "", "");
             p.components.append(part("R4", "resistor", {pinAt("1", "", {700, 200}), pinAt("2", "", {800, 200})}));
         },
         {3},
         1,
         {{"R3/2", "R4/1"}},
         "R4/1",
         "Net-(R3-2)"},
        {"a user's name outlives an automatic one, whichever pin moved",
         [](Project& p) {
             addR3(p, {300, 200}, {300, 300}, "LOAD", "Net-(R3-2)");
         },
         {1},
         1,
         {{"R2/2", "R3/1"}},
         "R2/2",
         "LOAD"},
        {"pins already on one net join nothing",
         [](Project& p) {
             addR3(p, {100, 100}, {900, 900}, "Net-(R1-1)", "Net-(R3-2)");
         },
         {2},
         0,
         {{"R1/1", "R2/1", "R3/1"}},
         "R3/1",
         "Net-(R1-1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Project p = sheet();
        c.build(p);
        p.assignNetNames();
        const QList<Net> wiresBefore = p.nets;
        EXPECT_EQ(joinTouchingPins(p, c.moved), c.joins);
        const QList<QStringList> now = groups(p);
        for (const QStringList& group : c.expected)
            EXPECT_TRUE(now.contains(group)) << group.join(QLatin1Char(' ')).toStdString();
        const QStringList ref = QString::fromUtf8(c.pin).split(QLatin1Char('/'));
        EXPECT_EQ(netOf(p, ref.at(0), ref.at(1)), QString::fromUtf8(c.name));
        expectConsistent(p);
        // No wire is lost: every polyline is still on some net.
        qsizetype before = 0, after = 0;
        for (const Net& n : wiresBefore)
            before += n.segments.size();
        for (const Net& n : p.nets)
            after += n.segments.size();
        EXPECT_EQ(after, before);
    }
}

TEST(NetJoin, PortsStandingOnAMovedPart)
{
    Project p = sheet();
    addGround(p, {100, 200});                                                            // on R1 pin 2
    p.components.append(part("#FLG1", "flag", {pinAt("1", "Net-(R2-2)", {300, 200})}));  // on R2 pin 2
    p.components.append(part("#PWR2", "power", {pinAt("1", "VCC", {100, 150})}, "VCC")); // on no pin
    // Asked by a walk over the sheet (a few parts moved) and of points filed in cells (many).
    for (const bool inCells : {false, true}) {
        SCOPED_TRACE(inCells ? "in cells" : "walked");
        const StandingPorts standing(p, {0, 1, 2}, inCells);
        EXPECT_EQ(standing.on({0}), (QList<int>{2}));
        EXPECT_EQ(standing.on({0, 1}), (QList<int>{2, 3}));
        // A port that is moved itself is no rider; a part is never one.
        EXPECT_EQ(standing.on({0, 2}), QList<int>());
        EXPECT_EQ(standing.on({2}), QList<int>());
    }
    EXPECT_EQ(portsStandingOn(p, {0, 1}), (QList<int>{2, 3}));

    // On the end of a short straight stub from a moved pin, as KiCad sheets draw them: a rider,
    // unless the stub is long or something else meets the port there.
    const struct
    {
        const char* what;
        QList<QPointF> stub; // from R2 pin 2 at (300, 200)
        bool extraWireAtPort;
        bool rides;
    } stubs[] = {
        {"a 1.27 mm stub", {{300, 200}, {300, 212.7}}, false, true},
        {"a 5.08 mm stub", {{300, 200}, {300, 250.8}}, false, true},
        {"a 6 mm stub", {{300, 200}, {300, 260}}, false, false},
        {"a stub with a bend", {{300, 200}, {300, 210}, {310, 210}}, false, false},
        {"another wire ends at the port", {{300, 200}, {300, 212.7}}, true, false},
    };
    for (const auto& c : stubs) {
        SCOPED_TRACE(c.what);
        Project q = sheet();
        q.nets[2].segments = {c.stub};
        if (c.extraWireAtPort)
            q.nets[2].segments.append({c.stub.last(), c.stub.last() + QPointF(100, 0)});
        q.components.append(part("#PWR3", "gnd", {pinAt("1", "Net-(R2-2)", c.stub.last())}, "GND"));
        for (const bool inCells : {false, true})
            EXPECT_EQ(StandingPorts(q, {1}, inCells).on({1}), c.rides ? QList<int>{2} : QList<int>()) << inCells;
    }
}

TEST(NetJoin, NetsOfOneNameBecomeOneKeepingEveryLabel)
{
    QList<Net> nets = {net("GND", {{"#PWR1", "1"}}, {{{0, 0}, {100, 0}}}), net("SDA", {{"U1", "1"}})};
    nets[0].showLabel = true;
    nets[0].labelPos = QPointF(0, 0.5);
    Net incoming = net("GND", {{"#PWR1", "1"}, {"#PWR7", "1"}}, {{{0, 900}, {100, 900}}}, true);
    incoming.showLabel = true; // at its first wire point
    incoming.moreLabels = {NetLabel{QPointF(100, 900), true}};
    appendJoiningByName(nets, {incoming, net("SCL", {{"U2", "2"}})});

    ASSERT_EQ(nets.size(), 3);
    const Net& gnd = nets.at(0);
    EXPECT_EQ(gnd.pins, (QList<QPair<QString, QString>>{{"#PWR1", "1"}, {"#PWR7", "1"}}));
    EXPECT_EQ(gnd.segments.size(), 2);
    EXPECT_TRUE(gnd.userNamed);
    EXPECT_EQ(gnd.labelPos, QPointF(0, 0.5));
    EXPECT_EQ(gnd.moreLabels, (QList<NetLabel>{{QPointF(0, 900), false}, {QPointF(100, 900), true}}));
    EXPECT_EQ(nets.at(2).name, "SCL");

    // A net that showed no label takes the one that arrives as its own.
    Net quiet = net("VCC", {});
    Net labelled = net("VCC", {}, {{{5, 5}, {9, 5}}});
    labelled.showLabel = true;
    labelled.labelPos = QPointF(9, 5);
    absorbNet(quiet, labelled);
    EXPECT_TRUE(quiet.showLabel);
    EXPECT_EQ(quiet.labelPos, QPointF(9, 5));
    EXPECT_TRUE(quiet.moreLabels.isEmpty());
}

TEST(NetJoin, APartsStackedPinsAreOneNet)
{
    // U1 stacks its pins 2 and 5 (a ground pin over its exposed pad) and 3, 6 and 7; pin 1 stands
    // alone, pin 4 two scene units from pin 3.
    const auto u1 = [](const char* two, const char* five) {
        return part("U1", "ic",
                    {pinAt("1", "", {0, 0}), pinAt("2", two, {0, 100}), pinAt("3", "", {100, 0}),
                     pinAt("4", "", {102, 0}), pinAt("5", five, {0, 100.5}), pinAt("6", "", {100, 0}),
                     pinAt("7", "", {100, 0})});
    };
    struct Case
    {
        const char* what;
        const char* two; // nets of pins 2 and 5 before
        const char* five;
        int joins;
        const char* padNet; // the net of pins 2 and 5 after; "" for a new anonymous one
    };
    const Case cases[] = {
        {"pins on no net", "", "", 3, ""},
        {"the pad takes the ground pin's net", "GND", "", 3, "GND"},
        {"a net the user named outlives an automatic one", "Net-(U1-2)", "GND", 3, "GND"},
        {"pins already on one net", "GND", "GND", 2, "GND"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Project p;
        p.components = {u1(c.two, c.five)};
        for (const char* name : {c.two, c.five}) {
            if (*name != '\0' && p.indexOfNet(QString::fromUtf8(name)) < 0)
                p.nets.append(net(name, {}, {}, QByteArray(name) == "GND"));
        }
        for (const ComponentPin& pin : p.components.first().pins) {
            if (!pin.net.isEmpty())
                p.nets[p.indexOfNet(pin.net)].pins.append({QStringLiteral("U1"), pin.number});
        }
        const Project before = p;
        const std::optional<Project> joined = withStackedPinsJoined(before);
        ASSERT_TRUE(joined.has_value());
        EXPECT_EQ(joinStackedPins(p, {0}), c.joins);
        EXPECT_EQ(groups(p), groups(*joined)) << "the writers' copy joins as the sheet does";
        const QList<QStringList> now = groups(p);
        EXPECT_TRUE(now.contains(QStringList{"U1/2", "U1/5"}));
        EXPECT_TRUE(now.contains(QStringList{"U1/3", "U1/6", "U1/7"}));
        EXPECT_TRUE(now.contains(QStringList{"U1/1"}));
        EXPECT_TRUE(now.contains(QStringList{"U1/4"}));
        if (*c.padNet != '\0')
            EXPECT_EQ(netOf(p, "U1", "2"), QString::fromUtf8(c.padNet));
        else
            EXPECT_TRUE(netOf(p, "U1", "2").startsWith(QLatin1String("N$")));
        expectConsistent(p);
        // Joined once, nothing is left apart.
        EXPECT_FALSE(withStackedPinsJoined(p).has_value());
        EXPECT_EQ(joinStackedPins(p, {0}), 0);
    }

    // What a writer is told: each group that was apart, with the nets that became one.
    Project apart;
    apart.components = {u1("GND", "Net-(U1-5)")};
    apart.nets = {net("GND", {{"U1", "2"}}, {}, true), net("Net-(U1-5)", {{"U1", "5"}})};
    QStringList lines;
    ASSERT_TRUE(withStackedPinsJoined(apart, &lines).has_value());
    EXPECT_EQ(lines,
              QStringList({"U1 pins 2, 5 stand at one point: nets GND, Net-(U1-5) are one",
                           "U1 pins 3, 6, 7 stand at one point: one node"}));
}

TEST(NetJoin, StackedPinsOfManyPartsJoinInOnePass)
{
    // One pass over several parts: U1's join removes the net B listed before C, U2's pad then
    // joins C, and U3's and U4's groups on no net take anonymous names the sheet does not have.
    const auto stacked = [](const char* refdes, const char* two, const char* five) {
        return part(refdes, "ic", {pinAt("1", "", {0, 0}), pinAt("2", two, {0, 100}), pinAt("5", five, {0, 100})});
    };
    Project p;
    p.components = {stacked("U1", "A", "B"), stacked("U2", "C", ""), stacked("U3", "", ""), stacked("U4", "", "")};
    p.nets = {net("A", {{"U1", "2"}}, {}, true), net("B", {{"U1", "5"}}), net("C", {{"U2", "2"}}),
              net("N$1", {}, {{{500, 0}, {600, 0}}})};
    p.nextAnonNetId = 1;

    EXPECT_EQ(joinStackedPins(p, {0, 1, 2, 3}), 4);
    expectConsistent(p);
    EXPECT_EQ(netOf(p, "U1", "5"), QStringLiteral("A"));
    EXPECT_EQ(netOf(p, "U2", "5"), QStringLiteral("C"));
    EXPECT_EQ(netOf(p, "U3", "2"), QStringLiteral("N$2"));
    EXPECT_EQ(netOf(p, "U3", "5"), QStringLiteral("N$2"));
    EXPECT_EQ(netOf(p, "U4", "2"), QStringLiteral("N$3"));
    EXPECT_EQ(p.indexOfNet(QStringLiteral("B")), -1);
    EXPECT_FALSE(withStackedPinsJoined(p).has_value());
}

TEST(NetJoin, EndsMeetWhereverTheyLie)
{
    // A pin meets another pin, or another net's wire end, within one unit whatever the
    // coordinates: near zero, across halves and whole units, far out, and not beyond the unit;
    // alone, and moved with a crowd of pins far away (a large selection).
    const double origins[] = {0.0, 0.99, 1.0, -1.0, 2.999, -3.4999, 123456.75, -1e9};
    const double gaps[] = {0.0, 0.5, 0.999, 1.0, 1.01, 1.5};
    QList<ComponentPin> crowd;
    for (int i = 0; i < 80; ++i)
        crowd.append(pinAt(QByteArray::number(i + 1).constData(), "", {5e6 + i * 100.0, 5e6}));
    for (const double x : origins) {
        for (const double gap : gaps) {
            for (const bool diagonal : {false, true}) {
                for (const bool crowded : {false, true}) {
                    SCOPED_TRACE(QStringLiteral("x %1 gap %2%3%4")
                                     .arg(x)
                                     .arg(gap)
                                     .arg(diagonal ? " diagonal" : "")
                                     .arg(crowded ? " crowded" : "")
                                     .toStdString());
                    const QPointF from(x, -x);
                    const QPointF to = from + (diagonal ? QPointF(gap, gap) / std::sqrt(2.0) : QPointF(gap, 0.0));
                    const bool meet = endsMeet(from, to);
                    const QList<int> moved = crowded ? QList<int>{0, 2} : QList<int>{0};

                    Project pins;
                    pins.components = {part("R1", "resistor", {pinAt("1", "A", from)}),
                                       part("R2", "resistor", {pinAt("1", "B", to)}), part("U9", "ic", crowd)};
                    pins.nets = {net("A", {{"R1", "1"}}), net("B", {{"R2", "1"}})};
                    EXPECT_EQ(joinTouchingPins(pins, moved) > 0, meet) << "pin on pin";

                    Project wire;
                    wire.components = {part("R1", "resistor", {pinAt("1", "A", from)}), part("R2", "resistor", {}),
                                       part("U9", "ic", crowd)};
                    wire.nets = {net("A", {{"R1", "1"}}), net("B", {}, {{to, to + QPointF(0, 500)}})};
                    EXPECT_EQ(joinTouchingPins(wire, moved) > 0, meet) << "pin on a wire end";
                }
            }
        }
    }
}

// Parts placed in one pass, in order (JoinOrder::AsPlaced), end as the same parts placed and
// joined one at a time: random small sheets whose pins and wire ends crowd a few grid points, with
// ports, user names, and chains of joins that take nets out from under the wire ends and pins met
// later in the pass. (Placement puts every pin on a net of a name of its own; two nets of one
// name, pins on none that meet, or a port on a net it does not name, may end in another order or
// under other automatic names, which are given again after each join one at a time.)
TEST(NetJoin, PartsJoinedInOnePassAsPlacedEndAsJoinedOneAtATime)
{
    std::mt19937 random(20261218);
    const auto pick = [&random](int n) { return int(random() % unsigned(n)); };
    const auto gridPoint = [&] { return QPointF(100.0 * pick(4), 100.0 * pick(3)); };
    QList<const char*> names = {"Net-(X1-1)", "Net-(X2-2)", "SIG", "GND", "VCC", "OUT"};
    int joined = 0;
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE(round);
        Project sheet;
        const int netCount = 2 + pick(5);
        std::shuffle(names.begin(), names.end(), random);
        for (int n = 0; n < netCount; ++n) {
            Net made = net(names.at(n), {}, {}, pick(3) == 0);
            for (int w = pick(3); w > 0; --w)
                made.segments.append({gridPoint(), gridPoint()});
            sheet.nets.append(made);
        }
        // Existing parts, then the placed ones; a placed part brings nets of its own.
        const int existing = 1 + pick(4);
        const int placed = 1 + pick(5);
        QList<QList<Net>> ownNets;
        for (int i = 0; i < existing + placed; ++i) {
            // A port stands on the net it names.
            const bool port = i < existing && pick(3) == 0 && sheet.indexOfNet(QStringLiteral("GND")) >= 0;
            const QByteArray ref = (port ? "#PWR" : "R") + QByteArray::number(i + 1);
            QList<ComponentPin> pins;
            QList<Net> own;
            for (int k = 0, count = port ? 1 : 2 + pick(2); k < count; ++k) {
                const QByteArray number = QByteArray::number(k + 1);
                QByteArray onNet;
                if (i >= existing) {
                    onNet = "Net-(" + ref + "-" + number + ")";
                    own.append(net(onNet.constData(), {{QString::fromLatin1(ref), QString::fromLatin1(number)}}));
                } else {
                    onNet = port ? QByteArray("GND") : sheet.nets.at(pick(netCount)).name.toUtf8();
                }
                pins.append(pinAt(number.constData(), onNet.constData(), gridPoint()));
            }
            if (i < existing) {
                sheet.components.append(part(ref.constData(), port ? "gnd" : "resistor", pins, port ? "GND" : ""));
                for (const ComponentPin& p : pins) {
                    for (Net& n : sheet.nets) {
                        if (!p.net.isEmpty() && n.name == p.net) {
                            n.pins.append({QString::fromLatin1(ref), p.number});
                            break;
                        }
                    }
                }
            } else {
                sheet.components.append(part(ref.constData(), "resistor", pins));
                ownNets.append(own);
            }
        }
        QList<Component> placedParts = sheet.components.mid(existing);
        sheet.components.resize(existing);
        // A sheet as the program keeps it: named as automatic naming names it.
        sheet.assignNetNames();

        Project oneAtATime = sheet;
        for (int i = 0; i < placed; ++i) {
            oneAtATime.components.append(placedParts.at(i));
            oneAtATime.nets.append(ownNets.at(i));
            joinTouchingPins(oneAtATime, {existing + i});
        }
        Project inOnePass = sheet;
        QList<int> order;
        for (int i = 0; i < placed; ++i) {
            inOnePass.components.append(placedParts.at(i));
            inOnePass.nets.append(ownNets.at(i));
            order.append(existing + i);
        }
        joined += joinTouchingPins(inOnePass, order, {}, JoinOrder::AsPlaced) > 0;
        inOnePass.dirty = oneAtATime.dirty = false;
        ASSERT_TRUE(inOnePass == oneAtATime);
    }
    // Most sheets join something.
    EXPECT_GT(joined, 200);
}
