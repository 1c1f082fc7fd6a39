#pragma once

#include <QString>
#include <QtGlobal>

// What one operation (opening a project, reading an archive) may take from its inputs beyond
// their own bytes, which the readers already bound: the bytes it decodes from them (entries
// taken out of an archive, pictures decoded), the bytes of the entries alone, and the elements it
// creates. Each is charged as the data arrives, before the memory is taken; the first charge past
// a limit fails with a message naming the limit, and every later charge fails as well.
class InputBudget
{
public:
    enum class Kind { BytesDecoded, Elements, EntryBytes };

    // Without an entry limit, entries are bounded by `bytesDecoded` alone.
    InputBudget(qint64 bytesDecoded, qint64 elements, qint64 entryBytes = -1);

    // The budget for an archive of `archiveBytes`: decoded bytes up to kDecodedPerArchiveByte
    // times its size, never below kMinDecodedBytes nor above kMaxDecodedBytes; of them, the
    // entries' own bytes up to kEntryBytesPerArchiveByte times its size, never below
    // kMinEntryBytes; elements up to one per byte of the archive.
    static InputBudget forArchive(qint64 archiveBytes);

    // Pictures of drawn pages decode to some hundred times their PNG size, and little more than
    // blank pages do.
    static constexpr qint64 kDecodedPerArchiveByte = 256;
    static constexpr qint64 kMinDecodedBytes = qint64(256) << 20; // 256 MiB
    static constexpr qint64 kMaxDecodedBytes = qint64(1) << 30;   // 1 GiB
    // A deflated netlist of many alike parts shrinks about 80-fold, a drawn one about 20-fold; a
    // deflate stream can shrink 1,000-fold, and what it unpacks is then parsed, so a small archive
    // may not unpack to more than its parts could fill.
    static constexpr qint64 kEntryBytesPerArchiveByte = 100;
    static constexpr qint64 kMinEntryBytes = qint64(16) << 20; // 16 MiB

    // Adds `amount` of `kind`, taken by `what` (an entry or file name for the message). False,
    // with errorString() set, when that goes past the limit or the budget is already spent.
    bool charge(Kind kind, qint64 amount, const QString& what);

    bool exhausted() const { return !m_error.isEmpty(); }
    QString errorString() const { return m_error; }
    qint64 used(Kind kind) const { return m_used[int(kind)]; }
    qint64 limit(Kind kind) const { return m_limit[int(kind)]; }

private:
    qint64 m_limit[3];
    qint64 m_used[3] = {0, 0, 0};
    QString m_error;
};
