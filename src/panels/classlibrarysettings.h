#pragma once

#include <QString>
#include <QStringList>

// Per-class library choices kept in the application settings, each under a key ending in the
// trimmed stored class: the footprint libraries the footprint chooser offers for a class, and
// the symbol library the BOM staging stores a class's fetched parts in. A blank class reads
// empty and stores nothing.

QString footprintClassLibsKey(const QString& cls);  // "libraries/footprint_class_libs/<cls>"
QString classDefaultLibraryKey(const QString& cls); // "import/class_default_library/<cls>"

// Trimmed, without blanks and exact repeats, in stored order.
QStringList footprintClassLibraries(const QString& cls);
// Stored cleaned like the reader cleans; an empty result removes the key.
void setFootprintClassLibraries(const QString& cls, const QStringList& libraries);

QString classDefaultLibrary(const QString& cls);
// A blank library removes the key.
void storeClassDefaultLibrary(const QString& cls, const QString& library);
