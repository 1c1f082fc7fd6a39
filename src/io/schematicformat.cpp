#include "io/schematicformat.h"

#include "io/kicadschematicformat.h"

QList<const SchematicReader*> schematicReaders()
{
    static const KicadSchReader kicad;
    return {&kicad};
}

const SchematicReader* schematicReaderFor(const QString& path)
{
    for (const SchematicReader* reader : schematicReaders()) {
        if (reader->accepts(path))
            return reader;
    }
    return nullptr;
}
