/*
 * Holds the parts in memory by MPN and moves them to and from a folder of JSON files, one per
 * storage library. Loading reads the whole folder first and then swaps the result in, taking large
 * files from a snapshot where one fits and parsing the others. Edits change only memory, move the
 * revision on and note which MPNs changed. Saving regroups all parts by library and writes each
 * file whole, and only when nothing failed does it clear out files whose parts have gone. The maps
 * of known and unreadable files, filled by a load, tell a save which names to reuse, empty or
 * leave alone.
 */
#include "symbols/custompartstore.h"

#include "model/partkeys.h"

#include "model/inputfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <atomic>

#include "model/atomicwrite.h"
#include "model/libid.h"
#include "symbols/partstorefile.h"
#include "symbols/startsnapshot.h"

namespace {

// Read like any other store file; save spreads its parts over the library files and then removes
// it instead of emptying it.
const QString kLegacyIndexFile = QStringLiteral("index.json");
const QString kSnapshotKind = QStringLiteral("parts");

// `parts` maps each MPN to its part object; an empty object gives a file that names its library
// but holds no parts.
QJsonObject libraryFileObject(const QString& library, const QJsonObject& parts)
{
    QJsonObject top;
    top.insert(QStringLiteral("version"), 1);
    top.insert(QStringLiteral("library"), library);
    top.insert(QStringLiteral("parts"), parts);
    return top;
}

// What one store file holds, as readPartStoreText gives it.
struct StoreFile
{
    QString library;
    qsizetype count = 0;
    QMap<QString, CustomPart> parts;
};

bool parseStoreFile(const QByteArray& text, StoreFile* file, QString* problem)
{
    // Files are written in key order: each part goes at the end, without a search.
    const auto take = [file](CustomPart&& part) {
        // The end is only a hint to the map: a hand-edited file with keys out of order still ends
        // up sorted, at the cost of a search.
        const QString mpn = part.mpn;
        file->parts.insert(file->parts.cend(), mpn, part);
    };
    return readPartStoreText(text, &file->library, &file->count, take, problem);
}

// `bytes`: the text the parts were read from.
void keepStoreSnapshot(const QString& path, const SnapshotStamp& stamp, const QByteArray& bytes, const StoreFile& file)
{
    // Without encoded content no snapshot is written, and the next read parses the JSON instead.
    if (const QByteArray content = encodePartStoreSnapshot(file.library, file.count, file.parts); !content.isEmpty())
        writeSnapshot(kSnapshotKind, path, stamp, snapshotDigest(bytes.constData(), bytes.size()), content);
}

// Writes the whole document or nothing: the old file stays until the new one is complete.
bool writeJsonFile(const QString& path, const QJsonObject& top, QString* error)
{
    const auto message = [&path](SaveStep step, const QString& reason) {
        if (step == SaveStep::Open)
            return QStringLiteral("Cannot open %1 for writing: %2").arg(path, reason);
        return QStringLiteral("Cannot write %1: %2").arg(path, reason);
    };
    // QJsonObject keeps its keys sorted, so the text comes out in MPN order, which is what
    // parseStoreFile counts on for speed.
    const QByteArray bytes = QJsonDocument(top).toJson(QJsonDocument::Indented);
    if (!saveBytesAtomically(path, bytes, message, error))
        return false;
    // A large file gets its start snapshot now, so the next start need not parse it. It is made
    // from the text as written, as a read of the file would take it.
    if (bytes.size() >= kSnapshotMinBytes) {
        // The stamp is taken after the write, so it describes the new file. From here on nothing
        // can fail the save: a missing snapshot only costs the next start a parse.
        const SnapshotStamp stamp = snapshotStampOf(path);
        StoreFile file;
        QString problem;
        if (stamp.isValid() && parseStoreFile(bytes, &file, &problem))
            keepStoreSnapshot(path, stamp, bytes, file);
    }
    return true;
}

// What a save says about the parts that would go into the unreadable file at `path`.
QString unsavedMessage(const QString& path, const QString& reason)
{
    return QStringLiteral("The part store file %1 could not be read (%2); it is kept as it is, and the parts of its "
                          "library are not saved until it is mended.")
        .arg(QDir::toNativeSeparators(path), reason);
}

void appendError(QString* error, const QString& message)
{
    // Callers may pass no error string. Several messages can gather in one string, one to a line,
    // because a save carries on after a failing file.
    if (!error)
        return;
    if (!error->isEmpty())
        error->append(QLatin1Char('\n'));
    error->append(message);
}

// One counter serves all stores, so a number handed out by one touch is not handed out again to
// another store.
std::atomic<quint64> nextRevision{0};

} // namespace

