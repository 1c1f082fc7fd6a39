#pragma once

#include <QString>

class LibraryWorkspace;
struct SymbolDef;

// The power symbol a staged power row places: "<library>:<net>" (library "power_local" unless
// the row names another), made once from the row's template symbol (such as Device:GND), written
// into "<library>.kicad_sym" in the symbols folder and recorded as a stored power part.

// True when the symbol already is the finished power symbol for the net: power flag, keywords
// "global power", power input pins named after the net, hidden Reference, the net's description
// and the Value field on its anchor.
bool isFinishedPowerSymbol(const SymbolDef& symbol, const QString& netName);

// The lib id of the net's power symbol, made or finished as needed; empty (with the reason in
// `error` when given) without a library, for a blank net, an unknown template or a library
// name that would leave the symbols folder. A symbol file that cannot be written is only logged:
// the symbol is still used from memory.
QString makeLocalPowerSymbol(LibraryWorkspace& workspace, const QString& netName, const QString& templateLibId,
                             const QString& library, QString* error = nullptr);
