/*
 * Keeps the list of library root folders in QSettings and turns folders on disk into library
 * records. scanFootprintLibraries takes its roots from the caller, not from the settings, and
 * offers each root and its direct subfolders to appendFootprintLibrary, which adds only folders
 * that hold footprint files. Repeated names get a suffix afterwards, and the list is sorted last.
 */
#include "footprintlibraries.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QSettings>

#include <algorithm>

namespace {

const QString dirsKey = QStringLiteral("libraries/footprint_dirs");

QStringList sortedByName(const QFileInfoList& entries)
{
    QFileInfoList sorted = entries;
    // Compares plain file names without regard to locale, so the order is the same on every
    // machine; the callers therefore ask QDir for unsorted entries.
    std::sort(sorted.begin(), sorted.end(),
              [](const QFileInfo& a, const QFileInfo& b) { return a.fileName() < b.fileName(); });
    QStringList paths;
    paths.reserve(sorted.size());
    for (const QFileInfo& info : sorted)
        paths.append(info.absoluteFilePath());
    return paths;
}

} // namespace

QStringList footprintLibraryDirs()
{
    QSettings settings;
    // The presence of the key decides, not its content: a stored empty list means no folders and
    // does not bring the defaults back.
    if (!settings.contains(dirsKey))
        return defaultFootprintLibraryDirs();
    QStringList dirs = settings.value(dirsKey).toStringList();
    dirs.removeAll(QString());
    return dirs;
}

QStringList defaultFootprintLibraryDirs()
{
    static const QStringList candidates = {
        QStringLiteral("C:/Program Files/KiCad/9.0/share/kicad/footprints"),
        QStringLiteral("C:/Program Files/KiCad/8.0/share/kicad/footprints"),
        QStringLiteral("/usr/share/kicad/footprints"),
        QStringLiteral("/usr/share/kicad-footprints"),
    };
    QStringList found;
    for (const QString& dir : candidates) {
        if (QFileInfo(dir).isDir())
            found.append(dir);
    }
    return found;
}

void setFootprintLibraryDirs(const QStringList& dirs)
{
    QStringList kept;
    for (const QString& dir : dirs) {
        const QString trimmed = dir.trimmed();
        if (!trimmed.isEmpty() && !kept.contains(trimmed))
            kept.append(trimmed);
    }
    QSettings().setValue(dirsKey, kept);
}

QStringList listFootprintFiles(const QDir& folder)
{
    // Without QDir::System, FIFOs, sockets and devices are left out; without QDir::Hidden,
    // dot files too.
    QDir dir(folder);
    dir.setNameFilters({QStringLiteral("*.kicad_mod")});
    dir.setFilter(QDir::Files | QDir::Readable);
    dir.setSorting(QDir::Unsorted);
    return sortedByName(dir.entryInfoList());
}

void appendFootprintLibrary(QList<FootprintLibInfo>& list, const QString& folderPath)
{
    const QFileInfo info(folderPath);
    if (!info.isDir())
        return;
    // cleanPath drops a trailing slash, without which fileName() below would return an empty name.
    const QString path = QDir::cleanPath(info.absoluteFilePath());
    const QStringList files = listFootprintFiles(QDir(path));
    if (files.isEmpty())
        return;
    QString name = QFileInfo(path).fileName();
    // 7 is the length of ".pretty".
    if (name.endsWith(QLatin1StringView(".pretty"), Qt::CaseInsensitive))
        name.chop(7);
    list.append({name, path, files});
}

QList<FootprintLibInfo> scanFootprintLibraries(const QStringList& dirs)
{
    QList<FootprintLibInfo> result;
    QSet<QString> seen;
    for (const QString& entry : dirs) {
        const QString trimmed = entry.trimmed();
        if (trimmed.isEmpty())
            continue;
        const QString root = QDir::cleanPath(QFileInfo(trimmed).absoluteFilePath());
        // Roots are compared as cleaned absolute paths, so "lib" and "lib/" are scanned once.
        if (root.isEmpty() || seen.contains(root))
            continue;
        seen.insert(root);
        if (!QFileInfo(root).isDir())
            continue;
        // A root full of .kicad_mod files is a library itself, beside its library subfolders.
        appendFootprintLibrary(result, root);
        QDir dir(root);
        dir.setFilter(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Readable);
        dir.setSorting(QDir::Unsorted);
        for (const QString& sub : sortedByName(dir.entryInfoList()))
            appendFootprintLibrary(result, sub);
    }

    QHash<QString, int> uses;
    for (FootprintLibInfo& library : result) {
        // Numbers repeats in scan order, so the library from the earlier root keeps its plain
        // name: three folders "Foo" become "Foo", "Foo-2" and "Foo-3". This has to come before the
        // sort, which would lose the order of the roots.
        const int n = ++uses[library.name];
        if (n > 1)
            library.name += QLatin1Char('-') + QString::number(n);
    }
    std::sort(result.begin(), result.end(), [](const FootprintLibInfo& a, const FootprintLibInfo& b) {
        return QString::localeAwareCompare(a.name, b.name) < 0;
    });
    return result;
}
