#pragma once

#include <QString>

// "--measure-grid-drift": loads the document at `path` (a netlist JSON file, a ".scprj" project
// or an LTspice file, by suffix) into a project of its own, reports what lies off the snap grid,
// snaps everything and reports again. Returns 0, 2 when the load fails, or 3 when coordinates
// are still off the grid after snapping. Nothing is written back.
int runMeasureGridDrift(const QString& path);
