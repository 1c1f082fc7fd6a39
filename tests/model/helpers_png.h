#pragma once

#include <QByteArray>

#include <zlib.h>

// PNG chunks written by hand, for pictures whose header says something their data does not.

inline QByteArray bigEndian(quint32 v)
{
    const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    return QByteArray(b, 4);
}

inline QByteArray pngChunk(const char* type, const QByteArray& data)
{
    const QByteArray typed = QByteArray(type, 4) + data;
    const quint32 crc = quint32(::crc32(0, reinterpret_cast<const Bytef*>(typed.constData()), uInt(typed.size())));
    return bigEndian(quint32(data.size())) + typed + bigEndian(crc);
}

// A black RGB picture of width x height, deflated row by row so that no raw buffer is held: a few
// kilobytes on disk for tens of megabytes decoded. With `withPixels` false only the header is
// real, claiming the size, and the data is empty.
inline QByteArray blankPng(int width, int height, bool withPixels = true)
{
    QByteArray header = bigEndian(quint32(width)) + bigEndian(quint32(height));
    header += QByteArray("\x08\x02\x00\x00\x00", 5); // 8-bit RGB, no interlace
    QByteArray idat;
    if (withPixels) {
        z_stream z{};
        deflateInit(&z, 9);
        const QByteArray row(1 + 3 * width, '\0');
        QByteArray out(1 << 16, '\0');
        for (int y = 0; y <= height; ++y) {
            const bool last = y == height;
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(row.constData()));
            z.avail_in = last ? 0 : uInt(row.size());
            do {
                z.next_out = reinterpret_cast<Bytef*>(out.data());
                z.avail_out = uInt(out.size());
                deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
                idat.append(out.constData(), out.size() - qsizetype(z.avail_out));
            } while (z.avail_out == 0);
        }
        deflateEnd(&z);
    }
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + pngChunk("IDAT", idat) +
        pngChunk("IEND", QByteArray());
}
