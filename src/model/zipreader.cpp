/*
 * Opens a ZIP archive from a path or a device, finds the end record by searching backwards, and
 * walks the central directory into a hash of entries by name. Both constructors end in the same
 * indexing step, and a failure before or during it leaves the reader not ok with a reason in
 * m_error. Reads then go through one routine that checks the indexed record, charges the budget,
 * locates the data through the local header, and verifies size and CRC-32. Archive bytes are
 * fetched by a single bounds-checked helper that relies on m_size, so the size has to be set
 * before anything is read.
 */
#include "model/zipreader.h"

#include "model/inputfile.h"
#include "model/zipformat.h"

#include <QFile>
#include <QIODevice>

#include <algorithm>

using namespace zipformat;

// A problem reported for the path becomes the reader's error, and the file is then never opened.
ZipReader::ZipReader(const QString& path)
    : m_device(std::make_unique<QFile>(path))
{
    if (const QString problem = inputFileProblem(path); !problem.isEmpty()) {
        m_error = problem;
        return;
    }
    if (!m_device->open(QIODevice::ReadOnly)) {
        m_error = QStringLiteral("cannot open %1: %2").arg(path, m_device->errorString());
        return;
    }
    openArchive();
}

ZipReader::ZipReader(std::unique_ptr<QIODevice> device)
    : m_device(std::move(device))
{
    if (!m_device) {
        m_error = QStringLiteral("no device");
        return;
    }
    if (!m_device->isOpen() && !m_device->open(QIODevice::ReadOnly)) {
        m_error = QStringLiteral("cannot open device: %1").arg(m_device->errorString());
        return;
    }
    // The end record is read first and entries are read in whatever order callers ask, so a device
    // that cannot seek, such as a socket, is turned down here.
    if (!m_device->isReadable() || m_device->isSequential()) {
        m_error = QStringLiteral("device is not readable with random access");
        return;
    }
    openArchive();
}

// Defined here rather than in the header, where QIODevice is only forward declared: destroying the
// unique_ptr needs the complete type.
ZipReader::~ZipReader() = default;

QStringList ZipReader::entryNames() const
{
    QStringList names = m_index.keys();
    names.sort();
    return names;
}

// Reads exactly length bytes at offset, or returns false; a short read counts as failure. With
// m_size 100 and offset 90, a length of 20 is refused because only 10 bytes remain.
bool ZipReader::readAt(qint64 offset, qint64 length, QByteArray* out)
{
    // Written so that no sum can overflow: offset + length <= size.
    if (offset < 0 || length < 0 || offset > m_size || length > m_size - offset)
        return false;
    if (!m_device->seek(offset))
        return false;
    *out = m_device->read(length);
    return out->size() == length;
}

void ZipReader::openArchive()
{
    m_ok = indexArchive();
    // Needs the m_size that indexArchive() has just set. Assigning in place keeps m_budget valid,
    // since it points at this member by default.
    m_ownBudget = InputBudget::forArchive(m_size);
    // A directory that was not read completely lists nothing, not just the entries before the
    // damage.
    if (!m_ok)
        m_index.clear();
}

