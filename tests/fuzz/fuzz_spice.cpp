// Feeds arbitrary bytes to the SPICE netlist reader, and what it reads to the Altium writers.
#include "importcheck.h"
#include "io/spicenetimporter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return checkProjectReader(data, size, ".net", importLtspiceNet);
}
