#pragma once

#include "fetch/partfetchresult.h"

#include <QObject>
#include <QString>

// One source of part data. fetch() starts a lookup and returns at once; after a true return
// exactly one finished() follows, always after the caller has gone back to the event loop, with
// the fetched MPN in result.mpn and name() in result.provider. False means that no request could
// be made at all, and then nothing follows. Callers connect before calling and match answers by
// MPN.
class IPartProvider : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual QString name() const = 0;
    virtual bool fetch(const QString& mpn) = 0;

signals:
    void finished(PartFetchResult result);

protected:
    // Emits finished(result) from the event loop, never from inside fetch().
    void postFinished(const PartFetchResult& result);
};
