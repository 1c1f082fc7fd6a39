#include "model/atomicwrite.h"

#include <QSaveFile>

namespace {

bool save(const QString& path, const QByteArray& bytes, QIODevice::OpenMode mode,
          const std::function<QString(SaveStep, const QString& reason)>& message, QString* error)
{
    QSaveFile file(path);
    // Unbuffered, so that a short write (full disk, size limit) shows in write()'s result; a
    // buffered device can lose it in its final flush and commit a truncated file.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered | mode)) {
        if (error)
            *error = message(SaveStep::Open, file.errorString());
        return false;
    }
    if (file.write(bytes) != bytes.size()) {
        if (error)
            *error = message(SaveStep::Write, file.errorString());
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        if (error)
            *error = message(SaveStep::Commit, file.errorString());
        return false;
    }
    return true;
}

} // namespace

bool saveBytesAtomically(const QString& path, const QByteArray& bytes,
                         const std::function<QString(SaveStep, const QString& reason)>& message, QString* error)
{
    return save(path, bytes, QIODevice::Text, message, error);
}

bool saveBinaryAtomically(const QString& path, const QByteArray& bytes,
                          const std::function<QString(SaveStep, const QString& reason)>& message, QString* error)
{
    return save(path, bytes, QIODevice::NotOpen, message, error);
}
