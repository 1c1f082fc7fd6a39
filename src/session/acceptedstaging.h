#pragma once

#include <QString>

class LibraryWorkspace;
class Project;

// Staging with nobody to ask: the rows the staging dialog would show for the import set, each
// power row given its local power symbol as Fetch All gives it, written into the import set as
// Import writes them. Rows that would need a part fetch keep the symbol they show. The command
// line's import road uses it, so that a script gets what a user gets by pressing Import at once.
// False with the reason when a power row gets no symbol.
bool acceptStagedRows(Project* importSet, LibraryWorkspace& workspace, QString* error);
