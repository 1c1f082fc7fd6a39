#include "symbols/startsnapshot.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QThread>

// Compiled in (xxHash's inline form): the start loads no library for it.
#define XXH_INLINE_ALL
#include <xxhash.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <future>
#include <optional>
#include <system_error>
#include <thread>

#include "model/atomicwrite.h"
#include "model/outofmemory.h"
#include "model/prefaultedheap.h"

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

constexpr char kMagic[8] = {'K', 'V', 'S', 'N', 'A', 'P', '0', '4'};

// The program that made a copy: another build may read its files differently.
const QByteArray& programStamp()
{
    static const QByteArray stamp = [] {
#ifdef Q_OS_LINUX
        const SnapshotStamp self = snapshotStampOf(QStringLiteral("/proc/self/exe"));
#else
        const SnapshotStamp self =
            QCoreApplication::instance() ? snapshotStampOf(QCoreApplication::applicationFilePath()) : SnapshotStamp();
#endif
        if (!self.isValid())
            return QByteArray();
        QByteArray bytes;
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << self.size << self.modifiedNs << self.inode << QByteArray(QT_VERSION_STR);
        return bytes;
    }();
    return stamp;
}

QString snapshotFolder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/snapshots");
}

QString snapshotPath(const QString& kind, const QString& source)
{
    const QString folder = snapshotFolder();
    if (folder.isEmpty())
        return QString();
    const QByteArray key =
        QCryptographicHash::hash(QFileInfo(source).absoluteFilePath().toUtf8(), QCryptographicHash::Sha1).toHex();
    return folder + QLatin1Char('/') + kind + QLatin1Char('-') + QString::fromLatin1(key.left(24)) +
        QStringLiteral(".bin");
}

#ifdef Q_OS_UNIX
// Written by this user and by nobody else: anyone else who can write a copy can make it say
// anything.
bool usersAlone(const struct stat& info)
{
    return info.st_uid == ::geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}
#endif

// Whether the copies' folder is a folder of the user's alone (not a link to one).
bool folderIsPrivate(const QString& folder)
{
#ifdef Q_OS_UNIX
    struct stat info;
    return ::lstat(QFile::encodeName(folder).constData(), &info) == 0 && S_ISDIR(info.st_mode) && usersAlone(info);
#else
    return QFileInfo(folder).isDir();
#endif
}

// Makes the copies' folder, readable by its owner alone; false when what stands there is not the
// user's to make so.
bool makePrivateFolder(const QString& folder)
{
#ifdef Q_OS_UNIX
    const QByteArray name = QFile::encodeName(folder);
    struct stat info;
    if (::lstat(name.constData(), &info) != 0) {
        if (!QDir().mkpath(QFileInfo(folder).absolutePath()) ||
            (::mkdir(name.constData(), S_IRWXU) != 0 && errno != EEXIST))
            return false;
        if (::lstat(name.constData(), &info) != 0)
            return false;
    }
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        return false;
    // An earlier version made it as any folder: ours, so ours to close.
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0 && ::chmod(name.constData(), S_IRWXU) != 0)
        return false;
    return true;
#else
    return QDir().mkpath(folder);
#endif
}

// Everything ahead of the content: what it is a copy of, and of which state.
QByteArray header(const QString& source, const SnapshotStamp& stamp)
{
    QByteArray bytes(kMagic, sizeof kMagic);
    QDataStream out(&bytes, QIODevice::Append);
    out << programStamp() << QFileInfo(source).absoluteFilePath().toUtf8() << stamp.size << stamp.modifiedNs
        << stamp.changedNs << stamp.inode << stamp.device;
    return bytes;
}

// A copy as it is read: a regular file of the user's alone, opened without following a link.
class CopyFile
{
public:
    // `limit`: no copy is larger than a few times its file; a larger one is not ours to read.
    CopyFile(const QString& path, qint64 limit)
    {
#ifdef Q_OS_UNIX
        // Not through a link, and without waiting on a FIFO planted there.
        m_fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        struct stat info;
        if (m_fd >= 0 && ::fstat(m_fd, &info) == 0 && S_ISREG(info.st_mode) && usersAlone(info) && info.st_size > 0 &&
            info.st_size <= limit)
            m_size = qint64(info.st_size);
#else
        m_file.setFileName(path);
        if (QFileInfo(path).isFile() && QFileInfo(path).size() <= limit && m_file.open(QIODevice::ReadOnly))
            m_size = m_file.size();
#endif
    }
    ~CopyFile()
    {
#ifdef Q_OS_UNIX
        if (m_fd >= 0)
            ::close(m_fd);
#endif
    }
    CopyFile(const CopyFile&) = delete;
    CopyFile& operator=(const CopyFile&) = delete;

