#pragma once

#include <QByteArrayView>
#include <QImage>
#include <QString>

class QImageReader;

// Pictures from outside taken as a backdrop: the file bounded as every input is, the picture
// measured by its header before any pixel is decoded, and one cut short refused instead of
// shown with its missing part grey.

// The largest backdrop, in pixels, judged by the picture's header: a 50-megapixel page decodes in
// about two seconds of processor time into 200 MB (four times as long and as much at 200), and
// the image pipeline takes pictures up to the same size, so every picture it reads can become
// the backdrop of its sheet.
inline constexpr qint64 kMaxBackdropPixels = 50'000'000;

// The picture at `path`; a null image with `problem` set (naming the path) when it cannot be
// taken: not a regular file, too large, over `maxPixels`, undecodable or cut short.
QImage readBackdropPicture(const QString& path, qint64 maxPixels, QString* problem);

// Why a picture of `size` (from its header) is too large ("<name> is <w> x <h> pixels, more than
// the limit of <n> megapixels"), or empty when it is not or its size is unknown.
QString pictureSizeProblem(const QString& name, QSize size, qint64 maxPixels);

// Decodes what `reader` holds, whose size has already been checked against kMaxBackdropPixels.
// Qt's own limit on a decoded picture (128 MB, a 32-megapixel colour page) is raised to what a
// picture of that size takes at 16 bits a channel, so that it, and not Qt, decides.
QImage decodeBackdrop(QImageReader& reader);

// Whether a JPEG's markers run on to its end-of-image marker. libjpeg decodes a file cut short
// with only a warning; this tells such a file from a whole one. Segments (an EXIF thumbnail with
// its own end marker included) are skipped by their lengths; what follows the end is not read.
bool jpegReachesEnd(QByteArrayView bytes);
