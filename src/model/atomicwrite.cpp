#include "model/atomicwrite.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>

#include <cerrno>
#include <cstring>

#include <cstdio>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

CheckedFileWriter::CheckedFileWriter(const QString& path, bool text, WriteTarget target)
    : m_path(path)
    , m_text(text)
    , m_target(target)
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
#ifdef Q_OS_UNIX
    // QSaveFile writes where a link points, even where a dangling one does; without the link the
    // rename at commit puts the new file under the name itself.
    struct stat link;
    if (m_target == WriteTarget::PrivateFile && ::lstat(QFile::encodeName(m_path).constData(), &link) == 0 &&
        S_ISLNK(link.st_mode) && ::unlink(QFile::encodeName(m_path).constData()) != 0)
        return failAt(SaveStep::Open, QString::fromLocal8Bit(std::strerror(errno)));
#endif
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
#ifdef Q_OS_UNIX
    // The temporary file took the old file's mode; this one is its owner's alone.
    if (m_target == WriteTarget::PrivateFile && ::fchmod(m_file->handle(), S_IRUSR | S_IWUSR) != 0)
        return failAt(SaveStep::Open, QString::fromLocal8Bit(std::strerror(errno)));
#endif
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

namespace {

// Where the writer of `path` puts its file: QSaveFile writes through a link to a regular file.
QString writtenPath(const QString& path)
{
    const QFileInfo info(path);
    return info.isSymLink() ? info.canonicalFilePath() : path;
}

// A second name for the file at `target` beside it, for putting it back; empty with `error` when
// none could be made. A hard link keeps the very file (its owner, mode and content); a copy
// stands in where the file system has no links.
QString keepAside(const QString& target, QString* error)
{
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString name =
            target + QStringLiteral(".kept-%1").arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
#ifdef Q_OS_UNIX
        if (::link(QFile::encodeName(target).constData(), QFile::encodeName(name).constData()) == 0)
            return name;
        if (errno == EEXIST)
            continue;
#endif
        if (QFile::exists(name))
            continue;
        QFile original(target);
        if (original.copy(name))
            return name;
        *error = original.errorString();
        return QString();
    }
    *error = QStringLiteral("no free name beside it");
    return QString();
}

} // namespace

QString replaceProblem(const QString& path)
{
#ifdef Q_OS_UNIX
    const QString target = writtenPath(path);
    struct stat file;
    struct stat folder;
    if (::stat(QFile::encodeName(target).constData(), &file) != 0)
        return QString();
    if (::stat(QFile::encodeName(QFileInfo(target).absolutePath()).constData(), &folder) != 0)
        return QString();
    const uid_t me = ::geteuid();
    // The sticky bit lets only the owner of a file (or of the folder) rename over it.
    if ((folder.st_mode & S_ISVTX) && me != 0 && file.st_uid != me && folder.st_uid != me)
        return QStringLiteral("the file belongs to another user in a shared folder and cannot be replaced");
#else
    Q_UNUSED(path);
#endif
    return QString();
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
    const auto failWith = [this](CheckedFileWriter& file, const QString& reason) {
        file.failAt(SaveStep::Commit, reason);
        m_failed = &file;
        return false;
    };
    const QString untouched = m_files.size() > 1 ? QStringLiteral("; no file of the set was replaced") : QString();
    for (const auto& file : m_files) {
        if (const QString problem = replaceProblem(file->path()); !problem.isEmpty())
            return failWith(*file, problem + untouched);
    }

    // Each target that exists keeps a second name until the whole set stands, so that a rename
    // failing halfway puts back those done before it.
    struct Replaced
    {
        QString target;
        QString kept; // empty: there was no file before
    };
    std::vector<Replaced> replaced;
    // Undoes the renames done so far and says so, for the reason of the file that failed.
    const auto undo = [&replaced, &untouched] {
        bool whole = true;
        for (auto it = replaced.rbegin(); it != replaced.rend(); ++it) {
            const bool ok = it->kept.isEmpty()
                ? QFile::remove(it->target)
                : std::rename(QFile::encodeName(it->kept).constData(), QFile::encodeName(it->target).constData()) == 0;
            whole = whole && ok;
        }
        for (const Replaced& r : replaced) {
            if (!r.kept.isEmpty())
                QFile::remove(r.kept);
        }
        if (replaced.empty())
            return untouched;
        return whole ? QStringLiteral("; the files replaced before it were put back")
                     : QStringLiteral("; the files replaced before it could not all be put back");
    };
    for (const auto& file : m_files) {
        const QString target = writtenPath(file->path());
        QString kept;
        if (QFileInfo(target).isFile()) {
            QString error;
            kept = keepAside(target, &error);
            if (kept.isEmpty())
                return failWith(*file,
                                QStringLiteral("cannot keep the old file while the set is replaced: %1").arg(error) +
                                    undo());
        }
        if (!file->commit()) {
            if (!kept.isEmpty())
                QFile::remove(kept);
            return failWith(*file, file->errorString() + undo());
        }
        replaced.push_back({target, kept});
    }
    for (const Replaced& r : replaced) {
        if (!r.kept.isEmpty())
            QFile::remove(r.kept);
    }
    return true;
}

namespace {

bool save(const QString& path, const QByteArray& bytes, bool text,
          const std::function<QString(SaveStep, const QString& reason)>& message, QString* error,
          WriteTarget target = WriteTarget::FollowLink)
{
    CheckedFileWriter file(path, text, target);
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
                          const std::function<QString(SaveStep, const QString& reason)>& message, QString* error,
                          WriteTarget target)
{
    return save(path, bytes, false, message, error, target);
}
