/*
 * Declares a reader and a writer that add no fields of their own: a call gets what it works on
 * through its arguments, and hands messages back through pointers that may be null.
 */
#pragma once

#include "io/schematicformat.h"

// The KiCad 8 schematic format (".kicad_sch") behind the format interface: the reader is
// KicadSchImporter::importSchematic, the writer KicadSchExporter. Its writer merges into an
// existing file.

class KicadSchReader : public SchematicReader
{
public:
    QString formatName() const override;
    QString fileTypeName() const override;
    QString menuName() const override;
    QStringList suffixes() const override;
    bool read(const QString& path, Project& project, SymbolLibrary* library, QString* error,
              QString* warning) const override;
};

class KicadSchWriter : public SchematicWriter
{
public:
    QString formatName() const override;
    QString formatId() const override;
    QString programName() const override;
    QString choiceText() const override;
    QString fileTypeName() const override;
    QString suffix() const override;
    bool mergesIntoExisting() const override { return true; }
    // An empty `baseName` becomes "schematic". Success replaces whatever `changes` held; failure
    // sets `error` and leaves `changes` as it was.
    bool write(const Project& project, const SymbolLibrary* library, const CustomPartStore* partStore,
               const QString& outDir, const QString& baseName, QString* error,
               QString* changes = nullptr) const override;
    // Gives an empty text when there is nothing to tell.
    QString writeNotes(const Project& project, const SymbolLibrary* library) const override;
};
