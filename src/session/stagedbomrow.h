#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "model/bommeta.h"

// One row of the BOM staging table: a group of like components of the import set (or a row the
// user added) with the class, value, MPN, display symbol and storage library it will be placed
// with. Rows compare field by field; the staged-edit history relies on that.
struct StagedBomRow
{
    // Class and value of the component the row was made from, joined by "|"; the key of the
    // row's BOM entry. Recomputed for user-added rows whenever the table is read back.
    QString groupKey;
    QString cls;
    QString reference;
    // Reference of the component the row was made from; empty for power and user-added rows.
    QString sourceRefdes;
    // Every reference the row stands for once grouped; empty for rows grouping left alone.
    QStringList designators;
    QString value; // a part after the first "|" is a voltage
    qint32 quantity = 1;
    QString mpn;
    // Lib id of the display symbol; empty means the fetched part's own symbol.
    QString symbolLibId;
    // Storage library: names the part-data file ("<library>.json") and, for power rows, the
    // symbol library file the local power symbol goes into.
    QString library;
    bool useFetchedSymbol = false;
    QString status;
    bool statusOk = false; // status begins with "OK", letter case ignored
    bool userAdded = false;
    bool isPowerRow = false;
    QStringList ocrCandidates;
    // The part data the row's components came with (footprint, description ...), shown and
    // compared but not edited here: rows only merge when theirs agree.
    BomMeta partData;

    bool operator==(const StagedBomRow&) const = default;
};

extern const QString groundSymbolLibId; // "Device:GND"
extern const QString supplySymbolLibId; // "Device:Vpwr"
extern const QString localPowerLibrary; // "power_local"
extern const QString deviceLibraryName; // "Device"

// The classes staged as power ports (nets, nothing to buy): "power", "pwr", "gnd", "vcc".
bool isPowerPortClass(const QString& cls);
// "Device:GND" for the class "gnd", "Device:Vpwr" for every other class.
QString powerSymbolForClass(const QString& cls);
// True when the status text counts as resolved: it begins with "OK" in any letter case.
bool isResolvedStatus(const QString& status);
// The row Add Row appends: user-added, using the fetched symbol, storage library "kelvora".
StagedBomRow newBlankStagedRow();
