/*
 * Checks how nets get their names, from splitting a reference into prefix and number up to the
 * pass that renames a whole project. Small projects are built by hand, assignNetNames changes them
 * in place, and the tests then compare the names, the counter for anonymous nets and the net names
 * stored on component pins. A pin's link to its net is held twice, in the net's pin list and in
 * the component pin, and the later tests check that the two stay in step. Components, nets, labels
 * and the counter must be set before the pass runs, since it works from what the project holds
 * then.
 */
#include <gtest/gtest.h>

#include <QSet>

#include <climits>

#include "helpers_qtprint.h"
#include "model/netnaming.h"
#include "model/project.h"

namespace {

// The pairs are pin number and net name, unlike those of net() below, which are reference and pin
// number. The pins may be left out, because most naming cases need only the net's own pin list.
Component part(const QString& ref, const QString& cls, const QString& value,
               QList<std::pair<QString, QString>> pins = {})
{
    Component c;
    c.refdes = ref;
    c.cls = cls;
    c.value = value;
    for (const auto& [number, net] : pins) {
        ComponentPin p;
        p.number = number;
        p.net = net;
        c.pins.append(p);
    }
    return c;
}

// With userNamed left false the pass may replace the name; with true the name has to survive it.
Net net(const QString& name, QList<QPair<QString, QString>> pins, bool userNamed = false)
{
    Net n;
    n.name = name;
    n.pins = pins;
    n.userNamed = userNamed;
    return n;
}

// Keeps the order of the project's nets, so an expected list also says which net got which name.
QStringList netNames(const Project& p)
{
    QStringList names;
    for (const Net& n : p.nets)
        names.append(n.name);
    return names;
}

// The naming pass treats the first two classes as power symbols, whose value can name a net. The
// third stands for an ordinary part, which gives a net only its reference and pin.
const QString gnd = QStringLiteral("gnd");
const QString pwr = QStringLiteral("pwr");
const QString res = QStringLiteral("resistor");

} // namespace

TEST(NetNaming, SplitTrailingNumberAndOrder)
{
    // A number of -1 means that none was found. U1A ends in a letter and stays whole, while 12 has
    // an empty prefix. The twenty nines do not fit in a qint64, so the number is -1, yet the
    // digits are still cut from the prefix.
    struct
    {
        QString ref;
        QString prefix;
        qint64 number;
    } cases[] = {
        {"R12", "R", 12}, {"U1A", "U1A", -1},      {"12", "", 12},
        {"", "", -1},     {"#PWR010", "#PWR", 10}, {"R99999999999999999999", "R", -1},
        {"C007", "C", 7},
    };
    for (const auto& tc : cases) {
        const ReferenceKey key = splitTrailingNumber(tc.ref);
        EXPECT_EQ(key.prefix, tc.prefix) << tc.ref.toStdString();
        EXPECT_EQ(key.number, tc.number) << tc.ref.toStdString();
        // The full text stays in the key because prefix and number alone cannot tell R01 from R1.
        EXPECT_EQ(key.text, tc.ref);
    }
    auto less = [](const char* a, const char* b) {
        return referenceKeyLess(splitTrailingNumber(QString::fromUtf8(a)), splitTrailingNumber(QString::fromUtf8(b)));
    };
    // Comparing plain text would put #PWR010 first, since '1' sorts before '2'. Compared as
    // numbers, 2 comes before 10.
    EXPECT_TRUE(less("#PWR02", "#PWR010"));
    EXPECT_TRUE(less("R2", "R10"));
    EXPECT_TRUE(less("R", "R0"));   // -1 before any number
    EXPECT_TRUE(less("R01", "R1")); // equal numbers: whole text decides
    // The prefix is compared before the number, so C5 comes first although 5 is greater than 1.
    EXPECT_TRUE(less("C5", "R1"));
    EXPECT_FALSE(less("r1", "R1")); // case-sensitive: 'R' < 'r'
}

