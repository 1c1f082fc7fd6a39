#pragma once

#include <QString>

class ProjectSession;

// Opens what a headless mode is given as the window would: a ".scprj" as the project; a
// schematic of another program (".kicad_sch", ".asc", ".net", ".cir", ".sp") through the
// window's import road into a new project, staging accepted as it resolves and the import
// taking the new project's empty first sheet; anything else as a netlist JSON document. False
// with the reason.
bool loadHeadlessDocument(ProjectSession& session, const QString& path, QString* error);
