#include "mainwindow/archivefiles.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <filesystem>
#include <system_error>

#include "model/atomicwrite.h"

bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    return saveBinaryAtomically(
        path, bytes,
        [&](SaveStep step, const QString& reason) {
            return step == SaveStep::Open ? QStringLiteral("Cannot open %1: %2").arg(path, reason)
                                          : QStringLiteral("Cannot write %1: %2").arg(path, reason);
        },
        error);
}

bool replaceFileWith(const QString& from, const QString& to, QString* error)
{
    // rename(2) replaces the target atomically; on Windows std::filesystem uses
    // MoveFileExW with MOVEFILE_REPLACE_EXISTING, which does the same for files on one volume.
    std::error_code code;
    std::filesystem::rename(QFileInfo(from).filesystemAbsoluteFilePath(), QFileInfo(to).filesystemAbsoluteFilePath(),
                            code);
    if (code) {
        if (error)
            *error = QString::fromStdString(code.message());
        return false;
    }
    return true;
}

bool isSafeSheetEntryName(const QString& name)
{
    static const QString prefix = QStringLiteral("schematics/");
    if (!name.startsWith(prefix) || name.size() == prefix.size())
        return false;
    for (const QChar c : name) {
        // A colon would name a drive or an NTFS stream; control characters have no place in a
        // file name and a NUL would cut the path short.
        if (c == QLatin1Char('\\') || c == QLatin1Char(':') || c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
    }
    const QStringList segments = name.split(QLatin1Char('/'));
    for (const QString& segment : segments) {
        if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String(".."))
            return false;
    }
    return true;
}
