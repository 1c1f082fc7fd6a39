#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include "model/bommeta.h"

// One pin name/number pair of a stored part.
struct CustomPartPin
{
    QString name;
    QString number;

    bool operator==(const CustomPartPin&) const = default;
};

// The stored record of one fetched (or bound) part, keyed by its MPN.
struct CustomPart
{
    QString mpn;         // the key; not part of the JSON object
    QString symbolFile;  // library file the fetched symbol was merged into; empty when none
    QString symbolLibId; // lib id of the part's symbol
    QString refDesPrefix;
    QString cls;
    QString footprint;
    QString datasheet;
    QString description;
    QString value;
    QString voltage;
    QString manufacturer;
    QString manufacturerId;
    QString website;
    QString priceSource;
    QString storageLibrary; // names the store file the part lives in
    QList<PriceSnapshot> priceSnapshot;
    bool usedSiteSymbol = true; // false when a library symbol was chosen instead of the fetched one
    QList<CustomPartPin> pins;

    bool operator==(const CustomPart&) const = default;

    // True when the part holds data a user entered or a fetch brought: a maker or maker's id, a
    // footprint, a datasheet, a description, a website or prices. Such a part is the user's own
    // record of a part; only an explicit delete removes it, never upkeep at a start, an open or a
    // save. (Its key, symbol, class, pins and a value seeded from them say nothing of their own.)
    bool holdsOwnData() const;

    // The part object of a store file (without the MPN).
    QJsonObject toJson() const;
    // Reads a part object; missing or mistyped members take their defaults.
    static CustomPart fromJson(const QString& mpn, const QJsonObject& object);

    // The text member a store file's key names ("class" is cls), or null: the one table the
    // readers of part objects share.
    static QString CustomPart::*textMember(QStringView key);
    // One element of a part object's "priceSnapshot"; missing or mistyped members take defaults.
    static PriceSnapshot priceSnapshotFromJson(const QJsonObject& object);
};
