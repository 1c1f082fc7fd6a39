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

// The read-only KiCad installations tried when no local library loads.
QStringList systemSymbolFolders();

// True when `path` lies directly inside `folder` (both resolved through symbolic links).
bool isFileInFolder(const QString& path, const QString& folder);
