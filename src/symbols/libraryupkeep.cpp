/*
 * Tidies a folder of .kicad_sym symbol libraries in two separate passes, and a failure with one
 * file does not end either pass. Migration gathers files that carry a nickname marker into one
 * library per nickname; its phases run in a fixed order (read, back up, write, remove), with a
 * LegacyFile per file carrying what happened from one phase to the next. Reconciling merges files
 * from the fetched subfolder into top-level libraries, then moves stray single-symbol files the
 * other way. Both passes use keepCopy to put a file's content in the backup folder before deleting
 * a file that was not merged elsewhere first.
 */
#include "symbols/libraryupkeep.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSet>

#include "model/filenames.h"
#include "model/libid.h"
#include "model/partkeys.h"
#include "symbols/custompartstore.h"
#include "symbols/symbolreader.h"
#include "symbols/symbolwriter.h"

namespace {

const QString kBackupFolder = QStringLiteral("_premigration_bak");
const QString kFetchedFolder = QStringLiteral("fetched");
const QString kLibraryPattern = QStringLiteral("*.kicad_sym");
const QByteArray kMarker = QByteArrayLiteral("kelvora_lib_name");
// Only this many bytes from the start of a file are searched. The marker and both quotes around
// the nickname must lie inside them, or the file does not count as legacy.
constexpr qint64 kMarkerWindow = 65536;

// True only when both files open and match byte for byte; two empty files match. A read that fails
// returns an empty piece and so counts as a difference, which makes keepCopy take another copy
// rather than rely on this one.
bool sameContent(const QString& a, const QString& b)
{
    QFile fa(a);
    QFile fb(b);
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly))
        return false;
    if (fa.size() != fb.size())
        return false;
    // Piece by piece: a backup may be as large as any library, and nothing else is held in memory.
    constexpr qint64 piece = qint64(1) << 20;
    while (!fa.atEnd() || !fb.atEnd()) {
        const QByteArray pa = fa.read(piece);
        if (pa.isEmpty() || pa != fb.read(pa.size()))
            return false;
    }
    return true;
}

// Keeps a copy of `source` in `backupDir` as `fileName`. An older, different backup of the same
// name is never replaced: the copy then takes the first free "<fileName>.<n>". True when the
// backup folder holds the content afterwards.
bool keepCopy(const QDir& backupDir, const QString& source, const QString& fileName)
{
    QString target = backupDir.filePath(fileName);
    // Stops at the first backup that already holds this content, so repeated runs add no
    // duplicates. With "A" and "A.1" both present and different from the source, the copy becomes
    // "A.2".
    for (int n = 1; QFileInfo::exists(target); ++n) {
        if (sameContent(source, target))
            return true;
        target = backupDir.filePath(fileName + QLatin1Char('.') + QString::number(n));
    }
    return QFile::copy(source, target);
}

// What the migration knows of one marked file, filled in phase by phase and read by the last loop,
// which decides whether the original may go.
struct LegacyFile
{
    QString name;
    QString nickname;
    // Set only when the file parsed, held at least one symbol and still gave a nickname.
    bool loaded = false;
    bool backedUp = false;
};

} // namespace

// Takes the text between the first two double quotes after the marker, so `kelvora_lib_name
// "Power"` gives Power. Empty means no usable nickname: the file does not open, a piece is not
// found within the window, or the name is blank.
QString readLibraryNickname(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    const QByteArray head = file.read(kMarkerWindow);
    file.close();
    const qsizetype marker = head.indexOf(kMarker);
    if (marker < 0)
        return {};
    const qsizetype open = head.indexOf('"', marker);
    if (open < 0)
        return {};
    const qsizetype close = head.indexOf('"', open + 1);
    if (close < 0)
        return {};
    return QString::fromUtf8(head.mid(open + 1, close - open - 1)).trimmed();
}

