#include "fetch/cachebounds.h"

#include <algorithm>
#include <utility>
#include <vector>

QStringList oldestKeysBeyond(const QMap<QString, qint64>& storedAt, qsizetype keep)
{
    const qsizetype drop = storedAt.size() - std::max<qsizetype>(keep, 0);
    if (drop <= 0)
        return {};
    std::vector<std::pair<qint64, QString>> byAge;
    byAge.reserve(size_t(storedAt.size()));
    for (auto it = storedAt.cbegin(); it != storedAt.cend(); ++it)
        byAge.emplace_back(it.value(), it.key());
    std::partial_sort(byAge.begin(), byAge.begin() + drop, byAge.end());
    QStringList keys;
    keys.reserve(drop);
    for (qsizetype i = 0; i < drop; ++i)
        keys.append(byAge[size_t(i)].second);
    return keys;
}
