#include "io/altiumschematicformat.h"

#include "io/altiumschexporter.h"
#include "model/netjoin.h"
#include "model/project.h"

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
    // The Altium writer joins every net by name: it draws nothing the sheet does not, but for a
    // part's stacked pins, which are one node there as in KiCad.
    QStringList joined;
    const std::optional<Project> stacked = withStackedPinsJoined(project, &joined);
    if (changes)
        *changes = joined.join(QLatin1Char('\n'));
    AltiumSchExporter exporter;
    exporter.project = stacked ? &*stacked : &project;
    exporter.library = library;
    exporter.outDir = outDir;
    exporter.baseName = baseName;
    return exporter.exportTo(error);
}
