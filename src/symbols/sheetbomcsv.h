#pragma once

#include <QString>

class Project;

// The sheet BOM of the working set (header sheetBomHeader): one row per component with its
// position, rotation and mirror. It lives beside the part store because its MPN column asks
// project.partStore (may be null) which part numbers it holds. False with the reason in `error`;
// a failed write leaves the previous file in place.
bool exportSheetBomCsv(const Project& project, const QString& path, QString* error);
