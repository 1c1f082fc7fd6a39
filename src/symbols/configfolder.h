#pragma once

#include <QString>
#include <QStringList>

// The configuration folder beside the executable. Each caller resolves it afresh, so a folder
// created while the program runs is found by the next lookup. `applicationFolder` is the folder
// of the executable; an empty text means QCoreApplication::applicationDirPath().

QString resolvedApplicationFolder(const QString& applicationFolder);

// "<app>/config" when that path exists (file or folder), else "<app>/../config", unchecked.
QString configFolderPath(const QString& applicationFolder);

// "config/<relative>" then "../config/<relative>" under the application folder.
QStringList configCandidates(const QString& applicationFolder, const QString& relative);

// The read-only KiCad installations: tried when no local library loads, and read per library
// for lib ids whose nickname the local folder lacks.
QStringList systemSymbolFolders();
// Replaces the folders systemSymbolFolders() gives (tests stand a temporary folder in for the
// installation); an empty list restores the built-in ones.
void overrideSystemSymbolFolders(const QStringList& folders);
// True when `path` lies anywhere under one of systemSymbolFolders() (resolved through symbolic
// links). Such a file belongs to the KiCad installation and is never written.
bool isSystemSymbolFile(const QString& path);
// The message of a refused write to such a file.
QString systemLibraryWriteRefusal(const QString& path);

// The user's own symbol libraries: "symbols" in the per-user configuration folder, which the
// program may write and an update of the program leaves alone (the shipped folder beside the
// executable is only read). Not created here.
QString userSymbolsFolder();
// The nickname of the library new symbols go to when no other is chosen.
QString userLibraryName();
// "<userSymbolsFolder>/<userLibraryName>.kicad_sym".
QString userLibraryFile();

// True when `path` lies directly inside `folder` (both resolved through symbolic links).
bool isFileInFolder(const QString& path, const QString& folder);