    // Its size; 0 when it is no copy to read.
    qint64 size() const
    {
        return m_size;
    }

    // Exactly `size` more bytes into `into`.
    bool read(char* into, qint64 size)
    {
        qint64 used = 0;
        while (used < size) {
#ifdef Q_OS_UNIX
            const qint64 n = qint64(::read(m_fd, into + used, size_t(size - used)));
            if (n < 0 && errno == EINTR)
                continue;
#else
            const qint64 n = m_file.read(into + used, size - used);
#endif
            if (n <= 0)
                return false;
            used += n;
        }
        return true;
    }

#ifdef Q_OS_UNIX
    // Exactly `size` bytes from `offset` into `into`; several threads may read at once.
    bool readAt(char* into, qint64 size, qint64 offset) const
    {
        qint64 used = 0;
        while (used < size) {
            const qint64 n = qint64(::pread(m_fd, into + used, size_t(size - used), off_t(offset + used)));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            used += n;
        }
        return true;
    }

    // Whether nothing lies from `offset` on.
    bool endsAt(qint64 offset) const
    {
        char probe = 0;
        return ::pread(m_fd, &probe, 1, off_t(offset)) == 0;
    }
#endif

    // Whether nothing follows what was read.
    bool atEnd()
    {
        char probe = 0;
#ifdef Q_OS_UNIX
        return ::read(m_fd, &probe, 1) == 0;
#else
        return m_file.read(&probe, 1) == 0;
#endif
    }

private:
#ifdef Q_OS_UNIX
    int m_fd = -1;
#else
    QFile m_file;
#endif
    qint64 m_size = 0;
};

// A digest is taken of pieces of this size, and then of their digests, so that the pieces of a
// large file can be read and digested on several threads.
constexpr qsizetype kDigestPiece = qsizetype(4) << 20;

quint64 digestOfPieces(const std::vector<quint64>& pieces)
{
    return quint64(XXH3_64bits(pieces.data(), pieces.size() * sizeof(quint64)));
}

// Runs work(i) for each i below `count` on up to four threads; true when every call was.
bool onSeveralThreads(size_t count, const std::function<bool(size_t)>& work)
{
    std::atomic<size_t> next{0};
    std::atomic<bool> whole{true};
    const auto run = [&] {
        for (size_t i = next++; i < count && whole; i = next++) {
            if (!work(i))
                whole = false;
        }
    };
    const size_t threads = std::min<size_t>(count, size_t(std::clamp(QThread::idealThreadCount(), 1, 4)));
    std::vector<std::thread> helpers;
    for (size_t t = 1; t < threads; ++t) {
        try {
            helpers.emplace_back(run);
        } catch (const std::system_error&) {
            break; // the threads there are do the rest
        }
    }
    run();
    for (std::thread& helper : helpers)
        helper.join();
    return whole;
}

// Has the system fill in the whole pages of [begin, begin + size) at once rather than one at a
// time as they are first written.
void fillInPages(char* begin, qint64 size)
{
#if defined(Q_OS_LINUX) && defined(MADV_POPULATE_WRITE)
    const auto page = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t first = (uintptr_t(begin) + page - 1) & ~(page - 1);
    const uintptr_t end = (uintptr_t(begin) + uintptr_t(size)) & ~(page - 1);
    if (end > first)
        madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
#else
    Q_UNUSED(begin);
    Q_UNUSED(size);
#endif
}

} // namespace

SnapshotStamp snapshotStampOf(const QString& path)
{
    SnapshotStamp stamp;
#ifdef Q_OS_UNIX
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return stamp;
    stamp.size = qint64(info.st_size);
    stamp.modifiedNs = qint64(info.st_mtim.tv_sec) * 1000000000 + qint64(info.st_mtim.tv_nsec);
    stamp.changedNs = qint64(info.st_ctim.tv_sec) * 1000000000 + qint64(info.st_ctim.tv_nsec);
    stamp.inode = quint64(info.st_ino);
    stamp.device = quint64(info.st_dev);
#else
    const QFileInfo info(path);
    if (!info.isFile())
        return stamp;
    stamp.size = info.size();
    stamp.modifiedNs = info.lastModified().toMSecsSinceEpoch() * 1000000;
    stamp.changedNs = info.metadataChangeTime().toMSecsSinceEpoch() * 1000000;
#endif
    return stamp;
}

