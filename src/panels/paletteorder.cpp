/*
 * Takes lib ids apart into library and symbol names and puts them in the order the palette shows.
 * The single comparison and the list sort both go through sortKey and keyLess, so they agree. The
 * list sort makes one key per lib id, sorts indexes into those keys, and copies the strings only
 * at the end.
 */
#include "paletteorder.h"

#include "model/libid.h"
#include "model/naturalorder.h"
#include "model/valueparsers.h"

#include <QCoreApplication>

#include <vector>

namespace {

// What paletteSymbolLess looks at, worked out once per lib id rather than per comparison.
struct SortKey
{
    bool hasValue = false;
    double value = 0.0;
    QString shortName;
};

bool keyLess(const SortKey& a, const SortKey& b)
{
    if (a.hasValue != b.hasValue)
        return a.hasValue;
    // Equal values fall through to the name, so two symbols of the same value are still ordered.
    if (a.hasValue && a.value != b.value)
        return a.value < b.value;
    return naturalLess(a.shortName, b.shortName);
}

SortKey sortKey(const QString& libId, const QHash<QString, QString>& values)
{
    SortKey key;
    key.hasValue = parseSiValue(values.value(libId), &key.value);
    key.shortName = paletteShortName(libId);
    return key;
}

void mergeSort(std::vector<qsizetype>& order, std::vector<qsizetype>& scratch, qsizetype from, qsizetype to,
               const std::vector<SortKey>& keys)
{
    if (to - from < 2)
        return;
    // The range is half open: from 0 to 5 splits into 0..1 and 2..4, so neither half is ever
    // empty.
    const qsizetype mid = from + (to - from) / 2;
    mergeSort(order, scratch, from, mid, keys);
    mergeSort(order, scratch, mid, to, keys);
    qsizetype i = from;
    qsizetype j = mid;
    qsizetype k = from;
    // The right element goes first only when it is strictly less, so elements that compare equal
    // keep their earlier order.
    while (i < mid && j < to)
        scratch[k++] = keyLess(keys[order[j]], keys[order[i]]) ? order[j++] : order[i++];
    while (i < mid)
        scratch[k++] = order[i++];
    while (j < to)
        scratch[k++] = order[j++];
    for (k = from; k < to; ++k)
        order[k] = scratch[k];
}

} // namespace

QString paletteLibraryName(const QString& libId)
{
    const LibId id = LibId::parse(libId);
    return id.hasNickname() ? id.nickname() : QStringLiteral("(misc)");
}

QString paletteShortName(const QString& libId)
{
    return LibId::parse(libId).name();
}

bool paletteSymbolLess(const QString& a, const QString& b, const QHash<QString, QString>& values)
{
    return keyLess(sortKey(a, values), sortKey(b, values));
}

void sortPaletteLibIds(QStringList& libIds, const QHash<QString, QString>& values)
{
    std::vector<SortKey> keys;
    keys.reserve(size_t(libIds.size()));
    for (const QString& libId : std::as_const(libIds))
        keys.push_back(sortKey(libId, values));
    std::vector<qsizetype> order(size_t(libIds.size()));
    for (qsizetype i = 0; i < libIds.size(); ++i)
        order[size_t(i)] = i;
    // The merge writes to scratch by index, so it must be as long as order; its starting contents
    // do not matter.
    std::vector<qsizetype> scratch = order;
    mergeSort(order, scratch, 0, qsizetype(order.size()), keys);
    QStringList sorted;
    sorted.reserve(libIds.size());
    for (const qsizetype i : order)
        sorted.append(libIds.at(i));
    libIds = std::move(sorted);
}

QString paletteUnitLabel(int unit)
{
    // 1 gives "A" and 26 gives "Z"; a number outside that range, such as 0 or 27, is written in
    // digits.
    const QString label = unit >= 1 && unit <= 26 ? QString(QChar(u'A' + unit - 1)) : QString::number(unit);
    return QCoreApplication::translate("SymbolPaletteDock", "Unit %1").arg(label);
}
