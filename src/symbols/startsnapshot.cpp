#include "symbols/startsnapshot.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>

#include "model/atomicwrite.h"
#include "model/inputfile.h"
#include "model/outofmemory.h"
#include "model/prefaultedheap.h"

#ifdef Q_OS_UNIX
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

constexpr char kMagic[8] = {'K', 'V', 'S', 'N', 'A', 'P', '0', '3'};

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

QString snapshotPath(const QString& kind, const QString& source)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (folder.isEmpty())
        return QString();
    const QByteArray key =
        QCryptographicHash::hash(QFileInfo(source).absoluteFilePath().toUtf8(), QCryptographicHash::Sha1).toHex();
    return folder + QStringLiteral("/snapshots/") + kind + QLatin1Char('-') + QString::fromLatin1(key.left(24)) +
        QStringLiteral(".bin");
}

// Everything ahead of the content: what it is a copy of, and of which state.
QByteArray header(const QString& source, const SnapshotStamp& stamp)
{
    QByteArray bytes(kMagic, sizeof kMagic);
    QDataStream out(&bytes, QIODevice::Append);
    out << programStamp() << QFileInfo(source).absoluteFilePath().toUtf8() << stamp.size << stamp.modifiedNs
        << stamp.inode;
    return bytes;
}

// The file's bytes, read into memory the system fills in at once rather than a page at a time.
QByteArray readWhole(const QString& path, qint64 size)
{
    if (!inputFileProblem(path).isEmpty() || size <= 0)
        return QByteArray();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return QByteArray();
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
#if defined(Q_OS_LINUX) && defined(MADV_POPULATE_WRITE)
    const auto page = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t begin = (uintptr_t(bytes.data()) + page - 1) & ~(page - 1);
    const uintptr_t end = (uintptr_t(bytes.data()) + uintptr_t(size)) & ~(page - 1);
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#endif
    qint64 used = 0;
    while (used < size) {
        const qint64 n = file.read(bytes.data() + used, size - used);
        if (n <= 0)
            return QByteArray();
        used += n;
    }
    char probe = 0;
    return file.read(&probe, 1) == 0 ? bytes : QByteArray();
}

quint32 serialChecksum(const char* data, qsizetype size)
{
    uLong crc = crc32(0, nullptr, 0);
    while (size > 0) {
        const uInt chunk = uInt(std::min<qsizetype>(size, qsizetype(1) << 30));
        crc = crc32(crc, reinterpret_cast<const Bytef*>(data), chunk);
        data += chunk;
        size -= chunk;
    }
    return quint32(crc);
}

// A cut copy fails its length; one changed in place fails this. A large copy is summed in four
// pieces at once, their sums then combined: the same CRC-32 as one pass gives.
quint32 checksum(const char* data, qsizetype size)
{
    constexpr qsizetype kPieces = 4;
    if (size < (qsizetype(4) << 20))
        return serialChecksum(data, size);
    quint32 sums[kPieces] = {};
    const auto piece = [&](qsizetype k) {
        const qsizetype from = size * k / kPieces;
        sums[k] = serialChecksum(data + from, size * (k + 1) / kPieces - from);
    };
    std::vector<std::thread> helpers;
    try {
        for (qsizetype k = 1; k < kPieces; ++k)
            helpers.emplace_back(piece, k);
    } catch (const std::system_error&) {
        for (std::thread& helper : helpers)
            helper.join();
        return serialChecksum(data, size);
    }
    piece(0);
    for (std::thread& helper : helpers)
        helper.join();
    uLong crc = sums[0];
    for (qsizetype k = 1; k < kPieces; ++k)
        crc = crc32_combine(crc, sums[k], z_off_t(size * (k + 1) / kPieces - size * k / kPieces));
    return quint32(crc);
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
    stamp.inode = quint64(info.st_ino);
#else
    const QFileInfo info(path);
    if (!info.isFile())
        return stamp;
    stamp.size = info.size();
    stamp.modifiedNs = info.lastModified().toMSecsSinceEpoch() * 1000000;
#endif
    return stamp;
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
    if (path.isEmpty() || !QFileInfo::exists(path))
        return QByteArray();
    // No copy is larger than a few times its file; a larger one is not ours to read.
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > stamp.size * 4 + (qint64(1) << 20))
        return QByteArray();
    QByteArray bytes = readWhole(path, info.size());
    if (bytes.isEmpty())
        return QByteArray();
    const QByteArray expected = header(source, stamp);
    constexpr qsizetype kTail = qsizetype(sizeof(quint64) + sizeof(quint32));
    if (bytes.size() < expected.size() + kTail || !bytes.startsWith(expected))
        return QByteArray();
    quint64 length = 0;
    quint32 crc = 0;
    std::memcpy(&length, bytes.constData() + expected.size(), sizeof length);
    std::memcpy(&crc, bytes.constData() + expected.size() + sizeof length, sizeof crc);
    const qsizetype start = expected.size() + kTail;
    if (length != quint64(bytes.size() - start) || checksum(bytes.constData() + start, qsizetype(length)) != crc)
        return QByteArray();
    bytes.remove(0, start);
    return bytes;
}

bool snapshotMayExist(const QString& kind, const QString& source)
{
    const QString path = snapshotPath(kind, source);
    return !path.isEmpty() && QFileInfo(path).isFile();
}

void writeSnapshot(const QString& kind, const QString& source, const SnapshotStamp& stamp, const QByteArray& content)
{
    if (!stamp.isValid() || programStamp().isEmpty())
        return;
    const QString path = snapshotPath(kind, source);
    if (path.isEmpty() || !QDir().mkpath(QFileInfo(path).absolutePath()))
        return;
    QByteArray bytes = header(source, stamp);
    const quint64 length = quint64(content.size());
    const quint32 crc = checksum(content.constData(), content.size());
    bytes.append(reinterpret_cast<const char*>(&length), sizeof length);
    bytes.append(reinterpret_cast<const char*>(&crc), sizeof crc);
    bytes += content;
    QString error;
    if (!saveBinaryAtomically(
            path, bytes, [](SaveStep, const QString& reason) { return reason; }, &error))
        qInfo("[snapshot] not kept (%s): %s", qPrintable(path), qPrintable(error));
}
