#pragma once

#include <QPoint>
#include <QPointF>
#include <QString>
#include <QStringList>

class Project;
class SymbolLibrary;

// Writes the working set of a Project as an Altium schematic set in `outDir`: the document
// "<baseName>.SchDoc", the symbol library "<baseName>.SchLib" (one symbol per distinct library
// reference) and the project "<baseName>.PrjPcb" naming both. A plain record: fill it, then call
// exportTo. The drawing is moved onto the centre of a 1550 by 1110 sheet (10-mil units, Y up) and
// snapped to 100 mil. Each placed component carries its pins and designator as child records;
// a pin connects where the model has it (its line pointing as its library pin does), and a wire
// end within reach of a pin of its net in the model ends on that pin. A sheet on which snapping
// would join two nets (an end of one on an end or a wire of another) is refused, naming them.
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

// Scene points (tenths of a millimetre, Y down) to sheet points: divided by 2.54, moved by the
// origin, snapped to multiples of 10 and flipped.
struct AltiumSheetFrame
{
    double ox = 775.0;
    double oy = 555.0;

    QPoint toSheet(const QPointF& scene) const;
    // The frame that centres every component position and wire point of the working set.
    static AltiumSheetFrame centred(const Project& project);
};

// The records of the document's "FileHeader" stream, header first, each as joinAltiumFields
// gives it; `libraryFileName` is the library the components name as their source. `join`, when
// given, receives where the records would join two nets the model keeps apart (empty: nowhere).
QStringList altiumSchematicRecords(const Project& project, const SymbolLibrary* library, const QString& libraryFileName,
                                   QString* join = nullptr);
