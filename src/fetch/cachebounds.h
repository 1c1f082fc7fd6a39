#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

// The fetch caches keep what they learn between runs; without a bound a long use of the
// program (or a file grown by hand) would make every load and save slower and hold it all in
// memory. Each cache keeps at most so many entries and drops the oldest first.
inline constexpr int kMaxMpnCacheEntries = 5000;
// "mpn_cache.json" also stays below this size: providers' parametrics can be long.
inline constexpr qint64 kMaxMpnCacheBytes = qint64(16) << 20; // 16 MiB
// A "not found" answer is remembered this long (ms); the part may be listed later. Failures that
// a setting or a later try can mend (a missing key, the network, a busy server) are never kept.
inline constexpr qint64 kNotFoundCacheMaxAgeMs = qint64(24) * 60 * 60 * 1000;
// Keys of "cse_partid_cache.json" (each stored pair takes two).
inline constexpr int kMaxCsePartIdCacheKeys = 8000;

// The keys to drop so that at most `keep` of `storedAt` (key to the time it was stored, ms since
// the epoch) remain: the oldest, and among equal times the first in key order.
QStringList oldestKeysBeyond(const QMap<QString, qint64>& storedAt, qsizetype keep);
