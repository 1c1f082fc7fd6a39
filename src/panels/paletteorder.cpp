#include "paletteorder.h"

#include "model/libid.h"
#include "model/naturalorder.h"
#include "model/valueparsers.h"

#include <QCoreApplication>

namespace {

void mergeSort(QStringList& items, QStringList& scratch, qsizetype from, qsizetype to,
               const QHash<QString, QString>& values)
{
    if (to - from < 2)
        return;
    const qsizetype mid = from + (to - from) / 2;
    mergeSort(items, scratch, from, mid, values);
    mergeSort(items, scratch, mid, to, values);
    qsizetype i = from;
    qsizetype j = mid;
    qsizetype k = from;
    while (i < mid && j < to)
        scratch[k++] = paletteSymbolLess(items[j], items[i], values) ? items[j++] : items[i++];
    while (i < mid)
        scratch[k++] = items[i++];
    while (j < to)
        scratch[k++] = items[j++];
    for (k = from; k < to; ++k)
        items[k] = scratch[k];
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
    double va = 0.0;
    double vb = 0.0;
    const bool pa = parseSiValue(values.value(a), &va);
    const bool pb = parseSiValue(values.value(b), &vb);
    if (pa != pb)
        return pa;
    if (pa && va != vb)
        return va < vb;
    return naturalLess(paletteShortName(a), paletteShortName(b));
}

void sortPaletteLibIds(QStringList& libIds, const QHash<QString, QString>& values)
{
    QStringList scratch = libIds;
    mergeSort(libIds, scratch, 0, libIds.size(), values);
}

QString paletteUnitLabel(int unit)
{
    const QString label = unit >= 1 && unit <= 26 ? QString(QChar(u'A' + unit - 1)) : QString::number(unit);
    return QCoreApplication::translate("SymbolPaletteDock", "Unit %1").arg(label);
}
