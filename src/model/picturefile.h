#pragma once

#include <QByteArrayView>
#include <QImage>
#include <QString>

// Pictures from outside taken as a backdrop: the file bounded as every input is, the picture
// measured by its header before any pixel is decoded, and one cut short refused instead of
// shown with its missing part grey.

// The picture at `path`; a null image with `problem` set (naming the path) when it cannot be
// taken: not a regular file, too large, over `maxPixels`, undecodable or cut short.
QImage readBackdropPicture(const QString& path, qint64 maxPixels, QString* problem);

// Whether a JPEG's markers run on to its end-of-image marker. libjpeg decodes a file cut short
// with only a warning; this tells such a file from a whole one. Segments (an EXIF thumbnail with
// its own end marker included) are skipped by their lengths; what follows the end is not read.
bool jpegReachesEnd(QByteArrayView bytes);