void CustomPartStore::touch()
{
    // The increment comes first, so the first touch gives 1 and a revision of 0 means a store that
    // was never touched.
    m_revision = ++nextRevision;
}

bool CustomPartStore::setDirectory(const QString& folder)
{
    m_directory = folder;
    return load();
}

bool CustomPartStore::setDirectory(const QString& folder, FolderContents read)
{
    // With an empty folder the contents passed in are dropped, and load() clears the store and
    // returns false. The two functions cannot call each other endlessly, since load() comes back
    // here only with a folder set.
    m_directory = folder;
    if (folder.isEmpty())
        return load();
    touch();
    // Parts fresh from disk count as unchanged, so marks left by the previous contents must go.
    m_changed.clear();
    m_parts = std::move(read.parts);
    m_knownFiles = std::move(read.knownFiles);
    m_unreadableFiles = std::move(read.unreadableFiles);
    return true;
}

bool CustomPartStore::load()
{
    if (m_directory.isEmpty()) {
        touch();
        m_parts.clear();
        m_changed.clear();
        m_knownFiles.clear();
        m_unreadableFiles.clear();
        return false;
    }
    // The folder is read completely before any member changes. The argument refers to m_directory
    // itself, so the assignment in setDirectory leaves it as it was.
    return setDirectory(m_directory, readFolder(m_directory));
}

