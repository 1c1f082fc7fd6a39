#pragma once

#include <QString>

#include "symbols/symboldef.h"

// Small pieces of hand-built library symbols for tests.

inline SymbolPin makeSymbolPin(const QString& number, const QString& name, double x, double y, int angle = 0,
                               double length = 2.54, PinType type = PinType::Passive)
{
    SymbolPin p;
    p.number = number;
    p.name = name;
    p.x = x;
    p.y = y;
    p.angle = angle;
    p.length = length;
    p.electricalType = type;
    return p;
}

inline SymbolPrimitive rectanglePrimitive(double x0, double y0, double x1, double y1)
{
    SymbolPrimitive r;
    r.kind = SymbolPrimitive::Rectangle;
    r.points = {{x0, y0}, {x1, y1}};
    return r;
}

// Sets a property, adding it (shown, last in order) when the symbol has none of that name.
inline void setSymbolField(SymbolDef& s, const QString& name, const QString& value)
{
    SymbolProperty prop;
    prop.name = name;
    prop.value = value;
    s.properties.insert(name, prop);
    if (!s.propertyOrder.contains(name))
        s.propertyOrder.append(name);
}
