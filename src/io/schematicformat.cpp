#include "io/schematicformat.h"

#include "io/kicadschematicformat.h"
#include "io/ltspiceschematicformat.h"

QList<const SchematicReader*> schematicReaders()
{
    static const KicadSchReader kicad;
    static const LtspiceAscReader ltspice;
    static const SpiceNetReader spice;
    return {&kicad, &ltspice, &spice};
}

const SchematicReader* schematicReaderFor(const QString& path)
{
    for (const SchematicReader* reader : schematicReaders()) {
        if (reader->accepts(path))
            return reader;
    }
    return nullptr;
}
