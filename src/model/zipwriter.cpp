/*
 * Writes a ZIP archive front to back: each added entry goes out at once as a local header followed
 * by its data, and a matching record is kept in memory. Finishing turns those records into the
 * central directory, adds the end record and commits the file. The m_ok flag ties the steps
 * together: once a write fails or an entry is refused it stays false, later additions return
 * false, and finishing cannot succeed.
 */
#include "model/zipwriter.h"

#include "model/zipformat.h"

#include "model/atomicwrite.h"

using namespace zipformat;

ZipWriter::ZipWriter(const QString& path)
    : m_file(std::make_unique<CheckedFileWriter>(path))
{
    m_ok = m_file->open();
}

// A refusal comes first because the file itself has no error to report in that case.
QString ZipWriter::errorString() const
{
    if (!m_refusal.isEmpty())
        return m_refusal;
    return m_file ? m_file->errorString() : QString();
}

// An outcome reported by finish() is lost here, so callers that need to know whether the archive
// was committed must call it themselves.
ZipWriter::~ZipWriter()
{
    if (m_file && m_ok && !m_finished) {
        QString scratch;
        finish(&scratch);
    }
    // An uncommitted file is discarded here, leaving any existing archive untouched.
}

// Clears m_ok on failure, so that no later step can commit a file with a gap in it. Requires
// m_file to be set.
bool ZipWriter::writeAll(const QByteArray& bytes)
{
    if (!m_file->write(bytes)) {
        m_ok = false;
        return false;
    }
    return true;
}

bool ZipWriter::addFile(const QString& name, const QByteArray& data)
{
    if (!m_ok || !m_file || m_finished)
        return false;

    const QByteArray rawName = name.toUtf8();
    // Taken before the header is written, because the directory must point at the local header and
    // not at the data.
    const qint64 offset = m_file->pos();
    // Without ZIP64 these limits cannot be written; refusing keeps the archive readable, and
    // clearing ok makes sure the caller cannot finish an archive that silently lacks the entry.
    const QString shown = name.size() > 60 ? name.left(60) + QStringLiteral("...") : name;
    // Refuses when 65,535 entries are already held. These limits also make the later casts to 16
    // and 32 bits lossless.
    if (m_entries.size() >= 0xFFFF)
        m_refusal = QStringLiteral("a ZIP archive holds at most 65,535 entries; \"%1\" would be one more").arg(shown);
    else if (rawName.size() > 0xFFFF)
        m_refusal = QStringLiteral("the entry name \"%1\" is %2 bytes long; a ZIP entry name holds at most 65,535")
                        .arg(shown)
                        .arg(rawName.size());
    else if (data.size() > kMax32)
        m_refusal = QStringLiteral("the entry \"%1\" holds %2 bytes; a ZIP entry holds less than 4 GiB")
                        .arg(shown)
                        .arg(data.size());
    else if (offset > kMax32)
        m_refusal =
            QStringLiteral("the entry \"%1\" would start past 4 GiB, beyond what a ZIP archive addresses").arg(shown);
    if (!m_refusal.isEmpty()) {
        m_ok = false;
        return false;
    }

    ZipCentralEntry entry;
    entry.name = name;
    entry.crc32 = zipCrc32(data);
    entry.size = quint32(data.size());
    entry.localOffset = quint32(offset);
    entry.flags = needsUtf8Flag(name) ? kFlagUtf8 : 0;

    // Size and CRC-32 are known before writing, so they go straight into the header and no data
    // descriptor has to follow the data.
    QByteArray header;
    header.reserve(kLocalHeaderSize + rawName.size());
    appendLe32(header, kLocalHeaderSignature);
    appendLe16(header, kVersion20);
    appendLe16(header, entry.flags);
    appendLe16(header, kMethodStored);
    appendLe16(header, 0); // modification time
    appendLe16(header, 0); // modification date
    appendLe32(header, entry.crc32);
    appendLe32(header, entry.size);
    appendLe32(header, entry.size);
    appendLe16(header, quint16(rawName.size()));
    appendLe16(header, 0); // extra field length
    header.append(rawName);

    if (!writeAll(header) || !writeAll(data))
        return false;
    // Recorded only after header and data are both written, so the directory never lists an entry
    // whose write failed.
    m_entries.append(entry);
    return true;
}

// For one entry "a.txt" with 10 bytes of data, the entry takes 30 + 5 + 10 = 45 bytes, so the
// directory starts at 45. Its record takes 46 + 5 = 51 bytes, and the end record of 22 brings the
// file to 118.
bool ZipWriter::finish(QString* error)
{
    Q_ASSERT(error);
    if (!m_file) {
        *error = QStringLiteral("not open");
        return false;
    }
    if (m_finished)
        return m_ok;
    // Set before any writing, so a failed attempt is not repeated by another call or by the
    // destructor.
    m_finished = true;

    if (!m_ok) {
        // Fetched before the reset, since errorString() can no longer ask the file once it is
        // gone.
        const QString reason = errorString();
        m_file.reset(); // discards the partial archive
        *error = QStringLiteral("write failed earlier: %1").arg(reason);
        return false;
    }

    const qint64 directoryOffset = m_file->pos();
    qint64 directorySize = 0;
    // Records follow the order in which entries were added. Flags, CRC-32, size and name repeat
    // what the local header holds.
    for (const ZipCentralEntry& entry : std::as_const(m_entries)) {
        const QByteArray rawName = entry.name.toUtf8();
        QByteArray record;
        record.reserve(kCentralHeaderSize + rawName.size());
        appendLe32(record, kCentralHeaderSignature);
        appendLe16(record, kVersion20); // version made by
        appendLe16(record, kVersion20); // version needed
        appendLe16(record, entry.flags);
        appendLe16(record, kMethodStored);
        appendLe16(record, 0); // modification time
        appendLe16(record, 0); // modification date
        appendLe32(record, entry.crc32);
        appendLe32(record, entry.size);
        appendLe32(record, entry.size);
        appendLe16(record, quint16(rawName.size()));
        appendLe16(record, 0); // extra field length
        appendLe16(record, 0); // file comment length
        appendLe16(record, 0); // disk number start
        appendLe16(record, 0); // internal attributes
        appendLe32(record, 0); // external attributes
        appendLe32(record, entry.localOffset);
        record.append(rawName);
        if (!writeAll(record)) {
            *error = QStringLiteral("cdir write: %1").arg(m_file->errorString());
            return false;
        }
        directorySize += record.size();
    }

    // Checked before the casts below, which would otherwise cut the values to 32 bits.
    if (directoryOffset > kMax32 || directorySize > kMax32) {
        m_ok = false;
        *error = QStringLiteral("archive too large for a ZIP without ZIP64");
        return false;
    }

    QByteArray end;
    end.reserve(kEndRecordSize);
    appendLe32(end, kEndRecordSignature);
    appendLe16(end, 0); // number of this disk
    appendLe16(end, 0); // disk where the directory starts
    // The count appears twice, for this disk and for the whole archive; with a single disk the two
    // are equal.
    appendLe16(end, quint16(m_entries.size()));
    appendLe16(end, quint16(m_entries.size()));
    appendLe32(end, quint32(directorySize));
    appendLe32(end, quint32(directoryOffset));
    appendLe16(end, 0); // comment length
    if (!writeAll(end)) {
        *error = QStringLiteral("eocd write: %1").arg(m_file->errorString());
        return false;
    }
    // Only this step puts the archive at its target path, so it comes after every record has been
    // written.
    if (!m_file->commit()) {
        m_ok = false;
        *error = QStringLiteral("close failed: %1").arg(m_file->errorString());
        return false;
    }
    return true;
}
