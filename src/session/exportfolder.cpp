/*
 * Picks the folder an export starts in from two settings that remember() writes as a pair. Project
 * paths are made absolute on both the writing and the reading side, so startFolder() can compare
 * them as plain text.
 */
#include "session/exportfolder.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace ExportFolder {

namespace {

const QString kDirKey = QStringLiteral("io/lastExportDir");
const QString kProjectKey = QStringLiteral("io/lastExportProject");

QString absoluteProject(const QString& projectPath)
{
    return projectPath.isEmpty() ? QString() : QFileInfo(projectPath).absoluteFilePath();
}

} // namespace

QString startFolder(const QString& projectPath, const QString& fallback)
{
    const QSettings settings;
    const QString last = settings.value(kDirKey).toString();
    const bool lastExists = !last.isEmpty() && QFileInfo(last).isDir();
    const QString project = absoluteProject(projectPath);
    if (lastExists && !project.isEmpty() && settings.value(kProjectKey).toString() == project)
        return last;
    // Another project's remembered folder is skipped here, since only the last exporting project
    // is stored.
    if (!project.isEmpty())
        return QFileInfo(project).absolutePath();
    return lastExists ? last : fallback;
}

void remember(const QString& folder, const QString& projectPath)
{
    if (folder.isEmpty())
        return;
    QSettings settings;
    settings.setValue(kDirKey, QDir(folder).absolutePath());
    // An unsaved document stores an empty project, which replaces the earlier one.
    settings.setValue(kProjectKey, absoluteProject(projectPath));
}

} // namespace ExportFolder