TEST(NetNaming, AutoNamesAreRecognisedCaseSensitively)
{
    EXPECT_TRUE(isAutoNetName(QStringLiteral("Net-(R1-2)")));
    EXPECT_TRUE(isAutoNetName(QStringLiteral("N$7")));
    // What follows N$ need not be a number for the name to count as automatic.
    EXPECT_TRUE(isAutoNetName(QStringLiteral("N$x")));
    EXPECT_FALSE(isAutoNetName(QStringLiteral("n$5")));
    EXPECT_FALSE(isAutoNetName(QStringLiteral("net-(R1-2)")));
    EXPECT_FALSE(isAutoNetName(QString()));
    EXPECT_FALSE(isAutoNetName(QStringLiteral("GND")));
}

TEST(NetNaming, PrimaryPinRef)
{
    // The lowest reference is picked first, then the lowest pin on it. Pins that are numbers
    // compare by value, so 9 comes before 10, and they come before lettered pins, which compare as
    // text. 01 and 1 are equal in value, so the one listed first stays.
    struct Case
    {
        const char* label;
        QList<QPair<QString, QString>> pins;
        QString ref;
        QString pin;
    } cases[] = {
        {"reference order", {{"R2", "1"}, {"R10", "2"}, {"R2", "A"}}, "R2", "1"},
        {"numeric pins by value", {{"U1", "10"}, {"U1", "9"}}, "U1", "9"},
        {"numbers before names", {{"U1", "A"}, {"U1", "1"}}, "U1", "1"},
        {"names as text", {{"Q1", "G"}, {"Q1", "D"}}, "Q1", "D"},
        {"tie keeps first", {{"R1", "01"}, {"R1", "1"}}, "R1", "01"},
        {"no trailing number first", {{"R1", "1"}, {"RV", "2"}}, "R1", "1"},
    };
    for (const Case& tc : cases) {
        Net n;
        n.pins = tc.pins;
        QString ref, pin;
        ASSERT_TRUE(n.primaryPinRef(&ref, &pin)) << tc.label;
        EXPECT_EQ(ref, tc.ref) << tc.label;
        EXPECT_EQ(pin, tc.pin) << tc.label;
    }
    Net empty;
    // A net without pins returns false and must leave the caller's text as it was, which the
    // preset word shows.
    QString ref = QStringLiteral("keep"), pin = QStringLiteral("keep");
    EXPECT_FALSE(empty.primaryPinRef(&ref, &pin));
    EXPECT_EQ(ref, QStringLiteral("keep"));
}

