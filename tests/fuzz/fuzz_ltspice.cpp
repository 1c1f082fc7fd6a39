// Feeds arbitrary bytes to the LTspice schematic reader, and what it reads to the Altium writers.
#include "importcheck.h"
#include "io/ltspiceascimporter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return checkProjectReader(data, size, ".asc", [](const QString& path, Project* project, QString* error) {
        return importLtspiceAsc(path, project, error);
    });
}
