/*
 * Builds a ZIP archive in memory in one pass over the entries. Each entry adds its local header,
 * name and data to `out` and a matching directory record to `central`. The directory then goes
 * after the last entry, followed by the end record that says where it starts and how long it is.
 */
#include "testzip.h"

#include "model/zipformat.h"

#include <zlib.h>

namespace standin {

namespace {

QByteArray deflateRaw(const QByteArray& data)
{
    z_stream zs{};
    // Negative window bits give a bare deflate stream without zlib's header and checksum, which is
    // the form ZIP entries hold.
    deflateInit2(&zs, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // Room for the worst case lets a single deflate() call with Z_FINISH complete; the unused tail
    // is cut off below.
    QByteArray out(int(deflateBound(&zs, uLong(data.size()))), '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    zs.avail_in = uInt(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = uInt(out.size());
    deflate(&zs, Z_FINISH);
    out.truncate(int(zs.total_out));
    deflateEnd(&zs);
    return out;
}

} // namespace

QByteArray makeZip(const QList<ZipEntry>& entries)
{
    using namespace zipformat;
    QByteArray out;
    QByteArray central;
    for (const ZipEntry& e : entries) {
        const QByteArray name = e.name.toUtf8();
        const QByteArray data = e.deflate ? deflateRaw(e.data) : e.data;
        // Taken over the uncompressed data, also for deflated entries.
        const quint32 crc = zipCrc32(e.data);
        const quint16 method = e.deflate ? kMethodDeflated : kMethodStored;
        // Must be read before the local header is appended. A first entry with a one-letter name
        // and 3 stored bytes takes 30 + 1 + 3 bytes, so the second starts at 34.
        const quint32 offset = quint32(out.size());
        appendLe32(out, kLocalHeaderSignature);
        appendLe16(out, kVersion20);
        appendLe16(out, kFlagUtf8);
        appendLe16(out, method);
        appendLe32(out, 0); // time and date
        appendLe32(out, crc);
        appendLe32(out, quint32(data.size()));
        appendLe32(out, quint32(e.data.size()));
        appendLe16(out, quint16(name.size()));
        appendLe16(out, 0);
        out += name + data;

        appendLe32(central, kCentralHeaderSignature);
        appendLe16(central, kVersion20);
        appendLe16(central, kVersion20);
        appendLe16(central, kFlagUtf8);
        appendLe16(central, method);
        appendLe32(central, 0);
        appendLe32(central, crc);
        appendLe32(central, quint32(data.size()));
        appendLe32(central, quint32(e.data.size()));
        appendLe16(central, quint16(name.size()));
        appendLe16(central, 0);
        appendLe16(central, 0);
        appendLe16(central, 0);
        appendLe16(central, 0);
        appendLe32(central, 0);
        appendLe32(central, offset);
        central += name;
    }
    const quint32 centralOffset = quint32(out.size());
    out += central;
    appendLe32(out, kEndRecordSignature);
    appendLe16(out, 0);
    appendLe16(out, 0);
    appendLe16(out, quint16(entries.size()));
    appendLe16(out, quint16(entries.size()));
    appendLe32(out, quint32(central.size()));
    appendLe32(out, centralOffset);
    appendLe16(out, 0);
    return out;
}

} // namespace standin
