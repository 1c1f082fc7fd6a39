#pragma once

#include <QString>

#include "model/bommeta.h"

class Project;

// Moving BOM metadata between part keys when a component's value, class or symbol changes.

// One key of Project::bomMeta as it stood: whether it held an entry, and the entry.
struct BomKeyState
{
    QString key;
    bool existed = false;
    BomMeta meta;
};

BomKeyState captureBomKey(const Project& project, const QString& key);
// Puts the key back as captured: the entry restored, or the key removed when it was absent.
void restoreBomKey(Project& project, const BomKeyState& state);

// True when a component other than the one at `exceptIndex` has `key` as its BOM key: its
// metadata must then stay where it is.
bool bomKeyUsedByOthers(const Project& project, const QString& key, int exceptIndex);

// Moves the entry under `from` to `to`. An entry already under `to` is never overwritten: only
// its empty texts take the moved ones (its price snapshots only when it has none; the storage
// library never), and the moved entry is dropped. False, changing nothing, when the keys are
// equal or `from` holds no entry.
bool mergeBomMetaInto(Project& project, const QString& from, const QString& to);
