#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <atomic>

// A cheap listing of KiCad symbol libraries (.kicad_sym): the symbols' names, properties and
// unit counts found by one pass over the bytes, without building a tree or reading a single
// shape or pin. Listing the 200 installed KiCad libraries this way takes a fraction of reading
// them; a library is read in full only when one of its symbols is needed.

struct IndexedSymbol
{
    QString name;
    QString description;               // "Description" or "ki_description"
    QString keywords;                  // "ki_keywords"
    int unitCount = 1;                 // from the sub-symbol names "<name>_<unit>_<style>"
    QMap<QString, QString> properties; // the symbol's own, not inherited
};

struct IndexedSymbolLibrary
{
    QString nickname;             // the file's stem, as the library reader keys its symbols
    QString path;                 // absolute
    QList<IndexedSymbol> symbols; // file order; a repeated name keeps its last entry
};

// False with a message for a file that cannot be read, does not balance, or has no
// (kicad_symbol_lib ...) root.
bool indexSymbolLibraryFile(const QString& path, IndexedSymbolLibrary& library, QString* error);
// Every readable *.kicad_sym of `folder` that indexes, in file-name order. Once `stop` is set the
// threads take no further file, and what was indexed by then is returned.
QList<IndexedSymbolLibrary> indexSymbolFolder(const QString& folder, const std::atomic<bool>* stop = nullptr);
// Every lib id of KiCad's installed libraries, from the first of `folders` that holds any (as the
// symbol palette lists them); indexed once per run and set of folders.
QStringList installedSymbolLibIds(const QStringList& folders);
