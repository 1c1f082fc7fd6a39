/*
 * Converts pin electrical types and shapes to KiCad keywords and back, using a keyword's table
 * position as its value. Lookups run from cheap to costly: raw bytes are compared first, then the
 * converted text, then a lower-cased copy, and only after that does the fallback apply. The public
 * functions merely choose the table and the fallback.
 */
#include "symbols/pintype.h"

#include <array>

namespace {

// The entries must stay in step with the enumerators of PinType, since values are cast straight to
// and from positions in this table.
constexpr std::array<QLatin1StringView, 12> kElectricalTypes = {
    QLatin1StringView("input"),          QLatin1StringView("output"),       QLatin1StringView("bidirectional"),
    QLatin1StringView("tri_state"),      QLatin1StringView("passive"),      QLatin1StringView("free"),
    QLatin1StringView("unspecified"),    QLatin1StringView("power_in"),     QLatin1StringView("power_out"),
    QLatin1StringView("open_collector"), QLatin1StringView("open_emitter"), QLatin1StringView("no_connect"),
};

constexpr std::array<QLatin1StringView, 9> kShapes = {
    QLatin1StringView("line"),           QLatin1StringView("inverted"),        QLatin1StringView("clock"),
    QLatin1StringView("inverted_clock"), QLatin1StringView("input_low"),       QLatin1StringView("clock_low"),
    QLatin1StringView("output_low"),     QLatin1StringView("edge_clock_high"), QLatin1StringView("non_logic"),
};

template <size_t N> int indexOf(const std::array<QLatin1StringView, N>& table, const QString& keyword, int fallback)
{
    // Files spell keywords in lower case; the lower-cased copy is made only for the others.
    for (size_t i = 0; i < N; ++i) {
        if (keyword == table[i])
            return int(i);
    }
    const QString lower = keyword.toLower();
    // When lower-casing changed nothing, the first pass has already tried this very spelling, so a
    // second one could not succeed.
    if (lower == keyword)
        return fallback;
    for (size_t i = 0; i < N; ++i) {
        if (lower == table[i])
            return int(i);
    }
    return fallback;
}

template <size_t N> int indexOf(const std::array<QLatin1StringView, N>& table, QByteArrayView keyword, int fallback)
{
    for (size_t i = 0; i < N; ++i) {
        // The table entries are plain ASCII, whose Latin-1 and UTF-8 bytes are the same, so no
        // text has to be built for a match.
        if (keyword == QByteArrayView(table[i].data(), table[i].size()))
            return int(i);
    }
    // Other spellings take the longer way: "INPUT" fails as bytes and as text, then matches as
    // "input" and gives 0.
    return indexOf(table, QString::fromUtf8(keyword), fallback);
}

template <size_t N> QString nameAt(const std::array<QLatin1StringView, N>& table, int index, int fallback)
{
    // A PinType can be cast from any quint8, so a value such as 200 can arrive here; it is
    // replaced before it indexes the table.
    if (index < 0 || index >= int(N))
        index = fallback;
    return QString(table[size_t(index)]);
}

} // namespace

QString pinElectricalTypeName(PinType type)
{
    return nameAt(kElectricalTypes, int(type), int(PinType::Passive));
}

PinType pinElectricalTypeFromKeyword(const QString& keyword)
{
    return PinType(indexOf(kElectricalTypes, keyword, int(PinType::Passive)));
}

PinType pinElectricalTypeFromUtf8(QByteArrayView keyword)
{
    return PinType(indexOf(kElectricalTypes, keyword, int(PinType::Passive)));
}

QString pinShapeName(int shape)
{
    return nameAt(kShapes, shape, 0);
}

int pinShapeFromKeyword(const QString& keyword)
{
    return indexOf(kShapes, keyword, 0);
}

int pinShapeFromUtf8(QByteArrayView keyword)
{
    return indexOf(kShapes, keyword, 0);
}
