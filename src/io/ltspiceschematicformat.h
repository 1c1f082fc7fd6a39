#pragma once

#include "io/schematicformat.h"

// LTspice's two inputs behind the format interface: the schematic (".asc", importLtspiceAsc) and
// the SPICE netlist it writes (".net", ".cir", ".sp", importLtspiceNet). Neither brings symbols,
// so the library is left as it is.

// LtspiceAscReader::read that also gives, by component, the SYMBOL name each part was drawn with
// (`symbolNames`, may be null), for the import road to name the symbols it makes.
bool readLtspiceSchematic(const QString& path, Project& project, QString* error, QString* warning,
                          QStringList* symbolNames);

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
