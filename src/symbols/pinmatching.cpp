/*
 * Decides which pin of a symbol a detected component pin belongs to, and whether a symbol has
 * nothing but supply pins. Matching goes from the strictest key to the loosest: exact number, role
 * within the component class, normalized text, and finally position; the first hit wins. The class
 * text is turned into a role scheme beforehand, and the role step then reduces differently spelled
 * pins to the same letter.
 */
#include "symbols/pinmatching.h"

#include <array>

#include "model/componentpin.h"
#include "symbols/symboldef.h"

QString normalizePinName(const QString& name)
{
    QString n = name.trimmed();
    // Only a pure digit suffix after an inner "_" is a unit or instance counter worth dropping.
    const qsizetype cut = n.lastIndexOf(QLatin1Char('_'));
    // Only the last suffix goes, so "A_1_2" becomes "a_1". The bounds keep a name from being cut
    // to nothing and make sure at least one digit follows the "_".
    if (cut >= 1 && cut < n.size() - 1) {
        bool allDigits = true;
        for (qsizetype i = cut + 1; i < n.size(); ++i) {
            if (!n.at(i).isDigit()) {
                allDigits = false;
                break;
            }
        }
        if (allDigits)
            n.truncate(cut);
    }
    return n.toLower();
}

PinRoleScheme pinRoleSchemeForClass(const QString& cls)
{
    const QString c = cls.trimmed().toLower();
    if (c == QLatin1String("transistor") || c == QLatin1String("mosfet") || c == QLatin1String("nmos") ||
        c == QLatin1String("pmos"))
        return PinRoleScheme::Fet;
    if (c == QLatin1String("bjt") || c == QLatin1String("npn") || c == QLatin1String("pnp"))
        return PinRoleScheme::Bjt;
    if (c == QLatin1String("diode-uni") || c == QLatin1String("diode-bi") || c == QLatin1String("diode") ||
        c == QLatin1String("led"))
        return PinRoleScheme::Diode;
    return PinRoleScheme::None;
}

QString canonicalPinRole(const QString& name, PinRoleScheme scheme)
{
    if (scheme == PinRoleScheme::None)
        return {};
    const QString n = normalizePinName(name);
    if (n.isEmpty())
        return {};
    switch (scheme) {
    case PinRoleScheme::Fet:
        if (n == QLatin1String("s") || n == QLatin1String("g") || n == QLatin1String("d"))
            return n.toUpper();
        break;
    case PinRoleScheme::Bjt:
        if (n == QLatin1String("b") || n == QLatin1String("c") || n == QLatin1String("e"))
            return n.toUpper();
        break;
    case PinRoleScheme::Diode:
        if (n == QLatin1String("a"))
            return QStringLiteral("A");
        // "c" means K here but C under the Bjt scheme, which is why a role can only be compared
        // within one scheme.
        if (n == QLatin1String("k") || n == QLatin1String("c"))
            return QStringLiteral("K");
        break;
    case PinRoleScheme::None:
        break;
    }
    return {};
}

int SymbolDef::matchDetectedPins(const ComponentPin& pin, PinRoleScheme scheme, int index, int count) const
{
    // Numbers are the most reliable key; the number itself is compared untrimmed.
    if (!pin.number.trimmed().isEmpty()) {
        // A blank number skips this loop, as it could otherwise hit a symbol pin whose number is
        // blank too.
        for (int k = 0; k < pins.size(); ++k) {
            if (pins.at(k).number == pin.number)
                return k;
        }
    }

    if (scheme != PinRoleScheme::None) {
        // The number is tried before the name because it may itself hold a role letter. With the
        // Diode scheme, number "1" gives no role, then name "C_1" gives "K" and matches a symbol
        // pin named "K".
        QString role = canonicalPinRole(pin.number, scheme);
        if (role.isEmpty())
            role = canonicalPinRole(pin.name, scheme);
        if (!role.isEmpty()) {
            for (int k = 0; k < pins.size(); ++k) {
                if (canonicalPinRole(pins.at(k).name, scheme) == role)
                    return k;
            }
        }
    }

    // Without these flags a blank number or name would normalize to an empty text and equal the
    // first unnamed symbol pin.
    const bool hasNumber = !pin.number.trimmed().isEmpty();
    const bool hasName = !pin.name.trimmed().isEmpty();
    const QString number = normalizePinName(pin.number);
    const QString name = normalizePinName(pin.name);
    // Symbol pins form the outer loop, so an earlier pin that matches by name beats a later one
    // that matches by number.
    for (int k = 0; k < pins.size(); ++k) {
        const SymbolPin& s = pins.at(k);
        if (hasNumber && number == normalizePinName(s.name))
            return k;
        if (hasNumber && number == normalizePinName(s.number))
            return k;
        if (hasName && name == normalizePinName(s.name))
            return k;
    }

    // Position counts only when both sides have exactly two pins. Each call sees one detected pin
    // alone, so two of them can be given the same index.
    if (count == 2 && pins.size() == 2 && (index == 0 || index == 1))
        return index;
    return -1;
}

bool SymbolDef::hasOnlyPowerPinNames() const
{
    static const std::array<const char*, 15> rails = {
        "vcc", "vdd", "vee", "vss", "gnd", "vbat", "v+", "v-", "vbus", "agnd", "dgnd", "pgnd", "vdda", "vddd", "vref",
    };
    // Without this check a symbol with no pins would pass the loop and count as all power.
    if (pins.isEmpty())
        return false;
    for (const SymbolPin& p : pins) {
        // No suffix is dropped here, unlike in normalizePinName: "GND_1" is not taken as a rail.
        const QString n = p.name.trimmed().toLower();
        bool rail = false;
        for (const char* r : rails) {
            if (n == QLatin1String(r)) {
                rail = true;
                break;
            }
        }
        if (!rail)
            return false;
    }
    return true;
}
