#pragma once

#include <QString>

// Where the export dialog starts: the folder of the last export, kept in the settings
// "io/lastExportDir" and "io/lastExportProject" (the project file it was made from, empty for an
// unsaved document). Shared by every window of the process.
namespace ExportFolder {

// For an export of the project saved at `projectPath` (empty: never saved): the folder this
// project was last exported to; else a saved project's own folder; else the folder of the last
// export; else `fallback`. A remembered folder that no longer exists is passed over.
QString startFolder(const QString& projectPath, const QString& fallback);
// Remembers `folder` as the last export, made from `projectPath`.
void remember(const QString& folder, const QString& projectPath);

} // namespace ExportFolder
