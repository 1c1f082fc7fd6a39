#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include "model/inputbudget.h"

#include <memory>

class QIODevice;

// Why the last read of an entry gave nothing.
enum class ZipReadFailure {
    None,
    Missing, // no entry of that name, or the archive did not open
    Damaged, // the entry is there but its bytes are not what its record says
    Refused, // the entry is there but is not read: too large, past the budget, encrypted, an unknown method
};

// One entry of the central directory. Sizes and offset hold the directory's 32-bit values.
struct ZipEntryInfo
{
    quint32 crc32 = 0;
    qint64 compressedSize = 0;
    qint64 uncompressedSize = 0;
    qint64 localOffset = 0;
    quint16 method = 0;
    quint16 flags = 0;
};

// Reads a ZIP archive: indexes the central directory by entry name when constructed and returns
// an entry's bytes, stored or deflated, after checking them against the directory's size and
// CRC-32. Every offset and size taken from the archive is checked against the archive's length
// before use, and no entry larger than zipformat::kMaxEntrySize is read. Every entry read is
// charged with its declared size to a budget for the whole archive (its own, proportional to the
// archive's size, unless the caller shares one of its operation's), before its bytes are read or
// inflated, and inflating stops at that size: a small archive cannot make its readers hold or
// parse gigabytes, however often it names the same entry or however well its entries compress.
class ZipReader
{
public:
    // Opens and indexes the archive at path.
    explicit ZipReader(const QString& path);
    // Reads the archive from device (a QBuffer for bytes in memory), which the reader takes over;
    // it is opened for reading when it is not open yet.
    explicit ZipReader(std::unique_ptr<QIODevice> device);
    ~ZipReader();

    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    // True when the central directory was read completely; test before reading.
    bool ok() const { return m_ok; }
    // Why the archive did not open; empty when it did.
    QString errorString() const { return m_error; }

    // Entry names, exactly as stored (folders included), in no particular order.
    const QHash<QString, ZipEntryInfo>& index() const { return m_index; }
    // The same names sorted, for callers that need a stable order.
    QStringList entryNames() const;
    // The archive's size in bytes.
    qint64 size() const { return m_size; }

    // Charges later reads to `budget` (not owned; it must outlive the reads) instead of the
    // reader's own InputBudget::forArchive(size()).
    void setBudget(InputBudget* budget) { m_budget = budget ? budget : &m_ownBudget; }

    // The bytes of a stored entry; empty on failure, with the reason in error when not null.
    QByteArray readStored(const QString& name, QString* error);
    // The bytes of a stored or deflated entry; empty on failure, with the reason in error when
    // not null. error is left untouched on success, so an empty entry reads as empty bytes with
    // no error.
    QByteArray read(const QString& name, QString* error);
    // What kept the last read from giving bytes; None after a read that gave them.
    ZipReadFailure lastFailure() const { return m_lastFailure; }

private:
    void openArchive();
    bool indexArchive();
    bool readAt(qint64 offset, qint64 length, QByteArray* out);
    QByteArray readEntry(const QString& name, bool allowDeflate, QString* error);

    bool m_ok = false;
    QString m_error;
    std::unique_ptr<QIODevice> m_device;
    qint64 m_size = 0;
    QHash<QString, ZipEntryInfo> m_index;
    InputBudget m_ownBudget{0, 0};
    InputBudget* m_budget = &m_ownBudget;
    ZipReadFailure m_lastFailure = ZipReadFailure::None;
};
