#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QSaveFile;

// The step of a save that failed, for the caller's message.
enum class SaveStep { Open, Write, Commit };

// What a save does with the name it writes.
enum class WriteTarget {
    // A link to a regular file is written through, as the user set it up.
    FollowLink,
    // The program's own file in a folder of its own: the new file, readable and writable by its
    // owner alone, takes the name itself, so a link planted there is replaced and nothing is
    // written where it points.
    PrivateFile,
};

// A file written in pieces that replaces `path` only once complete and on disk. The new content
// goes to a temporary file created exclusively under an unguessable name in the target's folder
// (never a fixed name a planted link could sit at); every write, the flush and the sync are
// checked, and a failure names the system's cause ("No space left on device", "File too
// large"). Destroyed without a successful commit(), it discards the temporary file and leaves
// the previous file at `path` as it was. A target that exists and is not a regular file (a
// folder, a device, a FIFO, or a link to one) is refused at open(); a link to a regular file is
// written through unless `target` says otherwise.
class CheckedFileWriter
{
public:
    // `text`: line feeds become the platform's line end; otherwise bytes are written as they are.
    explicit CheckedFileWriter(const QString& path, bool text = false, WriteTarget target = WriteTarget::FollowLink);
    ~CheckedFileWriter();

    CheckedFileWriter(const CheckedFileWriter&) = delete;
    CheckedFileWriter& operator=(const CheckedFileWriter&) = delete;

    // Each false return leaves the reason in errorString() and makes every later call fail.
    bool open();
    bool write(const QByteArray& bytes);
    // Flushes the content and syncs it to the disk without replacing the target yet (a set of
    // files is finished whole before any is renamed). commit() does it when not done.
    bool finish();
    bool commit();
    QString path() const { return m_path; }
    // Bytes written so far.
    qint64 pos() const;
    // The step that failed and why; empty reason while nothing has.
    SaveStep failedStep() const { return m_step; }
    QString errorString() const { return m_reason; }

private:
    friend class CheckedFileSet;
    bool failAt(SaveStep step, const QString& reason);

    QString m_path;
    bool m_text = false;
    WriteTarget m_target = WriteTarget::FollowLink;
    bool m_failed = false;
    bool m_finished = false;
    SaveStep m_step = SaveStep::Open;
    QString m_reason;
    std::unique_ptr<QSaveFile> m_file;
};

// The files of one save that stand or fall together (an export's schematic, library and
// project): each is written whole to its own temporary file, and the targets are replaced only
// once every one of them is complete and on disk and each can be replaced (in a shared folder
// with the sticky bit, a file of another user cannot). A failure before that (a full disk on the
// last file) leaves every target as it was, and one while replacing them puts back the targets
// already replaced: never a mixed set. The failed file's reason says which of the two happened.
class CheckedFileSet
{
public:
    // A writer for `path` (text mode as CheckedFileWriter's); it lives as long as the set.
    CheckedFileWriter& add(const QString& path, bool text = false);
    // Finishes every file, checks every target, then commits them in the order they were added.
    // False when one failed; failed() is then that file's writer (its path, step and reason).
    bool commit();
    const CheckedFileWriter* failed() const { return m_failed; }

private:
    std::vector<std::unique_ptr<CheckedFileWriter>> m_files;
    const CheckedFileWriter* m_failed = nullptr;
};

// Why the file at `path` cannot be replaced by a file renamed over it, or empty: one that belongs
// to another user in a folder with the sticky bit (a shared folder such as /tmp).
QString replaceProblem(const QString& path);

// Writes `bytes` (text mode: line feeds become the platform's line end) through a
// CheckedFileWriter. On failure `error` (when given) gets message(step, reason) and the previous
// file at `path` is left as it was.
bool saveBytesAtomically(const QString& path, const QByteArray& bytes,
                         const std::function<QString(SaveStep, const QString& reason)>& message, QString* error);

// The same for binary content, written byte for byte.
bool saveBinaryAtomically(const QString& path, const QByteArray& bytes,
                          const std::function<QString(SaveStep, const QString& reason)>& message, QString* error,
                          WriteTarget target = WriteTarget::FollowLink);
