#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "io/ltspicesymboltable.h"

class Project;

// Reader of LTspice schematics (.asc). SYMBOL lines become components whose class, lib id and
// pins come from the symbol file standing beside the drawing, else from a table of LTspice's own
// symbols (ltspicesymboltable.h); WIRE lines and FLAG/IOPIN labels are joined
// into connected sets of points, each placed pin attaches to the set at its position, and every
// set becomes a net, named by its label or anonymously. Coordinates: one LTspice unit is four
// scene units (0.4 mm), y down, no offset.

// The tokens of one line: white space separates, a double quote toggles a quoted run (spaces
// kept, the quote dropped); no escapes.
QStringList tokenizeAscLine(QStringView line);

// Clears `project` and fills its working set from the file; marks it dirty. False with the
// reason in `error` (may be null); a file that does not open leaves the project untouched,
// any later failure leaves it cleared. A symbol with neither a file beside the drawing nor a row
// of the table gets its pins from the loose wire ends and lone flags around it; on success
// `warning` (may be null) then names those parts and every part that got no pins or fewer than
// its symbol has, with their symbols, the symbol files that could not be read and, in one line,
// the drawing's graphics left out; it is otherwise not touched. `symbolNames` (may be null) receives, by component, the SYMBOL name
// each part was drawn with, as the file gives it.
bool importLtspiceAsc(const QString& path, Project* project, QString* error, QString* warning = nullptr,
                      QStringList* symbolNames = nullptr);
