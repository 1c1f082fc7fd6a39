#include "cli/kicadexportstep.h"

#include <QByteArray>
#include <QFileInfo>

#include <cstdio>

#include "io/kicadschexporter.h"

namespace {

void writeLine(std::FILE* stream, const QString& text)
{
    const QByteArray bytes = (text + QLatin1Char('\n')).toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

} // namespace

int runKicadExportStep(const Project* project, const SymbolLibrary* library,
                       const QString& loadPath, const QString& folder)
{
    KicadSchExporter exporter;
    exporter.project = project;
    exporter.library = library;
    exporter.partStore = nullptr;
    exporter.outDir = folder;
    exporter.baseName = QFileInfo(loadPath).completeBaseName();
    QString error;
    if (!exporter.exportTo(&error)) {
        writeLine(stderr, QStringLiteral("export-kicad failed: ") + error);
        return 3;
    }
    writeLine(stdout, QStringLiteral("export-kicad OK: ") + folder);
    return 0;
}
