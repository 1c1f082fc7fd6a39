#pragma once

#include <QPointF>
#include <QString>

#include "model/bommeta.h"

class CustomPartStore;
class Project;
class SymbolLibrary;
struct Component;
struct KicadSymbolPlacement;
struct SymbolDef;

// Writes the working set of a Project as a KiCad 8 schematic "<baseName>.kicad_sch" with a
// minimal "<baseName>.kicad_pro" beside it. A plain record: fill it, then call exportTo.
struct KicadSchExporter
{
    const Project* project = nullptr;           // required
    const SymbolLibrary* library = nullptr;     // lib id lookups; may be null
    const CustomPartStore* partStore = nullptr; // part fields of embedded symbols; may be null
    QString outDir;                             // required; created when missing
    QString baseName;                           // "schematic" when empty

    // Writes both files, each replaced only once complete. False with the reason in `error`;
    // a failed project file leaves the schematic written. Nothing is written when the file
    // would connect differently from the model (see kicadConnectivityFault). `changes` (may be
    // null) receives what the file draws differently from the sheet, one line each; empty when
    // nothing.
    bool exportTo(QString* error, QString* changes = nullptr) const;
};

// The paper a sheet is written on (a page size, model/pageframe.h): its project's page when that
// holds the drawing, else the smallest ISO page (A4 to A0) that does; when none does, the
// project's page. `note` says so for the user when it is not the project's page or parts lie
// outside it, and is empty otherwise.
struct KicadPaper
{
    QString size;
    QString note;
};
KicadPaper kicadPaper(const Project& project, const SymbolLibrary* library);

// Reference and value label positions in scene units relative to the component origin
// (not rotated with it), laid out beside the symbol's body.
struct FieldLabelPositions
{
    bool valid = false;
    QPointF reference;
    QPointF value;
};
FieldLabelPositions fieldLabelPositions(const Component& component, const SymbolDef* symbol);

// The part data a component's fields are written from: its own row's when it brought other data
// than its group, else its group's.
BomMeta kicadPartData(const Project& project, const Component& component);
// What a reader of the written file should know about its parts' fields (footprints KiCad will
// not find), one line; empty when nothing.
QString kicadPartFieldNote(const Project& project);

// One placed symbol with its properties and instances block, lines joined by line breaks; `uuid`
// is the symbol's, from which its pins' are made.
QString symbolInstanceText(const Component& component, int unit, const Project& project, const QString& projectName,
                           const QString& rootUuid, const SymbolLibrary* library, const KicadSymbolPlacement& placement,
                           const QString& uuid);
