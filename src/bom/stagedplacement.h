#pragma once

class Project;
class SymbolLibrary;

// Readies an accepted import set for a sheet. Components without pins take the pins of their
// library symbol (unit 1 when the unit is unknown); components still at the origin are spread
// on a grid, left to right in rows, starting a margin below `top` (scene units); every point
// lands on the 2.54 mm grid. Components whose symbol the library lacks keep no pins and still get a place.
void placeStagedComponents(Project& importSet, const SymbolLibrary* library, double top);

// Scene y just below everything the sheet holds, on the grid; 0 for an empty sheet.
double belowSheetContent(const Project& sheet);
