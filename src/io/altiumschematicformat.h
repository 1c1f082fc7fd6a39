#pragma once

#include "io/schematicformat.h"

// The Altium schematic set (".SchDoc", ".SchLib", ".PrjPcb") behind the format interface; the
// writer is AltiumSchExporter. It writes no stored part fields.
class AltiumSchWriter : public SchematicWriter
{
public:
    QString formatName() const override;
    QString formatId() const override;
    QString programName() const override;
    QString choiceText() const override;
    QString fileTypeName() const override;
    QString suffix() const override;
    bool write(const Project& project, const SymbolLibrary* library, const CustomPartStore* partStore,
               const QString& outDir, const QString& baseName, QString* error,
               QString* changes = nullptr) const override;
};
