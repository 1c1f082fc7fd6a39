#pragma once

#include <QList>
#include <QString>

#include "model/componentpin.h"
#include "symbols/symboldef.h"

// A copy of `symbolDef` whose flat pins carry the numbers and names of `wantedPins` (only
// `number` and `name` are read), in their order. Each wanted pin takes the symbol pin with its
// role under `cls`, else its normalised name, else its number; one that finds none gets a new
// passive pin right of the body. Symbol pins no wanted pin took are left out.
SymbolDef adaptSymbolForComponent(const SymbolDef& symbolDef, const QList<ComponentPin>& wantedPins,
                                  const QString& cls);
