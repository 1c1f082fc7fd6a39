#include "symboldef.h"

#include "model/filenumbers.h"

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

QString symbolTextProblem(const SymbolDef& symbol)
{
    // Every symbol of every library passes here: a message is only put together for a text past
    // the bound.
    QString problem;
    const auto check = [&problem](const QString& text, const auto& what) {
        if (problem.isEmpty() && text.size() > kMaxFileTextLength)
            problem = what() + QStringLiteral(": ") + fileTextProblem(text.size());
    };
    const auto named = [](const char* what, const QString& name, const char* after = "") {
        return [=] {
            return QLatin1String(what) + QLatin1Char('"') + name.left(40) + QLatin1Char('"') + QLatin1String(after);
        };
    };
    const auto plain = [](const char* what) { return [what] { return QString::fromLatin1(what); }; };
    check(symbol.name, plain("name"));
    check(symbol.libId, plain("lib id"));
    check(symbol.description, plain("description"));
    check(symbol.keywords, plain("keywords"));
    for (auto it = symbol.properties.cbegin(); it != symbol.properties.cend(); ++it) {
        check(it.key(), plain("field name"));
        check(it->value, named("field ", it.key()));
        check(it->justify, named("field ", it.key(), " justification"));
    }
    const auto pins = [&](const QList<SymbolPin>& list) {
        for (const SymbolPin& pin : list) {
            check(pin.number, plain("pin number"));
            check(pin.name, named("pin ", pin.number, " name"));
        }
    };
    const auto texts = [&](const QList<SymbolPrimitive>& list) {
        for (const SymbolPrimitive& shape : list)
            check(shape.text, plain("text"));
    };
    pins(symbol.pins);
    texts(symbol.primitives);
    for (const SymbolUnit& unit : symbol.units) {
        pins(unit.pins);
        texts(unit.primitives);
    }
    return problem;
}
