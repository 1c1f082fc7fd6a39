#pragma once

#include <QPixmap>
#include <QSize>

struct SymbolDef;

// A line drawing of the symbol's shapes and pins (every unit overlaid, no texts), scaled to fit
// `size` with a 16-pixel margin, on white. A null symbol gives a grey "(no symbol)", one without
// extent a grey "(empty symbol)".
QPixmap renderSymbolThumbnail(const SymbolDef* symbol, const QSize& size);
