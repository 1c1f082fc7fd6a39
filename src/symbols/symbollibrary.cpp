/*
 * Holds library symbols in one record map and answers lookups by lib id from it. Folder loads
 * parse straight into that map, while single files are parsed into a separate map first and then
 * merged. Code that may change the records raises the revision first, even if nothing changes in
 * the end. File stamps, keyed by absolute path, let a later check skip files that look the same. A
 * path joins the sources only when its load made the map larger.
 */
#include "symbollibrary.h"

#include "startsnapshot.h"
#include "symbolreader.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <atomic>

namespace {
// Shared by all libraries, so no two changes get the same number. The first is 1, which leaves 0
// for a library not changed yet.
std::atomic<quint64> nextRevision{0};
}

void SymbolLibrary::touch()
{
    m_revision = ++nextRevision;
}

const SymbolDef* SymbolLibrary::find(const QString& libId) const
{
    return m_symbols.find(libId);
}

const SymbolDef* SymbolLibrary::resolve(const QString& libId)
{
    if (const SymbolDef* symbol = find(libId))
        return symbol;
    return m_resolver.look ? m_resolver.look(libId) : nullptr;
}

void SymbolLibrary::setResolver(std::function<const SymbolDef*(const QString& libId)> resolver)
{
    m_resolver.look = std::move(resolver);
}

SymbolDef* SymbolLibrary::findForEdit(const QString& libId)
{
    // Raised before the lookup because edits made through the returned pointer cannot be seen
    // here.
    touch();
    return m_symbols.findForEdit(libId);
}

void SymbolLibrary::insert(const QString& libId, const SymbolDef& symbol)
{
    if (libId.isEmpty())
        return;
    touch();
    SymbolDef copy = symbol;
    copy.libId = libId;
    m_symbols.insert(libId, std::move(copy));
}

bool SymbolLibrary::remove(const QString& libId)
{
    touch();
    return m_symbols.remove(libId);
}

bool SymbolLibrary::loadDirectory(const QString& folder, QString* error, bool snapshots)
{
    if (!QDir(folder).exists()) {
        if (error)
            *error = QStringLiteral("directory does not exist: %1").arg(folder);
        return false;
    }
    const qsizetype before = m_symbols.size();
    QString message;
    rememberFolderStamps(folder);
    touch();
    SymbolLoadSizes sizes;
    if (snapshots)
        sizes.snapshotBytes = kSnapshotMinBytes;
    const bool ok = loadSymbolDirectory(folder, m_symbols, &message, sizes);
    // Compares counts, so a folder that only replaces records is not listed: 500 before and 500
    // after adds no source.
    if (m_symbols.size() > before)
        m_sources.append(folder);
    if (!message.isEmpty() && error)
        *error = message;
    return ok;
}

bool SymbolLibrary::loadFile(const QString& path, QString* error)
{
    const qsizetype before = m_symbols.size();
    m_stamps.insert(QFileInfo(path).absoluteFilePath(), stampOf(path));
    touch();
    const bool ok = readFileInto(path, error);
    if (m_symbols.size() > before)
        m_sources.append(path);
    return ok;
}

bool SymbolLibrary::loadFileBehind(const QString& path, QString* error)
{
    SymbolMap read;
    touch();
    const bool ok = parseSymbolLibraryFile(path, read, error);
    qsizetype added = 0;
    // Runs even when the parse failed: whatever it put into the separate map is still added.
    for (auto it = read.cbegin(); it != read.cend(); ++it) {
        if (!m_symbols.contains(it.key())) {
            m_symbols.insert(it.key(), it.value());
            ++added;
        }
    }
    if (added > 0)
        m_sources.append(path);
    return ok;
}

bool SymbolLibrary::reloadFile(const QString& path, QString* error)
{
    // Stamped before reading: a write that lands during the read makes the next check re-read.
    m_stamps.insert(QFileInfo(path).absoluteFilePath(), stampOf(path));
    touch();
    return readFileInto(path, error);
}

bool SymbolLibrary::readFileInto(const QString& path, QString* error)
{
    SymbolMap read;
    // A failed parse returns before the merge, so the records already held stay as they were.
    if (!parseSymbolLibraryFile(path, read, error))
        return false;
    m_symbols.addRecords(std::move(read).toStdMap());
    return true;
}

bool SymbolLibrary::reloadFileIfChanged(const QString& path, QString* error, bool* reloaded)
{
    const auto it = m_stamps.constFind(QFileInfo(path).absoluteFilePath());
    // True for a path with no stamp, one stamped while no file was there (size -1), or one whose
    // stamp differs. With {100, 5000} stored, {100, 5000} is skipped and {100, 6000} is read
    // again.
    const bool changed = it == m_stamps.constEnd() || it.value().size < 0 || !(it.value() == stampOf(path));
    if (reloaded)
        *reloaded = changed;
    return changed ? reloadFile(path, error) : true;
}

SymbolLibrary::FileStamp SymbolLibrary::stampOf(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return {};
    return {info.size(), info.lastModified().toMSecsSinceEpoch()};
}

void SymbolLibrary::rememberFolderStamps(const QString& folder)
{
    const QDir dir(folder);
    for (const QString& name : dir.entryList({QStringLiteral("*.kicad_sym")}, QDir::Files))
        m_stamps.insert(QFileInfo(dir.filePath(name)).absoluteFilePath(), stampOf(dir.filePath(name)));
}

QString SymbolLibrary::loadFirstUsableDirectory(const QStringList& candidates, QString* error)
{
    for (const QString& folder : candidates) {
        if (!QDir(folder).exists())
            continue;
        const qsizetype before = m_symbols.size();
        QString message;
        rememberFolderStamps(folder);
        touch();
        const bool ok = loadSymbolDirectory(folder, m_symbols, &message);
        // A folder whose symbols all replace existing ids counts as unusable and the search goes
        // on, but the records it loaded stay.
        if (ok && m_symbols.size() > before) {
            m_sources.append(folder);
            if (!message.isEmpty() && error)
                *error = message;
            return folder;
        }
        if (!ok && !message.isEmpty() && error)
            *error = message;
    }
    // Keeps the message of a folder that failed; the general text only fills an empty string.
    if (error && error->isEmpty())
        *error = QStringLiteral("no candidate symbol directory yielded any symbols");
    return QString();
}
