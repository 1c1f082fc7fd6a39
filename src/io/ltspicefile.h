#pragma once

#include <QString>

class Project;

// LTspice's two file kinds, told apart by the suffix in any letter case: "asc" is a
// schematic, "net", "cir" and "sp" are netlists.
enum class LtspiceFileKind { None, Schematic, Netlist };
LtspiceFileKind ltspiceFileKind(const QString& path);

// Reads either kind with its schematic reader (importLtspiceAsc or importLtspiceNet, control
// characters removed from names and values). False for any other suffix with "not an LTspice
// file: %1". `warning` (may be null) as the reader gives it.
bool importLtspiceFile(const QString& path, Project* project, QString* error, QString* warning = nullptr);
