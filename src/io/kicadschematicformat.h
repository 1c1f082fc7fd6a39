#pragma once

#include "io/schematicformat.h"

class CustomPartStore;

// The KiCad 8 schematic format (".kicad_sch") behind the format interface: the reader is
// KicadSchImporter::importSchematic, the writer KicadSchExporter.

class KicadSchReader : public SchematicReader
{
public:
    QString formatName() const override;
    bool accepts(const QString& path) const override;
    bool read(const QString& path, Project& project, SymbolLibrary* library, QString* error,
              QString* warning) const override;
};

class KicadSchWriter : public SchematicWriter
{
public:
    // `partStore` (may be null) refreshes the part fields of the embedded symbols.
    explicit KicadSchWriter(const CustomPartStore* partStore = nullptr);

    QString formatName() const override;
    bool write(const Project& project, const SymbolLibrary* library, const QString& outDir, const QString& baseName,
               QString* error) const override;

private:
    const CustomPartStore* m_partStore = nullptr;
};
