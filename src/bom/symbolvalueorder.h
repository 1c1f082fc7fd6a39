#pragma once

#include <QHash>
#include <QString>

// Lib id of a stored part's symbol -> that part's value ("Device:R" -> "10k").
using SymbolValueMap = QHash<QString, QString>;

// The value-first order of two lib ids: symbols whose stored value reads as a number come first,
// in ascending value; ties and the rest by the natural order of the names after the last ":".
// Not a strict weak order in every case (natural order is not), so sort with std::stable_sort.
bool symbolValueLess(const SymbolValueMap& values, const QString& a, const QString& b);
