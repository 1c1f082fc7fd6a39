#include "symboldef.h"

#include <QtMath>

#include <cmath>
#include <limits>

namespace {

bool unitMatches(const SymbolUnit& u, int unit, int bodyStyle)
{
    return (u.unit == 0 || u.unit == unit) && (u.bodyStyle == 0 || u.bodyStyle == bodyStyle);
}

} // namespace

QList<SymbolPrimitive> SymbolDef::primitivesForUnit(int unit, int bodyStyle) const
{
    if (units.isEmpty())
        return primitives;
    QList<SymbolPrimitive> out;
    for (const SymbolUnit& u : units) {
        if (unitMatches(u, unit, bodyStyle))
            out += u.primitives;
    }
    return out;
}

QList<SymbolPin> SymbolDef::pinsForUnit(int unit, int bodyStyle) const
{
    if (units.isEmpty())
        return pins;
    QList<SymbolPin> out;
    for (const SymbolUnit& u : units) {
        if (unitMatches(u, unit, bodyStyle))
            out += u.pins;
    }
    return out;
}

QList<SymbolPin> SymbolDef::unitPins(int unit, int bodyStyle) const
{
    for (const SymbolUnit& u : units) {
        if (u.unit == unit && u.bodyStyle == bodyStyle)
            return u.pins;
    }
    if (units.isEmpty() && unit == 1 && bodyStyle == 1)
        return pins;
    return {};
}

bool SymbolDef::hasUnitGraphics() const
{
    for (const SymbolUnit& u : units) {
        if (u.unit > 0 && !u.primitives.isEmpty())
            return true;
    }
    return false;
}

QRectF SymbolDef::boundingRect() const
{
    return symbolBounds(primitives, pins);
}

QRectF SymbolDef::boundingRectForUnit(int unit, int bodyStyle) const
{
    return symbolBounds(primitivesForUnit(unit, bodyStyle), pinsForUnit(unit, bodyStyle));
}

QRectF symbolBounds(const QList<SymbolPrimitive>& primitives, const QList<SymbolPin>& pins)
{
    if (primitives.isEmpty() && pins.isEmpty())
        return QRectF();
    constexpr double inf = std::numeric_limits<double>::infinity();
    double minX = inf, minY = inf, maxX = -inf, maxY = -inf;
    auto add = [&](double x, double y) {
        minX = std::min(minX, x);
        minY = std::min(minY, y);
        maxX = std::max(maxX, x);
        maxY = std::max(maxY, y);
    };
    for (const SymbolPrimitive& p : primitives) {
        if (p.kind == SymbolPrimitive::Circle && !p.points.isEmpty()) {
            const QPointF c = p.points.first();
            add(c.x() - p.radius, c.y() - p.radius);
            add(c.x() + p.radius, c.y() + p.radius);
            continue;
        }
        for (const QPointF& pt : p.points)
            add(pt.x(), pt.y());
    }
    for (const SymbolPin& pin : pins) {
        const double a = qDegreesToRadians(double(pin.angle));
        add(pin.x, pin.y);
        add(pin.x + pin.length * std::cos(a), pin.y + pin.length * std::sin(a));
    }
    if (!std::isfinite(minX) || !std::isfinite(minY) || !std::isfinite(maxX) || !std::isfinite(maxY))
        return QRectF();
    return QRectF(QPointF(minX, minY), QPointF(maxX, maxY));
}
