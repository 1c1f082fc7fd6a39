#pragma once

#include "model/bommeta.h"

#include <QList>
#include <QMap>
#include <QMetaType>
#include <QString>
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
    QString localSymbolPath;
    QString localDatasheetPath;
    QString localFootprintPath;
    QString footprintLibId; // "footprints:<stem>"
    QString manufacturer;
    QString productDetailUrl;
    QList<PriceBreak> priceBreaks;
    QString currency;
    int stock = -1; // -1 when not reported

    bool hasSymbol() const { return !kicadSymUrl.isEmpty() || !localSymbolPath.isEmpty(); }
    bool hasDatasheet() const { return !datasheetUrl.isEmpty() || !localDatasheetPath.isEmpty(); }
};

Q_DECLARE_METATYPE(PartFetchResult)
