#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QFileInfo;

// Private working folders in the system's temporary folder: made by QTemporaryDir (mode 0700,
// a random name after a fixed prefix) and removed when their work is done, but left behind by a
// run that is killed meanwhile.

// A QTemporaryDir template in the system's temporary folder: `prefix` then six random characters.
QString privateTemporaryFolderTemplate(const QString& prefix);

// Whether `folder` is what a killed run left rather than a live run's folder: a folder of this
// user's, no link, untouched for ten minutes, every entry of which `entryFits`.
bool isLeftoverFolder(const QFileInfo& folder, const std::function<bool(const QFileInfo& entry)>& entryFits);
// A regular file, no link, untouched as long as a leftover folder must be.
bool isQuietRegularFile(const QFileInfo& file);

// Removes the folders of the system's temporary folder named `prefix` and six characters that
// isLeftoverFolder takes with `entryFits`. Anything else is kept. Returns how many were removed.
int removeLeftoverTemporaryFolders(const QString& prefix, const std::function<bool(const QFileInfo& entry)>& entryFits);
// The same for folders holding only quiet regular files whose names match one of `fileNames`
// (wildcards).
int removeLeftoverTemporaryFolders(const QString& prefix, const QStringList& fileNames);
