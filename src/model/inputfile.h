#pragma once

#include <QByteArray>
#include <QString>

// Inputs from outside are read only when they are regular files of a bounded size: a FIFO would
// block the reader forever, a device such as /dev/zero never ends, and a huge file would be held
// in memory whole.
inline constexpr qint64 kMaxInputFileBytes = qint64(512) << 20; // 512 MiB

// Why `path` may not be read ("<path> is not a regular file", "<path> is larger than 512 MiB"),
// or empty when it may (or does not exist, which opening it then reports).
QString inputFileProblem(const QString& path);

class QIODevice;

// Up to `cap` + 1 bytes from an open device (one more than the cap tells a file that grew past
// it), sized by what the device holds: a read of the cap itself would allocate all of it.
QByteArray readAtMost(QIODevice* device, qint64 cap);

// Reads the whole file after the checks above; on failure `error` names the path and the cause.
bool readInputFile(const QString& path, QByteArray* bytes, QString* error);
