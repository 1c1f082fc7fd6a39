#pragma once

#include <QList>
#include <QString>

#include "model/component.h"
#include "model/componentpin.h"
#include "symbols/symboldef.h"

// Rebuilds the component's pins from the symbol's pins in their order (the flat pins, or those of
// the component's unit and body style when it is another one of a symbol that has several),
// keeping the net and points of each old pin with the same number (a new pin sits at the
// component position). Returns the new pin count.
int applySymbol(Component& component, const SymbolDef& symbolDef);

// A copy of `symbolDef` whose flat pins carry the numbers and names of `wantedPins` (only
// `number` and `name` are read), in their order. Each wanted pin takes the symbol pin with its
// role under `cls`, else its normalised name, else its number; one that finds none gets a new
// passive pin right of the body. Symbol pins no wanted pin took are left out.
SymbolDef adaptSymbolForComponent(const SymbolDef& symbolDef, const QList<ComponentPin>& wantedPins,
                                  const QString& cls);