quint64 snapshotDigest(const char* data, qsizetype size)
{
    const qsizetype count = (std::max<qsizetype>(size, 0) + kDigestPiece - 1) / kDigestPiece;
    std::vector<quint64> pieces(static_cast<size_t>(count));
    onSeveralThreads(size_t(count), [&](size_t i) {
        const qsizetype at = qsizetype(i) * kDigestPiece;
        pieces[i] = quint64(XXH3_64bits(data + at, size_t(std::min(kDigestPiece, size - at))));
        return true;
    });
    return digestOfPieces(pieces);
}

bool fileDigest(const QString& path, const SnapshotStamp& stamp, quint64* digest)
{
    if (!stamp.isValid())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return false;
    const qint64 size = stamp.size;
    const qsizetype count = (size + kDigestPiece - 1) / kDigestPiece;
    std::vector<quint64> pieces(static_cast<size_t>(count));
#ifdef Q_OS_UNIX
    const int fd = file.handle();
    struct stat info;
    if (::fstat(fd, &info) != 0 || quint64(info.st_ino) != stamp.inode || quint64(info.st_dev) != stamp.device ||
        qint64(info.st_size) != size)
        return false;
    // Each piece read where it lies, on several threads: one thread copying a large file out of
    // the system's cache was the longest wait of a start with a large library.
    const bool whole = onSeveralThreads(size_t(count), [&](size_t i) {
        XXH3_state_t state;
        XXH3_64bits_reset(&state);
        // Small reads that stay in the processor's cache between the copy and the digest.
        char buffer[64 << 10];
        qint64 at = qint64(i) * kDigestPiece;
        const qint64 end = std::min<qint64>(at + kDigestPiece, size);
        while (at < end) {
            const ssize_t n = ::pread(fd, buffer, size_t(std::min<qint64>(qint64(sizeof buffer), end - at)), off_t(at));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            XXH3_64bits_update(&state, buffer, size_t(n));
            at += n;
        }
        pieces[i] = quint64(XXH3_64bits_digest(&state));
        return true;
    });
    // A file that grew since it was stamped is not the file stamped.
    char probe = 0;
    if (!whole || ::pread(fd, &probe, 1, off_t(size)) != 0)
        return false;
#else
    std::vector<char> buffer(size_t(kDigestPiece));
    for (qsizetype i = 0; i < count; ++i) {
        const qint64 length = std::min<qint64>(kDigestPiece, size - qint64(i) * kDigestPiece);
        if (file.read(buffer.data(), length) != length)
            return false;
        pieces[size_t(i)] = quint64(XXH3_64bits(buffer.data(), size_t(length)));
    }
    char probe = 0;
    if (file.read(&probe, 1) != 0)
        return false;
#endif
    *digest = digestOfPieces(pieces);
    return true;
}

void SnapshotWriter::putText(const QString& text)
{
    auto it = m_textIndex.constFind(text);
    if (it == m_textIndex.constEnd()) {
        if (!text.isValidUtf16())
            m_valid = false;
        it = m_textIndex.insert(text, quint32(m_texts.size()));
        m_texts.push_back(text);
    }
    put(it.value());
}

void SnapshotWriter::putColour(const QColor& colour)
{
    // A library uses a handful of colours: a look along the table is enough.
    for (size_t i = 0; i < m_colours.size(); ++i) {
        if (m_colours[i] == colour && m_colours[i].spec() == colour.spec()) {
            put(quint32(i));
            return;
        }
    }
    put(quint32(m_colours.size()));
    m_colours.push_back(colour);
}

QByteArray SnapshotWriter::finish() const
{
    QByteArray tables;
    {
        // Colours go through Qt's own form, which keeps every kind of colour exactly.
        QDataStream out(&tables, QIODevice::WriteOnly);
        out << quint32(m_colours.size());
        for (const QColor& colour : m_colours)
            out << colour;
    }
    QByteArray bytes;
    const auto append = [&bytes](const void* data, qsizetype size) {
        bytes.append(static_cast<const char*>(data), size);
    };
    const quint32 tableBytes = quint32(tables.size());
    append(&tableBytes, sizeof tableBytes);
    bytes += tables;
    const quint32 textCount = quint32(m_texts.size());
    append(&textCount, sizeof textCount);
    for (const QString& text : m_texts) {
        const quint32 length = quint32(text.size());
        append(&length, sizeof length);
        append(text.constData(), text.size() * qsizetype(sizeof(QChar)));
    }
    bytes += m_body;
    return bytes;
}

