#pragma once

#include <QMutex>
#include <QString>

// The one DigiKey access token of the process, shared by every thread that runs a DigiKey lookup
// (the price comparison may overlap a part fetch), so every access takes the lock.
class DigikeyTokenCache
{
public:
    // The token stored under key when it is still valid at nowMs; msLeft gets its remaining time.
    QString validToken(const QString& key, qint64 nowMs, qint64* msLeft = nullptr) const;
    // Replaces whatever the slot held.
    void store(const QString& key, const QString& token, qint64 expiresAtMs);
    // Empties the slot when it holds key's token.
    void dropIfKey(const QString& key);
    void clear();

private:
    mutable QMutex mutex;
    QString key;
    QString accessToken;
    qint64 expiresAtMs = 0;
};

// The process-wide slot, created empty on first use.
DigikeyTokenCache& digikeyTokenCache();
