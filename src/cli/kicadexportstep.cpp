#include "cli/kicadexportstep.h"
#include "cli/modeoutput.h"

#include <QByteArray>
#include <QFileInfo>

#include <cstdio>

#include "io/kicadschexporter.h"

namespace { } // namespace

int runKicadExportStep(const Project* project, const SymbolLibrary* library, const QString& loadPath,
                       const QString& folder)
{
    KicadSchExporter exporter;
    exporter.project = project;
    exporter.library = library;
    exporter.partStore = nullptr;
    exporter.outDir = folder;
    exporter.baseName = QFileInfo(loadPath).completeBaseName();
    QString error;
    if (!exporter.exportTo(&error)) {
        writeModeLine(stderr, QStringLiteral("export-kicad failed: ") + error);
        return 3;
    }
    writeModeLine(stdout, QStringLiteral("export-kicad OK: ") + folder);
    return 0;
}
