#pragma once

#include "fetch/partfetchresult.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

class CseProvider;
class IPartProvider;
class DigikeyProvider;
class OctopartProvider;

// Turns a queue of MPNs into part data, one MPN at a time: Octopart, then Component Search
// Engine, then DigiKey's pages, merged without overwriting, stopping once a symbol and a
// datasheet are known. An MPN with neither a CSE part id nor a manufacturer first gets its
// manufacturer from the Mouser lookup, and is given up when Mouser names several.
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

    // Set from "--no-cache" / "--force" before anything is queued.
    bool noCache = false;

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
    void noteCseStatus(const QString& status);
    void onProviderFinished(const PartFetchResult& result);

private:
    void startNext();
    void ask(IPartProvider* provider);
    // Ends the MPN in flight with `record` and moves the queue on.
    void finishCurrent(const PartFetchResult& record);

    QString symbolsDir;
    QString datasheetsDir;
    OctopartProvider* octopart = nullptr;
    CseProvider* cse = nullptr;
    DigikeyProvider* digikey = nullptr;
    QList<QString> queue;
    QMap<QString, QString> partIds;
    QMap<QString, QString> manufacturers;
    QSet<QString> queued;
    QString currentMpn;
    QString currentPartId;
    QString currentManufacturer;
    int stage = 0;
    PartFetchResult accumulated;
    int total = 0;
    int done = 0;
};
