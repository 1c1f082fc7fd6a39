/*
 * Fits symbol pins and component pins to each other, in either direction. One function rewrites a
 * component's pin list from a symbol, carrying connections over by pin number; the other copies a
 * symbol and relabels its pins for a wanted list, trying role, then name, then number. Both build
 * a fresh list in the order of the leading side and flag candidates already taken.
 */
#include "symbols/symbolbinding.h"

#include <algorithm>

#include "model/component.h"
#include "symbols/pinmatching.h"

int applySymbol(Component& component, const SymbolDef& symbolDef)
{
    // Another unit, or the other body style, of a symbol that has them has pins of its own.
    const int bodyStyle = symbolDef.hasAlternateBodyStyle ? std::max(1, component.bodyStyle) : 1;
    // Unit 1 in body style 1 uses the flat pins, and so does a unit number beyond unitCount.
    const bool ownUnit =
        !symbolDef.units.isEmpty() && component.unit <= symbolDef.unitCount && (component.unit > 1 || bodyStyle > 1);
    const QList<SymbolPin> symbolPins = ownUnit ? symbolDef.pinsForUnit(component.unit, bodyStyle) : symbolDef.pins;
    const QList<ComponentPin> old = component.pins;
    QList<bool> used(old.size(), false);
    QList<ComponentPin> rebuilt;
    rebuilt.reserve(symbolPins.size());
    for (const SymbolPin& s : symbolPins) {
        int found = -1;
        for (int k = 0; k < old.size(); ++k) {
            // An old pin is handed out once: two symbol pins numbered 3 take two old pins numbered
            // 3 in turn, not the same connection twice. Old pins left over are dropped with their
            // connections.
            if (!used.at(k) && old.at(k).number == s.number) {
                found = k;
                break;
            }
        }
        if (found >= 0) {
            ComponentPin pin = old.at(found);
            pin.name = s.name;
            used[found] = true;
            rebuilt.append(pin);
        } else {
            ComponentPin pin;
            pin.number = s.number;
            pin.name = s.name;
            pin.wireXy = component.xy;
            rebuilt.append(pin);
        }
    }
    component.pins = rebuilt;
    return int(component.pins.size());
}

SymbolDef adaptSymbolForComponent(const SymbolDef& symbolDef, const QList<ComponentPin>& wantedPins, const QString& cls)
{
    SymbolDef result = symbolDef;
    result.pins.clear();

    const QList<SymbolPin>& source = symbolDef.pins;
    const PinRoleScheme scheme = pinRoleSchemeForClass(cls);
    QMap<QString, int> roleTable;
    if (scheme != PinRoleScheme::None) {
        for (int k = 0; k < source.size(); ++k) {
            const QString role = canonicalPinRole(source.at(k).name, scheme);
            // The first pin with a role keeps it. Empty roles stay out of the table, so a wanted
            // pin without a role misses there and goes on to the name.
            if (!role.isEmpty() && !roleTable.contains(role))
                roleTable.insert(role, k);
        }
    }

    QList<bool> used(source.size(), false);
    const double length = source.isEmpty() ? 2.54 : source.first().length;
    const QRectF bounds = symbolDef.boundingRect();
    // A box without width or height is not valid, and the column is then placed from x 0. A right
    // edge at 5.08 with length 2.54 gives x 12.7.
    const bool boundsValid = bounds.isValid();
    // New pins stand in a column right of the body, pointing back at it.
    const double addX = (boundsValid ? std::max(bounds.left(), bounds.right()) : 0.0) + 5.08 + length;
    double addY = boundsValid ? std::min(bounds.top(), bounds.bottom()) : 2.54;

    for (const ComponentPin& w : wantedPins) {
        int found = -1;
        bool byRole = false;
        if (scheme != PinRoleScheme::None) {
            const auto it = roleTable.constFind(canonicalPinRole(w.name, scheme));
            if (it != roleTable.constEnd()) {
                found = it.value();
                byRole = true;
            }
        }
        if (found < 0) {
            const QString name = normalizePinName(w.name);
            if (!name.isEmpty()) {
                for (int k = 0; k < source.size(); ++k) {
                    if (!used.at(k) && normalizePinName(source.at(k).name) == name) {
                        found = k;
                        break;
                    }
                }
            }
        }
        // Without this check, wanted pins with blank numbers would take unnumbered symbol pins.
        if (found < 0 && !w.number.trimmed().isEmpty()) {
            for (int k = 0; k < source.size(); ++k) {
                if (!used.at(k) && source.at(k).number == w.number) {
                    found = k;
                    break;
                }
            }
        }

        if (found >= 0) {
            SymbolPin pin = source.at(found);
            pin.number = w.number;
            pin.name = w.name;
            // A match by role leaves the pin free, so a later wanted pin can take it again.
            if (!byRole)
                used[found] = true;
            result.pins.append(pin);
        } else {
            SymbolPin pin;
            pin.name = w.name;
            pin.number = w.number;
            pin.x = addX;
            pin.y = addY;
            pin.angle = 180;
            pin.length = length;
            pin.electricalType = PinType::Passive;
            pin.shape = 0;
            pin.visible = true;
            result.pins.append(pin);
            addY -= 2.54;
        }
    }

    // The units must agree with the new flat pins: unit 1 gets them all, and higher units of body
    // style 1 are emptied so no pin appears twice.
    if (!result.units.isEmpty()) {
        bool hadMain = false;
        for (SymbolUnit& u : result.units) {
            if (u.bodyStyle != 1 || u.unit < 1)
                continue;
            if (u.unit == 1) {
                u.pins = result.pins;
                hadMain = true;
            } else {
                u.pins.clear();
            }
        }
        if (!hadMain) {
            SymbolUnit main;
            main.unit = 1;
            main.bodyStyle = 1;
            main.pins = result.pins;
            result.units.append(main);
        }
        // With one unit left, applySymbol gives a component on unit 2 the flat pins.
        result.unitCount = 1;
    }
    return result;
}
