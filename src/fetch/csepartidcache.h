#pragma once

#include <QJsonObject>
#include <QString>

// The cache of CSE part ids, "cse_partid_cache.json" in the configuration folder: one JSON object
// mapping keys to part ids. Every stored pair has two keys, "<MPN>|<manufacturer in lower case>"
// and "<MPN>" alone (the part id stored last for that MPN with any manufacturer). The member with
// the empty key (never an MPN) maps keys to the time they were stored (ms since the epoch), so
// that beyond kMaxCsePartIdCacheKeys the oldest go. No copy is kept in memory: every call reads
// the file, every change rewrites it whole; the last writer wins.

QString csePartIdCacheKey(const QString& mpn, const QString& manufacturer);
QString csePartIdCachePath();
// The cache, or an empty object when the file is missing, unreadable or not a JSON object.
QJsonObject loadCsePartIdCache();
bool saveCsePartIdCache(const QJsonObject& cache);

// The part id for the pair, else the one stored last for the MPN; empty when none.
QString cachedCsePartId(const QString& mpn, const QString& manufacturer);
void storeCsePartId(const QString& mpn, const QString& manufacturer, const QString& partId);
void forgetCsePartId(const QString& mpn, const QString& manufacturer);
