#pragma once

#include <QString>

// "--measure-pin-drift": loads the netlist JSON file at `path` into a headless session and
// compares, pin by pin, where the canvas draws each pin tip with the pin's wire attachment
// point, and where the class's default symbol would put it. Returns 0 (also after warning of
// a drift above half a unit) or 2 when the load fails.
int runMeasurePinDrift(const QString& path);
