/*
 * Prepares the staged BOM's CSV: builds its path, creating the folder on the way, and writes it
 * from a throwaway copy of the project. A separate lookup pairs symbol lib ids with their stored
 * values.
 */
#include "bom/stagingfile.h"

#include <QDir>

#include "model/filenames.h"
#include "model/partkeys.h"
#include "model/project.h"
#include "session/importsetwriteback.h"
#include "symbols/custompartstore.h"
#include "symbols/sheetbomcsv.h"

SymbolValueMap storedSymbolValues(const CustomPartStore& store)
{
    SymbolValueMap values;
    const QMap<QString, CustomPart>& parts = store.parts();
    for (auto it = parts.cbegin(); it != parts.cend(); ++it) {
        const QString libId = it.value().symbolLibId.trimmed();
        const QString value = it.value().value.trimmed();
        if (!libId.isEmpty() && !value.isEmpty())
            values.insert(libId, value);
    }
    return values;
}

QString stagingFilePath(const QString& sidecarFolder, const QString& importName)
{
    if (sidecarFolder.isEmpty())
        return {};
    const QString name = importName.trimmed();
    const QString stem = name.isEmpty() ? QStringLiteral("import") : sanitizeFileStem(name);
    // mkpath also succeeds for a folder that already exists.
    if (!QDir().mkpath(sidecarFolder))
        return {};
    return QDir(sidecarFolder).filePath(stem + QStringLiteral(".import_bom.csv"));
}

bool writeStagingFile(const Project& importSet, const QList<StagedBomRow>& rows, CustomPartStore* store,
                      const QString& path, QString* error)
{
    Project copy = importSet;
    applyStagedRows(rows, copy);
    // The rows go into the copy first, so this step works on the project as the rows left it.
    copyGroupEntriesToComponentKeys(copy);
    copy.partStore = store;
    return exportSheetBomCsv(copy, path, error);
}
