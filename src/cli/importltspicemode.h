#pragma once

#include <QString>

// "--import-ltspice": reads an LTspice schematic (".asc") or netlist (".net", ".cir", ".sp")
// into a fresh project, prints its counts and saves it as "imported.scprj" in a new private
// folder "kelvora-import-XXXXXX" of the temporary folder (/tmp unless TMPDIR says otherwise),
// whose path it prints. Returns 0, 2 when the import fails, 3 when the save fails, 64 for any
// other suffix.
int runImportLtspice(const QString& path);
