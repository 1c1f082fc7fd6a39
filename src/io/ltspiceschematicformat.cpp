#include "io/ltspiceschematicformat.h"

#include "io/ltspiceascimporter.h"
#include "io/spicenetimporter.h"

QString LtspiceAscReader::formatName() const
{
    return QStringLiteral("LTspice schematic");
}

bool LtspiceAscReader::accepts(const QString& path) const
{
    return path.endsWith(QLatin1String(".asc"), Qt::CaseInsensitive);
}

bool LtspiceAscReader::read(const QString& path, Project& project, SymbolLibrary* library, QString* error,
                            QString* warning) const
{
    Q_UNUSED(library);
    Q_UNUSED(warning);
    return importLtspiceAsc(path, &project, error);
}

QString SpiceNetReader::formatName() const
{
    return QStringLiteral("SPICE netlist");
}

bool SpiceNetReader::accepts(const QString& path) const
{
    for (const char* suffix : {".net", ".cir", ".sp"}) {
        if (path.endsWith(QLatin1String(suffix), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

bool SpiceNetReader::read(const QString& path, Project& project, SymbolLibrary* library, QString* error,
                          QString* warning) const
{
    Q_UNUSED(library);
    Q_UNUSED(warning);
    return importLtspiceNet(path, &project, error);
}
