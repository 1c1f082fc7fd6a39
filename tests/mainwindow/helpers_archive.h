#pragma once

// Fixtures shared by the project archive tests: sample sheets, hand-made archives, a private
// temporary folder and folder snapshots.

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

#include <sys/resource.h>

#include "model/project.h"

// A sheet with components, named nets with wires, text annotations and BOM metadata; variant
// changes the values so that sheets differ. The nets are already named as a load names them.
SheetEntry makeSampleSheet(const QString& name, int variant);

// A small picture with a pattern in every channel.
QImage makeBackdrop(int width, int height, int seed);

// Three sheets: "Power supply" and "Power_supply" (one stem) and an unnamed third; the second
// has a backdrop. Page size A3, next anonymous net 7; the working set is the first sheet.
Project makeThreeSheetProject();

// The netlist file's bytes for a sheet, as the archive stores them.
QByteArray sheetNetlistBytes(const SheetEntry& sheet, int nextAnonNetId, const QString& pageSize);

// Same size and same colours, whatever the two formats.
bool samePixels(const QImage& a, const QImage& b);

QByteArray readFileBytes(const QString& path);
bool writeFileBytes(const QString& path, const QByteArray& bytes);

using ZipEntries = QList<QPair<QString, QByteArray>>;
// The bytes of a ZIP of stored entries, in the given order, written by ZipWriter.
QByteArray buildZip(const ZipEntries& entries);
// The entries of a ZIP, in the order of its central directory, read back by ZipReader.
ZipEntries readZip(const QString& path);
// Overwrites the 32-bit field at `fieldOffset` of the central directory record of `name`
// (16 CRC-32, 20 compressed size, 24 uncompressed size, 42 local header offset). False when the
// record is not found.
bool patchCentralField(QByteArray& zip, const QString& name, int fieldOffset, quint32 value);

// A minimal valid manifest for the given sheets (name, netlist, bom, backdrop; empty values left
// out).
QByteArray manifestJson(const QList<QStringList>& sheets);

// While alive, QDir::tempPath() (and so every QTemporaryDir) points at `folder`.
class ScopedTempPath
{
public:
    explicit ScopedTempPath(const QString& folder);
    ~ScopedTempPath();
    ScopedTempPath(const ScopedTempPath&) = delete;
    ScopedTempPath& operator=(const ScopedTempPath&) = delete;

private:
    QByteArray m_old;
    bool m_had = false;
};

// While alive, no file may grow beyond `bytes`; writes past it fail, even for root.
class ScopedFileSizeLimit
{
public:
    explicit ScopedFileSizeLimit(rlim_t bytes);
    ~ScopedFileSizeLimit();
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

private:
    struct rlimit m_old
    { };
    void (*m_oldHandler)(int) = nullptr;
};

// Every file and folder below root (relative path -> size and modification time, "dir" for
// folders), for before/after comparisons.
QMap<QString, QString> snapshotTree(const QString& root);
