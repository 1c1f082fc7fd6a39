#include "fetch/configdir.h"

#include "model/atomicwrite.h"
#include "symbols/configfolder.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>

QString configDir()
{
    return userConfigFolder();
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
    const QString folder = configDir();
    if (!QDir().mkpath(folder))
        return QString();
    const QString path = QDir(folder).filePath(fileName);
    if (!saveBinaryAtomically(
            path, content, [](SaveStep, const QString& reason) { return reason; }, nullptr))
        return QString();
    if (bytesWritten)
        *bytesWritten = content.size();
    return QFileInfo(path).absoluteFilePath();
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

QString fetchedSymbolFileName(const QString& name)
{
    return safeFileStem(name) + QStringLiteral(".kicad_sym");
}

QString fileInsideFolder(const QString& folder, const QString& fileName)
{
    if (folder.isEmpty() || fileName.isEmpty())
        return {};
    const QString path = QDir(folder).filePath(fileName);
    const QFileInfo info(path);
    if (!info.isFile() || !isFileInFolder(info.canonicalFilePath(), folder))
        return {};
    return path;
}

QString zipEntryBaseName(const QString& entryName)
{
    const qsizetype cut = std::max(entryName.lastIndexOf(QLatin1Char('/')), entryName.lastIndexOf(QLatin1Char('\\')));
    return entryName.mid(cut + 1);
}
