#include "model/atomicwrite.h"

#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

CheckedFileWriter::CheckedFileWriter(const QString& path, bool text)
    : m_path(path)
    , m_text(text)
{ }

// The QSaveFile discards its temporary file unless it was committed.
CheckedFileWriter::~CheckedFileWriter() = default;

bool CheckedFileWriter::failAt(SaveStep step, const QString& reason)
{
    m_failed = true;
    m_step = step;
    m_reason = reason.isEmpty() ? QStringLiteral("the file could not be written") : reason;
    if (m_file)
        m_file->cancelWriting();
    m_file.reset();
    return false;
}

bool CheckedFileWriter::open()
{
    if (m_failed || m_file)
        return !m_failed;
    // The rename at commit would put a regular file in place of a device, a FIFO or a socket
    // the target names (or links to); such a target is refused instead. A link to a regular
    // file is followed, as QSaveFile does.
    const QFileInfo target(m_path);
    if (target.exists() && !target.isFile())
        return failAt(SaveStep::Open, QStringLiteral("the target exists and is not a regular file"));
    // QSaveFile makes its temporary file with O_EXCL under a random name beside the target.
    m_file = std::make_unique<QSaveFile>(m_path);
    // Unbuffered, so that a short write (full disk, size limit) shows in write()'s result; a
    // buffered device can lose it in its final flush and commit a truncated file.
    QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Unbuffered;
    if (m_text)
        mode |= QIODevice::Text;
    if (!m_file->open(mode))
        return failAt(SaveStep::Open, m_file->errorString());
    return true;
}

bool CheckedFileWriter::write(const QByteArray& bytes)
{
    if (m_failed || (!m_file && !open()))
        return false;
    // A write cut short (the disk filled up midway) reports no error of its own; the rest is
    // written again, and that attempt fails with the system's reason.
    const char* data = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        errno = 0;
        const qint64 n = m_file->write(data, left);
        if (n <= 0) {
            const QString reason = m_file->error() != QFileDevice::NoError || errno == 0
                ? m_file->errorString()
                : QString::fromLocal8Bit(std::strerror(errno));
            return failAt(SaveStep::Write, reason);
        }
        data += n;
        left -= n;
    }
    return true;
}

qint64 CheckedFileWriter::pos() const
{
    return m_file ? m_file->pos() : 0;
}

bool CheckedFileWriter::finish()
{
    if (m_failed || (!m_file && !open()))
        return false;
    if (m_finished)
        return true;
    if (!m_file->flush() || m_file->error() != QFileDevice::NoError)
        return failAt(SaveStep::Write, m_file->errorString());
#ifdef Q_OS_UNIX
    // QSaveFile syncs but ignores the outcome; an error here (EIO, or ENOSPC on file systems
    // that allocate late) means the data may never reach the disk.
    if (::fsync(m_file->handle()) != 0 && errno != EINVAL)
        return failAt(SaveStep::Commit, QString::fromLocal8Bit(std::strerror(errno)));
#endif
    m_finished = true;
    return true;
}

bool CheckedFileWriter::commit()
{
    if (!finish())
        return false;
    if (!m_file->commit()) {
        const QString reason = m_file->errorString();
        m_file.reset();
        return failAt(SaveStep::Commit, reason);
    }
    m_file.reset();
    return true;
}

CheckedFileWriter& CheckedFileSet::add(const QString& path, bool text)
{
    m_files.push_back(std::make_unique<CheckedFileWriter>(path, text));
    return *m_files.back();
}

bool CheckedFileSet::commit()
{
    m_failed = nullptr;
    for (const auto& file : m_files) {
        if (!file->finish()) {
            m_failed = file.get();
            return false;
        }
    }
    // Only renames are left: on one file system they fail for the same reason as the first.
    for (const auto& file : m_files) {
        if (!file->commit()) {
            m_failed = file.get();
            return false;
        }
    }
    return true;
}

namespace {

bool save(const QString& path, const QByteArray& bytes, bool text,
          const std::function<QString(SaveStep, const QString& reason)>& message, QString* error)
{
    CheckedFileWriter file(path, text);
    if (file.open() && file.write(bytes) && file.commit())
        return true;
    if (error)
        *error = message(file.failedStep(), file.errorString());
    return false;
}

} // namespace

bool saveBytesAtomically(const QString& path, const QByteArray& bytes,
                         const std::function<QString(SaveStep, const QString& reason)>& message, QString* error)
{
    return save(path, bytes, true, message, error);
}

bool saveBinaryAtomically(const QString& path, const QByteArray& bytes,
                          const std::function<QString(SaveStep, const QString& reason)>& message, QString* error)
{
    return save(path, bytes, false, message, error);
}
