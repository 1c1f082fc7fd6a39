#include "model/temporaryfolders.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>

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
    // Every run sweeps at its start, and a temporary folder may hold thousands of entries:
    // QDirIterator builds a file record for each, so the names are read bare and only those of
    // the right length decoded. Like QDir's name filters, the prefix ignores letter case.
    const qsizetype nameLength = prefix.size() + 6;
    QStringList candidates;
    std::error_code ec;
    const std::filesystem::path temp(QFile::encodeName(QDir::tempPath()).toStdString());
    for (std::filesystem::directory_iterator it(temp, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (qsizetype(name.size()) < nameLength)
            continue;
        const QString decoded = QFile::decodeName(QByteArray::fromStdString(name));
        if (decoded.size() == nameLength && decoded.startsWith(prefix, Qt::CaseInsensitive))
            candidates.append(QFile::decodeName(QByteArray::fromStdString(it->path().string())));
    }
    int removed = 0;
    for (const QString& path : std::as_const(candidates)) {
        if (isLeftoverFolder(QFileInfo(path), entryFits) && QDir(path).removeRecursively())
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
