#pragma once

#include <QString>

class CustomPartStore;
class Project;
struct SymbolDef;

// What follows a library symbol that was moved to another library, renamed or deleted: the
// placed components that name it and the stored parts that point at it.

// A "nickname:name" lib id is split at its first colon; a colon in first place (or none) gives
// no nickname and the whole text as the name.
QString nameOfLibId(const QString& libId);
// The lib id of a symbol renamed within its library: its nickname with `newName`.
QString libIdWithName(const QString& libId, const QString& newName);

// A copy of `symbol` under `newName`; a "Value" field that was the old name follows it.
SymbolDef renamedSymbolCopy(const SymbolDef& symbol, const QString& newName);

// Points every component of every sheet that uses `oldLibId` at `newLibId`; returns how many.
// The active sheet is changed in the working set (its stored entry follows on the next store).
int repointComponents(Project& project, const QString& oldLibId, const QString& newLibId);

// Stored parts whose symbol is `oldLibId` now name `newLibId`, and `newSymbolFile` when it is
// given and the part names a file. Saves the store when a part changed; returns whether one did.
bool repointStoredParts(CustomPartStore& store, const QString& oldLibId, const QString& newLibId,
                        const QString& newSymbolFile);

// Removes the stored part of a deleted symbol: the part keyed by the symbol's name, else by
// the name without a "_<digits>" suffix. A lib id without a nickname has no stored part.
// Returns whether one was removed (the store is not saved).
bool removeStoredPartOfSymbol(CustomPartStore& store, const QString& libId);