// Fills m_index from the central directory, or returns false with m_error set. On failure the
// index may hold the records read so far; openArchive() clears them.
bool ZipReader::indexArchive()
{
    m_size = m_device->size();
    const QString noEnd = QStringLiteral("not a zip archive (no end of central directory record)");
    if (m_size < kEndRecordSize) {
        m_error = noEnd;
        return false;
    }

    // The end record sits at the very end, behind at most a 65,535-byte archive comment.
    const qint64 tailLength = std::min<qint64>(m_size, kEndRecordSize + kMaxCommentSize);
    // For a 100,000-byte archive the tail is 65,557 bytes and starts at 34,443.
    const qint64 tailStart = m_size - tailLength;
    QByteArray tail;
    if (!readAt(tailStart, tailLength, &tail)) {
        m_error = QStringLiteral("cannot read the end of the archive");
        return false;
    }

    // Prefer the record whose comment ends exactly at the end of the file: a comment may itself
    // hold the signature bytes. Failing that, take the last record in the file.
    qint64 found = -1;
    // Runs from the last position where a whole end record fits towards the start. The first
    // signature met is kept as the fallback, and the search goes on for one whose comment length
    // fits exactly. In a 1,000-byte archive without a comment, i starts at 978 and 978 + 22 + 0
    // gives 1,000, so it stops at once.
    for (qint64 i = tailLength - kEndRecordSize; i >= 0; --i) {
        const char* p = tail.constData() + i;
        if (readLe32(p) != kEndRecordSignature)
            continue;
        if (found < 0)
            found = i;
        if (i + kEndRecordSize + readLe16(p + 20) == tailLength) {
            found = i;
            break;
        }
    }
    if (found < 0) {
        m_error = noEnd;
        return false;
    }

    const char* end = tail.constData() + found;
    const qint64 endPos = tailStart + found;
    const int count = readLe16(end + 10);
    const qint64 directoryOffset = readLe32(end + 16);
    if (directoryOffset > endPos) {
        m_error = QStringLiteral("central directory offset %1 lies outside the archive (%2 bytes)")
                      .arg(directoryOffset)
                      .arg(m_size);
        return false;
    }
    // Every record takes at least 46 bytes, so an impossible count is refused before the walk: 10
    // entries need 460 bytes between the directory's start and the end record.
    if (qint64(count) * kCentralHeaderSize > endPos - directoryOffset) {
        m_error = QStringLiteral("central directory too short for %1 entries").arg(count);
        return false;
    }

    qint64 pos = directoryOffset;
    for (int i = 0; i < count; ++i) {
        QByteArray record;
        // The directory ends where the end record begins; nothing of it may lie past there.
        if (pos > endPos - kCentralHeaderSize || !readAt(pos, kCentralHeaderSize, &record)) {
            m_error = QStringLiteral("central directory record %1 is truncated").arg(i);
            return false;
        }
        const char* r = record.constData();
        if (readLe32(r) != kCentralHeaderSignature) {
            m_error = QStringLiteral("bad signature in central directory record %1").arg(i);
            return false;
        }
        const int nameLength = readLe16(r + 28);
        const int extraLength = readLe16(r + 30);
        const int commentLength = readLe16(r + 32);
        QByteArray rawName;
        const qint64 namePos = pos + kCentralHeaderSize;
        // The three lengths are 16-bit values added to a 64-bit position, so the sum cannot
        // overflow. A record at 1,000 with an 8-byte name and nothing else puts the next one at
        // 1,054.
        const qint64 next = namePos + nameLength + extraLength + commentLength;
        if (next > endPos || !readAt(namePos, nameLength, &rawName)) {
            m_error = QStringLiteral("central directory record %1 runs past the directory").arg(i);
            return false;
        }

        ZipEntryInfo info;
        info.flags = readLe16(r + 8);
        info.method = readLe16(r + 10);
        info.crc32 = readLe32(r + 16);
        info.compressedSize = readLe32(r + 20);
        info.uncompressedSize = readLe32(r + 24);
        // Not checked against the archive here; readAt() does that when the entry is read.
        info.localOffset = readLe32(r + 42);
        // A later record of the same name replaces the earlier one.
        m_index.insert(decodeName(rawName, info.flags), info);
        pos = next;
    }
    return true;
}

QByteArray ZipReader::readStored(const QString& name, QString* error)
{
    return readEntry(name, false, error);
}

QByteArray ZipReader::read(const QString& name, QString* error)
{
    return readEntry(name, true, error);
}

