#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include "io/kicadlibsymbols.h"

class SymbolLibrary;

// The symbol libraries an exported KiCad project brings along: KiCad finds a symbol's library by
// its nickname in its global table (its own stock libraries) or in the project's "sym-lib-table".
// Every other library the schematic names (the program's own "kelvora_imported", "power_local",
// a file's own "MyLib") is written beside the schematic as a library file with the symbols the
// schematic embeds, and listed in the project's table, so that KiCad can update symbols from it.

// True for the nicknames of the libraries KiCad 8 installs and lists in its global table.
bool isKicadStockLibrary(const QString& nickname);

// The lib ids among `libIds` that name a library KiCad installs but a symbol that library does
// not hold: a symbol of the user's own kept under KiCad's nickname (a copy an earlier version made
// under an MPN in a user library called "Device", a stand-in the export makes under such a
// nickname). A symbol read from KiCad's installation is KiCad's; any other is judged by the
// installed library file of its nickname
// (systemSymbolFolders()). A nickname with no installed file here cannot be judged and is kept.
QSet<QString> strayStockLibIds(const QSet<QString>& libIds, const SymbolLibrary* library);
// The lib id such a symbol is written under instead, among the project's rescued symbols:
// "kelvora_rescue:<name>-<nickname>", as KiCad names its rescued copies.
QString rescuedStockLibId(const QString& libId);

// One library of the project: its nickname, the file name beside the schematic and its text.
struct KicadProjectLibrary
{
    QString nickname;
    QString fileName;
    QString text;
};

// The libraries for the non-stock nicknames among `symbols`, in nickname order, each file named
// "<baseName>-<nickname>.kicad_sym" (characters a file name cannot hold become "_") and holding
// those symbols under their bare names.
QList<KicadProjectLibrary> kicadProjectLibraries(const QList<KicadEmbeddedSymbol>& symbols, const QString& baseName);

// The text of the project's "sym-lib-table": the entries of `existing` (the table already in the
// folder; may be empty) as they are, then one entry for each library whose nickname the table
// does not hold yet, its file taken from the project's folder. An entry that names one of the
// libraries but another file stays, and `elsewhere` (may be null) says so, one line each: KiCad
// takes that library's symbols from its file, not from the one written. False with the reason
// when `existing` is not a table this program can keep.
bool kicadSymLibTable(const QString& existing, const QList<KicadProjectLibrary>& libraries, QString* text,
                      QString* error, QStringList* elsewhere = nullptr);
