#include "model/temporaryfolders.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

// A run in progress fills and removes its folder within moments.
QDateTime quietSince()
{
    return QDateTime::currentDateTimeUtc().addSecs(-600);
}

} // namespace

bool isLeftoverFolder(const QFileInfo& folder, const std::function<bool(const QFileInfo& entry)>& entryFits)
{
    if (!folder.isDir() || folder.isSymLink() || folder.lastModified().toUTC() > quietSince())
        return false;
#ifdef Q_OS_UNIX
    if (folder.ownerId() != ::getuid())
        return false;
#endif
    const QFileInfoList entries =
        QDir(folder.filePath()).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    return std::all_of(entries.cbegin(), entries.cend(), entryFits);
}

bool isQuietRegularFile(const QFileInfo& file)
{
    return !file.isSymLink() && file.isFile() && file.lastModified().toUTC() <= quietSince();
}

QString privateTemporaryFolderTemplate(const QString& prefix)
{
    return QDir::temp().filePath(prefix + QStringLiteral("XXXXXX"));
}

int removeLeftoverTemporaryFolders(const QString& prefix, const std::function<bool(const QFileInfo& entry)>& entryFits)
{
    int removed = 0;
    const QFileInfoList candidates =
        QDir::temp().entryInfoList({prefix + QStringLiteral("??????")}, QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QFileInfo& folder : candidates) {
        if (isLeftoverFolder(folder, entryFits) && QDir(folder.filePath()).removeRecursively())
            ++removed;
    }
    return removed;
}

int removeLeftoverTemporaryFolders(const QString& prefix, const QStringList& fileNames)
{
    QList<QRegularExpression> names;
    for (const QString& name : fileNames)
        names.append(QRegularExpression::fromWildcard(name, Qt::CaseSensitive));
    return removeLeftoverTemporaryFolders(prefix, [&names](const QFileInfo& file) {
        return isQuietRegularFile(file) &&
            std::any_of(names.cbegin(), names.cend(),
                        [&](const QRegularExpression& name) { return name.match(file.fileName()).hasMatch(); });
    });
}
