/*
 * Builds in code the symbol that the export writes for a flag component, so no library file has to
 * be read for it: each call fills a fresh SymbolDef with one pin, one outline and its fields.
 */
#include "io/kicadpowerflag.h"

SymbolDef kicadPowerFlagSymbol()
{
    SymbolDef s;
    s.libId = kKicadPowerFlagLibId;
    s.name = QStringLiteral("PWR_FLAG");
    s.description = QStringLiteral("Special symbol for telling ERC where power comes from");
    s.keywords = QStringLiteral("flag power");
    s.power = true;
    s.pinNumbersHidden = true;
    s.pinNamesHidden = true;
    s.pinNameOffset = 0.0;

    SymbolPin pin;
    pin.name = QStringLiteral("pwr");
    pin.number = QStringLiteral("1");
    pin.length = 0.0;
    pin.angle = 90;
    pin.electricalType = PinType::PowerOut;
    s.pins.append(pin);

    SymbolPrimitive flag;
    flag.kind = SymbolPrimitive::Polyline;
    // One open line draws the whole flag: up the stem from the pin to y 1.27, then round the
    // diamond, whose tip is at 2.54, and back to (0, 1.27), which closes it.
    flag.points = {{0.0, 0.0}, {0.0, 1.27}, {-1.016, 1.905}, {0.0, 2.54}, {1.016, 1.905}, {0.0, 1.27}};
    s.primitives.append(flag);

    // A field goes into both the map, keyed by its name, and the order list, so the calls below
    // also set the order of the fields.
    const auto field = [&](const QString& name, const QString& value, double y, bool hidden) {
        SymbolProperty p;
        p.name = name;
        p.value = value;
        p.y = y;
        p.hidden = hidden;
        s.properties.insert(name, p);
        s.propertyOrder.append(name);
    };
    field(QStringLiteral("Reference"), QStringLiteral("#FLG"), 1.905, true);
    field(QStringLiteral("Value"), QStringLiteral("PWR_FLAG"), 3.81, false);
    field(QStringLiteral("Footprint"), QString(), 0.0, true);
    field(QStringLiteral("Datasheet"), QStringLiteral("~"), 0.0, true);
    // Repeated from the members set above, which must therefore be filled before this point.
    field(QStringLiteral("Description"), s.description, 0.0, true);
    field(QStringLiteral("ki_keywords"), s.keywords, 0.0, true);
    return s;
}
