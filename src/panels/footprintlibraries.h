#pragma once

#include <QDir>
#include <QList>
#include <QString>
#include <QStringList>

// The KiCad footprint libraries on disk: folders (by convention "<name>.pretty") holding one
// .kicad_mod file per footprint, found directly in, or one level below, the root folders the
// user configured.

struct FootprintLibInfo
{
    QString name;           // the folder's name without ".pretty", unique within one scan
    QString path;           // absolute folder path
    QStringList footprints; // absolute .kicad_mod paths in file-name order
};

// The roots to search: the stored "libraries/footprint_dirs" (exactly empty entries dropped)
// once that key exists, even when empty; otherwise defaultFootprintLibraryDirs. GUI thread.
QStringList footprintLibraryDirs();
// The usual install folders that exist, Windows ones first.
QStringList defaultFootprintLibraryDirs();
// Stores the trimmed, non-empty entries without exact repeats, in order. Always writes, so an
// empty list switches the defaults off for good.
void setFootprintLibraryDirs(const QStringList& dirs);

// The libraries under `dirs`, sorted by name. Touches only the file system, so it may run on
// a worker thread; a folder that cannot be read adds nothing.
QList<FootprintLibInfo> scanFootprintLibraries(const QStringList& dirs);
// Readable, non-hidden regular files "*.kicad_mod" (any letter case) of `folder`, by name.
QStringList listFootprintFiles(const QDir& folder);
// Appends `folderPath` as a library when it holds at least one footprint file.
void appendFootprintLibrary(QList<FootprintLibInfo>& list, const QString& folderPath);
