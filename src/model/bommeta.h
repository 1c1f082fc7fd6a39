#pragma once

#include <QList>
#include <QString>

// One quantity break of a supplier offer.
struct PriceBreak
{
    int quantity = 1;
    double unitPrice = 0.0;

    bool operator==(const PriceBreak&) const = default;
};

// One supplier offer.
struct PriceSnapshot
{
    QString source;     // supplier name
    double price = 0.0; // unit price
    QString currency;
    int stock = -1; // -1 when no stock figure is known
    QString url;
    QList<PriceBreak> breaks;

    bool operator==(const PriceSnapshot&) const = default;
};

// BOM data of one part key.
struct BomMeta
{
    QString footprint;
    QString mpn;
    QString notes;
    QString description;
    QString datasheet;
    QString manufacturerId;
    QList<PriceSnapshot> priceSnapshots;
    QString priceSource; // which supplier's offer is used
    QString website;
    QString storageLibrary;

    bool operator==(const BomMeta&) const = default;
};
