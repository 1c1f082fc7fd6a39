#include "fetch/configdir.h"

#include "model/atomicwrite.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonDocument>
#include <QMutex>
#include <QMutexLocker>

namespace {

QMutex& folderMutex()
{
    static QMutex mutex;
    return mutex;
}

QString& folderOverride()
{
    static QString folder;
    return folder;
}

} // namespace

QString fetchApplicationFolder()
{
    {
        QMutexLocker lock(&folderMutex());
        if (!folderOverride().isEmpty())
            return folderOverride();
    }
    return QCoreApplication::applicationDirPath();
}

void setApplicationFolderForTesting(const QString& folder)
{
    QMutexLocker lock(&folderMutex());
    folderOverride() = folder;
}

QString configDir()
{
    const QString app = fetchApplicationFolder();
    const QString first = app + QStringLiteral("/config");
    if (QFileInfo::exists(first))
        return first;
    const QString second = app + QStringLiteral("/../config");
    if (QFileInfo::exists(second))
        return second;
    return first;
}

QString writeLastResponseDump(const QString& fileName, const QByteArray& body, qint64* bytesWritten)
{
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    QByteArray content = doc.isNull() ? body : doc.toJson(QJsonDocument::Indented);
    if (content.size() > kMaxResponseDumpBytes) {
        const qint64 whole = content.size();
        content.truncate(kMaxResponseDumpBytes);
        content += "\n... cut at " + QByteArray::number(kMaxResponseDumpBytes) + " of " + QByteArray::number(whole) +
            " bytes\n";
    }
    const QString app = fetchApplicationFolder();
    const QString candidates[] = {app + QStringLiteral("/config/") + fileName,
                                  app + QStringLiteral("/../config/") + fileName, app + QLatin1Char('/') + fileName};
    for (const QString& path : candidates) {
        const QFileInfo info(path);
        if (!QFileInfo(info.absolutePath()).isDir())
            continue;
        if (!saveBinaryAtomically(
                path, content, [](SaveStep, const QString& reason) { return reason; }, nullptr))
            continue;
        if (bytesWritten)
            *bytesWritten = content.size();
        return info.absoluteFilePath();
    }
    return QString();
}

QString safeFileStem(const QString& name)
{
    QString stem = name;
    for (QChar& c : stem) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QLatin1Char('_');
    }
    return stem;
}

QString zipEntryBaseName(const QString& entryName)
{
    const qsizetype cut = std::max(entryName.lastIndexOf(QLatin1Char('/')), entryName.lastIndexOf(QLatin1Char('\\')));
    return entryName.mid(cut + 1);
}