CustomPartStore::FolderContents CustomPartStore::readFolder(const QString& folder)
{
    FolderContents contents;
    const QDir dir(folder);
    // A folder that does not exist yet gives empty contents and not an error; save creates it.
    if (folder.isEmpty() || !dir.exists())
        return contents;
    // The order by name, ignoring case, decides which file wins when two hold the same MPN. Hidden
    // files are not listed, which is why isSafeLibraryName refuses names that would produce one.
    const QFileInfoList files =
        dir.entryInfoList({QStringLiteral("*.json")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& info : files) {
        const QString path = info.absoluteFilePath();
        // A large file is taken from its start snapshot while that is provably the file (and the file
        // can be read); the stamp is the one before the read, so a file changed while it is read
        // gets no snapshot of the old text.
        SnapshotStamp stamp;
        if (info.size() >= kSnapshotMinBytes)
            stamp = snapshotStampOf(path);
        StoreFile file;
        // A later file's parts take the place of an earlier one's of the same MPN.
        const auto knowFile = [&] {
            // A file with a blank library name goes by its own: "resistors.json" becomes the
            // library "resistors". The count decides whether save must empty the file once its
            // parts are gone.
            contents.knownFiles.insert(
                info.fileName(),
                {file.library.trimmed().isEmpty() ? info.completeBaseName() : file.library, file.count > 0});
        };
        if (stamp.isValid()) {
            const QByteArray content = readSnapshot(kSnapshotKind, path, stamp);
            // A snapshot that is absent or cannot be opened is no error; control falls through to
            // parsing the JSON.
            if (const auto table =
                    content.isEmpty() ? nullptr : openPartStoreSnapshot(content, &file.library, &file.count)) {
                knowFile();
                contents.parts.addTable(table);
                continue;
            }
        }
        QByteArray bytes;
        QString readError;
        if (!readInputFile(path, &bytes, &readError)) {
            // A file that cannot be read goes into the same map as one that cannot be parsed, so
            // save keeps its hands off both.
            contents.unreadableFiles.insert(info.fileName(), readError);
            continue;
        }
        // A file that cannot be taken whole (a hand edit with a typo, another program's JSON) is
        // left out and never written: its parts come back as they were once it is mended.
        QString problem;
        if (!parseStoreFile(bytes, &file, &problem)) {
            contents.unreadableFiles.insert(info.fileName(), problem);
            continue;
        }
        if (stamp.isValid() && snapshotStampOf(path) == stamp)
            keepStoreSnapshot(path, stamp, bytes, file);
        knowFile();
        // This moves the parts out of `file`, so the snapshot has to be encoded before it.
        contents.parts.addRecords(std::move(file.parts).toStdMap());
    }
    return contents;
}

// Runs in three stages: group the parts by file, write the files, then clear out old ones. A
// failing library does not stop the others; it adds a line to `error`, and the cleared `ok` skips
// the last stage.
bool CustomPartStore::save(QString* error)
{
    if (error)
        error->clear();
    if (m_directory.isEmpty()) {
        appendError(error, QStringLiteral("The part store has no folder."));
        return false;
    }
    QDir dir(m_directory);
    if (!dir.mkpath(QStringLiteral("."))) {
        appendError(error, QStringLiteral("Cannot create folder %1").arg(m_directory));
        return false;
    }

    QMap<QString, QJsonObject> groups;
    // Every part is written, so all records still waiting in a snapshot table are made here.
    const QMap<QString, CustomPart>& parts = m_parts.all();
    for (auto it = parts.constBegin(); it != parts.constEnd(); ++it)
        groups[storageLibraryFor(it.value())].insert(it.key(), it.value().toJson());

    // Libraries whose stems differ only in letter case share one file, so that a file system
    // that ignores case never lets one library's file overwrite another's. An existing file of
    // the same stem keeps its spelling.
    struct FileGroup
    {
        QString fileName;
        QStringList libraries;
        QJsonObject parts;
    };
    // The hash holds indexes and not pointers, because appending to the list may move its
    // elements.
    QList<FileGroup> files;               // in ascending order of their first library
    QHash<QString, qsizetype> fileByStem; // lower-case stem -> index in files
    bool ok = true;
    for (auto it = groups.constBegin(); it != groups.constEnd(); ++it) {
        QString reason;
        // The parts of a refused library stay in memory, and since `ok` is now false, files that
        // held them before are not emptied.
        if (!isSafeLibraryName(it.key(), &reason)) {
            appendError(error, reason);
            ok = false;
            continue;
        }
        const QString stem = libraryFileStem(it.key());
        // For example "My Lib" and "my_lib" have the stems "My_Lib" and "my_lib", which both look
        // up "my_lib" and so share one file, named after the first.
        auto slot = fileByStem.constFind(stem.toLower());
        if (slot == fileByStem.constEnd()) {
            slot = fileByStem.insert(stem.toLower(), files.size());
            files.append(FileGroup());
        }
        FileGroup& group = files[slot.value()];
        if (group.fileName.isEmpty()) {
            group.fileName = stem + QStringLiteral(".json");
            // Unreadable files are searched too, so that a library whose file differs only in case
            // meets the refusal below and does not start a second file beside it.
            if (!m_knownFiles.contains(group.fileName) && !m_unreadableFiles.contains(group.fileName)) {
                QStringList existing = m_knownFiles.keys();
                existing += m_unreadableFiles.keys();
                for (const QString& name : std::as_const(existing)) {
                    if (name.compare(group.fileName, Qt::CaseInsensitive) == 0) {
                        group.fileName = name;
                        break;
                    }
                }
            }
        }
        group.libraries.append(it.key());
        // Libraries sharing a file cannot overwrite each other's parts here, since each MPN occurs
        // once in the store.
        for (auto part = it.value().constBegin(); part != it.value().constEnd(); ++part)
            group.parts.insert(part.key(), part.value());
    }

    QStringList written;
    QSet<QString> writtenFiles;
    for (const FileGroup& group : std::as_const(files)) {
        QString reason;
        const QString path = dir.filePath(group.fileName);
        if (m_unreadableFiles.contains(group.fileName) && QFileInfo::exists(path)) {
            appendError(error, unsavedMessage(path, m_unreadableFiles.value(group.fileName)));
            ok = false;
            continue;
        }
        if (!writeJsonFile(path, libraryFileObject(group.libraries.first(), group.parts), &reason)) {
            appendError(error, reason);
            ok = false;
            continue;
        }
        // All libraries sharing the file are reported to the callback, though the file itself
        // names just the first.
        written += group.libraries;
        writtenFiles.insert(group.fileName);
        // A group exists only because some part belongs to it, so the file is known to hold parts.
        m_knownFiles.insert(group.fileName, {group.libraries.first(), true});
    }

    // The legacy single file is dropped and files that held parts but now hold none are emptied
    // (so removed parts stay removed), both only once every part is safely in its new file.
    if (ok) {
        // The loop removes entries from the map, so it walks a copy of the keys. Example: the last
        // part of library A moves to B. B.json has been written by now, so A.json can be emptied;
        // had B.json failed, A.json would still hold the part.
        const QStringList knownNames = m_knownFiles.keys();
        for (const QString& name : knownNames) {
            if (writtenFiles.contains(name))
                continue;
            const QString path = dir.filePath(name);
            // A file deleted from outside is forgotten, not created again as an empty one.
            if (!QFileInfo::exists(path)) {
                m_knownFiles.remove(name);
                continue;
            }
            // A library whose stem is "index" writes to this very name; the check for written
            // files above keeps it from being removed.
            if (name == kLegacyIndexFile) {
                if (!QFile::remove(path)) {
                    appendError(error, QStringLiteral("Cannot remove %1").arg(path));
                    ok = false;
                    continue;
                }
                m_knownFiles.remove(name);
                continue;
            }
            KnownFile& known = m_knownFiles[name];
            // Files that were already empty are not rewritten at each save.
            if (!known.holdsParts)
                continue;
            QString reason;
            if (!writeJsonFile(path, libraryFileObject(known.library, QJsonObject()), &reason)) {
                appendError(error, reason);
                ok = false;
                continue;
            }
            known.holdsParts = false;
        }
    }

    // The callback also runs after a partly failed save, naming only the libraries that did reach
    // disk. It comes last, when the file maps are up to date.
    if (m_onSaved && !written.isEmpty())
        m_onSaved(written);
    return ok;
}

QStringList CustomPartStore::unreadableFiles() const
{
    QStringList lines;
    const QDir dir(m_directory);
    for (auto it = m_unreadableFiles.cbegin(); it != m_unreadableFiles.cend(); ++it)
        lines.append(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(dir.filePath(it.key())), it.value()));
    return lines;
}