// The sources are tried in order: a power symbol, a label nearby, the first pin, then the name the
// net already has or a fresh N$ number. Each row also gives the counter expected afterwards, which
// moves only when a fresh number is handed out.
TEST(NetNaming, NamesFromPowerLabelPinOrCounter)
{
    struct Case
    {
        const char* label;
        Project project;
        QStringList expected;
        int nextAnon;
    };
    QList<Case> cases;
    {
        Project p;
        p.components = {part("#PWR01", gnd, "GND"), part("R1", res, "10k")};
        // R1 could have given Net-(R1-1), but the power symbol on the same net goes first.
        p.nets = {net("N$1", {{"R1", "1"}, {"#PWR01", "1"}})};
        cases.append({"power value", p, {"GND"}, 1});
    }
    {
        Project p;
        p.components = {part("#PWR01", gnd, "  ")};
        p.nets = {net("N$1", {{"#PWR01", "1"}})};
        cases.append({"power reference when value blank", p, {"#PWR01"}, 1});
    }
    {
        Project p;
        // 2 is lower than 10, so #PWR02 decides and gives +5V, although it is listed second.
        p.components = {part("#PWR010", pwr, "+3V3"), part("#PWR02", pwr, "+5V")};
        p.nets = {net("x", {{"#PWR010", "1"}, {"#PWR02", "1"}})};
        cases.append({"lowest power reference wins", p, {"+5V"}, 1});
    }
    {
        // A non-power component with the same reference comes first and is passed over.
        Project p;
        // The class " VCC " counts as power despite its spaces, and the name comes from the value,
        // VDD, not from the class.
        p.components = {part("P1", res, "1k"), part("P1", QStringLiteral(" VCC "), "VDD")};
        p.nets = {net("x", {{"P1", "1"}})};
        cases.append({"power class looked up past others", p, {"VDD"}, 1});
    }
    {
        Project p;
        p.components = {part("#PWR01", gnd, "GND"), part("#PWR02", gnd, "GND")};
        // Both nets ask for GND and the first one gets it. The second keeps its old name; no
        // suffix such as GND_2 is made up.
        p.nets = {net("Net-(a)", {{"#PWR01", "1"}}), net("Net-(b)", {{"#PWR02", "1"}})};
        cases.append({"second GND keeps its name", p, {"GND", "Net-(b)"}, 1});
    }
    {
        Project p;
        p.components = {part("#PWR01", pwr, "VCC")};
        // The user-named net comes later in the list, so its name has to be reserved before the
        // first net is handled.
        p.nets = {net("Net-(a)", {{"#PWR01", "1"}}), net("VCC", {}, true)};
        cases.append({"user-named net holds its name", p, {"Net-(a)", "VCC"}, 1});
    }
    {
        Project p;
        p.components = {part("R2", res, "1"), part("R10", res, "1")};
        p.nets = {net("N$4", {{"R10", "2"}, {"R2", "1"}, {"R2", "A"}})};
        cases.append({"first pin", p, {"Net-(R2-1)"}, 1});
    }
    {
        Project p;
        p.nets = {net("N$7", {})};
        cases.append({"anonymous net keeps its number", p, {"N$7"}, 1});
    }
    {
        Project p;
        p.nets = {net("Net-(R1-1)", {})};
        // Without pins the first net cannot have a pin name, and its old one is not an N$ name to
        // keep. The counter offers 5, which the second net holds, so it gets N$6 and the counter
        // ends at 7.
        p.nextAnonNetId = 5;
        p.nets.append(net("N$5", {}));
        cases.append({"fresh number skips names in use", p, {"N$6", "N$5"}, 7});
    }
    {
        Project p;
        p.nets = {net("A", {}, true), net("", {})};
        p.nextAnonNetId = 3;
        cases.append({"nameless net gets a number", p, {"A", "N$3"}, 4});
    }
    {
        // Both nets would be Net-(R1-1); the second cannot keep it either, since the first
        // took it in this pass, so it becomes anonymous.
        Project p;
        p.components = {part("R1", res, "1")};
        p.nets = {net("N$9", {{"R1", "1"}}), net("Net-(R1-1)", {{"R1", "1"}})};
        cases.append({"kept name taken earlier in the pass", p, {"Net-(R1-1)", "N$1"}, 2});
    }
    {
        Project p;
        p.components = {part("#PWR01", gnd, "GND"), part("#PWR02", gnd, "GND")};
        // The first net becomes GND and gives up N$2. The second cannot have GND as well, but may
        // now keep N$2, so the counter stays at 3.
        p.nets = {net("N$2", {{"#PWR01", "1"}}), net("N$2", {{"#PWR02", "1"}})};
        p.nextAnonNetId = 3;
        cases.append({"kept N$ name already held", p, {"GND", "N$2"}, 3});
    }
    {
        Project p;
        p.components = {part("#PWR01", gnd, "VCC")};
        // VCC is barred to the second net both as its power value and as its present name, so only
        // a fresh number is left.
        p.nets = {net("VCC", {}, true), net("VCC", {{"#PWR01", "1"}})};
        p.nextAnonNetId = 4;
        cases.append({"kept name held by a user-named net", p, {"VCC", "N$4"}, 5});
    }
    {
        Project p;
        p.nets = {net("Net-(gone)", {})};
        // The last number is still handed out, but the counter must stay at INT_MAX, since adding
        // one would overflow an int.
        p.nextAnonNetId = INT_MAX;
        cases.append({"counter at the int limit", p, {QStringLiteral("N$%1").arg(INT_MAX)}, INT_MAX});
    }

    for (Case& tc : cases) {
        tc.project.assignNetNames();
        EXPECT_EQ(netNames(tc.project), tc.expected) << tc.label;
        EXPECT_EQ(tc.project.nextAnonNetId, tc.nextAnon) << tc.label;
        const QStringList names = netNames(tc.project);
        // A set drops repeats, so equal sizes mean that no two nets share a name.
        EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), names.size()) << tc.label << ": duplicate names";
    }
}

