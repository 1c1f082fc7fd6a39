#pragma once

#include "model/bommeta.h"

#include <QList>
#include <QMap>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QUrl>

// What was found for one MPN. Providers fill it, the MPN fetcher merges it, and the fetch flows
// receive it by value through signals and callbacks.
struct PartFetchResult
{
    QString mpn; // the MPN asked for: answers are matched to requests by it
    QString partName;
    QUrl datasheetUrl;
    QUrl kicadSymUrl;
    QUrl footprintUrl;
    QMap<QString, QString> parametrics;
    QString provider; // the providers that answered, joined by "+"
    QString error;    // empty on success
    // The failure is the service's own answer that it knows no such part (not a missing key, a
    // network failure, a time-out or a busy server, which a later try may get past).
    bool notFound = false;
    QString localSymbolPath;
    QString localDatasheetPath;
    QString localFootprintPath;
    QString footprintLibId; // "footprints:<stem>"
    QString manufacturer;
    QString productDetailUrl;
    QList<PriceBreak> priceBreaks;
    QString currency;
    int stock = -1; // -1 when not reported
    // Files the fetch found but could not write, each "<path>: <cause>"; the fetch itself may
    // still have succeeded.
    QStringList writeErrors;

    bool hasSymbol() const { return !kicadSymUrl.isEmpty() || !localSymbolPath.isEmpty(); }
    bool hasDatasheet() const { return !datasheetUrl.isEmpty() || !localDatasheetPath.isEmpty(); }
};

Q_DECLARE_METATYPE(PartFetchResult)