bool CustomPartStore::contains(const QString& mpn) const
{
    return m_parts.contains(mpn);
}

CustomPart CustomPartStore::get(const QString& mpn) const
{
    // The lookup may make the record from its snapshot table; the caller gets a copy, so changing
    // it does not change the store.
    const CustomPart* part = m_parts.find(mpn);
    return part ? *part : CustomPart();
}

void CustomPartStore::put(const CustomPart& part)
{
    if (part.mpn.trimmed().isEmpty())
        return;
    touch();
    // Storing an identical part does not mark it as changed, so its library symbol is not brought
    // in step for nothing.
    if (const CustomPart* stored = m_parts.find(part.mpn); stored && *stored == part)
        return;
    m_parts.insert(part.mpn, part);
    m_changed.insert(part.mpn);
}

bool CustomPartStore::remove(const QString& mpn)
{
    const QString key = mpn.trimmed();
    if (key.isEmpty())
        return false;
    touch();
    return m_parts.remove(key);
}

bool CustomPartStore::updateFields(const QString& mpn, const QString& footprint, const QString& datasheet,
                                   const QString& description, const QString& value, const QString& manufacturerId,
                                   const QString& website, const QString& priceSource,
                                   const QList<PriceSnapshot>& priceSnapshots, const QString& voltage)
{
    // The pointer leads into the store itself, so the assignments below take effect at once; the
    // copy in `before` serves to tell whether anything really changed.
    CustomPart* stored = m_parts.findForEdit(mpn);
    if (!stored)
        return false;
    touch();
    CustomPart& p = *stored;
    const CustomPart before = p;
    // An empty value means "leave as it is", so this method cannot clear a field; put() can.
    const auto setIfGiven = [](QString& field, const QString& given) {
        if (!given.isEmpty())
            field = given;
    };
    setIfGiven(p.footprint, footprint);
    setIfGiven(p.datasheet, datasheet);
    setIfGiven(p.description, description);
    setIfGiven(p.value, value);
    setIfGiven(p.voltage, voltage);
    setIfGiven(p.manufacturerId, manufacturerId);
    setIfGiven(p.website, website);
    setIfGiven(p.priceSource, priceSource);
    // A given list replaces the stored prices as a whole; the two are not merged.
    if (!priceSnapshots.isEmpty())
        p.priceSnapshot = priceSnapshots;
    if (!(p == before))
        m_changed.insert(mpn);
    return true;
}

