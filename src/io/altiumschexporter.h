#pragma once

#include <QString>
#include <QStringList>

#include "io/altiumsheetlayout.h"

class Project;
class SymbolLibrary;

// Writes the working set of a Project as an Altium schematic set in `outDir`: the document
// "<baseName>.SchDoc", the symbol library "<baseName>.SchLib" (one symbol per distinct library
// reference) and the project "<baseName>.PrjPcb" naming both. A plain record: fill it, then call
// exportTo. The drawing is moved onto the centre of a 1550 by 1110 sheet (10-mil units, Y up) and
// snapped to 100 mil, connected as AltiumSheetLayout places it. Each placed component carries
// its body, pins and designator as child records, as Altium draws a placed part from the
// document alone; KiCad's power flags are no parts in Altium and are left out. Before anything
// is written the document's records are read back as Altium connects them; a sheet that would
// still join or split nets of the model is refused, naming them.
struct AltiumSchExporter
{
    const Project* project = nullptr;       // required
    const SymbolLibrary* library = nullptr; // lib id lookups; may be null
    QString outDir;                         // required; created when missing
    QString baseName;                       // "schematic" when empty

    // Writes the three files in that order, each replaced only once complete. False with the
    // reason in `error`; files written before a failure stay.
    bool exportTo(QString* error) const;
};

// The records of the document's "FileHeader" stream, header first, each as joinAltiumFields
// gives it; `libraryFileName` is the library the components name as their source. `problem`,
// when given, receives why the records would not connect as the model does (empty: they do).
QStringList altiumSchematicRecords(const Project& project, const SymbolLibrary* library, const QString& libraryFileName,
                                   QString* problem = nullptr);
