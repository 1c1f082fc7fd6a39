/*
 * Holds one access token with its key and expiry time behind a mutex: store() fills the slot,
 * validToken() hands the token out while the key matches and the time has not come, and
 * dropIfKey() or clear() empties it.
 */
#include "fetch/digikeytokencache.h"

#include <QMutexLocker>

QString DigikeyTokenCache::validToken(const QString& wanted, qint64 nowMs, qint64* msLeft) const
{
    QMutexLocker lock(&mutex);
    // The expiry moment itself counts as expired, so msLeft is at least 1 when a token is
    // returned.
    if (key != wanted || accessToken.isEmpty() || nowMs >= expiresAtMs)
        return QString();
    if (msLeft)
        *msLeft = expiresAtMs - nowMs;
    return accessToken;
}

void DigikeyTokenCache::store(const QString& newKey, const QString& token, qint64 expiresAt)
{
    QMutexLocker lock(&mutex);
    key = newKey;
    accessToken = token;
    expiresAtMs = expiresAt;
}

void DigikeyTokenCache::dropIfKey(const QString& wanted)
{
    QMutexLocker lock(&mutex);
    if (key != wanted)
        return;
    key.clear();
    accessToken.clear();
    expiresAtMs = 0;
}

void DigikeyTokenCache::clear()
{
    QMutexLocker lock(&mutex);
    key.clear();
    accessToken.clear();
    expiresAtMs = 0;
}

DigikeyTokenCache& digikeyTokenCache()
{
    // C++ guarantees that concurrent first calls construct this object once.
    static DigikeyTokenCache cache;
    return cache;
}
