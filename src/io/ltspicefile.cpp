#include "io/ltspicefile.h"

#include <QFileInfo>

#include "io/schematicformat.h"

LtspiceFileKind ltspiceFileKind(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("asc"))
        return LtspiceFileKind::Schematic;
    if (suffix == QLatin1String("net") || suffix == QLatin1String("cir") || suffix == QLatin1String("sp"))
        return LtspiceFileKind::Netlist;
    return LtspiceFileKind::None;
}

bool importLtspiceFile(const QString& path, Project* project, QString* error, QString* warning)
{
    if (ltspiceFileKind(path) == LtspiceFileKind::None || !project) {
        if (error)
            *error = QStringLiteral("not an LTspice file: %1").arg(path);
        return false;
    }
    // The format's reader, which also takes control characters out of names and values.
    return schematicReaderFor(path)->read(path, *project, nullptr, error, warning);
}
