#pragma once

#include "model/textanchor.h"

struct Component;
struct SymbolDef;

// Picks the side of the body for a component's reference and value labels: the side facing
// away from the symbol's pins once the component's rotation and mirror are applied. Writes the
// side and a distance of 1.27 mm (each only when its pointer is given) and returns true; returns
// false, writing nothing, without a symbol or when the symbol's bounds for the component's unit
// and body style are empty.
bool chooseFieldSide(const Component& component, const SymbolDef* symbol, TextAnchor* side, double* distanceMm);