QStringList CustomPartStore::mpns() const
{
    return m_parts.keys();
}

QString CustomPartStore::storageLibraryFor(const CustomPart& part)
{
    // A name of nothing but spaces counts as missing, both here and for the nickname.
    const QString library = part.storageLibrary.trimmed();
    if (!library.isEmpty())
        return library;
    const QString nickname = LibId::parse(part.symbolLibId.trimmed()).nickname();
    if (!nickname.trimmed().isEmpty())
        return nickname;
    return userLibraryNickname;
}

QString CustomPartStore::libraryFileStem(const QString& library)
{
    QString stem;
    // Works on whole code points, so a letter outside the 16-bit range is kept as one letter and
    // not split into two "_". Example: "Acme Parts+2" becomes "Acme_Parts_2". Different names may
    // give the same stem, which save allows for.
    const QList<uint> codePoints = library.toUcs4();
    for (uint cp : codePoints) {
        const char32_t c = char32_t(cp);
        if (QChar::isLetterOrNumber(c) || c == U'-' || c == U'.')
            stem.append(QString::fromUcs4(&c, 1));
        else
            stem.append(QLatin1Char('_'));
    }
    stem = stem.trimmed();
    // Each code point leaves one character, so only an empty name falls back to "part".
    return stem.isEmpty() ? QStringLiteral("part") : stem;
}

bool CustomPartStore::isSafeLibraryName(const QString& library, QString* error)
{
    // The checks use the trimmed name while the message quotes the name as given. `error` is
    // written only on refusal.
    const QString name = library.trimmed();
    QString problem;
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        problem = QStringLiteral("it contains a path separator");
    else if (name.contains(QChar(0)))
        problem = QStringLiteral("it contains a NUL character");
    else if (QDir::isAbsolutePath(name))
        problem = QStringLiteral("it is an absolute path");
    else if (name == QLatin1String(".") || name == QLatin1String(".."))
        problem = QStringLiteral("it names a folder");
    else if (libraryFileStem(name).startsWith(QLatin1Char('.')))
        // A hidden file is never read back, so its parts would be lost on the next load.
        problem = QStringLiteral("its file would be hidden");
    if (problem.isEmpty())
        return true;
    if (error)
        *error = QStringLiteral("Storage library name \"%1\" is not allowed: %2.").arg(library, problem);
    return false;
}

bool CustomPartStore::ensureLibraryFile(const QString& folder, const QString& library, QString* error)
{
    const QString name = library.trimmed();
    if (name.isEmpty() || folder.isEmpty()) {
        if (error)
            *error = QStringLiteral("A library name and a folder are required.");
        return false;
    }
    if (!isSafeLibraryName(name, error))
        return false;
    QDir dir(folder);
    if (!dir.mkpath(QStringLiteral("."))) {
        if (error)
            *error = QStringLiteral("Cannot create folder %1").arg(folder);
        return false;
    }
    const QString path = dir.filePath(libraryFileStem(name) + QStringLiteral(".json"));
    // Any existing file counts as success, whatever it holds, so a library's parts are never
    // replaced by an empty file here. Being static, this tells no loaded store about a new file.
    if (QFileInfo::exists(path))
        return true;
    return writeJsonFile(path, libraryFileObject(name, QJsonObject()), error);
}
