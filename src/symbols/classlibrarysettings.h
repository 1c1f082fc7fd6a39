#pragma once

#include <QString>
#include <QStringList>

// Per-class library choices kept in the application settings (the default QSettings): the
// footprint libraries the footprint chooser offers for a class, and the symbol library that new
// parts of a class default to. Classes are given in their stored form ("resistor", "gnd");
// surrounding blanks are ignored.

QString footprintClassLibsKey(const QString& cls);
QString classDefaultLibraryKey(const QString& cls);

// Trimmed names without empty entries or exact repeats, in stored order; empty for a blank class.
QStringList footprintClassLibraries(const QString& cls);
// Stores the names cleaned the same way; an empty result removes the key. A blank class is ignored.
void setFootprintClassLibraries(const QString& cls, const QStringList& libraries);

// The trimmed library nickname, empty when none is stored or the class is blank.
QString classDefaultLibrary(const QString& cls);
