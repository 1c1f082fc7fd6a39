#pragma once

#include "io/schematicformat.h"

// LTspice's two inputs behind the format interface: the schematic (".asc", importLtspiceAsc) and
// the SPICE netlist it writes (".net", ".cir", ".sp", importLtspiceNet). Neither brings symbols,
// so the library is left as it is.

class LtspiceAscReader : public SchematicReader
{
public:
    QString formatName() const override;
    QString fileTypeName() const override;
    QString menuName() const override;
    QStringList suffixes() const override;
    bool read(const QString& path, Project& project, SymbolLibrary* library, QString* error,
              QString* warning) const override;
};

class SpiceNetReader : public SchematicReader
{
public:
    QString formatName() const override;
    QString fileTypeName() const override;
    QString menuName() const override;
    QStringList suffixes() const override;
    bool read(const QString& path, Project& project, SymbolLibrary* library, QString* error,
              QString* warning) const override;
};