TEST(NetNaming, LabelsWithinTwoMillimetres)
{
    Project p;
    p.components = {part("R1", res, "1k", {{"1", ""}})};
    // The pin lies far from the wire, so it cannot affect the labels near the wire until the net
    // lists it further down.
    p.components[0].pins[0].wireXy = QPointF(500, 500);
    Net wire = net("N$1", {});
    wire.segments = {{QPointF(0, 0), QPointF(100, 0)}};
    p.nets = {wire};

    auto labelAt = [](double x, double y, const QString& text) {
        TextAnnotation a;
        a.x = x;
        a.y = y;
        a.text = text;
        return a;
    };
    // Exactly 20 units from the vertex (100, 0) names the net; 20.01 does not.
    p.textAnnotations = {labelAt(100, 20.01, "FAR"), labelAt(100, 20, " SDA ")};
    // The label at (100, 20) is exactly on the limit and still counts, and its spaces are trimmed
    // from the name.
    EXPECT_EQ(labelNetNameFor(p.nets[0], p), QStringLiteral("SDA"));
    p.textAnnotations = {labelAt(100, 20.01, "FAR")};
    EXPECT_EQ(labelNetNameFor(p.nets[0], p), QString());

    // Same height: the left one wins; higher (smaller y) beats both; blank text never counts.
    p.textAnnotations = {labelAt(10, 5, "RIGHT"), labelAt(0, 5, "LEFT"), labelAt(50, 0, "   ")};
    EXPECT_EQ(labelNetNameFor(p.nets[0], p), QStringLiteral("LEFT"));
    p.textAnnotations.append(labelAt(90, -1, "TOP"));
    // (90, -1) is about 10.05 units from the vertex (100, 0), well within reach, and its y of -1
    // is above the 5 of the others.
    EXPECT_EQ(labelNetNameFor(p.nets[0], p), QStringLiteral("TOP"));

    // A pin's wire point counts too, found through the first component of the reference.
    p.nets[0].segments.clear();
    p.nets[0].pins = {{"R1", "1"}};
    p.textAnnotations = {labelAt(510, 510, "PIN")};
    // From (500, 500) to (510, 510) is about 14.1 units, under the limit of 20.
    EXPECT_EQ(labelNetNameFor(p.nets[0], p), QStringLiteral("PIN"));
    p.components.prepend(part("R1", res, "dup")); // first R1 lacks pin 1: passed over
    EXPECT_EQ(labelNetNameFor(p.nets[0], p), QString());

    // Power beats label when naming.
    p.components = {part("#PWR1", gnd, "GND")};
    p.nets[0].pins = {{"#PWR1", "1"}};
    // The wire now starts right on the PIN label, which is still in the project, so a label name
    // is on offer and the power symbol has to beat it.
    p.nets[0].segments = {{QPointF(510, 510), QPointF(510, 600)}};
    p.assignNetNames();
    EXPECT_EQ(p.nets[0].name, QStringLiteral("GND"));
}

TEST(NetNaming, RenamesPinsAndCountsOnce)
{
    Project p;
    p.components = {part("R2", res, "1k", {{"1", "Net-(R1-1)"}, {"2", "SIG"}}),
                    part("R3", res, "1k", {{"1", "Net-(R1-1)"}})};
    p.nets = {net("Net-(R1-1)", {{"R3", "1"}, {"R2", "1"}}), net("SIG", {{"R2", "2"}}, true)};
    // The result counts renamed nets, not pins: two component pins change here, but one net does.
    // R2 gives the name although R3 is listed first.
    EXPECT_EQ(p.assignNetNames(), 1);
    EXPECT_EQ(p.nets[0].name, QStringLiteral("Net-(R2-1)"));
    EXPECT_EQ(p.components[0].pins[0].net, QStringLiteral("Net-(R2-1)"));
    EXPECT_EQ(p.components[1].pins[0].net, QStringLiteral("Net-(R2-1)"));
    EXPECT_EQ(p.components[0].pins[1].net, QStringLiteral("SIG"));
    EXPECT_TRUE(p.dirty);

    p.dirty = false;
    // A second pass finds the names already right, so it must report nothing and leave the project
    // unmarked.
    EXPECT_EQ(p.assignNetNames(), 0);
    EXPECT_FALSE(p.dirty);
}

