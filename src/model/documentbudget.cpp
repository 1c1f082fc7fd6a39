/*
 * Keeps running totals of what a document holds, by kind and in estimated bytes, and remembers the
 * first limit that a charge passed. That verdict sticks, while charge() goes on adding, so
 * errorString() asked after the last charge reports the full count and not the one at which the
 * limit broke.
 */
#include "model/documentbudget.h"

#include <QLocale>
#include <QStringList>

namespace {

// Indexed by the value of Kind, so the order must follow the enum.
const char* const kNames[DocumentBudget::kKinds] = {"components",       "pins",        "nets",         "wire points",
                                                    "text annotations", "BOM entries", "listed values"};

QString grouped(qint64 n)
{
    return QLocale(QLocale::English).toString(n);
}

} // namespace

DocumentBudget::DocumentBudget()
    : DocumentBudget(Limits{kMaxComponents, kMaxPins, kMaxNets, kMaxWirePoints, kMaxTexts, kMaxBomEntries, kMaxValues})
{ }

DocumentBudget::DocumentBudget(const Limits& limits, qint64 maxBytes)
    : m_limits(limits)
    , m_maxBytes(maxBytes)
{ }

bool DocumentBudget::charge(Kind kind, qint64 amount)
{
    const int i = int(kind);
    // A negative amount counts as nothing, so the totals never fall.
    const qint64 added = qMax<qint64>(amount, 0);
    m_used[i] += added;
    m_bytes += added * kBytesEach[size_t(i)];
    // The kind's own limit is tested before the memory, so a charge that passes both is reported
    // by kind. Reaching a limit exactly is allowed.
    if (m_exceeded < 0 && m_used[i] > limit(kind))
        m_exceeded = i;
    else if (m_exceeded < 0 && m_bytes > m_maxBytes)
        m_exceeded = kKinds;
    return m_exceeded < 0;
}

QString DocumentBudget::errorString() const
{
    if (m_exceeded < 0)
        return QString();
    if (m_exceeded == kKinds) {
        QStringList counts;
        for (int i = 0; i < kKinds; ++i) {
            if (m_used[i] > 0)
                counts.append(QStringLiteral("%1 %2").arg(grouped(m_used[i]), QLatin1String(kNames[i])));
        }
        const QString listed = counts.size() > 1
            ? QStringList(counts.mid(0, counts.size() - 1)).join(QStringLiteral(", ")) + QStringLiteral(" and ") +
                counts.last()
            : counts.join(QString());
        // The need is rounded up: one byte past 1 GiB reads 1,025 MiB, not the 1,024 MiB that
        // would be allowed.
        return QStringLiteral("%1 would take about %2 MiB; at most %3 MiB can be opened")
            .arg(listed, grouped((m_bytes + (1 << 20) - 1) >> 20), grouped(m_maxBytes >> 20));
    }
    const Kind kind = Kind(m_exceeded);
    return QStringLiteral("%1 %2; at most %3 can be opened")
        .arg(grouped(m_used[m_exceeded]), QLatin1String(kNames[m_exceeded]), grouped(limit(kind)));
}
