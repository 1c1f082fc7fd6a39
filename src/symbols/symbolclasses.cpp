#include "symbols/symbolclasses.h"

#include <QSet>

#include "symbols/symboldef.h"

namespace {

QString propertyValue(const SymbolDef& symbol, const QString& name)
{
    const auto it = symbol.properties.constFind(name);
    return it == symbol.properties.constEnd() ? QString() : it->value.trimmed();
}

// Pin names such as "D_1" or "S_" name the same terminal as "D" and "S".
QString normalisedPinName(const QString& name)
{
    QString n = name.trimmed().toUpper();
    const int underscore = n.lastIndexOf(QLatin1Char('_'));
    if (underscore >= 1) {
        bool digitsOnly = true;
        for (int i = underscore + 1; i < n.size() && digitsOnly; ++i)
            digitsOnly = n.at(i).isDigit();
        if (digitsOnly)
            n.truncate(underscore);
    }
    return n;
}

bool containsAll(const QSet<QString>& set, std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        if (!set.contains(QLatin1String(name)))
            return false;
    }
    return true;
}

} // namespace

QString classFromSymbolDef(const SymbolDef& symbol)
{
    const QString ref = propertyValue(symbol, QStringLiteral("Reference"));

    // A power flag drives its pin (a power output) and names nothing. A power symbol whose
    // reference says "#PWR" or "#GND" is a supply or ground port ("#GND" always a ground), whatever
    // type its pin has (user libraries draw "+5V" and "GND" with a power output).
    bool powerIn = false;
    bool powerOut = false;
    for (const SymbolPin& pin : symbol.pins) {
        powerIn = powerIn || pin.electricalType == PinType::PowerIn;
        powerOut = powerOut || pin.electricalType == PinType::PowerOut;
    }
    const bool groundPort = ref.startsWith(QLatin1String("#GND"));
    const bool port = groundPort || ref.startsWith(QLatin1String("#PWR"));
    if (ref.startsWith(QLatin1String("#FLG")) || (symbol.power && powerOut && !powerIn && !port))
        return QStringLiteral("flag");

    if (symbol.power || port) {
        const QString name = symbol.name.trimmed().toUpper();
        const QString value = propertyValue(symbol, QStringLiteral("Value")).toUpper();
        const bool ground = groundPort || name.endsWith(QLatin1String("GND")) || value.endsWith(QLatin1String("GND"));
        return ground ? QStringLiteral("gnd") : QStringLiteral("pwr");
    }

    // A leading "#" (as in "#FLG") stops the run at once.
    int end = 0;
    while (end < ref.size() && ref.at(end).isLetter())
        ++end;
    const QString prefix = ref.left(end).toUpper();

    QSet<QString> pins;
    for (const SymbolPin& pin : symbol.pins) {
        const QString name = normalisedPinName(pin.name);
        if (!name.isEmpty())
            pins.insert(name);
    }

    if (prefix == QLatin1String("Q") || containsAll(pins, {"G", "S", "D"}) || containsAll(pins, {"B", "C", "E"}))
        return QStringLiteral("transistor");
    if (prefix == QLatin1String("R"))
        return QStringLiteral("resistor");
    if (prefix == QLatin1String("C"))
        return QStringLiteral("capacitor");
    if (prefix == QLatin1String("L"))
        return QStringLiteral("inductor");
    if (prefix == QLatin1String("D"))
        return QStringLiteral("diode-uni");
    if (prefix == QLatin1String("Y"))
        return QStringLiteral("crystal");
    if (prefix == QLatin1String("K"))
        return QStringLiteral("relay");
    return {};
}

QString referencePrefixOfSymbol(const SymbolDef& symbol)
{
    const QString ref = propertyValue(symbol, QStringLiteral("Reference"));
    int end = 0;
    if (end < ref.size() && ref.at(end) == QLatin1Char('#'))
        ++end;
    while (end < ref.size() && ref.at(end).isLetter())
        ++end;
    return ref.left(end);
}