// Shared by both public reads; allowDeflate is the only difference, so readStored() reports a
// deflated entry as Refused. Checks that need only the index come first, then the budget, then the
// reads from the device. Each failure sets m_lastFailure along with the text.
QByteArray ZipReader::readEntry(const QString& name, bool allowDeflate, QString* error)
{
    auto fail = [this, error](ZipReadFailure failure, const QString& text) {
        m_lastFailure = failure;
        if (error)
            *error = text;
        return QByteArray();
    };
    m_lastFailure = ZipReadFailure::None;
    if (!m_ok || !m_device)
        return fail(ZipReadFailure::Missing, QStringLiteral("zip not open"));
    const auto it = m_index.constFind(name);
    if (it == m_index.cend())
        return fail(ZipReadFailure::Missing, QStringLiteral("entry not found: %1").arg(name));
    // A stored entry's two sizes describe the same bytes, so they must agree; the copy taken here
    // is what all later checks use.
    const ZipEntryInfo info = *it;

    const bool methodOk = info.method == kMethodStored || (allowDeflate && info.method == kMethodDeflated);
    if (!methodOk)
        return fail(ZipReadFailure::Refused, QStringLiteral("unsupported compression method %1").arg(info.method));
    if (info.flags & kFlagEncrypted)
        return fail(ZipReadFailure::Refused, QStringLiteral("entry %1 is encrypted").arg(name));
    if (info.uncompressedSize > kMaxEntrySize)
        return fail(ZipReadFailure::Refused,
                    QStringLiteral("entry %1 is too large (%2 bytes)").arg(name).arg(info.uncompressedSize));
    if (info.method == kMethodStored && info.compressedSize != info.uncompressedSize)
        return fail(ZipReadFailure::Damaged,
                    QStringLiteral("stored entry %1 has compressed size %2 but uncompressed size %3")
                        .arg(name)
                        .arg(info.compressedSize)
                        .arg(info.uncompressedSize));

    // Charged before a byte is read: inflating never goes past the declared size, so a bomb is
    // refused here, at once, or stopped as soon as it outgrows what it declared.
    if (!m_budget->charge(InputBudget::Kind::EntryBytes, info.uncompressedSize, name) ||
        !m_budget->charge(InputBudget::Kind::BytesDecoded, info.uncompressedSize, name))
        return fail(ZipReadFailure::Refused, m_budget->errorString());

    // The local header is read only for its signature and its two lengths; sizes, method and
    // CRC-32 come from the central directory.
    QByteArray header;
    if (!readAt(info.localOffset, kLocalHeaderSize, &header))
        return fail(ZipReadFailure::Damaged, QStringLiteral("short local header"));
    if (readLe32(header.constData()) != kLocalHeaderSignature)
        return fail(ZipReadFailure::Damaged, QStringLiteral("bad local header signature for %1").arg(name));
    // The name and extra lengths must come from the local header, because its extra field may
    // differ in length from the directory's. With offset 0, an 8-byte name and 4 extra bytes, the
    // data starts at 42.
    const qint64 dataPos =
        info.localOffset + kLocalHeaderSize + readLe16(header.constData() + 26) + readLe16(header.constData() + 28);
    QByteArray raw;
    if (!readAt(dataPos, info.compressedSize, &raw))
        return fail(ZipReadFailure::Damaged, QStringLiteral("short file body"));

    QByteArray bytes;
    if (info.method == kMethodStored) {
        bytes = raw;
    } else if (!raw.isEmpty() || info.uncompressedSize != 0) {
        // An empty deflated entry with no data bytes at all (some writers do that) is taken as is.
        QString inflateError;
        bytes = inflateRaw(raw, quint64(info.uncompressedSize), &inflateError);
        // Tested through the error text, since empty bytes are also a valid result.
        if (!inflateError.isEmpty())
            return fail(ZipReadFailure::Damaged, inflateError);
        if (bytes.isEmpty() && info.uncompressedSize != 0)
            return fail(ZipReadFailure::Damaged, QStringLiteral("inflate produced no data"));
    }

    // Catches a stream that ends properly but yields less than declared; inflateRaw() already
    // rejects one that yields more.
    if (bytes.size() != info.uncompressedSize)
        return fail(ZipReadFailure::Damaged,
                    QStringLiteral("size mismatch for %1: %2 bytes, %3 declared")
                        .arg(name)
                        .arg(bytes.size())
                        .arg(info.uncompressedSize));
    // Applies to empty entries too: the CRC-32 of no bytes is 0, so their record must say 0.
    if (zipCrc32(bytes) != info.crc32)
        return fail(ZipReadFailure::Damaged, QStringLiteral("CRC-32 mismatch for %1").arg(name));
    return bytes;
}
