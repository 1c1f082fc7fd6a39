#pragma once

#include <QString>

// Numbers read from files are taken only when they are finite and within what a drawing can
// hold; a NaN, an infinity or a 1e308 would otherwise travel on as a position or a size and
// end as a silent 0, a wrong layout or an endless loop far from the file that held it.

// Positions and lengths in millimetres (1 km); scene units are a tenth of a millimetre.
inline constexpr double kMaxFileMillimetres = 1e6;
inline constexpr double kMaxFileSceneUnits = 1e7;

// Counts that drive a loop or an allocation (a palette row, an added part per unit), bounded as
// KiCad bounds them: units are lettered A to ZZ, and a symbol has at most 100 body styles.
inline constexpr int kMaxSymbolUnits = 676;
inline constexpr int kMaxBodyStyles = 100;
// Pins of one unit (one drawn sub-symbol) and of a whole symbol: KiCad's own libraries have at
// most 352 and 1,924; a symbol of hundreds of thousands would be read, drawn and stored on every
// start.
inline constexpr int kMaxUnitPins = 10'000;
inline constexpr int kMaxSymbolPins = 20'000;

// The longest text one element of a document may hold (a note on the sheet, a value, a name), in
// characters: far above any real schematic's, and low enough that laying out every text of a
// document stays within seconds and a small part of the memory.
inline constexpr qsizetype kMaxFileTextLength = 100'000;

// Why `value` cannot be taken, or empty when it can: "nan is not a finite number",
// "1e+308 is out of range (at most 1e+06)", "-2.54 is negative".
QString fileNumberProblem(double value, double limit, bool mayBeNegative = true);

// Why a text of `length` characters cannot be taken: "104857600 characters long (at most
// 100000)"; empty when it can.
QString fileTextProblem(qsizetype length, qsizetype limit = kMaxFileTextLength);

// Why a count of at most `limit` cannot be `value`: "3000000 is out of range (at most 676)";
// empty when it can.
QString fileCountProblem(qint64 value, qint64 limit);
