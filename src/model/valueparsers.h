#pragma once

#include <QString>

// Canonical short form of the first resistance, capacitance or inductance written in `text`
// ("4.7k", "100R", "100nF", "10uH") for the classes "resistor", "capacitor" and "inductor".
// The unit is required, so "10k" alone is not recognised. Empty when nothing is found.
QString normalizePassiveValue(const QString& cls, const QString& text);

// Reads a leading decimal number and the one SI prefix letter right after it ("2.2uF" is 2.2e-6),
// also in RKM notation, where the prefix letter or "R" takes the place of the decimal point
// ("4k7" is 4700, "2R2" is 2.2, "1n5" is 1.5e-9). False, with *value untouched, when the text
// does not begin with a number.
bool parseSiValue(const QString& text, double* value);
