#pragma once

#include <QString>

// Which pin roles a component class has; the values are stable.
enum class PinRoleScheme : int {
    None = 0,
    Fet = 1,   // roles G, S, D
    Bjt = 2,   // roles B, C, E
    Diode = 3, // roles A, K
};

// Trimmed and lower-cased, with a trailing "_<digits>" cut when something stands before the
// "_": "A_1" -> "a", "GND_12" -> "gnd"; "_1", "VCC_" and "K_2a" are only lower-cased.
QString normalizePinName(const QString& name);

// From the class, trimmed and lower-cased; None for unknown and empty classes.
PinRoleScheme pinRoleSchemeForClass(const QString& cls);

// One upper-case letter ("G", "S", "D", "B", "C", "E", "A", "K"), or an empty text when the
// name has no role under the scheme. Only single letters count: "gate" or "anode" give none.
QString canonicalPinRole(const QString& name, PinRoleScheme scheme);
