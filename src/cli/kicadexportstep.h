#pragma once

#include <QString>

class ProjectSession;

// The KiCad export step of the headless load mode: writes the session's document as
// "<base>.kicad_sch" and "<base>.kicad_pro" into `folder`, the base being the load path's
// complete base name (a "doc.netlist.json" gives "doc.netlist"); no part store. Reports
// "export-kicad OK: <folder>" on standard output, or "export-kicad failed: <reason>" on standard
// error. Returns 0, or 3 when the export failed.
int runKicadExportStep(const ProjectSession& session, const QString& loadPath, const QString& folder);
