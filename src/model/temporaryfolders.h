#pragma once

#include <QString>
#include <QStringList>

// Private working folders in the system's temporary folder: made by QTemporaryDir (mode 0700,
// a random name after a fixed prefix) and removed when their work is done, but left behind by a
// run that is killed meanwhile.

// A QTemporaryDir template in the system's temporary folder: `prefix` then six random characters.
QString privateTemporaryFolderTemplate(const QString& prefix);

// Removes the folders of the system's temporary folder named `prefix` and six characters that a
// killed run left: this user's, no link, untouched for ten minutes, holding only regular files
// whose names match one of `fileNames` (wildcards). Anything else is kept. Returns how many were
// removed.
int removeLeftoverTemporaryFolders(const QString& prefix, const QStringList& fileNames);
