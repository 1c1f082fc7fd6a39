#pragma once

#include <QMap>
#include <QString>

#include "model/bommeta.h"

class Project;
struct Component;

// Nickname and library file stem of the user's own library: the default storage library for
// fetched parts and staged BOM rows, and where the program's copies of symbols go (an installed
// KiCad symbol is never written: an edit of one becomes a copy here).
extern const QString userLibraryNickname;
// Nickname of a symbol whose lib id names no library, and the symbol editor's default library for
// the symbols the user draws: "Custom".
extern const QString customLibraryNickname;
// Nickname of the program's library of generic symbols for the classes KiCad has none for (an IC,
// a relay), made in the user's symbols folder from the program's own drawings: "kelvora_generic".
// Like KiCad's stock libraries, its symbols name a kind of part, not a part anybody orders.
extern const QString genericSymbolLibrary;
// Nickname of the user's library of symbols kept from imported files whose own libraries are not
// on this machine: "kelvora_imported". A file's symbol names a kind of part too; only an MPN the
// file gives names a part.
extern const QString importedSymbolLibrary;
// Nickname of the user's library of symbols kept from imported files whose drawing differs from
// the symbol this machine has under the same lib id: "kelvora_rescue". Each is named after the
// lib id it had in its file, "<name>-<nickname>" ("R-Device"), as KiCad names its rescued copies.
extern const QString rescuedSymbolLibrary;
// True for the program's own libraries of kinds of parts (generic, imported and rescued symbols):
// a file that names one of their symbols keeps that lib id on any machine.
bool isProgramSymbolLibrary(const QString& nickname);

// True for the libraries whose symbols name kinds of parts, not parts anybody orders: KiCad's
// stock libraries, the program's generic symbols and the symbols kept from imported files.
bool namesKindsOfParts(const QString& nickname);

// Symbol name part of the component's lib id: the text after the first ":", trimmed; empty when
// there is no ":" or it is the first character.
QString componentSymbolName(const Component& component);

// Key a component's stored part is looked up by: its own MPN when set, else its symbol name. A
// lookup key, not a part number to show: a symbol name names a symbol (partNumberOf shows one).
QString componentMpn(const Component& component);

// True when the component's lib id names a library whose symbols name kinds of parts
// (namesKindsOfParts: "Device:R").
bool usesStockLibrarySymbol(const Component& component);

// Per-instance key of a part on a stock symbol: "R-R12"; "X" stands in for an empty reference.
// Empty when the symbol name is empty.
QString stockPartKey(const QString& symbolName, const QString& reference);

// The symbol name the part binding makes a component's per-instance key of: the name after the
// last ":" of its lib id, or, when it has none, of its class's configured lib id ("IC" for a part
// of class "ic" that is bound to no symbol); trimmed.
QString instanceKeySymbolName(const Component& component);

// True when `text` is the stand-in that a component carries as its own MPN, naming no part
// anybody orders: its per-instance key (stockPartKey of its symbol name, or of
// instanceKeySymbolName, and its reference: "R-R12", "TL072-U1", "IC-U5"; also one made under an
// earlier reference of the same letters, or under none).
bool isMpnStandIn(const Component& component, const QString& text);

// The part number shown for a component and the one a distributor is asked for: `shown` (what
// stands where the component's MPN goes, such as its own MPN or symbol name) trimmed, unless that
// is empty, a stand-in or, on a stock library symbol, the bare symbol name ("R" names a kind of
// part); then the MPN of the component's BOM entry in `bomMeta`, unless that is a stand-in; else
// empty.
QString realMpn(const Component& component, const QString& shown, const QMap<QString, BomMeta>& bomMeta);
// realMpn of the component's own MPN: never its symbol name.
QString realComponentMpn(const Component& component, const QMap<QString, BomMeta>& bomMeta);

// True for what spreadsheets put in a part-number cell to say there is none: "N/A", "NA", "-",
// "~", "none", "TBD", "DNP" and the like (letter case ignored). Such text names no part.
bool isPlaceholderMpn(const QString& text);

// Key of the component's BOM entry in Project::bomMeta: its own MPN; else, on a stock library
// symbol, the per-instance key; else its group key.
QString componentBomKey(const Component& component);

// True when the component, on a symbol of a library other than the stock ones, carries its own
// per-instance key as its MPN with an entry under it that differs from its group's: its part data
// differs from the other parts of its symbol, so it is no stored part of that symbol's name.
bool keepsInstanceEntry(const Component& component, const QMap<QString, BomMeta>& bomMeta);

// Key of the BOM entry every component of one class and value shares: class "|" value,
// untrimmed.
QString bomGroupKey(const QString& cls, const QString& value);
QString componentGroupKey(const Component& component);

// An import set keeps one BOM entry per class "|" value group, as its readers and staging do. A
// component whose own row brought other part data than its group's entry keeps that data under
// its row key (by detection index) until the import lands, so that rows which share a class and
// value, an MPN or nothing at all never take each other's data. No landed sheet holds such a key.
QString importRowKey(int detIndex);
bool isImportRowKey(const QString& key);
// The BOM entry of a component of an import set: its row's entry, else its group's (an empty
// record when there is neither).
BomMeta importEntryOf(const Project& importSet, const Component& component);
// Gives the component `meta`: under its group key when the group has no entry yet or the same
// one, else under its row key (a component without detection index always takes its group's).
void setImportEntry(Project& importSet, const Component& component, const BomMeta& meta);

// The sheet finds a component's BOM entry under componentBomKey (its own MPN, or a per-instance
// key on a stock symbol), while staging keeps one entry per class "|" value group and a row's
// own where it differs: copies each component's entry to the key it will be looked up by when
// that key has none yet (a component without an MPN of its own and with data of its own gets
// its per-instance key, which on a symbol of a library other than the stock ones also becomes its
// own MPN, so that binding leaves it there), then drops the row entries. Parts that share an MPN
// (or a placeholder such as "DNP") but bring different data each keep theirs under their
// per-instance keys, the MPN in the entry, so that none takes another's or a stored part's.
void copyGroupEntriesToComponentKeys(Project& project);
