#pragma once

#include <QByteArray>
#include <QString>

// The folder of the executable, or the folder set by setApplicationFolderForTesting.
QString fetchApplicationFolder();

// Test seam: makes every lookup below use `folder` as the application folder; an empty text
// restores QCoreApplication::applicationDirPath(). Thread-safe.
void setApplicationFolderForTesting(const QString& folder);

// The configuration folder where the fetch subsystem keeps its caches and downloads:
// "<app>/config" when something exists there, else "<app>/../config" (kept uncleaned) when that
// exists, else "<app>/config" all the same. Evaluated on every call; never creates the folder.
QString configDir();

// Keeps the last raw answer of a service in `fileName` for diagnosis: the body as indented JSON
// when it parses, else the raw bytes, written to the first of "<app>/config", "<app>/../config"
// and "<app>" whose folder exists and accepts the file. Past kMaxResponseDumpBytes the content is
// cut, with a last line that says so. Returns the file's absolute path and the number of bytes
// written, or an empty text when no candidate worked.
inline constexpr qint64 kMaxResponseDumpBytes = qint64(256) << 10;
QString writeLastResponseDump(const QString& fileName, const QByteArray& body, qint64* bytesWritten = nullptr);

// A name from outside (an MPN, a manufacturer, a bundle's entry) made safe as a file-name stem:
// path separators and control characters become "_", so the file stays in its folder.
QString safeFileStem(const QString& name);

// The last component of a ZIP entry name, with "/" and "\" both taken as separators.
QString zipEntryBaseName(const QString& entryName);
