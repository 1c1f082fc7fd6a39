// Feeds arbitrary bytes to the KiCad schematic reader, and what it reads to the KiCad writer:
// every pin the reader puts on a net is on that net's list, and whatever was read exports.
#include "importcheck.h"
#include "io/kicadschexporter.h"
#include "io/kicadschimporter.h"
#include "symbols/symbollibrary.h"

#include <QTemporaryDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString& path = fuzzInputPath(".kicad_sch");
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    SymbolLibrary library;
    Project project;
    QString message;
    if (!KicadSchImporter::importSchematic(path, &project, &message, &library)) {
        if (message.isEmpty())
            importBroken("failure without a message", QString());
        return 0;
    }
    for (const Component& c : project.components) {
        for (const ComponentPin& pin : c.pins) {
            if (pin.net.isEmpty())
                continue;
            const int n = project.indexOfNet(pin.net);
            if (n < 0 || !project.nets.at(n).pins.contains(qMakePair(c.refdes, pin.number)))
                importBroken("pin not on its net",
                             c.refdes + QLatin1Char('/') + pin.number + QLatin1Char(' ') + pin.net);
        }
    }
    static QTemporaryDir out;
    KicadSchExporter exporter;
    exporter.project = &project;
    exporter.library = &library;
    exporter.outDir = out.path();
    QString error;
    if (!exporter.exportTo(&error))
        importBroken("export failed", error);
    return 0;
}
