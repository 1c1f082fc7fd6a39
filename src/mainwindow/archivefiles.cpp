#include "mainwindow/archivefiles.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

#include <filesystem>
#include <system_error>

bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error)
{
    auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    QDir().mkpath(QFileInfo(path).absolutePath());

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("Cannot open %1: %2").arg(path, file.errorString()));
    if (file.write(bytes) != bytes.size())
        return fail(QStringLiteral("Short write to %1").arg(path)); // discarded uncommitted
    if (!file.commit())
        return fail(QStringLiteral("Commit failed for %1: %2").arg(path, file.errorString()));
    return true;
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
