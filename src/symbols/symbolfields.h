#pragma once

#include <QList>
#include <QPointF>
#include <QString>

#include "symbols/symboldef.h"

struct Component;
class SymbolLibrary;

// Editing the named fields of a library symbol, power symbols, and the label layout that placed
// components take from their symbols.

// The symbol's property `name`, created with `initialValue` (hidden, at the origin, no colour)
// when missing. The name is appended to a non-empty property order that lacks it; an empty
// order (written as the default field set) stays empty.
SymbolProperty& ensureSymbolProperty(SymbolDef& symbol, const QString& name, const QString& initialValue);

// Sets one field's value (untrimmed); a blank value changes nothing. A new field is created
// hidden at the origin and always joins the property order, so an empty order then lists only
// the fields set this way.
void setSymbolField(SymbolDef& symbol, const QString& name, const QString& value);

// A symbol of the user's library made from an installed KiCad symbol when one part's pin labels
// were changed (the installed file is never written) carries the installed lib id in this hidden
// field. It draws that part only: it is no stored part, whatever its name.
void markAsCopyOf(SymbolDef& symbol, const QString& sourceLibId);
// The lib id a symbol marked by markAsCopyOf was copied from; empty for any other symbol.
QString copiedFrom(const SymbolDef& symbol);

// A symbol the program made from a placed part's own pins (symbolFromPins) carries the part's
// reference in this hidden field. It draws a kind of part, named after a value such as "DC 5",
// not a part anybody orders: no stored part is made of it and its name is never an MPN.
void markAsMadeFromPins(SymbolDef& symbol, const QString& reference);
bool isMadeFromPins(const SymbolDef& symbol);

// The part number a symbol's own field gives ("MPN", else "Mpn", else "Manufacturer_Part_Number"),
// trimmed: the user's data, which no upkeep writes over. Empty when there is none, when it is a
// placeholder ("~", "N/A") or when it only repeats the symbol's name.
QString symbolPartNumber(const SymbolDef& symbol);

// Where a power symbol's Value field goes, in symbol millimetres (y up): 1.27 mm above the body
// of unit 1, or below it for a body drawn under the pin; (0, 2.54) without any graphics.
QPointF powerValueAnchor(const SymbolDef& symbol);

// Makes the symbol a global power symbol for `netName`: power flag and keywords, hidden
// "#PWR" reference, a description naming the net, power input pins named after the net, and the
// Value field on its anchor.
void setupPowerSymbol(SymbolDef& symbol, const QString& netName);

// Names every power input pin of every unit after `net`. KiCad before version 7 joins a power
// symbol's net by its power pin's name, later versions by its Value: a pin named after the net
// makes both read the same net.
void namePowerPinsAfterNet(SymbolDef& symbol, const QString& net);

// Gives every component of `components` whose label layout is still the untouched default the
// layout of its library symbol (power classes) or a side away from its pins (all others).
void applySymbolLabelLayout(QList<Component>& components, const SymbolLibrary* library);
