#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include "fetch/partfetchresult.h"

// Looks MPNs up at the part-data providers, one queue for the whole window.
class MpnFetcher : public QObject
{
    Q_OBJECT
public:
    explicit MpnFetcher(QObject* parent = nullptr);
    ~MpnFetcher() override;

    // The MPNs queued and not finished yet, in queue order.
    QStringList pendingMpns() const { return pending; }

signals:
    void progress(int done, int total);
    void mpnFinished(QString mpn, PartFetchResult result);
    void allDone();
    void cseStatusChanged(QString status);
    void mouserStatusChanged(QString status);
    void mpnSkippedAmbiguous(QString mpn, QStringList candidates);

private:
    QStringList pending;
};
