#include "bom/stagingfile.h"

#include <QDir>
#include <QSet>

#include "bom/importsetwriteback.h"
#include "model/classtosymbol.h"
#include "model/filenames.h"
#include "model/libid.h"
#include "model/partkeys.h"
#include "model/project.h"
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
    if (!QDir().mkpath(sidecarFolder))
        return {};
    return QDir(sidecarFolder).filePath(stem + QStringLiteral(".import_bom.csv"));
}

void copyGroupEntriesToComponentKeys(Project& project)
{
    // Groups whose rows disagree: once each component's data sits under its own key, their
    // shared entry would only let binding hand one row's part number to all of them.
    QSet<QString> contested;
    for (const Component& c : std::as_const(project.components)) {
        if (c.detIndex >= 0 && project.bomMeta.contains(importRowKey(c.detIndex)))
            contested.insert(componentGroupKey(c));
    }
    for (const Component& c : std::as_const(project.components)) {
        const QString key = componentBomKey(c);
        const QString group = componentGroupKey(c);
        auto source =
            c.detIndex >= 0 ? project.bomMeta.constFind(importRowKey(c.detIndex)) : project.bomMeta.constEnd();
        const bool ownRow = source != project.bomMeta.constEnd();
        if (!ownRow)
            source = project.bomMeta.constFind(group);
        if (source == project.bomMeta.constEnd())
            continue;
        // A part without an MPN of its own whose group is shared by other data gets the
        // per-instance key binding gives it.
        QString target = key;
        if (key == group) {
            if (!ownRow && !contested.contains(group))
                continue;
            // The name binding keys it by: its symbol's, else its class default's.
            const QString symbol = c.symbolRef.trimmed().isEmpty() ? ClassToSymbol::symbolForClass(c.cls) : c.symbolRef;
            target = stockPartKey(LibId::parse(symbol.trimmed()).name().trimmed(), c.refdes);
        }
        if (!target.isEmpty() && !project.bomMeta.contains(target))
            project.bomMeta.insert(target, source.value());
    }
    for (auto it = project.bomMeta.begin(); it != project.bomMeta.end();) {
        if (isImportRowKey(it.key()) || contested.contains(it.key()))
            it = project.bomMeta.erase(it);
        else
            ++it;
    }
}

bool writeStagingFile(const Project& importSet, const QList<StagedBomRow>& rows, CustomPartStore* store,
                      const QString& path, QString* error)
{
    Project copy = importSet;
    applyStagedRows(rows, copy);
    copyGroupEntriesToComponentKeys(copy);
    copy.partStore = store;
    return exportSheetBomCsv(copy, path, error);
}
