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

bool isLeftover(const QFileInfo& folder, const QList<QRegularExpression>& fileNames)
{
    // A run in progress fills and removes its folder within moments.
    const QDateTime quiet = QDateTime::currentDateTimeUtc().addSecs(-600);
    if (!folder.isDir() || folder.isSymLink() || folder.lastModified().toUTC() > quiet)
        return false;
#ifdef Q_OS_UNIX
    if (folder.ownerId() != ::getuid())
        return false;
#endif
    const QFileInfoList entries =
        QDir(folder.filePath()).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& file : entries) {
        if (file.isSymLink() || !file.isFile() || file.lastModified().toUTC() > quiet)
            return false;
        const bool named = std::any_of(fileNames.cbegin(), fileNames.cend(), [&](const QRegularExpression& name) {
            return name.match(file.fileName()).hasMatch();
        });
        if (!named)
            return false;
    }
    return true;
}

} // namespace

QString privateTemporaryFolderTemplate(const QString& prefix)
{
    return QDir::temp().filePath(prefix + QStringLiteral("XXXXXX"));
}

int removeLeftoverTemporaryFolders(const QString& prefix, const QStringList& fileNames)
{
    QList<QRegularExpression> names;
    for (const QString& name : fileNames)
        names.append(QRegularExpression::fromWildcard(name, Qt::CaseSensitive));
    int removed = 0;
    const QFileInfoList candidates =
        QDir::temp().entryInfoList({prefix + QStringLiteral("??????")}, QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QFileInfo& folder : candidates) {
        if (isLeftover(folder, names) && QDir(folder.filePath()).removeRecursively())
            ++removed;
    }
    return removed;
}
