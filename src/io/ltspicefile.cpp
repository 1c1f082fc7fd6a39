#include "io/ltspicefile.h"

#include <QFileInfo>

#include "io/ltspiceascimporter.h"
#include "io/spicenetimporter.h"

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
    switch (ltspiceFileKind(path)) {
    case LtspiceFileKind::Schematic:
        return importLtspiceAsc(path, project, error, warning);
    case LtspiceFileKind::Netlist:
        return importLtspiceNet(path, project, error);
    case LtspiceFileKind::None:
        break;
    }
    if (error)
        *error = QStringLiteral("not an LTspice file: %1").arg(path);
    return false;
}
