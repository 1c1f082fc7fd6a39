#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// Record layouts and helpers shared by ZipReader and ZipWriter. Only the classic subset of the
// format is handled: one disk, no ZIP64, no encryption, methods stored and deflated.
namespace zipformat {

constexpr quint32 kLocalHeaderSignature = 0x04034b50;   // "PK\3\4"
constexpr quint32 kCentralHeaderSignature = 0x02014b50; // "PK\1\2"
constexpr quint32 kEndRecordSignature = 0x06054b50;     // "PK\5\6"

constexpr int kLocalHeaderSize = 30;
constexpr int kCentralHeaderSize = 46;
constexpr int kEndRecordSize = 22;
constexpr int kMaxCommentSize = 0xFFFF;

constexpr quint16 kMethodStored = 0;
constexpr quint16 kMethodDeflated = 8;

constexpr quint16 kFlagEncrypted = 0x0001;
constexpr quint16 kFlagUtf8 = 0x0800; // names (and comments) are UTF-8

constexpr quint16 kVersion20 = 20; // 2.0: deflate and folders, nothing newer

// No entry larger than this is read or inflated, whatever the archive declares, so a hostile
// archive cannot make us allocate without bound.
constexpr qint64 kMaxEntrySize = qint64(512) * 1024 * 1024;

// Largest value a classic (non-ZIP64) 32-bit size or offset field can hold.
constexpr qint64 kMax32 = 0xFFFFFFFFLL;

inline quint16 readLe16(const char* p)
{
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return quint16(u[0] | (u[1] << 8));
}

inline quint32 readLe32(const char* p)
{
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return quint32(u[0]) | (quint32(u[1]) << 8) | (quint32(u[2]) << 16) | (quint32(u[3]) << 24);
}

inline void appendLe16(QByteArray& out, quint16 v)
{
    out.append(char(v & 0xFF));
    out.append(char((v >> 8) & 0xFF));
}

inline void appendLe32(QByteArray& out, quint32 v)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.append(char((v >> shift) & 0xFF));
}

// Decodes an entry name: UTF-8 when the flag says so; otherwise UTF-8 when the bytes are valid
// UTF-8 (what most tools write without setting the flag), else code page 437, the format's
// historical default, so that distinct names never collapse into the same replacement text.
QString decodeName(const QByteArray& raw, quint16 flags);

// True when the name needs the UTF-8 flag: it has characters outside ASCII.
bool needsUtf8Flag(const QString& name);

} // namespace zipformat

// CRC-32 as used by ZIP (reflected 0xEDB88320, initial and final inversion).
quint32 zipCrc32(const QByteArray& data);

// Inflates a raw deflate stream (no zlib or gzip wrapper). The output may not grow past
// expectedSize nor past zipformat::kMaxEntrySize; a stream that ends early, is corrupt or
// inflates past the limit is an error. Returns empty bytes on failure and then writes the reason
// to error when it is not null; on success error is left untouched.
QByteArray inflateRaw(const QByteArray& data, quint64 expectedSize, QString* error);