// Two nets that arrive under one name: the net renamed away takes only its own pins along, and
// no name is left on two nets.
TEST(NetNaming, SharedNameMovesOnlyTheRenamedNetsPins)
{
    // R3.1 carries the shared name but is in no net's pin list. It stays on that name while some
    // net still holds it; when both nets are renamed, it ends up with the second one's name.
    const struct
    {
        const char* label;
        QList<Net> nets;
        QStringList names;
        QStringList pinNets; // R1.1, R2.1, R3.1
    } cases[] = {
        {"one keeps the shared name",
         {net("Net-(R1-1)", {{"R1", "1"}}), net("Net-(R1-1)", {{"R2", "1"}})},
         {"Net-(R1-1)", "Net-(R2-1)"},
         {"Net-(R1-1)", "Net-(R2-1)", "Net-(R1-1)"}},
        {"both renamed",
         {net("N$4", {{"R1", "1"}}), net("N$4", {{"R2", "1"}})},
         {"Net-(R1-1)", "Net-(R2-1)"},
         {"Net-(R1-1)", "Net-(R2-1)", "Net-(R2-1)"}},
        {"a user-named net keeps it",
         {net("VCC", {{"R1", "1"}}, true), net("VCC", {{"R2", "1"}})},
         {"VCC", "Net-(R2-1)"},
         {"VCC", "Net-(R2-1)", "VCC"}},
    };
    for (const auto& tc : cases) {
        Project p;
        // The nets of a row start under one name, and the three component pins are given it too,
        // so the name alone cannot tell whose pin is whose.
        const QString shared = tc.nets.first().name;
        p.components = {part("R1", res, "1k", {{"1", shared}}), part("R2", res, "1k", {{"1", shared}}),
                        part("R3", res, "1k", {{"1", shared}})}; // listed by no net
        p.nets = tc.nets;
        p.assignNetNames();
        EXPECT_EQ(netNames(p), tc.names) << tc.label;
        const QStringList pinNets{p.components[0].pins[0].net, p.components[1].pins[0].net,
                                  p.components[2].pins[0].net};
        EXPECT_EQ(pinNets, tc.pinNets) << tc.label;
    }
}

TEST(NetNaming, NewAnonymousAndUniqueNamesSkipTakenOnes)
{
    Project p;
    p.nets = {net(QStringLiteral("N$1"), {}), net(QStringLiteral("N$2"), {}), net(QStringLiteral("VCC"), {}),
              net(QStringLiteral("VCC_2"), {})};
    p.nextAnonNetId = 1;
    // 1 and 2 are taken, so the search stops at 3 and leaves the counter at 4. The next call gives
    // N$4 although no net was added, because the counter itself has moved on.
    EXPECT_EQ(p.newAnonNetName(), "N$3");
    EXPECT_EQ(p.nextAnonNetId, 4);
    EXPECT_EQ(p.newAnonNetName(), "N$4");
    p.nextAnonNetId = INT_MAX;
    EXPECT_EQ(p.newAnonNetName(), QStringLiteral("N$%1").arg(INT_MAX));
    EXPECT_EQ(p.nextAnonNetId, INT_MAX);

    EXPECT_EQ(uniqueNetName(p, QStringLiteral("GND")), "GND");
    // A free name comes back unchanged. VCC and VCC_2 are both in use, so the suffix goes on to 3.
    EXPECT_EQ(uniqueNetName(p, QStringLiteral("VCC")), "VCC_3");
    EXPECT_EQ(uniqueNetName(p, QStringLiteral("vcc")), "vcc"); // names compare exactly
}
