/*
 * Holds the fixed lib ids and library names of staged rows, with the small tests and defaults on
 * class and status text that other code shares.
 */
#include "session/stagedbomrow.h"

#include "model/componentclasses.h"
#include "model/partkeys.h"

const QString groundSymbolLibId = QStringLiteral("Device:GND");
const QString supplySymbolLibId = QStringLiteral("Device:Vpwr");
const QString localPowerLibrary = QStringLiteral("power_local");
const QString deviceLibraryName = QStringLiteral("Device");

bool isPowerPortClass(const QString& cls)
{
    return isPowerClass(cls);
}

QString powerSymbolForClass(const QString& cls)
{
    // Trimmed and lower-cased first, so " GND " counts as ground too; an empty class gets the
    // supply symbol.
    return cls.trimmed().toLower() == QLatin1String("gnd") ? groundSymbolLibId : supplySymbolLibId;
}

bool isResolvedStatus(const QString& status)
{
    return status.startsWith(QLatin1String("OK"), Qt::CaseInsensitive);
}

StagedBomRow newBlankStagedRow()
{
    StagedBomRow row;
    row.userAdded = true;
    row.useFetchedSymbol = true;
    row.quantity = 1;
    row.library = userLibraryNickname;
    row.groupKey = bomGroupKey(QString(), QString());
    return row;
}
