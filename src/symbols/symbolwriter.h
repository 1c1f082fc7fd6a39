#pragma once

#include "symbols/symboldef.h"

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QString>

class QTextStream;

// Emits KiCad 8 symbol-library text and keeps .kicad_sym files on disk up to date. A library
// here is the map from lib id to symbol that SymbolLibrary holds; symbols are emitted in
// ascending lib-id order.
namespace SymbolWriter {

// Whole library text for every symbol of the map. The library name does not change the text.
QString libraryText(const SymbolMap& symbols, const QString& libraryName);
// Library text holding just this one symbol.
QString symbolText(const SymbolDef& symbol, const QString& libraryName);

// Rewrites `path` with the library text of `symbols`. Refuses to drop more than one symbol
// of an existing library (a guard against clobbering it with a partial map) and refreshes
// "<path>.bak" before every write attempt. The old file is replaced only once the new
// content is complete.
bool writeLibrary(const SymbolMap& symbols, const QString& libraryName, const QString& path, QString* error);
// Writes the single-symbol text to `path`, replacing any existing file; no guard, no backup.
bool writeSymbolFile(const SymbolDef& symbol, const QString& libraryName, const QString& path, QString* error);
// Inserts `symbol` into the library at `path`, replacing the symbol of the same name, and
// rewrites it keeping every other symbol (and "<path>.bak"). An existing file that does not
// parse is never overwritten.
bool mergeSymbol(const SymbolDef& symbol, const QString& libraryName, const QString& path, QString* error);
// The same for several symbols at once: the file is read and written once.
bool mergeSymbols(const QList<SymbolDef>& symbols, const QString& libraryName, const QString& path, QString* error);
// Removes one symbol, named by lib id or bare name, from the library at `path`.
bool removeSymbol(const QString& idOrName, const QString& path, QString* error = nullptr);
// Refreshes "<path>.bak" from `path` when that exists; a failed copy is only logged. Nothing is
// written beside a library of the KiCad installation.
void backupFile(const QString& path);
// True (with the message in `error`, and logged) when `path` is a library of the KiCad
// installation (isSystemSymbolFile). Every write above refuses such a file.
bool refuseSystemLibrary(const QString& path, QString* error);

// Six significant digits, exponent only for extreme values, never "-0".
QString formatNumber(double value);
// A KiCad quoted string with tab, line feed, carriage return, quote and backslash escaped, and
// every other control character as KiCad's hex escapes of its UTF-8 bytes ("\x1b"), so that no
// written text holds a raw control character.
QString quoted(const QString& text);
// The justify keywords of `text` that KiCad knows, lower case, in order, without repeats.
QString justifyKeywords(const QString& text);

void writeHeader(QTextStream& out);
void writeSymbol(QTextStream& out, const SymbolDef& symbol);
void writeProperty(QTextStream& out, int depth, const QString& name, const QString& value, QPointF position,
                   double rotation, bool hidden, const QString& justify, bool colourSet, const QColor& colour);
void writePin(QTextStream& out, int depth, const SymbolPin& pin);
void writePolyline(QTextStream& out, int depth, const SymbolPrimitive& primitive);
void writeRectangle(QTextStream& out, int depth, const SymbolPrimitive& primitive);
void writeCircle(QTextStream& out, int depth, const SymbolPrimitive& primitive);
void writeArc(QTextStream& out, int depth, const SymbolPrimitive& primitive);
void writeText(QTextStream& out, int depth, const SymbolPrimitive& primitive);
void writeStroke(QTextStream& out, int depth, double width, const QColor& colour, bool colourSet);
void writeFill(QTextStream& out, int depth, int fillType, const QColor& colour);

} // namespace SymbolWriter

// Position of line `index` of a stack of `count` field lines beside `rect`, in canvas units
// (tenths of a millimetre, Y down).
QPointF stackedFieldPosition(const QRectF& rect, double gap, double lineHeight, TextAnchor side, int index, int count);

// The symbol's stored property `name` (keeping the name asked for), or one built from the
// defaults with no justify text and no colour.
SymbolProperty propertyOrDefault(const SymbolDef& symbol, const QString& name, const QString& defaultValue,
                                 QPointF defaultPosition, bool defaultHidden, double defaultRotation);
