#pragma once

#include <QList>

#include "session/stagedbomrow.h"

class Project;

// Writes staged rows into the import set, the only place where staged rows change components:
// components of deleted rows leave it, user-added rows become new components, each row's class,
// value (a "|" part is the voltage), reference, symbol and MPN reach its components, its MPN and
// storage library its BOM entry, and net pin references follow renamed and dropped references.
// Reads the rows as given; cannot fail.
void applyStagedRows(const QList<StagedBomRow>& rows, Project& importSet);
