#pragma once

#include <QStringList>

class LibraryWorkspace;
class Project;

// What an LTspice drawing read by importLtspiceAsc, or a SPICE netlist read by importLtspiceNet,
// needs before it lands on a sheet that is written as KiCad: the connection grid and symbols of
// its own for the parts no library symbol fits. Done once at import, so that the KiCad file
// written from it reads back as the same drawing.

// Puts the drawing on the 1.27 mm grid. LTspice draws on a grid of 16 units, 6.4 mm at four scene
// units a unit: the drawing is scaled by 6.35 / 6.4, which puts every point of that grid on the
// connection grid, and what is left off it goes to the nearest free grid line along each axis,
// in order, so that points apart stay apart and points on one line stay on one line.
void fitLtspiceDrawingToGrid(Project& project);

// Gives each part without a symbol (a source, a symbol outside the reader's table), and each
// whose library symbol is missing, has other pins than the part, would join another net or drag
// a wire of the drawing along another net's, a symbol made from its pins (none for a part that
// has none), named after its LTspice symbol (`symbolNames`, by component, as importLtspiceAsc
// gives them), in the program's library of generic symbols (genericSymbolLibrary, by
// storeGeneratedSymbol): parts drawn alike share one. Nothing without a library. Returns the
// number of parts given a symbol.
int bindLtspiceSymbols(Project& project, const QStringList& symbolNames, LibraryWorkspace& workspace);

// The same for a SPICE netlist read by importLtspiceNet, before its parts are renamed: each part
// is named after its kind as the netlist calls it (spiceKindName of its reference and value: the
// subcircuit, the model, else the element, never a value).
int bindSpiceNetlistSymbols(Project& project, LibraryWorkspace& workspace);
