// The net of each pin: a component is one thing whatever its reference says. Parts not yet
// annotated and copied blocks repeat references, the units of one part share theirs, and a net's
// list of (reference, pin) pairs cannot tell such pins apart.
#include <gtest/gtest.h>

#include "model/pinnets.h"
#include "model/project.h"

namespace {

Component part(const QString& reference, const QList<QPair<QString, QString>>& pins)
{
    Component c;
    c.refdes = reference;
    for (const auto& [number, net] : pins) {
        ComponentPin pin;
        pin.number = number;
        pin.net = net;
        c.pins.append(pin);
    }
    return c;
}

Net net(const QString& name, const QList<QPair<QString, QString>>& pins)
{
    Net n;
    n.name = name;
    n.pins = pins;
    return n;
}

} // namespace

TEST(PinNets, OwnNetsDecideAndRepeatedReferencesNameNoPin)
{
    Project p;
    p.components = {
        part("R?", {{"1", "A"}, {"2", "B"}}),
        part("R?", {{"1", "C"}, {"2", "D"}}),
        // Two units of one part: pin 1 only on the first, the supply pin 8 on both.
        part("U1", {{"1", ""}, {"8", ""}}),
        part("U1", {{"7", ""}, {"8", ""}}),
        // An own net that names no net of the sheet leaves the pin to the nets' lists.
        part("R3", {{"1", "GONE"}, {"2", ""}}),
    };
    p.nets = {
        net("A", {{"R?", "1"}}),
        net("B", {{"R?", "2"}}),
        net("C", {{"R?", "1"}}),
        net("D", {{"R?", "2"}}),
        net("OUT", {{"U1", "1"}, {"U1", "7"}}),
        net("VCC", {{"U1", "8"}}),
        net("X", {{"R3", "1"}}),
        net("Y", {{"R3", "2"}}),
    };
    const QList<QList<int>> expected = {{0, 1}, {2, 3}, {4, -1}, {4, -1}, {6, 7}};
    EXPECT_EQ(pinNetIndices(p), expected);
}

// One pin listed once per part holding it on the net: the units of a part share their supply pins,
// parts not yet annotated repeat a reference and each count.
TEST(PinNets, RepeatedListingsOfOnePinAreDropped)
{
    using Pins = QList<QPair<QString, QString>>;
    const auto unit = [](int u, const char* libId, QList<QPair<QString, QString>> pins) {
        Component c = part(QStringLiteral("U1"), pins);
        c.unit = u;
        c.symbolRef = QString::fromUtf8(libId);
        return c;
    };
    Project p;
    p.components = {
        unit(1, "74xx:74LS125", {{"3", "OUT"}, {"7", "GND"}, {"14", "VCC"}}),
        unit(2, "74xx:74LS125", {{"6", "OUT"}, {"7", "GND"}, {"14", "VCC"}}),
        unit(3, "74xx:74LS125", {{"8", ""}, {"7", "GND"}, {"14", ""}}),
        part(QStringLiteral("R?"), {{"1", "GND"}}),
        part(QStringLiteral("R?"), {{"1", "GND"}}),
        // Listed on a net it is not on: the list keeps what it says.
        part(QStringLiteral("R9"), {{"1", "OTHER"}}),
    };
    p.components[3].symbolRef = p.components[4].symbolRef = QStringLiteral("Device:R");
    p.nets = {
        net(QStringLiteral("GND"), {{"U1", "7"}, {"R?", "1"}, {"U1", "7"}, {"R?", "1"}, {"U1", "7"}, {"R?", "1"}}),
        net(QStringLiteral("VCC"), {{"U1", "14"}, {"U1", "14"}, {"U1", "14"}}),
        net(QStringLiteral("OUT"), {{"U1", "3"}, {"U1", "6"}}),
        net(QStringLiteral("X"), {{"R9", "1"}, {"R9", "1"}}),
    };
    EXPECT_EQ(dropRepeatedPinListings(p), 5);
    EXPECT_EQ(p.nets.at(0).pins, (Pins{{"U1", "7"}, {"R?", "1"}, {"R?", "1"}}));
    EXPECT_EQ(p.nets.at(1).pins, (Pins{{"U1", "14"}}));
    EXPECT_EQ(p.nets.at(2).pins, (Pins{{"U1", "3"}, {"U1", "6"}}));
    EXPECT_EQ(p.nets.at(3).pins, (Pins{{"R9", "1"}, {"R9", "1"}}));
    EXPECT_EQ(dropRepeatedPinListings(p), 0);
}
