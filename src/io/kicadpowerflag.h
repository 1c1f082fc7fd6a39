#pragma once

#include <QString>

#include "symbols/symboldef.h"

// KiCad's own power flag, "power:PWR_FLAG": one power output pin at the origin that tells KiCad's
// electrical rules check a net is driven. It joins the net it sits on and names none. The
// KiCad export writes every flag component as this symbol.
inline const QString kKicadPowerFlagLibId = QStringLiteral("power:PWR_FLAG");

// The symbol as KiCad's power library draws it.
SymbolDef kicadPowerFlagSymbol();
