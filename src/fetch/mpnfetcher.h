#pragma once

#include "fetch/partfetchresult.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

class CseProvider;
class IPartProvider;
class DigikeyProvider;
class OctopartProvider;
class QTimer;
class WebFetcher;

// Turns a queue of MPNs into part data, one MPN at a time: Octopart, then Component Search
// Engine, then DigiKey's pages, merged without overwriting, stopping once a symbol and a
// datasheet are known. An MPN with neither a CSE part id nor a manufacturer first gets its
// manufacturer from the Mouser lookup, and is given up when Mouser names several. Answers are
// remembered in "mpn_cache.json" of the configuration folder (the newest kMaxMpnCacheEntries, each
// with its "stored_at" time): what was found, and for a while that every service asked said it
// knows no such part; a failure that a setting or a later try can mend is never remembered, so a
// key set later is used on the next lookup. A symbol or datasheet found only
// as a link is downloaded after the chain, and allDone waits for those downloads.
class MpnFetcher : public QObject
{
    Q_OBJECT
public:
    explicit MpnFetcher(QObject* parent = nullptr);
    ~MpnFetcher() override;

    // False for an empty MPN or one this object accepted before.
    bool enqueue(const QString& mpn, const QString& csePartId, const QString& manufacturer);
    bool enqueue(const QString& mpn, const QString& csePartId) { return enqueue(mpn, csePartId, QString()); }

    // The MPN in flight, then the queue in order.
    QStringList pendingMpns() const;

    // Set from "--no-cache" / "--force" before anything is queued: cached answers are neither
    // used nor written.
    bool noCache = false;

    // How long one provider may take to answer before the chain gives up on it (180000 ms).
    void setProviderTimeoutMs(int ms) { providerTimeoutMs = ms; }
    // Downloads still running.
    int pendingDownloads() const { return int(downloads.size()); }
    QString cacheFile() const { return cachePath; }

    // The providers, for their owners' settings (folders, time limits).
    OctopartProvider& octopartProvider() { return *octopart; }
    CseProvider& cseProvider() { return *cse; }
    DigikeyProvider& digikeyProvider() { return *digikey; }

signals:
    void progress(int done, int total);
    void mpnFinished(QString mpn, PartFetchResult result); // once per accepted MPN
    void allDone();
    void cseStatusChanged(QString status);
    void mouserStatusChanged(QString status);
    void mpnSkippedAmbiguous(QString mpn, QStringList candidates);

public slots:
    void onProviderFinished(const PartFetchResult& result);

private:
    void startNext();
    void ask(IPartProvider* provider);
    // Ends the MPN in flight with `record` and moves the queue on.
    void finishCurrent(const PartFetchResult& record);
    void deliverCached(const QString& mpn, const PartFetchResult& record);
    void emitAllDoneWhenIdle();
    void startDownloads(const PartFetchResult& record);
    void onProviderTimeout();
    // The cached record of `mpn` when it answers the MPN (found, or a fresh "not found").
    std::optional<PartFetchResult> cachedAnswer(const QString& mpn) const;
    void loadCache();
    void saveCache() const;

    QString cachePath;
    QString symbolsDir;
    QString datasheetsDir;
    OctopartProvider* octopart = nullptr;
    CseProvider* cse = nullptr;
    DigikeyProvider* digikey = nullptr;
    WebFetcher* webFetcher = nullptr;
    QTimer* providerTimer = nullptr;
    IPartProvider* asked = nullptr;
    int providerTimeoutMs = 180000;
    QSet<int> downloads;
    bool allDoneOwed = false;
    QList<QString> queue;
    QMap<QString, QString> partIds;
    QMap<QString, QString> manufacturers;
    QSet<QString> queued;
    QString currentMpn;
    QString currentPartId;
    QString currentManufacturer;
    int stage = 0;
    PartFetchResult accumulated;
    // Every provider that failed for the MPN in flight said it knows no such part.
    bool failuresAreAnswers = true;
    int total = 0;
    int done = 0;
    QMap<QString, PartFetchResult> cache;
    // When each cached record was stored (ms since the epoch; 0 for a file that did not say).
    QMap<QString, qint64> cacheStoredAt;
};
