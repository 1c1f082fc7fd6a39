/*
 * Runs the schematic-image pipeline from the command line and turns its summary into output lines
 * and an exit status. The entry point picks one of two runs by whether an image path was given.
 * Both convert their texts to file-system paths, call the phase3 driver once and test the
 * summary's ok flag before they report anything else. Progress goes to standard output, warnings
 * and failures to standard error.
 */
#include "cli/phase3testmode.h"
#include "cli/modeoutput.h"

#include "phase3/loader/imagepipeline.h"

#include <QByteArray>
#include <QFile>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

void out(const QString& text)
{
    writeModeLine(stdout, text);
}
void err(const QString& text)
{
    writeModeLine(stderr, text);
}

// Windows paths go through wide characters, because a narrow string would be read in the active
// code page and lose characters outside it. Elsewhere the bytes are the ones QFile itself uses for
// file names.
std::filesystem::path toPath(const QString& text)
{
#ifdef Q_OS_WIN
    return std::filesystem::path(text.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(text).toStdString());
#endif
}

void reportFailure(const std::string& error)
{
    err(QStringLiteral("phase3-test FAILED: ") + QString::fromLocal8Bit(error.c_str()));
}

int runWithImage(const QString& sidecarPath, const QString& bomPath, const QString& netlistPath,
                 const QString& imagePath, const QString& debugDir)
{
    // The driver takes the image second, ahead of the BOM and netlist. All of them are plain
    // paths, so a swapped pair would still compile. An empty netlist or debug text arrives as an
    // empty path.
    const phase3::PipelineSummary result = phase3::runImagePipeline(
        toPath(sidecarPath), toPath(imagePath), toPath(bomPath), toPath(netlistPath), true, {}, toPath(debugDir));
    if (!result.ok) {
        reportFailure(result.error);
        return 2;
    }
    // Warnings leave the status at 0.
    for (const std::string& warning : result.warnings)
        err(QStringLiteral("phase3-test: warning: ") + QString::fromStdString(warning));
    out(QStringLiteral("phase3-test: image pipeline complete -- %1 components, %2 nets, %3 wire CCs")
            .arg(qulonglong(result.components))
            .arg(qulonglong(result.nets))
            .arg(result.wireComponents));
    out(QStringLiteral("phase3-test: BOM written to ") + bomPath);
    if (!netlistPath.isEmpty())
        out(QStringLiteral("phase3-test: netlist written to ") + netlistPath);
    if (!debugDir.isEmpty())
        out(QStringLiteral("phase3-test: wire-graph debug PNGs (3c-prelim_*.png + 3d_*.png) "
                           "written to ") +
            debugDir);
    return 0;
}

// The stages that need no picture: sidecar, orientation, template pins, BOM, net-less netlist.
int runWithoutImage(const QString& sidecarPath, const QString& bomPath, const QString& netlistPath)
{
    const phase3::PipelineSummary result =
        phase3::runImagePipelineWithoutImage(toPath(sidecarPath), toPath(bomPath), toPath(netlistPath));
    if (!result.ok) {
        reportFailure(result.error);
        return 2;
    }
    out(QStringLiteral("phase3-test: loaded %1 components from ").arg(qulonglong(result.components)) + sidecarPath);
    out(QStringLiteral("phase3-test: BOM written to ") + bomPath);
    if (!netlistPath.isEmpty())
        out(QStringLiteral("phase3-test: netlist scaffold written to ") + netlistPath);
    return 0;
}

} // namespace

int runPhase3Test(const QString& sidecarPath, const QString& bomPath, const QString& netlistPath,
                  const QString& imagePath, const QString& debugDir)
{
    // Without an image the debug folder is not used.
    if (!imagePath.isEmpty())
        return runWithImage(sidecarPath, bomPath, netlistPath, imagePath, debugDir);
    return runWithoutImage(sidecarPath, bomPath, netlistPath);
}