SnapshotReader::SnapshotReader(const QByteArray& content)
    : m_content(content)
    , m_at(m_content.constData())
    , m_end(m_content.constData() + m_content.size())
{
    const quint32 tableBytes = get<quint32>();
    if (!m_ok || qsizetype(tableBytes) > m_end - m_at) {
        m_ok = false;
        return;
    }
    {
        QDataStream in(QByteArray::fromRawData(m_at, tableBytes));
        quint32 count = 0;
        in >> count;
        // A colour takes more than one byte of the table.
        if (in.status() != QDataStream::Ok || count > tableBytes) {
            m_ok = false;
            return;
        }
        m_colours.reserve(count);
        for (quint32 i = 0; i < count; ++i) {
            QColor colour;
            in >> colour;
            m_colours.push_back(colour);
        }
        if (in.status() != QDataStream::Ok || !in.atEnd()) {
            m_ok = false;
            return;
        }
        m_at += tableBytes;
    }
    const qsizetype textCount = getCount(qsizetype(sizeof(quint32)));
    m_texts.reserve(size_t(textCount));
    for (qsizetype i = 0; i < textCount && m_ok; ++i) {
        const quint32 length = get<quint32>();
        const qsizetype bytes = qsizetype(length) * qsizetype(sizeof(QChar));
        if (!m_ok || bytes > m_end - m_at) {
            m_ok = false;
            break;
        }
        QString text(qsizetype(length), Qt::Uninitialized);
        std::memcpy(text.data(), m_at, size_t(bytes));
        m_at += bytes;
        m_texts.push_back(std::move(text));
    }
}

QString SnapshotReader::getText()
{
    const quint32 index = get<quint32>();
    if (!m_ok || index >= m_texts.size()) {
        m_ok = false;
        return QString();
    }
    return m_texts[index];
}

QColor SnapshotReader::getColour()
{
    const quint32 index = get<quint32>();
    if (!m_ok || index >= m_colours.size()) {
        m_ok = false;
        return QColor();
    }
    return m_colours[index];
}

qsizetype SnapshotReader::getCount(qsizetype itemBytes)
{
    const quint32 count = get<quint32>();
    if (!m_ok || qsizetype(count) > (m_end - m_at) / std::max<qsizetype>(itemBytes, 1)) {
        m_ok = false;
        return 0;
    }
    return qsizetype(count);
}

QByteArray joinSnapshotChunks(const std::vector<QByteArray>& chunks)
{
    QByteArray content;
    const auto append = [&content](auto value) { content.append(reinterpret_cast<const char*>(&value), sizeof value); };
    append(quint32(chunks.size()));
    for (const QByteArray& chunk : chunks)
        append(quint64(chunk.size()));
    for (const QByteArray& chunk : chunks)
        content += chunk;
    return content;
}

bool splitSnapshotChunks(const QByteArray& content, std::vector<QByteArray>* chunks)
{
    chunks->clear();
    quint32 count = 0;
    if (content.size() < qsizetype(sizeof count))
        return false;
    std::memcpy(&count, content.constData(), sizeof count);
    if (qsizetype(count) > (content.size() - qsizetype(sizeof count)) / qsizetype(sizeof(quint64)))
        return false;
    qsizetype at = qsizetype(sizeof count) + qsizetype(count) * qsizetype(sizeof(quint64));
    for (quint32 i = 0; i < count; ++i) {
        quint64 size = 0;
        std::memcpy(&size, content.constData() + sizeof count + i * sizeof size, sizeof size);
        if (size > quint64(content.size() - at)) {
            chunks->clear();
            return false;
        }
        chunks->push_back(QByteArray::fromRawData(content.constData() + at, qsizetype(size)));
        at += qsizetype(size);
    }
    if (at != content.size()) {
        chunks->clear();
        return false;
    }
    return true;
}

bool readSnapshotChunks(size_t count, const std::function<size_t(size_t)>& bytesFor,
                        const std::function<bool(size_t)>& read)
{
    std::vector<char> whole(count, 0);
    std::atomic<size_t> next{0};
    const auto work = [&] {
        for (size_t i = next++; i < count; i = next++) {
            if (ranOutOfMemory([&] {
                    const PrefaultedHeap heap(bytesFor(i));
                    whole[i] = read(i);
                }))
                whole[i] = 0;
        }
    };
    const size_t threads = std::min<size_t>(count, size_t(std::clamp(QThread::idealThreadCount(), 1, 4)));
    std::vector<std::thread> helpers;
    for (size_t t = 1; t < threads; ++t)
        helpers.emplace_back(work);
    work();
    for (std::thread& helper : helpers)
        helper.join();
    return std::find(whole.cbegin(), whole.cend(), 0) == whole.cend();
}

