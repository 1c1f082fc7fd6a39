#pragma once

#include <QList>
#include <QString>

struct LtspiceSymbolFile;

// The symbols LTspice draws parts with: a table of LTspice's own symbols, naming the KiCad symbol
// of each, and the row a symbol file standing beside a drawing gives.

// One pin of an LTspice symbol, offset in LTspice units from the symbol's origin before it is
// turned or mirrored. Numbers follow the pins of the KiCad symbol named by the row's lib id.
struct LtspicePinInfo
{
    QString number;
    QString name;
    double dx = 0.0;
    double dy = 0.0;
};

struct LtspiceSymbolInfo
{
    QString className;
    QString libId; // may be empty
    QList<LtspicePinInfo> pins;
    // True for a symbol that is no part but a wire between its pins (a jumper).
    bool wire = false;
};

// The row for a SYMBOL name, matched in lower case by its last path element ("res" for
// "C:\Program Files\LTC\SwCADIII\lib\sym\res", either separator, escaped spaces read as
// spaces); names outside the table give the "ic" row without pins. The table is built once and
// never changes.
const LtspiceSymbolInfo& ltspiceSymbolInfo(const QString& symbolName);

// The last path element of a SYMBOL name, as ltspiceSymbolInfo looks it up (letter case kept).
QString ltspiceSymbolBaseName(const QString& symbolName);

// How many pins LTspice's own symbol of that name outside the table is drawn with (0 when not
// known), so that a part that got fewer says so.
int ltspiceDrawnPinCount(const QString& symbolName);

// The row a symbol file gives: its pins in the file's order, its class from its prefix ("ic"
// without one) and no lib id (the import makes a symbol of its pins). Where the file draws the
// pins of the table's row `table`, that row stands: its lib id and pin numbers are those of the
// KiCad symbol.
LtspiceSymbolInfo ltspiceSymbolInfoOfFile(const LtspiceSymbolFile& file, const LtspiceSymbolInfo& table);
