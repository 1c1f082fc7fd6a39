#pragma once

#include <QList>
#include <QString>

#include "bom/symbolvalueorder.h"
#include "session/stagedbomrow.h"

class CustomPartStore;
class Project;

// What the staging driver keeps beside the staging dialog.

// Lib id -> value of every stored part whose lib id and value are not blank (trimmed), in MPN
// order, so that a later MPN wins for a shared lib id.
SymbolValueMap storedSymbolValues(const CustomPartStore& store);

// "<sidecar folder>/<import name as a file stem>.import_bom.csv" ("import" for a blank name),
// creating the folder; empty without a sidecar folder or when it cannot be created.
QString stagingFilePath(const QString& sidecarFolder, const QString& importName);

// The staged BOM as a per-component sheet BOM: a copy of the import set with the rows applied,
// reading stored part data from `store`. The import set itself is not changed.
bool writeStagingFile(const Project& importSet, const QList<StagedBomRow>& rows, CustomPartStore* store,
                      const QString& path, QString* error);
