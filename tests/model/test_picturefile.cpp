#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include "model/helpers_png.h"
#include "model/picturefile.h"

namespace {

QByteArray encoded(const char* format)
{
    QImage image(120, 80, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(QPen(Qt::black, 3));
    for (int i = 0; i < 8; ++i)
        painter.drawLine(0, 10 * i, 120, 80 - 10 * i);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A whole PNG file whose header claims `width` x `height` over a few bytes of data.
QByteArray claimingPng(quint32 width, quint32 height)
{
    const QByteArray header = bigEndian(width) + bigEndian(height) + QByteArray("\x08\x02\x00\x00\x00", 5);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + pngChunk("IDAT", QByteArray(16, '\0')) +
        pngChunk("IEND", QByteArray());
}

} // namespace

// A picture cut short, one claiming too many pixels and bytes that are no picture are refused
// with a message naming the file; whole pictures, one with bytes after its end included, are taken.
TEST(PictureFile, BackdropsAreTakenWholeOrRefusedWithTheReason)
{
    const QByteArray jpeg = encoded("JPEG");
    const QByteArray png = encoded("PNG");
    ASSERT_FALSE(jpeg.isEmpty());
    ASSERT_FALSE(png.isEmpty());
    const struct
    {
        const char* what;
        QByteArray bytes;
        const char* problem; // empty: the picture is taken
    } cases[] = {
        {"whole JPEG", jpeg, ""},
        {"JPEG with bytes after its end", jpeg + QByteArray(64, 'x'), ""},
        {"JPEG cut inside its scan", jpeg.left(jpeg.size() * 2 / 3), "ends before its picture does"},
        {"JPEG cut before its scan", jpeg.left(200), "ends before its picture does"},
        {"JPEG without its end marker", jpeg.chopped(2), "ends before its picture does"},
        {"whole PNG", png, ""},
        {"PNG cut inside its data", png.left(png.size() / 2), "ends before its picture does"},
        {"PNG cut before its end chunk", png.chopped(12), "ends before its picture does"},
        {"PNG claiming a gigapixel", claimingPng(40000, 40000), "40000 x 40000 pixels, more than the limit"},
        {"text", QByteArray("not a picture"), "could not be decoded"},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir.filePath(QStringLiteral("picture"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(c.bytes), c.bytes.size());
        file.close();
        QString problem;
        const QImage image = readBackdropPicture(path, kMaxBackdropPixels, &problem);
        if (*c.problem == '\0') {
            EXPECT_EQ(image.size(), QSize(120, 80)) << problem.toStdString();
            EXPECT_TRUE(problem.isEmpty());
        } else {
            EXPECT_TRUE(image.isNull());
            EXPECT_TRUE(problem.contains(QLatin1String(c.problem))) << problem.toStdString();
            EXPECT_TRUE(problem.contains(path)) << problem.toStdString();
        }
    }
}

// Segments are skipped by their lengths, so an end marker inside one (an EXIF thumbnail's) does
// not make a cut file whole.
TEST(PictureFile, JpegEndInsideASegmentIsNotTheEnd)
{
    const QByteArray jpeg = encoded("JPEG");
    const QByteArray thumbnail = QByteArray("\xff\xd8\x00\x00\xff\xd9", 6);
    QByteArray app1 = QByteArray("\xff\xe1", 2);
    const int length = 2 + int(thumbnail.size());
    app1 += char(length >> 8);
    app1 += char(length & 0xff);
    app1 += thumbnail;
    const QByteArray withThumbnail = jpeg.left(2) + app1 + jpeg.mid(2);
    EXPECT_TRUE(jpegReachesEnd(withThumbnail));
    EXPECT_FALSE(jpegReachesEnd(withThumbnail.left(withThumbnail.size() / 2)));
    EXPECT_FALSE(jpegReachesEnd(withThumbnail.left(2) + app1));
}
