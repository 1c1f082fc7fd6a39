#pragma once

#include <QString>

// Upkeep of the symbols folder before it is loaded: one KiCad library file per nickname at the
// top level, raw downloads in "fetched", copies of replaced files in "_premigration_bak". Both
// passes only log ("[lib-migrate]", "[lib-reconcile]"); neither ever removes a file whose
// content is not kept elsewhere (a library it was merged into, or the backup folder).

// Nickname named by the marker "kelvora_lib_name" in the first 64 KiB of a legacy per-symbol
// file (the next double-quoted text after it), trimmed; empty for any other file.
QString readLibraryNickname(const QString& path);

// Consolidates legacy per-symbol files into one library file per nickname. Every legacy file is
// first copied into "_premigration_bak"; it is removed only once that copy exists and its
// symbols are in a written library file (or it could not be read at all).
void migrateLegacySymbolFiles(const QString& symbolsFolder);

// Hoists libraries left in "fetched" into their top-level files, and moves single-symbol raw
// downloads that landed at the top level back into "fetched". Nothing happens without "fetched".
void reconcileLibraryFolders(const QString& symbolsFolder);
