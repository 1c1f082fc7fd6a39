#include "io/kicadschematicformat.h"

#include "io/kicadschexporter.h"
#include "io/kicadschimporter.h"

QString KicadSchReader::formatName() const
{
    return QStringLiteral("KiCad schematic");
}

bool KicadSchReader::accepts(const QString& path) const
{
    return path.endsWith(QLatin1String(".kicad_sch"), Qt::CaseInsensitive);
}

bool KicadSchReader::read(const QString& path, Project& project, SymbolLibrary* library, QString* error,
                          QString* warning) const
{
    // The importer reports a failure and a warning through one text.
    QString message;
    if (!KicadSchImporter::importSchematic(path, &project, &message, library)) {
        if (error)
            *error = message;
        return false;
    }
    if (warning && !message.isEmpty())
        *warning = message;
    return true;
}

KicadSchWriter::KicadSchWriter(const CustomPartStore* partStore)
    : m_partStore(partStore)
{ }

QString KicadSchWriter::formatName() const
{
    return QStringLiteral("KiCad schematic");
}

bool KicadSchWriter::write(const Project& project, const SymbolLibrary* library, const QString& outDir,
                           const QString& baseName, QString* error) const
{
    KicadSchExporter exporter;
    exporter.project = &project;
    exporter.library = library;
    exporter.partStore = m_partStore;
    exporter.outDir = outDir;
    exporter.baseName = baseName;
    return exporter.exportTo(error);
}
