#pragma once

#include <QString>

struct SymbolDef;

// Class suggested by a library symbol: its power flag, its "Reference" and "Value" fields and
// its pin names. Empty when nothing matches.
QString classFromSymbolDef(const SymbolDef& symbol);

// Letter prefix of the symbol's "Reference" field, case kept: "#PWR" from "#PWR", "U" from "U?".
// Empty when the field is missing or blank.
QString referencePrefixOfSymbol(const SymbolDef& symbol);
