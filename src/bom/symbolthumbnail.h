#pragma once

#include <QPixmap>
#include <QSize>

struct SymbolDef;

// A line drawing of a library symbol's shapes and pins (no texts, fills or colours of its own),
// scaled to fit `size` with a 16-pixel margin and centred on white. A null symbol gives a grey
// "(no symbol)", one without extent a grey "(empty symbol)". Drawn anew on every call.
QPixmap renderSymbolThumbnail(const SymbolDef* symbol, const QSize& size);
