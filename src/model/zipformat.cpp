#include "model/zipformat.h"

#include <QStringDecoder>

#include <algorithm>
#include <climits>

#include <zlib.h>

namespace zipformat {

namespace {

// Code page 437, bytes 0x80..0xFF.
constexpr char16_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

QString decodeCp437(const QByteArray& raw)
{
    QString out;
    out.reserve(raw.size());
    for (char c : raw) {
        const auto u = static_cast<unsigned char>(c);
        out.append(u < 0x80 ? QChar(u) : QChar(kCp437High[u - 0x80]));
    }
    return out;
}

} // namespace

QString decodeName(const QByteArray& raw, quint16 flags)
{
    // Keep a leading byte-order mark: it is part of the stored name.
    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    QString name = utf8.decode(raw);
    if ((flags & kFlagUtf8) || !utf8.hasError())
        return name;
    return decodeCp437(raw);
}

bool needsUtf8Flag(const QString& name)
{
    return std::any_of(name.cbegin(), name.cend(), [](QChar c) { return c.unicode() >= 0x80; });
}

} // namespace zipformat

quint32 zipCrc32(const QByteArray& data)
{
    uLong crc = crc32_z(0L, Z_NULL, 0);
    crc = crc32_z(crc, reinterpret_cast<const Bytef*>(data.constData()), size_t(data.size()));
    return quint32(crc);
}

QByteArray inflateRaw(const QByteArray& data, quint64 expectedSize, QString* error)
{
    auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return QByteArray();
    };
    // A compressed entry has a 32-bit size, so its data always fits zlib's 32-bit input count.
    if (quint64(data.size()) > UINT_MAX)
        return fail(QStringLiteral("compressed data too large"));

    const quint64 limit = std::min<quint64>(expectedSize, quint64(zipformat::kMaxEntrySize));

    z_stream zs{};
    if (inflateInit2(&zs, -MAX_WBITS) != Z_OK)
        return fail(QStringLiteral("inflateInit2 failed"));
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    zs.avail_in = uInt(data.size());

    // The buffer grows step by step instead of trusting the declared size up front; it may reach
    // one byte past the limit so that output beyond the limit is seen rather than cut off.
    QByteArray out;
    qint64 produced = 0;
    QString problem;
    for (;;) {
        if (quint64(produced) > limit) {
            problem = expectedSize > quint64(zipformat::kMaxEntrySize)
                ? QStringLiteral("inflated data exceeds the %1 byte limit").arg(zipformat::kMaxEntrySize)
                : QStringLiteral("inflated data exceeds the declared size of %1 bytes").arg(expectedSize);
            break;
        }
        if (produced == out.size()) {
            const qint64 step = std::clamp<qint64>(produced, 64 * 1024, 16 * 1024 * 1024);
            const qint64 want = std::min<qint64>(qint64(limit) + 1, produced + step);
            out.resize(want);
        }
        zs.next_out = reinterpret_cast<Bytef*>(out.data() + produced);
        zs.avail_out = uInt(out.size() - produced);
        const int ret = inflate(&zs, Z_NO_FLUSH);
        produced = out.size() - qint64(zs.avail_out);
        if (ret == Z_STREAM_END) {
            if (quint64(produced) > limit)
                continue; // reported at the top of the loop
            break;
        }
        if (ret == Z_OK)
            continue;
        if (ret == Z_BUF_ERROR) {
            // The output always has room here, so no progress means the input ran out early.
            problem = QStringLiteral("truncated deflate stream");
            break;
        }
        problem = QStringLiteral("inflate failed (zlib %1)").arg(ret);
        break;
    }
    inflateEnd(&zs);
    if (!problem.isEmpty())
        return fail(problem);
    out.truncate(produced);
    return out;
}
