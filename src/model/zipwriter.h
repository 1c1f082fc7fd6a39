#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

class CheckedFileWriter;

// One entry as it goes into the central directory.
struct ZipCentralEntry
{
    QString name;
    quint32 crc32 = 0;
    quint32 size = 0;        // stored, so compressed and uncompressed sizes are equal
    quint32 localOffset = 0; // file position of the entry's local header
    quint16 flags = 0;
};

// Writes a ZIP archive of stored (uncompressed) entries. The archive is written through the
// checked writer: the target only appears, or is replaced, when finish() succeeds, so a failed write never
// leaves a half-written archive at the path.
class ZipWriter
{
public:
    explicit ZipWriter(const QString& path);
    // Finishes the archive when it is still good and finish() was not called.
    ~ZipWriter();

    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    // True while the file is open and no write has failed.
    bool ok() const { return m_ok; }
    // Why the file failed ("No such file or directory", "File too large", an entry the format
    // cannot hold), or empty.
    QString errorString() const;

    // Appends one stored entry. False when the writer is not good, already finished, the write
    // fails, or the entry cannot be expressed without ZIP64 (more than 65,535 entries, or sizes
    // and offsets past 4 GiB); every such failure also makes finish() fail.
    bool addFile(const QString& name, const QByteArray& data);

    // Writes the central directory and the end record and commits the file. error must not be
    // null. A second call only returns the first call's outcome.
    bool finish(QString* error);

    const QList<ZipCentralEntry>& entries() const { return m_entries; }

private:
    bool writeAll(const QByteArray& bytes);

    bool m_ok = false;
    bool m_finished = false;
    QString m_refusal; // why an entry could not be written, when the format could not hold it
    std::unique_ptr<CheckedFileWriter> m_file;
    QList<ZipCentralEntry> m_entries;
};
