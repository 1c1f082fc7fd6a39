#pragma once

#include <QString>

struct Component;

// Nickname and library file stem of the default storage library for fetched parts and staged
// BOM rows.
extern const QString userLibraryNickname;

// Symbol name part of the component's lib id: the text after the first ":", trimmed; empty when
// there is no ":" or it is the first character.
QString componentSymbolName(const Component& component);

// Part number shown for a component: its own MPN when set, else its symbol name.
QString componentMpn(const Component& component);

// True when the component's lib id names a stock KiCad library ("Device:R").
bool usesStockLibrarySymbol(const Component& component);

// Per-instance key of a part on a stock symbol: "R-R12"; "X" stands in for an empty reference.
// Empty when the symbol name is empty.
QString stockPartKey(const QString& symbolName, const QString& reference);

// Key of the component's BOM entry in Project::bomMeta: its own MPN; else, on a stock library
// symbol, the per-instance key; else its group key.
QString componentBomKey(const Component& component);

// Key of the BOM entry every component of one class and value shares: class "|" value,
// untrimmed.
QString bomGroupKey(const QString& cls, const QString& value);
QString componentGroupKey(const Component& component);
