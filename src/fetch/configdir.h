#pragma once

#include <QByteArray>
#include <QString>

// The folder where the fetch subsystem keeps its caches and downloads: the per-user configuration
// folder (userConfigFolder()), as the folder beside the executable is only read. Evaluated on
// every call; never creates the folder.
QString configDir();

// Keeps the last raw answer of a service in `fileName` for diagnosis: the body as indented JSON
// when it parses, else the raw bytes, written into configDir() (created when missing). Past
// kMaxResponseDumpBytes the content is cut, with a last line that says so. Returns the file's
// absolute path and the number of bytes written, or an empty text when it could not be written.
inline constexpr qint64 kMaxResponseDumpBytes = qint64(256) << 10;
QString writeLastResponseDump(const QString& fileName, const QByteArray& body, qint64* bytesWritten = nullptr);

// A name from outside (an MPN, a manufacturer, a bundle's entry) made safe as a file-name stem:
// path separators and control characters become "_", so the file stays in its folder.
QString safeFileStem(const QString& name);

// The name of the symbol library a fetch writes for `name` (an MPN, or a stem the caller chose):
// safeFileStem(name) + ".kicad_sym". A fetched symbol is looked for under this name too, so that
// an MPN holding "/" is found and a typed "../" never names a file outside the folder.
QString fetchedSymbolFileName(const QString& name);

// The file `fileName` in `folder` when it is a regular file that lies in that folder, links
// resolved; else an empty text.
QString fileInsideFolder(const QString& folder, const QString& fileName);

// The last component of a ZIP entry name, with "/" and "\" both taken as separators.
QString zipEntryBaseName(const QString& entryName);
