#include "io/ltspiceschematicformat.h"

#include "io/ltspiceascimporter.h"
#include "io/spicenetimporter.h"
#include "model/controlcharacters.h"

QString LtspiceAscReader::formatName() const
{
    return QStringLiteral("LTspice schematic");
}

QString LtspiceAscReader::fileTypeName() const
{
    return QStringLiteral("LTspice Schematic");
}

QString LtspiceAscReader::menuName() const
{
    return QStringLiteral("&LTspice Schematic");
}

QStringList LtspiceAscReader::suffixes() const
{
    return {QStringLiteral(".asc")};
}

bool readLtspiceSchematic(const QString& path, Project& project, QString* error, QString* warning,
                          QStringList* symbolNames)
{
    if (!importLtspiceAsc(path, &project, error, warning, symbolNames))
        return false;
    appendWarning(warning, scrubbedControlCharacters(project));
    return true;
}

bool LtspiceAscReader::read(const QString& path, Project& project, SymbolLibrary* library, QString* error,
                            QString* warning) const
{
    Q_UNUSED(library);
    return readLtspiceSchematic(path, project, error, warning, nullptr);
}

QString SpiceNetReader::formatName() const
{
    return QStringLiteral("SPICE netlist");
}

QString SpiceNetReader::fileTypeName() const
{
    return QStringLiteral("SPICE Netlist");
}

QString SpiceNetReader::menuName() const
{
    return QStringLiteral("SPICE Ne&tlist");
}

QStringList SpiceNetReader::suffixes() const
{
    return {QStringLiteral(".net"), QStringLiteral(".cir"), QStringLiteral(".sp")};
}

bool SpiceNetReader::read(const QString& path, Project& project, SymbolLibrary* library, QString* error,
                          QString* warning) const
{
    Q_UNUSED(library);
    if (!importLtspiceNet(path, &project, error))
        return false;
    appendWarning(warning, scrubbedControlCharacters(project));
    return true;
}
