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
