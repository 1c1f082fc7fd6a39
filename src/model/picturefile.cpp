#include "model/picturefile.h"

#include <QBuffer>
#include <QImageReader>

#include "model/inputfile.h"

namespace {

quint8 byteAt(QByteArrayView b, qsizetype i)
{
    return quint8(b.at(i));
}

// Markers that carry no length: a stuffed zero, TEM and the restarts.
bool isStandalone(quint8 marker)
{
    return marker == 0x00 || marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7);
}

// A PNG's last chunk is IEND; one cut short has none.
bool pngReachesEnd(QByteArrayView b)
{
    return b.contains(QByteArrayView("IEND\xae\x42\x60\x82", 8));
}

} // namespace

QString pictureSizeProblem(const QString& name, QSize size, qint64 maxPixels)
{
    if (!size.isValid() || qint64(size.width()) * size.height() <= maxPixels)
        return QString();
    return QStringLiteral("%1 is %2 x %3 pixels, more than the limit of %4 megapixels")
        .arg(name)
        .arg(size.width())
        .arg(size.height())
        .arg(double(maxPixels) / 1e6);
}

QImage decodeBackdrop(QImageReader& reader)
{
    [[maybe_unused]] static const bool raised = [] {
        constexpr qint64 kBytesPerPixel = 8; // RGBA, 16 bits a channel
        QImageReader::setAllocationLimit(int((kMaxBackdropPixels * kBytesPerPixel >> 20) + 1));
        return true;
    }();
    return reader.read();
}

bool jpegReachesEnd(QByteArrayView b)
{
    if (b.size() < 2 || byteAt(b, 0) != 0xff || byteAt(b, 1) != 0xd8)
        return false;
    // Entropy-coded data after a scan header is skipped like bytes between markers: inside it a
    // 0xff is followed by a stuffed zero or a restart marker, neither of which ends it.
    qsizetype i = 2;
    while (i < b.size()) {
        while (i < b.size() && byteAt(b, i) != 0xff)
            ++i;
        while (i < b.size() && byteAt(b, i) == 0xff)
            ++i;
        if (i >= b.size())
            return false;
        const quint8 marker = byteAt(b, i++);
        if (marker == 0xd9)
            return true;
        if (isStandalone(marker))
            continue;
        if (marker == 0xd8 || i + 2 > b.size())
            return false;
        const qsizetype length = (qsizetype(byteAt(b, i)) << 8) | byteAt(b, i + 1);
        if (length < 2)
            return false;
        i += length;
    }
    return false;
}

QImage readBackdropPicture(const QString& path, qint64 maxPixels, QString* problem)
{
    const auto fail = [problem](const QString& text) {
        if (problem)
            *problem = text;
        return QImage();
    };
    QByteArray bytes;
    QString error;
    if (!readInputFile(path, &bytes, &error))
        return fail(error);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    // Measured by the header before decoding: a small file can claim a huge picture.
    if (const QString tooLarge = pictureSizeProblem(path, reader.size(), maxPixels); !tooLarge.isEmpty())
        return fail(tooLarge);
    // Known by their leading bytes: a reader that fails on a cut header names no format.
    const bool jpeg = bytes.startsWith("\xff\xd8\xff");
    const bool png = bytes.startsWith("\x89PNG\r\n\x1a\n");
    if ((jpeg && !jpegReachesEnd(bytes)) || (png && !pngReachesEnd(bytes)))
        return fail(QStringLiteral("%1 ends before its picture does; the file looks truncated").arg(path));
    const QImage image = decodeBackdrop(reader);
    if (image.isNull())
        return fail(QStringLiteral("%1 could not be decoded: %2").arg(path, reader.errorString()));
    return image;
}