QByteArray readSnapshot(const QString& kind, const QString& source, const SnapshotStamp& stamp)
{
    if (!stamp.isValid() || programStamp().isEmpty())
        return QByteArray();
    const QString path = snapshotPath(kind, source);
    if (path.isEmpty() || !folderIsPrivate(snapshotFolder()))
        return QByteArray();
    CopyFile copy(path, stamp.size * 4 + (qint64(1) << 20));
    const QByteArray expected = header(source, stamp);
    constexpr qsizetype kTail = qsizetype(3 * sizeof(quint64));
    const qsizetype start = expected.size() + kTail;
    if (copy.size() < start)
        return QByteArray();
    QByteArray head(start, Qt::Uninitialized);
    if (!copy.read(head.data(), start) || !head.startsWith(expected))
        return QByteArray();
    // The copy answers for this state of the file: the file's bytes are summed while the rest of
    // the copy is read. A file that cannot be read gets no copy either.
    const auto digestNow = [source, stamp] {
        quint64 digest = 0;
        return fileDigest(source, stamp, &digest) ? std::optional<quint64>(digest) : std::nullopt;
    };
    std::future<std::optional<quint64>> digestOfFile;
    try {
        digestOfFile = std::async(std::launch::async, digestNow);
    } catch (const std::system_error&) {
        digestOfFile = std::async(std::launch::deferred, digestNow);
    }
    quint64 madeFrom = 0;
    quint64 length = 0;
    quint64 own = 0;
    std::memcpy(&madeFrom, head.constData() + expected.size(), sizeof madeFrom);
    std::memcpy(&length, head.constData() + expected.size() + sizeof madeFrom, sizeof length);
    std::memcpy(&own, head.constData() + expected.size() + 2 * sizeof madeFrom, sizeof own);
    // The content in memory of its own, so that nothing is moved once read.
    QByteArray content;
    bool whole = length == quint64(copy.size() - start);
    if (whole) {
        content = QByteArray(qsizetype(length), Qt::Uninitialized);
        char* const into = content.data();
#ifdef Q_OS_UNIX
        // Each piece read, and digested while it is still in the processor's cache, on one of
        // several threads: one thread copying the whole copy was most of the wait for it.
        const qsizetype count = (qsizetype(length) + kDigestPiece - 1) / kDigestPiece;
        std::vector<quint64> pieces(static_cast<size_t>(count));
        whole = onSeveralThreads(size_t(count),
                                 [&](size_t i) {
                                     const qsizetype at = qsizetype(i) * kDigestPiece;
                                     const qsizetype size = std::min(kDigestPiece, qsizetype(length) - at);
                                     fillInPages(into + at, size);
                                     if (!copy.readAt(into + at, size, start + at))
                                         return false;
                                     pieces[i] = quint64(XXH3_64bits(into + at, size_t(size)));
                                     return true;
                                 }) &&
            copy.endsAt(start + qint64(length)) && digestOfPieces(pieces) == own;
#else
        fillInPages(into, qint64(length));
        whole = copy.read(into, qint64(length)) && copy.atEnd() && snapshotDigest(into, content.size()) == own;
#endif
    }
    const std::optional<quint64> digest = digestOfFile.get();
    if (!whole || digest != madeFrom)
        return QByteArray();
    return content;
}

bool snapshotMayExist(const QString& kind, const QString& source)
{
    const QString path = snapshotPath(kind, source);
    return !path.isEmpty() && QFileInfo(path).isFile();
}

void writeSnapshot(const QString& kind, const QString& source, const SnapshotStamp& stamp, quint64 digest,
                   const QByteArray& content)
{
    if (!stamp.isValid() || programStamp().isEmpty())
        return;
    const QString path = snapshotPath(kind, source);
    if (path.isEmpty() || !makePrivateFolder(snapshotFolder()))
        return;
    QByteArray bytes = header(source, stamp);
    const quint64 length = quint64(content.size());
    const quint64 own = snapshotDigest(content.constData(), content.size());
    bytes.append(reinterpret_cast<const char*>(&digest), sizeof digest);
    bytes.append(reinterpret_cast<const char*>(&length), sizeof length);
    bytes.append(reinterpret_cast<const char*>(&own), sizeof own);
    bytes += content;
    QString error;
    if (!saveBinaryAtomically(
            path, bytes, [](SaveStep, const QString& reason) { return reason; }, &error, WriteTarget::PrivateFile))
        qInfo("[snapshot] not kept (%s): %s", qPrintable(path), qPrintable(error));
}