void migrateLegacySymbolFiles(const QString& symbolsFolder)
{
    QDir dir(symbolsFolder);
    if (symbolsFolder.isEmpty() || !dir.exists())
        return;

    QList<LegacyFile> legacy;
    QSet<QString> legacyNames;
    const QStringList names = dir.entryList({kLibraryPattern}, QDir::Files, QDir::Name);
    for (const QString& name : names) {
        if (readLibraryNickname(dir.filePath(name)).isEmpty())
            continue;
        legacy.append({name, QString(), false, false});
        legacyNames.insert(name);
    }
    if (legacy.isEmpty())
        return;
    qInfo("[lib-migrate] starting: %d legacy file(s) in %s", int(legacy.size()), qPrintable(dir.absolutePath()));

    QMap<QString, SymbolMap> consolidated;
    // Files are taken in name order and insert replaces, so when two files of one nickname hold a
    // symbol of the same name, the later file's symbol is kept.
    for (LegacyFile& f : legacy) {
        const QString path = dir.filePath(f.name);
        f.nickname = readLibraryNickname(path);
        SymbolMap parsed;
        QString error;
        const bool ok = parseSymbolLibraryFile(path, parsed, &error);
        if (!ok || parsed.isEmpty() || f.nickname.isEmpty()) {
            qWarning("[lib-migrate] skip %s: load failed (%s)", qPrintable(f.name), qPrintable(ok ? QString() : error));
            continue;
        }
        f.loaded = true;
        SymbolMap& library = consolidated[f.nickname];
        for (auto it = parsed.cbegin(); it != parsed.cend(); ++it) {
            SymbolDef copy = it.value();
            // The id is rebuilt from the nickname because it is also the map key: symbols from
            // differently named files must land under the same library to be matched.
            copy.libId = LibId(f.nickname, copy.name).format();
            library.insert(copy.libId, copy);
        }
    }

    // Every original is copied before anything is rewritten, so a legacy file that shares its
    // name with a consolidated library is kept with its old text.
    dir.mkpath(kBackupFolder);
    // A failed mkpath is not checked there; it shows as backupDir.exists() being false, which
    // leaves backedUp false for each file.
    const QDir backupDir(dir.filePath(kBackupFolder));
    for (LegacyFile& f : legacy) {
        f.backedUp = backupDir.exists() && keepCopy(backupDir, dir.filePath(f.name), f.name);
        if (f.backedUp)
            qInfo("[lib-migrate] backed up %s -> _premigration_bak/", qPrintable(f.name));
        else
            qWarning("[lib-migrate] could not back up %s (continuing)", qPrintable(f.name));
    }

    QSet<QString> written;
    QSet<QString> consolidatedNames;
    for (auto it = consolidated.cbegin(); it != consolidated.cend(); ++it) {
        const QString& nickname = it.key();
        const QString fileName = sanitizeFileStem(nickname) + QStringLiteral(".kicad_sym");
        const QString path = dir.filePath(fileName);
        QString reason;
        if (!CustomPartStore::isSafeLibraryName(nickname, &reason)) {
            qWarning("[lib-migrate] FAILED to write %s: %s", qPrintable(path), qPrintable(reason));
            continue;
        }
        // Noted before the write is tried, so the last loop does not delete the file at this path
        // even when the write fails.
        consolidatedNames.insert(fileName);
        SymbolMap symbols = it.value();
        // A library of that name that predates the migration keeps its own symbols.
        if (QFileInfo::exists(path) && !legacyNames.contains(fileName)) {
            SymbolMap existing;
            QString error;
            if (!parseSymbolLibraryFile(path, existing, &error)) {
                qWarning("[lib-migrate] FAILED to write %s: %s", qPrintable(path),
                         qPrintable(QStringLiteral("existing library could not be read (%1)").arg(error)));
                // Leaving here keeps the nickname out of `written`, so loaded files that fed this
                // library are not removed below.
                continue;
            }
            for (auto e = existing.cbegin(); e != existing.cend(); ++e) {
                SymbolDef copy = e.value();
                copy.libId = LibId(nickname, copy.name).format();
                // Existing symbols only fill ids the migrated set lacks; on an equal id the
                // migrated symbol is the one written.
                if (!symbols.contains(copy.libId))
                    symbols.insert(copy.libId, copy);
            }
        }
        QString error;
        if (SymbolWriter::writeLibrary(symbols, nickname, path, &error)) {
            qInfo("[lib-migrate] wrote %s (%d symbol(s))", qPrintable(fileName), int(symbols.size()));
            written.insert(nickname);
        } else {
            qWarning("[lib-migrate] FAILED to write %s: %s", qPrintable(path), qPrintable(error));
        }
    }

    for (const LegacyFile& f : legacy) {
        const QString path = dir.filePath(f.name);
        if (!consolidatedNames.contains(f.name)) {
            // A file whose symbols reached no written library stays for the next start.
            const bool symbolsKept = !f.loaded || written.contains(f.nickname);
            if (f.backedUp && symbolsKept)
                QFile::remove(path);
            else
                qWarning("[lib-migrate] kept %s (%s)", qPrintable(f.name),
                         f.backedUp ? "its library file was not written" : "no backup copy");
        }
        // A ".bak" beside a legacy file goes to the backup folder too, whether or not the legacy
        // file itself was removed, and is deleted only once its copy is held.
        const QString bak = path + QStringLiteral(".bak");
        if (QFileInfo::exists(bak) && backupDir.exists() && keepCopy(backupDir, bak, f.name + QStringLiteral(".bak")))
            QFile::remove(bak);
    }
    qInfo("[lib-migrate] complete: %d library file(s) consolidated", int(consolidated.size()));
}

