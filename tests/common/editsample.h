#pragma once

// The small document that the edit-script tests and the edit-script fuzz target edit.

#include "model/project.h"

#include <QList>
#include <QPair>
#include <QPointF>
#include <QString>

namespace edittest {

// A two-pin part at x on y = 254 (scene units), pin 1 above on netA and pin 2 below on netB.
inline Component twoPinPart(const QString& refdes, const QString& cls, const QString& value, double x,
                            const QString& netA, const QString& netB)
{
    Component c;
    c.refdes = refdes;
    c.cls = cls;
    c.value = value;
    c.xy = QPointF(x, 254.0);
    const QString nets[] = {netA, netB};
    for (int i = 0; i < 2; ++i) {
        ComponentPin pin;
        pin.number = QString::number(i + 1);
        pin.net = nets[i];
        pin.wireXy = QPointF(x, i == 0 ? 215.9 : 292.1);
        pin.x = pin.wireXy.x() / 10.0;
        pin.y = pin.wireXy.y() / 10.0;
        c.pins.append(pin);
    }
    return c;
}

// A net named by the user, joining `pins`, drawn with `wires`.
inline Net namedNet(const QString& name, const QList<QPair<QString, QString>>& pins, const QList<QList<QPointF>>& wires)
{
    Net n;
    n.name = name;
    n.userNamed = true;
    n.pins = pins;
    n.segments = wires;
    return n;
}

// R1 (10k) and R2 (4k7) resistors and C1 (100n) on VIN, MID and GND; wires on VIN and MID, and
// a footprint in the BOM entry of the 10k resistors.
inline Project sampleDocument()
{
    Project doc;
    doc.components = {twoPinPart("R1", "resistor", "10k", 254.0, "VIN", "MID"),
                      twoPinPart("R2", "resistor", "4k7", 508.0, "MID", "GND"),
                      twoPinPart("C1", "capacitor", "100n", 762.0, "MID", "GND")};
    doc.nets = {namedNet("VIN", {{"R1", "1"}}, {{QPointF(254.0, 215.9), QPointF(254.0, 177.8)}}),
                namedNet("MID", {{"R1", "2"}, {"R2", "1"}, {"C1", "1"}},
                         {{QPointF(254.0, 292.1), QPointF(254.0, 330.2), QPointF(508.0, 330.2)},
                          {QPointF(508.0, 292.1), QPointF(508.0, 330.2)}}),
                namedNet("GND", {{"R2", "2"}, {"C1", "2"}}, {})};
    BomMeta meta;
    meta.footprint = QStringLiteral("Resistor_SMD:R_0603_1608Metric");
    doc.bomMeta.insert(QStringLiteral("resistor|10k"), meta);
    return doc;
}

} // namespace edittest
