#include "io/altiumschematicformat.h"

#include "io/altiumschexporter.h"

QString AltiumSchWriter::formatName() const
{
    return QStringLiteral("Altium schematic");
}

bool AltiumSchWriter::write(const Project& project, const SymbolLibrary* library, const QString& outDir,
                            const QString& baseName, QString* error) const
{
    AltiumSchExporter exporter;
    exporter.project = &project;
    exporter.library = library;
    exporter.outDir = outDir;
    exporter.baseName = baseName;
    return exporter.exportTo(error);
}
