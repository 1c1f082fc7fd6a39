/*
 * Loads the import set into a staging model, gives its power rows local power symbols in a copied
 * row list, and writes that list back. The write comes after the loop, so a power row without a
 * symbol returns false before any row is applied.
 */
#include "session/acceptedstaging.h"

#include "model/project.h"
#include "session/importsetwriteback.h"
#include "session/localpowersymbol.h"
#include "session/stagedbom.h"
#include "symbols/libraryworkspace.h"

bool acceptStagedRows(Project* importSet, LibraryWorkspace& workspace, QString* error)
{
    // This failure leaves the error text untouched.
    if (!importSet)
        return false;
    workspace.ensureCustomParts();
    StagedBom staging(workspace.library());
    staging.loadRows(importSet);
    QList<StagedBomRow> rows = staging.rows();
    for (StagedBomRow& row : rows) {
        if (!row.isPowerRow)
            continue;
        QString reason;
        const QString libId = makeLocalPowerSymbol(workspace, row.value, row.symbolLibId, row.library, &reason);
        if (libId.isEmpty()) {
            if (error)
                *error = QStringLiteral("power port %1: %2").arg(row.value, reason);
            return false;
        }
        row.symbolLibId = libId;
        row.useFetchedSymbol = false;
    }
    applyStagedRows(rows, *importSet);
    return true;
}
