#pragma once

#include <QString>

// "--import-ltspice": takes an LTspice schematic (".asc") or netlist (".net", ".cir", ".sp")
// down the import road into a new project (loadHeadlessDocument, as --load-test does), prints
// the counts of the sheet it lands, saves it as a project archive in a new private folder
// "kelvora-import-XXXXXX" of the temporary folder (/tmp unless TMPDIR says otherwise), reads it
// back and checks it holds as much; the folder is removed when the run ends. Returns 0, 2 when
// the import fails, 3 when the save or the read-back fails or differs, 64 for any other suffix.
int runImportLtspice(const QString& path);
