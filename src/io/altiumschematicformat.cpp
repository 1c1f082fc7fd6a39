#include "io/altiumschematicformat.h"

#include "io/altiumschexporter.h"

QString AltiumSchWriter::formatName() const
{
    return QStringLiteral("Altium schematic");
}

QString AltiumSchWriter::formatId() const
{
    return QStringLiteral("altium");
}

QString AltiumSchWriter::programName() const
{
    return QStringLiteral("Altium");
}

QString AltiumSchWriter::choiceText() const
{
    return QStringLiteral("Altium (.SchDoc + .SchLib + .PrjPcb)");
}

QString AltiumSchWriter::fileTypeName() const
{
    return QStringLiteral("Altium Schematic");
}

QString AltiumSchWriter::suffix() const
{
    return QStringLiteral(".SchDoc");
}

bool AltiumSchWriter::write(const Project& project, const SymbolLibrary* library, const CustomPartStore* partStore,
                            const QString& outDir, const QString& baseName, QString* error, QString* changes) const
{
    Q_UNUSED(partStore);
    // The Altium writer joins every net by name: it draws nothing the sheet does not.
    if (changes)
        changes->clear();
    AltiumSchExporter exporter;
    exporter.project = &project;
    exporter.library = library;
    exporter.outDir = outDir;
    exporter.baseName = baseName;
    return exporter.exportTo(error);
}
