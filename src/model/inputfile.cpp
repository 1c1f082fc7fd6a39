/*
 * Reads a file whole under a size cap that is checked twice. readInputFile() first lets
 * inputFileProblem() judge the path, then reads through readAtMost(), whose one extra byte reveals
 * a file that grew in between.
 */
#include "model/inputfile.h"

#include <QFile>
#include <QFileInfo>
#include <QIODevice>

QByteArray readAtMost(QIODevice* device, qint64 cap)
{
    constexpr qint64 kChunk = qint64(1) << 20;
    QByteArray data;
    // The extra byte lets one read find the end: a file of 100 bytes is asked for 101, gives 100
    // and ends the loop. A reported size of 0 still asks for one byte.
    qint64 want = qBound(qint64(0), device->size(), cap) + 1;
    while (data.size() <= cap) {
        const QByteArray part = device->read(want);
        data += part;
        // A file that gave less than asked is at its end; a pipe may only be slow.
        if (part.isEmpty() || (part.size() < want && !device->isSequential()))
            break;
        // Counts down to cap + 1 in total, so the data never gets longer than that.
        want = qMin(kChunk, cap + 1 - data.size());
    }
    return data;
}

QString inputFileProblem(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return QString();
    if (!info.isFile())
        return QStringLiteral("%1 is not a regular file").arg(path);
    if (info.size() > kMaxInputFileBytes)
        return QStringLiteral("%1 is larger than %2 MiB").arg(path).arg(kMaxInputFileBytes >> 20);
    return QString();
}

bool readInputFile(const QString& path, QByteArray* bytes, QString* error)
{
    const auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    const QString problem = inputFileProblem(path);
    if (!problem.isEmpty())
        return fail(problem);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot open %1: %2").arg(path, file.errorString()));
    // The file may have grown since it was measured: never read past the cap.
    QByteArray data = readAtMost(&file, kMaxInputFileBytes);
    // A read that failed midway also returns a short array, so only the device's error tells it
    // from a complete file.
    if (file.error() != QFileDevice::NoError)
        return fail(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    if (data.size() > kMaxInputFileBytes)
        return fail(QStringLiteral("%1 is larger than %2 MiB").arg(path).arg(kMaxInputFileBytes >> 20));
    if (bytes)
        *bytes = std::move(data);
    return true;
}
