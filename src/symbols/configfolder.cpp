/*
 * Works out where configuration, symbol libraries and the part store lie, and which library files
 * must not be changed in place. Paths are computed afresh on each call; the override of the system
 * folders is the only state kept. The location tests compare canonical paths, so links and ".." do
 * not mislead them. Changes to shipped libraries are redirected to the user's folder, and an
 * earlier part store is copied there while that folder has none.
 */
#include "symbols/configfolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "model/atomicwrite.h"
#include "model/inputfile.h"
#include "model/partkeys.h"

QString resolvedApplicationFolder(const QString& applicationFolder)
{
    return applicationFolder.isEmpty() ? QCoreApplication::applicationDirPath() : applicationFolder;
}

QStringList configCandidates(const QString& applicationFolder, const QString& relative)
{
    const QDir app(resolvedApplicationFolder(applicationFolder));
    // For the folder /opt/app/bin and "symbols" this gives /opt/app/bin/config/symbols, then
    // /opt/app/bin/../config/symbols. The ".." stays in the text; the tests below resolve it.
    return {app.filePath(QStringLiteral("config/") + relative), app.filePath(QStringLiteral("../config/") + relative)};
}

namespace {

QStringList& systemFolderOverride()
{
    static QStringList folders;
    return folders;
}

} // namespace

QStringList systemSymbolFolders()
{
    if (!systemFolderOverride().isEmpty())
        return systemFolderOverride();
    return {QStringLiteral("/usr/share/kicad/symbols"), QStringLiteral("/usr/share/kicad-symbols")};
}

void overrideSystemSymbolFolders(const QStringList& folders)
{
    systemFolderOverride() = folders;
}

bool isSystemSymbolFile(const QString& path)
{
    if (path.isEmpty())
        return false;
    // A file that does not exist yet is judged by its folder.
    const QFileInfo file(path);
    QString resolved = file.canonicalFilePath();
    if (resolved.isEmpty()) {
        // canonicalFilePath() is empty for a path that does not exist, so the parent is resolved
        // and the file name put back. When the parent is missing too, the answer is no.
        const QString dir = QFileInfo(file.absolutePath()).canonicalFilePath();
        if (dir.isEmpty())
            return false;
        resolved = dir + QLatin1Char('/') + file.fileName();
    }
    for (const QString& folder : systemSymbolFolders()) {
        const QString root = QFileInfo(folder).canonicalFilePath();
        // The added slash keeps a sibling such as "symbols-old" from matching "symbols". The empty
        // check matters because a folder that is not installed would leave "/" as the prefix,
        // which starts every absolute Unix path.
        if (!root.isEmpty() && resolved.startsWith(root + QLatin1Char('/')))
            return true;
    }
    return false;
}

QString systemLibraryWriteRefusal(const QString& path)
{
    return QCoreApplication::translate("SymbolLibrary",
                                       "%1 is a library of the KiCad installation and is read-only; "
                                       "copy the symbol into one of your own libraries to change it.")
        .arg(QDir::toNativeSeparators(path));
}

QString userConfigFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
}

QString userSymbolsFolder()
{
    return userConfigFolder() + QStringLiteral("/symbols");
}

QString userPartsFolder()
{
    return userConfigFolder() + QStringLiteral("/custom_parts");
}

int adoptEarlierPartStore(const QString& applicationFolder, QString* error)
{
    const QString target = userPartsFolder();
    // The folder's existence alone marks the store as adopted, even if it is empty, so this has to
    // run before anything else creates it. Files that failed to copy are not tried again on a
    // later start.
    if (QFileInfo::exists(target))
        return 0;
    for (const QString& candidate : configCandidates(applicationFolder, QStringLiteral("custom_parts"))) {
        const QFileInfo folder(candidate);
        if (!folder.isDir())
            continue;
        const QFileInfoList files =
            QDir(candidate).entryInfoList({QStringLiteral("*.json")}, QDir::Files | QDir::NoSymLinks, QDir::Name);
        if (files.isEmpty())
            continue;
        // Created only once there are files to copy; otherwise an empty old store would leave a
        // folder that blocks later adoption.
        if (!QDir().mkpath(target)) {
            if (error)
                *error = QStringLiteral("cannot create %1").arg(target);
            return 0;
        }
        int copied = 0;
        QStringList problems;
        for (const QFileInfo& file : files) {
            QByteArray bytes;
            QString problem;
            // A file that cannot be read or saved is noted and skipped, so the others are still
            // copied. The lambda passes the reason through unchanged as the message.
            if (!readInputFile(file.filePath(), &bytes, &problem) ||
                !saveBinaryAtomically(
                    QDir(target).filePath(file.fileName()), bytes,
                    [](SaveStep, const QString& reason) { return reason; }, &problem)) {
                problems.append(QStringLiteral("%1: %2").arg(file.fileName(), problem));
                continue;
            }
            ++copied;
        }
        qInfo("part store of an earlier version copied from %s to %s (%d file(s))",
              qPrintable(folder.absoluteFilePath()), qPrintable(QFileInfo(target).absoluteFilePath()), copied);
        if (!problems.isEmpty()) {
            qWarning("part store files not copied: %s", qPrintable(problems.join(QStringLiteral("; "))));
            if (error)
                *error = problems.join(QStringLiteral("; "));
        }
        // The first candidate holding store files ends the search; two old stores are never
        // merged.
        return copied;
    }
    return 0;
}

QString userLibraryPath(const QString& fileStem)
{
    const QString folder = userSymbolsFolder();
    QDir().mkpath(folder);
    return QDir(folder).filePath(fileStem + QStringLiteral(".kicad_sym"));
}

bool isShippedSymbolFile(const QString& applicationFolder, const QString& path)
{
    if (path.isEmpty())
        return false;
    // Unlike isSystemSymbolFile(), a file that does not exist counts as not shipped, so
    // writableLibraryFile() returns its path unchanged.
    const QString resolved = QFileInfo(path).canonicalFilePath();
    if (resolved.isEmpty())
        return false;
    for (const QString& folder : configCandidates(applicationFolder, QStringLiteral("symbols"))) {
        const QString root = QFileInfo(folder).canonicalFilePath();
        if (!root.isEmpty() && resolved.startsWith(root + QLatin1Char('/')))
            return true;
    }
    return false;
}

QString writableLibraryFile(const QString& applicationFolder, const QString& sourceFile)
{
    if (!isShippedSymbolFile(applicationFolder, sourceFile))
        return sourceFile;
    // completeBaseName() drops only the last suffix: "Sensor.v2.kicad_sym" keeps the stem
    // "Sensor.v2".
    return userLibraryPath(QFileInfo(sourceFile).completeBaseName());
}

QString userLibraryFile()
{
    return QDir(userSymbolsFolder()).filePath(userLibraryNickname + QStringLiteral(".kicad_sym"));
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
    // Equality instead of a prefix test leaves subfolders out. Only the file's folder is resolved,
    // so the file need not exist, and a link counts where it lies.
    return !fileDir.isEmpty() && fileDir == dir;
}
