#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class Project;

// Reader of LTspice schematics (.asc). SYMBOL lines become components whose class, lib id and
// pins come from a table of LTspice's own symbols; WIRE lines and FLAG/IOPIN labels are joined
// into connected sets of points, each placed pin attaches to the set at its position, and every
// set becomes a net, named by its label or anonymously. Coordinates: one LTspice unit is four
// scene units (0.4 mm), y down, no offset.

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

// The tokens of one line: white space separates, a double quote toggles a quoted run (spaces
// kept, the quote dropped); no escapes.
QStringList tokenizeAscLine(QStringView line);

// Clears `project` and fills its working set from the file; marks it dirty. False with the
// reason in `error` (may be null); a file that does not open leaves the project untouched,
// any later failure leaves it cleared. A symbol outside the table gets its pins from the loose
// wire ends and lone flags around it; on success `warning` (may be null) then names those parts
// and every part that got no pins or fewer than its symbol has, with their symbols, and is
// otherwise not touched. `symbolNames` (may be null) receives, by component, the SYMBOL name
// each part was drawn with, as the file gives it.
bool importLtspiceAsc(const QString& path, Project* project, QString* error, QString* warning = nullptr,
                      QStringList* symbolNames = nullptr);
