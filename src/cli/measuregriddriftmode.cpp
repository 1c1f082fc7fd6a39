/*
 * Measures how far a document's coordinates lie from the snap grid, before and after snapping. The
 * document is loaded into a local project by a loader chosen from its suffix, audited, snapped in
 * memory and audited again. The two audits must use the same steps as the snap, or the second
 * would count values that the snap had placed correctly. Coordinates left off the grid turn into a
 * warning and status 3.
 */
#include "cli/measuregriddriftmode.h"
#include "cli/modeoutput.h"
#include "io/ltspicefile.h"
#include "io/schematicformat.h"

#include "model/gridsnap.h"
#include "model/netlistload.h"
#include "model/project.h"
#include "session/idestate.h"
#include "session/projectarchive.h"
#include "session/projectsession.h"

#include <QByteArray>
#include <QFileInfo>
#include <QTextStream>

#include <cstdio>

namespace {

// A real number as a text stream writes it by default (six significant digits).
QString real(double value)
{
    // With six significant digits, 1.23456789 is written as 1.23457.
    QString out;
    QTextStream(&out) << value;
    return out;
}

// Returns false when the load fails. An LTspice file's warning is written from here, so it comes
// out before the report; a suffix that is neither a project's nor LTspice's is read as netlist
// JSON.
bool loadDocument(const QString& path, Project& project, QString* error)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("scprj")) {
        IdeState ide; // the view state is not needed here
        return ProjectArchive::open(path, &project, &ide, error);
    }
    if (ltspiceFileKind(path) != LtspiceFileKind::None) {
        QString warning;
        if (!schematicReaderFor(path)->read(path, project, nullptr, error, &warning))
            return false;
        writeModeWarning(warning);
        return true;
    }
    // The reason is collected in a local string and copied only on failure, so a null error is
    // accepted on this branch.
    QString loadError;
    const bool loaded = loadNetlistJson(path, project, &loadError);
    if (!loaded && error)
        *error = loadError;
    return loaded;
}

// Pin positions are audited in millimetres and the other rows in scene units, so the deltas of
// different rows cannot be compared without a factor of ten.
void writeAudit(const GridAudit& a)
{
    const auto line = [](const char* label, int count, double delta, const char* unit) {
        writeModeLine(stdout,
                      QLatin1String(label) + QString::number(count) + QStringLiteral(" (max delta ") + real(delta) +
                          QLatin1Char(' ') + QLatin1String(unit) + QLatin1Char(')'));
    };
    line("    component.pos off-grid:        ", a.componentPosOffGrid, a.componentPosMaxDelta, "px");
    line("    pin.pos (mm) off-grid:         ", a.pinPosOffGrid, a.pinPosMaxDelta, "mm");
    line("    pin.wire_xy (px) off-grid:     ", a.pinWireOffGrid, a.pinWireMaxDelta, "px");
    line("    wire vertex off-grid:          ", a.wireVertexOffGrid, a.wireVertexMaxDelta, "px");
    line("    net label off-grid:            ", a.labelOffGrid, a.labelMaxDelta, "px");
    line("    text annotation off-grid:      ", a.textAnnotationOffGrid, a.textAnnotationMaxDelta, "px");
    writeModeLine(stdout, QStringLiteral("    TOTAL off-grid coords:         %1").arg(a.totalOffGrid()));
}

} // namespace

int runMeasureGridDrift(const QString& path)
{
    Project project;
    QString error;
    if (!loadDocument(path, project, &error)) {
        writeModeLine(stderr, QStringLiteral("measure-grid-drift: load failed: ") + error);
        return 2;
    }
    // The grid a load would snap to: a setting outside the grids the program offers is not used.
    const double gridMm = ProjectSession::loadingGridMm();
    // Both steps are kept because the project holds coordinates in both units: a grid of 1.27 mm
    // is a step of 12.7 scene units.
    const double gridPx = gridMm * 10.0; // scene units are tenths of a millimetre

    writeModeLine(stdout, QStringLiteral("measure-grid-drift: ") + path);
    writeModeLine(stdout, QStringLiteral("  grid_mm:           ") + real(gridMm));
    writeModeLine(stdout, QStringLiteral("  grid_step_px:      ") + real(gridPx));
    writeModeLine(stdout, QStringLiteral("  components:        %1").arg(project.components.size()));
    writeModeLine(stdout, QStringLiteral("  nets:              %1").arg(project.nets.size()));
    writeModeLine(stdout, QStringLiteral("  BEFORE snapAll:"));
    // This audit has to come before snapAll, which changes the project in place; afterwards the
    // original deltas are gone.
    writeAudit(auditGridAlignment(project, gridPx, gridMm));

    const int moved = project.snapAll(gridPx, gridMm);
    // The count comes from a fresh audit and not from the number of moved values, which says
    // nothing about what is still off the grid.
    const int left = auditGridAlignment(project, gridPx, gridMm).totalOffGrid();
    writeModeLine(stdout, QStringLiteral("  snapAll moved values: %1").arg(moved));
    writeModeLine(stdout, QStringLiteral("  AFTER snapAll: total off-grid coords: %1").arg(left));
    if (left != 0) {
        writeModeLine(stderr, QStringLiteral("measure-grid-drift: WARN snapAll left %1 off-grid coords").arg(left));
        return 3;
    }
    return 0;
}
