#pragma once

#include "symbols/symboldef.h"

#include <QMap>
#include <QString>

// "--rewrite-symbol": writes the first symbol of the library at `inPath` to `outPath` as a
// single-symbol library, reads it back and compares both structurally. Returns the exit
// status: 0 identical, 2 read/write/re-read failure, 3 structural difference.
int runRewriteSymbol(const QString& inPath, const QString& outPath);

// Count of each primitive kind among the flat primitives of `symbol`, by ascending kind.
QMap<int, int> primitiveKindHistogram(const SymbolDef& symbol);
