#pragma once

#include <QString>
#include <QStringList>

// The configuration folder beside the executable. Each caller resolves it afresh, so a folder
// created while the program runs is found by the next lookup. `applicationFolder` is the folder
// of the executable; an empty text means QCoreApplication::applicationDirPath().

QString resolvedApplicationFolder(const QString& applicationFolder);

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

// The per-user configuration folder: every file the program writes while it runs (the part store,
// the user's symbol libraries, fetched symbols and the caches) goes here, as an installed program
// cannot write its own folder and an update replaces it. The configuration folder beside the
// executable is only read. Not created here.
QString userConfigFolder();
// The user's own symbol libraries: "symbols" in the per-user configuration folder. A library here
// named like a shipped one holds the user's copies of its symbols, which override the shipped ones.
QString userSymbolsFolder();
// The part store: "custom_parts" in the per-user configuration folder.
QString userPartsFolder();
// On the first start of a version that keeps the part store in the per-user folder, a store an
// earlier version kept beside the executable ("config/custom_parts", either candidate) is copied
// into userPartsFolder(); the folder beside the executable is only read. Nothing happens once
// the per-user store folder exists. Returns the number of store files copied; `error` (when
// given) lists the files that could not be.
int adoptEarlierPartStore(const QString& applicationFolder, QString* error = nullptr);
// "<userSymbolsFolder>/<fileStem>.kicad_sym", the folder created when missing.
QString userLibraryPath(const QString& fileStem);
// True when `path` lies in (or below) the symbols folder shipped beside the executable of
// `applicationFolder` (either configuration-folder candidate).
bool isShippedSymbolFile(const QString& applicationFolder, const QString& path);
// Where a change to a symbol read from `sourceFile` is written: for a library shipped beside the
// executable, the user's library file of the same name (created on first write); else the file
// itself.
QString writableLibraryFile(const QString& applicationFolder, const QString& sourceFile);
// The file of the user's own library (userLibraryNickname) in userSymbolsFolder(), where the
// program's copies of installed KiCad symbols go. The folder is not created here.
QString userLibraryFile();

// True when `path` lies directly inside `folder` (both resolved through symbolic links).
bool isFileInFolder(const QString& path, const QString& folder);
