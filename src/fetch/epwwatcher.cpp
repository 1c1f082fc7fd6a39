/*
 * Turns files that appear in an inbox folder, or that a caller hands over, into part fetches run
 * one after another. A directory signal restarts a timer, whose firing scans the folder; the scan
 * and processFile() both go through enqueueFile() into one queue, which processNext() empties. The
 * busy flag and currentPath tie that queue to the single provider: they are set before a fetch
 * starts, and finishCurrentFile() clears them and goes on to the next file.
 */
#include "fetch/epwwatcher.h"

#include "fetch/csebundle.h"
#include "fetch/cseprovider.h"
#include "fetch/epwfile.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTimer>

#include <cstdio>

QString epwFetchName(const QString& path)
{
    return epwFetchName(path, loadEpw(path));
}

QString epwFetchName(const QString& path, const EpwLoad& loaded)
{
    // The name becomes a file name: a file system takes 255 bytes at most.
    constexpr qsizetype kLongestName = 100;
    QString name;
    // An "mpn" of 100 characters is kept; one of 101 falls back to "CSE_" and the part id.
    if (const std::optional<EpwRecord>& record = loaded.record)
        name = record->mpn.isEmpty() || record->mpn.size() > kLongestName ? QStringLiteral("CSE_") + record->partId
                                                                          : record->mpn;
    else
        name = QFileInfo(path).completeBaseName().left(kLongestName);
    // "AB/12 C" becomes "AB_12_C". The test is made on each UTF-16 unit, so a character stored as
    // a surrogate pair becomes two underscores.
    for (QChar& c : name) {
        if (!c.isLetterOrNumber() && c != QLatin1Char('-') && c != QLatin1Char('.'))
            c = QLatin1Char('_');
    }
    // Only the base name can be empty here, as for a file called just ".epw" that does not parse.
    return name.isEmpty() ? QStringLiteral("CSE_part") : name;
}

EpwWatcher::EpwWatcher(QObject* parent)
    : QObject(parent)
    , watcher(new QFileSystemWatcher(this))
    , debounceTimer(new QTimer(this))
    , provider(new CseProvider(this))
{
    // Each directory change restarts the timer, so a burst of changes leads to one scan, 400 ms
    // after the last of them.
    debounceTimer->setSingleShot(true);
    debounceTimer->setInterval(400);
    connect(watcher, &QFileSystemWatcher::directoryChanged, this, &EpwWatcher::onDirectoryChanged);
    connect(debounceTimer, &QTimer::timeout, this, &EpwWatcher::onDebounceFired);
    connect(provider, &IPartProvider::finished, this, &EpwWatcher::finishCurrentFile);
}

void EpwWatcher::setFetchTimeLimitMs(int ms)
{
    provider->setTimeLimitMs(ms);
}

EpwWatcher::~EpwWatcher() = default;

void EpwWatcher::setInboxDir(const QString& folder)
{
    const QStringList watched = watcher->directories() + watcher->files();
    // Qt prints a warning when it is asked to remove an empty list of paths.
    if (!watched.isEmpty())
        watcher->removePaths(watched);
    // Forgetting the seen paths lets the same files be taken again. A fetch already running is not
    // stopped: busy and currentPath stay as they are, its result is still reported, and the new
    // queue waits for it.
    seenPaths.clear();
    queue.clear();
    loadedByPath.clear();
    inboxDir = folder;
    if (folder.isEmpty()) {
        emit watchingChanged(QString(), false);
        return;
    }
    QDir().mkpath(folder);
    QDir().mkpath(folder + QStringLiteral("/processed"));
    QDir().mkpath(folder + QStringLiteral("/failed"));
    if (!watcher->addPath(folder)) {
        const QByteArray line =
            (QStringLiteral("[EpwWatcher] could not watch ") + folder + QLatin1Char('\n')).toLocal8Bit();
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
        std::fflush(stderr);
        emit watchingChanged(folder, false);
        return;
    }
    emit watchingChanged(folder, true);
    scanInbox();
}

bool EpwWatcher::processFile(const QString& path, const std::optional<EpwLoad>& loaded)
{
    if (path.isEmpty())
        return false;
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // Stored under the absolute path, which is also what the queue holds, so that processNext()
    // finds it.
    if (loaded)
        loadedByPath.insert(absolute, *loaded);
    enqueueFile(absolute);
    processNext();
    return true;
}

void EpwWatcher::onDirectoryChanged(const QString&)
{
    debounceTimer->start();
}

void EpwWatcher::onDebounceFired()
{
    scanInbox();
}

void EpwWatcher::scanInbox()
{
    if (inboxDir.isEmpty())
        return;
    const QDir dir(inboxDir);
    // The listing does not descend, so files under "processed" and "failed" are not picked up
    // again. Its order, by name without regard to case, is the order in which new files are
    // queued.
    const QFileInfoList files = dir.entryInfoList(
        {QStringLiteral("*.epw"), QStringLiteral("*.EPW"), QStringLiteral("*.zip"), QStringLiteral("*.ZIP")},
        QDir::Files | QDir::NoSymLinks, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& file : files)
        enqueueFile(file.absoluteFilePath());
    processNext();
}

void EpwWatcher::enqueueFile(const QString& path)
{
    // Every scan lists the whole folder, so a file still waiting or being fetched turns up again
    // and is dropped here.
    if (path.isEmpty() || seenPaths.contains(path))
        return;
    seenPaths.insert(path);
    queue.append(path);
}

void EpwWatcher::processNext()
{
    while (!busy && !queue.isEmpty()) {
        const QString path = queue.takeFirst();
        // The reading leaves the hash even when the file is then skipped, so it does not outlast
        // its place in the queue.
        const std::optional<EpwLoad> given =
            loadedByPath.contains(path) ? std::optional<EpwLoad>(loadedByPath.take(path)) : std::nullopt;
        // A folder, a device, a FIFO or a link is never handed on: the provider would file it away.
        if (!isPlainEpwFile(path)) {
            // Forgotten, so that a later scan can take the path once a plain file lies there.
            seenPaths.remove(path);
            continue;
        }
        const EpwLoad loaded = given ? *given : loadEpw(path);
        const QString name = epwFetchName(path, loaded);
        // Set before fetch(), so that a processNext() reached during that call leaves the queue
        // alone.
        busy = true;
        currentPath = path;
        // The folders are copied for each file, so a changed setting applies from the next fetch
        // on.
        provider->inboxDir = inboxDir;
        provider->symbolsDir = symbolsDir;
        provider->datasheetsDir = datasheetsDir;
        provider->footprintsDir = footprintsDir;
        provider->epwPath = path;
        provider->epwLoaded = loaded;
        if (provider->fetch(name))
            return;
        busy = false;
        emit epwFinished(path, name, QString(), QStringLiteral("CseProvider declined to start"), QStringList());
        currentPath.clear();
    }
}

void EpwWatcher::finishCurrentFile(const PartFetchResult& result)
{
    // Emitted while busy still holds: a slot that calls processFile() only queues its file, and
    // the processNext() below starts it.
    emit epwFinished(currentPath, result.mpn, result.localSymbolPath, result.error, result.writeErrors);
    busy = false;
    currentPath.clear();
    processNext();
}
