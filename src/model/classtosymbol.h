#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

// The process-wide map from a component class to the lib id of the library symbol that stands
// for it by default. Filled only from "class_to_symbol.json"; nothing is built in, so before a
// load every lookup answers with an empty lib id. Main thread only.
class ClassToSymbol
{
public:
    // Replaces the whole map with the file's entries. On failure the map is left empty and
    // `error` (may be null) receives the reason; on success it is cleared.
    static bool loadFile(const QString& path, QString* error);

    // Lib id stored under exactly `cls` (no trimming, no case folding), or an empty text.
    static QString symbolForClass(const QString& cls);

    // Every class mapped to exactly `libId`, in ascending class order; none for an empty lib id.
    static QStringList classesForSymbol(const QString& libId);

    // Stores or replaces one entry in memory only; an empty class changes nothing.
    static void setSymbolForClass(const QString& cls, const QString& libId);

    // A copy of the whole map.
    static QMap<QString, QString> mappings();

private:
    static QMap<QString, QString>& table();
};
