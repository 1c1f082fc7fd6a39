#pragma once

#include "io/schematicformat.h"

// The Altium schematic set (".SchDoc", ".SchLib", ".PrjPcb") behind the format interface; the
// writer is AltiumSchExporter.
class AltiumSchWriter : public SchematicWriter
{
public:
    QString formatName() const override;
    bool write(const Project& project, const SymbolLibrary* library, const QString& outDir, const QString& baseName,
               QString* error) const override;
};
