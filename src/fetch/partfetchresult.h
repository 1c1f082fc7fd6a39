#pragma once

#include <QList>
#include <QMap>
#include <QMetaType>
#include <QString>

#include "model/bommeta.h"

// The outcome of fetching one MPN, copied by value through signals and callbacks.
struct PartFetchResult
{
    QString mpn;
    QString partName;
    QString datasheetUrl;
    QString symbolUrl;
    QString footprintUrl;
    QMap<QString, QString> parametrics;
    QString provider; // contributing providers joined by "+"
    QString error;    // empty on success
    QString localSymbolPath;
    QString localDatasheetPath;
    QString localFootprintPath;
    QString footprintLibId;
    QString manufacturer;
    QString productDetailUrl;
    QList<PriceBreak> priceBreaks;
    QString currency;
    int stock = -1; // -1 when not reported
};

Q_DECLARE_METATYPE(PartFetchResult)
