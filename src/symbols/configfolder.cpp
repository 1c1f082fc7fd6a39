#include "symbols/configfolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QString resolvedApplicationFolder(const QString& applicationFolder)
{
    return applicationFolder.isEmpty() ? QCoreApplication::applicationDirPath() : applicationFolder;
}

QString configFolderPath(const QString& applicationFolder)
{
    const QString app = resolvedApplicationFolder(applicationFolder);
    const QString first = app + QStringLiteral("/config");
    if (QFileInfo::exists(first))
        return first;
    return app + QStringLiteral("/../config");
}

QStringList configCandidates(const QString& applicationFolder, const QString& relative)
{
    const QDir app(resolvedApplicationFolder(applicationFolder));
    return {app.filePath(QStringLiteral("config/") + relative), app.filePath(QStringLiteral("../config/") + relative)};
}

QStringList systemSymbolFolders()
{
    return {QStringLiteral("/usr/share/kicad/symbols"), QStringLiteral("/usr/share/kicad-symbols")};
}

bool isFileInFolder(const QString& path, const QString& folder)
{
    if (path.isEmpty() || folder.isEmpty())
        return false;
    const QString dir = QFileInfo(folder).canonicalFilePath();
    if (dir.isEmpty())
        return false;
    const QFileInfo file(path);
    const QString fileDir = QFileInfo(file.absolutePath()).canonicalFilePath();
    return !fileDir.isEmpty() && fileDir == dir;
}
