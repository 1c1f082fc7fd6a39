#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

// How the symbol palette names, groups and orders lib ids.

// "Device" of "Device:R"; "(misc)" when the ":" is missing or first.
QString paletteLibraryName(const QString& libId);
// "R" of "Device:R"; the whole lib id when it has no library part.
QString paletteShortName(const QString& libId);
// Symbols with a numeric value first, by value; then by natural order of their short names.
bool paletteSymbolLess(const QString& a, const QString& b, const QHash<QString, QString>& values);
// Sorts with paletteSymbolLess. Natural order is not transitive in every case, so this is a
// merge sort, which keeps every element whatever the comparisons answer.
void sortPaletteLibIds(QStringList& libIds, const QHash<QString, QString>& values);
// "Unit A" .. "Unit Z", then "Unit 27" and so on.
QString paletteUnitLabel(int unit);
