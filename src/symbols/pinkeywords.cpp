/*
 * Translates between the numbers of pin electrical types and shapes and their KiCad keywords. One
 * table per kind serves both directions: a number is the keyword's position in its table, so the
 * name functions index it and the reverse functions search it.
 */
#include "symbols/pinkeywords.h"

#include <array>

namespace {

// The order is the numbering: moving or inserting an entry changes what existing numbers mean, and
// kPassive has to keep pointing at "passive".
constexpr std::array<const char*, 12> kElectricalTypes = {"input",     "output",         "bidirectional", "tri_state",
                                                          "passive",   "free",           "unspecified",   "power_in",
                                                          "power_out", "open_collector", "open_emitter",  "no_connect"};

constexpr std::array<const char*, 9> kShapes = {"line",           "inverted",        "clock",
                                                "inverted_clock", "input_low",       "clock_low",
                                                "output_low",     "edge_clock_high", "non_logic"};

constexpr int kPassive = 4;
constexpr int kLine = 0;

template <size_t N> int indexOf(const std::array<const char*, N>& table, const QString& keyword, int fallback)
{
    // Only case is evened out: "Power_In" finds entry 7, while " input" with its space gets the
    // fallback.
    const QString lower = keyword.toLower();
    for (size_t i = 0; i < N; ++i) {
        if (lower == QLatin1String(table[i]))
            return int(i);
    }
    return fallback;
}

} // namespace

QString pinElectricalTypeName(int type)
{
    if (type < 0 || type >= int(kElectricalTypes.size()))
        type = kPassive;
    return QString::fromLatin1(kElectricalTypes[size_t(type)]);
}

int pinElectricalTypeFromName(const QString& keyword)
{
    return indexOf(kElectricalTypes, keyword, kPassive);
}

QString pinShapeName(int shape)
{
    if (shape < 0 || shape >= int(kShapes.size()))
        shape = kLine;
    return QString::fromLatin1(kShapes[size_t(shape)]);
}

int pinShapeFromName(const QString& keyword)
{
    return indexOf(kShapes, keyword, kLine);
}