// Needs the fetched folder: without it neither step runs. Hoisting comes first because the
// top-level scan that follows must count the symbols it has just merged in.
void reconcileLibraryFolders(const QString& symbolsFolder)
{
    if (symbolsFolder.isEmpty())
        return;
    const QDir dir(symbolsFolder);
    const QString fetchedPath = dir.filePath(kFetchedFolder);
    if (!QFileInfo(fetchedPath).isDir())
        return;
    const QDir fetched(fetchedPath);

    int hoisted = 0;
    const QStringList fetchedNames = fetched.entryList({kLibraryPattern}, QDir::Files | QDir::Readable, QDir::Name);
    for (const QString& name : fetchedNames) {
        const QString stem = QFileInfo(name).completeBaseName();
        const QString target = dir.filePath(stem + QStringLiteral(".kicad_sym"));
        // A fetched file is hoisted only for the user library, whose target need not exist yet, or
        // for a library that already has a top-level file; the others stay in fetched.
        if (stem != userLibraryNickname && !QFileInfo(target).isFile())
            continue;
        SymbolMap parsed;
        QString error;
        if (!parseSymbolLibraryFile(fetched.filePath(name), parsed, &error) || parsed.isEmpty()) {
            qWarning("[lib-reconcile] skip %s (parse failed: %s)", qPrintable(name), qPrintable(error));
            continue;
        }
        // A failed merge ends the loop without undoing the symbols merged before it. The fetched
        // file is then kept, so the next call goes through all its symbols again.
        bool merged = true;
        for (auto it = parsed.cbegin(); it != parsed.cend(); ++it) {
            QString mergeError;
            if (!SymbolWriter::mergeSymbol(it.value(), stem, target, &mergeError)) {
                qWarning("[lib-reconcile] merge %s into %s failed: %s", qPrintable(it->name), qPrintable(target),
                         qPrintable(mergeError));
                merged = false;
                break;
            }
        }
        if (merged && QFile::remove(fetched.filePath(name))) {
            qInfo("[lib-reconcile] hoisted %s -> %s (fetched copy removed)", qPrintable(name), qPrintable(target));
            ++hoisted;
        }
    }
    if (hoisted > 0)
        qInfo("[lib-reconcile] complete: %d chosen-library file(s) hoisted from fetched/ to top level", hoisted);

    const QStringList topNames = dir.entryList({kLibraryPattern}, QDir::Files | QDir::Readable, QDir::Name);
    QSet<QString> libraryStems;
    QSet<QString> librarySymbolNames;
    QMap<QString, qsizetype> symbolCounts; // files that parse
    for (const QString& name : topNames) {
        SymbolMap parsed;
        QString error;
        if (!parseSymbolLibraryFile(dir.filePath(name), parsed, &error))
            continue;
        symbolCounts.insert(name, parsed.size());
        const QString stem = QFileInfo(name).completeBaseName();
        // A file with at most one symbol is not taken as a library, since it may itself be a
        // stray; the user library counts whatever its size.
        if (stem != userLibraryNickname && parsed.size() <= 1)
            continue;
        libraryStems.insert(stem);
        for (auto it = parsed.cbegin(); it != parsed.cend(); ++it)
            librarySymbolNames.insert(LibId::parse(it.key()).name());
    }

    int moved = 0;
    for (const QString& name : topNames) {
        const QString stem = QFileInfo(name).completeBaseName();
        // Say Power.kicad_sym holds five symbols, one named LM317, and LM317.kicad_sym holds one:
        // Power is a library, so LM317.kicad_sym is a stray. If no library had a symbol of that
        // name, the file would stay.
        if (libraryStems.contains(stem) || !librarySymbolNames.contains(stem))
            continue;
        // Files that did not parse have no count and give -1, so they stay at top level, as do
        // files with no symbols.
        if (symbolCounts.value(name, -1) != 1)
            continue;
        const QString path = dir.filePath(name);
        const QString destination = fetched.filePath(name);
        bool done = false;
        if (QFileInfo::exists(destination)) {
            // "fetched" already has a file of that name; this one is kept in the backup folder
            // rather than dropped.
            QDir(dir).mkpath(kBackupFolder);
            const QDir backupDir(dir.filePath(kBackupFolder));
            if (!backupDir.exists() || !keepCopy(backupDir, path, name)) {
                qWarning("[lib-reconcile] could not back up %s; left at top level", qPrintable(name));
                continue;
            }
            // If this removal fails the file is not counted as moved; the next call finds the same
            // content in the backup folder and makes no second copy.
            done = QFile::remove(path);
        } else {
            done = QFile::rename(path, destination);
        }
        if (done) {
            ++moved;
            qInfo("[lib-reconcile] moved stray top-level %s -> fetched/", qPrintable(name));
        }
    }
    if (moved > 0)
        qInfo("[lib-reconcile] complete: %d stray raw download(s) moved from top level into fetched/", moved);
}
