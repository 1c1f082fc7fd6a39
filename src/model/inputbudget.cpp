/*
 * Turns the size of an archive into three limits and counts charges against them. The first
 * refused charge stores its message, and that message is also the state: while it is set, charge()
 * refuses at once.
 */
#include "model/inputbudget.h"

#include <algorithm>

namespace {

QString amountText(InputBudget::Kind kind, qint64 amount)
{
    if (kind == InputBudget::Kind::Elements)
        return QStringLiteral("%1 elements").arg(amount);
    const QString what = kind == InputBudget::Kind::EntryBytes ? QStringLiteral("unpacked from an archive of its size")
                                                               : QStringLiteral("decoded");
    if (amount >= (qint64(1) << 20))
        return QStringLiteral("%1 MiB %2").arg(amount >> 20).arg(what);
    return QStringLiteral("%1 bytes %2").arg(amount).arg(what);
}

} // namespace

InputBudget::InputBudget(qint64 bytesDecoded, qint64 elements, qint64 entryBytes)
    : m_limit{std::max<qint64>(bytesDecoded, 0), std::max<qint64>(elements, 0),
              entryBytes < 0 ? std::max<qint64>(bytesDecoded, 0) : entryBytes}
{ }

InputBudget InputBudget::forArchive(qint64 archiveBytes)
{
    const qint64 size = std::max<qint64>(archiveBytes, 0);
    // Compared before multiplying, so that no size can overflow.
    const qint64 decoded = size >= kMaxDecodedBytes / kDecodedPerArchiveByte
        ? kMaxDecodedBytes
        : std::clamp(size * kDecodedPerArchiveByte, kMinDecodedBytes, kMaxDecodedBytes);
    const qint64 entries = size >= kMaxDecodedBytes / kEntryBytesPerArchiveByte
        ? kMaxDecodedBytes
        : std::clamp(size * kEntryBytesPerArchiveByte, kMinEntryBytes, kMaxDecodedBytes);
    // An archive of 2 MiB may decode 512 MiB, unpack 200 MiB of entries and create 2097152
    // elements; an empty one gets the two minimums and one element.
    return InputBudget(decoded, std::max<qint64>(size, 1), entries);
}

bool InputBudget::charge(Kind kind, qint64 amount, const QString& what)
{
    if (exhausted())
        return false;
    const int i = int(kind);
    // Comparing with what is left cannot overflow, as m_used stays within 0 and m_limit. With 90
    // of 100 used, 10 passes and 11 fails, leaving 90.
    if (amount < 0 || amount > m_limit[i] - m_used[i]) {
        m_error = QStringLiteral("%1 goes past the input limit of %2").arg(what, amountText(kind, m_limit[i]));
        return false;
    }
    m_used[i] += amount;
    return true;
}
