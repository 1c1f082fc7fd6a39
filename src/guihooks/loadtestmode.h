#pragma once

#include <QString>

// "--load-test": loads the netlist JSON file at `loadPath` into a headless session and prints
// what was loaded and how the canvas bound the symbols; then runs the edit script (when
// `editScript` is not empty) and defines a symbol for `symbolRefdes` into `symbolOutPath` (when
// the reference is not empty). Returns 0, 2 when the load fails, or the failing step's status.
int runLoadTest(const QString& loadPath, const QString& editScript, const QString& symbolRefdes,
                const QString& symbolOutPath);
