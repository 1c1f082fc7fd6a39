#pragma once

#include <QPointF>
#include <QString>

// Side of the symbol body a pin leaves from. The numeric values are persisted.
enum class PinEdge : int {
    Top = 0,
    Bottom = 1,
    Left = 2,
    Right = 3,
    None = 4,
};

// One pin of a placed component.
struct ComponentPin
{
    QString number;
    QString name;   // from the fitted library symbol; never stored in the netlist file
    QString net;    // empty when the pin is on no net
    double x = 0.0; // the pin's own recorded position, millimetres
    double y = 0.0;
    QPointF wireXy;         // where wires attach, scene units
    QPointF detectedWireXy; // the wire point before a symbol fit first moved it
    bool hasDetectedWireXy = false;
    PinEdge edge = PinEdge::None;
    bool autoRouted = false;
    bool visible = true;    // the library pin's visibility, as the KiCad reader found it
    bool noConnect = false; // a no-connect marker stands on it: left open on purpose

    bool operator==(const ComponentPin&) const = default;
};
// Qt strings and plain values: a list moves it as bytes.
Q_DECLARE_TYPEINFO(ComponentPin, Q_RELOCATABLE_TYPE);
