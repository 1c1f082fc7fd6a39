// The grid and pin drift measurements, called as the command line calls them.
#include "helpers_editscript.h"

#include "cli/measuregriddriftmode.h"
#include "cli/measurepindriftmode.h"
#include "model/gridsnap.h"
#include "model/netlistload.h"
#include "session/projectarchive.h"
#include "session/projectsession.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>

#include <gtest/gtest.h>

using namespace edittest;

namespace {

// Three parts on the 1.25 mm grid, whose multiples are exact in binary: with a grid such as
// 1.27 mm, 17 x 12.7 differs from 215.9 in the last bit and counts as off the grid.
Project onGridDocument()
{
    // The lengths are in px at 10 px per mm, so the 1.25 mm grid has a step of 12.5 px. Positions
    // fall on whole steps: 250 is 20 steps, 212.5 is 17 and 287.5 is 23.
    Project doc = sampleDocument();
    for (int i = 0; i < doc.components.size(); ++i) {
        Component& c = doc.components[i];
        c.xy = QPointF(250.0 * (i + 1), 250.0);
        for (int k = 0; k < c.pins.size(); ++k) {
            // The first pin goes 37.5 px (3 steps) to one side of the part and any later pin to
            // the same point on the other side, so this layout suits parts with two pins.
            c.pins[k].wireXy = QPointF(c.xy.x(), k == 0 ? 212.5 : 287.5);
            // The mm position has to agree with the wire point, because the audit counts the two
            // separately. 212.5 px becomes 21.25 mm, which is 17 steps of 1.25 mm.
            c.pins[k].x = c.pins[k].wireXy.x() / 10.0;
            c.pins[k].y = c.pins[k].wireXy.y() / 10.0;
        }
    }
    // The wires are replaced because the parts have moved. Net 0 starts on the first part's pin at
    // (250, 212.5), and net 1 joins the second pins of the first two parts through y = 325, which
    // is 26 steps.
    doc.nets[0].segments = {{QPointF(250, 212.5), QPointF(250, 175)}};
    doc.nets[1].segments = {{QPointF(250, 287.5), QPointF(250, 325), QPointF(500, 325)},
                            {QPointF(500, 287.5), QPointF(500, 325)}};
    TextAnnotation note;
    note.x = 100.0;
    note.y = 100.0;
    note.text = QStringLiteral("divider");
    doc.textAnnotations.append(note);
    return doc;
}

// One point of each kind moved off the grid: R1's position, pin 1's position (mm) and wire
// point, the end of MID's first wire and the text's position.
Project offGridDocument()
{
    Project doc = onGridDocument();
    // Each edit shifts one coordinate by its own amount, so a delta in the report points to one
    // edit: 3 px, 0.1 mm, 2.5 px, 4 px and 1.5 px. Each shift is less than half a step (6.25 px or
    // 0.625 mm), so the nearest grid point is still the original one.
    doc.components[0].xy = QPointF(253.0, 250.0);
    doc.components[0].pins[0].x = 25.1;
    doc.components[0].pins[0].wireXy = QPointF(250.0, 210.0);
    // Only the end of the first wire moves to 504. The second wire of the same net also ends at
    // (500, 325) and stays there, so this adds one off-grid vertex and not two.
    doc.nets[1].segments[0][2] = QPointF(504.0, 325.0);
    doc.textAnnotations[0].x = 101.5;
    return doc;
}

// Stores the grid under the key that the measurement reads. A QSettings built without arguments
// finds its storage through the application's organisation and name, so the tests construct their
// IsolatedApp before calling this.
void useGrid(double mm)
{
    QSettings().setValue(QStringLiteral("ui/grid_mm"), mm);
}

// Saves the document in the test's own folder and returns the path even when saving failed. The
// check is an EXPECT because gtest's ASSERT macros can only be used in functions that return void,
// so after a failed save the caller goes on.
QString write(const IsolatedApp& app, const Project& doc, const QString& name)
{
    QString error;
    const QString path = app.path(name);
    EXPECT_TRUE(doc.saveNetlistJson(path, QString(), &error)) << error.toStdString();
    return path;
}

using clitest::ProcessRun;

// The real executable, copied beside the configuration copy, with settings under `home`.
ProcessRun runKelvora(const IsolatedApp& app, const QStringList& args)
{
    // Each call installs into the same folder and uses the same home, so a settings file written
    // between two calls is there for the second one.
    const QString exe = clitest::installPrivateCopy(app.path(""));
    EXPECT_FALSE(exe.isEmpty());
    return clitest::runHeadless(exe, args, app.path("home"), app.path(""));
}

} // namespace

// One saved document goes through several runs of the executable. The order matters: the first run
// has to see no grid setting, so the configuration file is written only after it.
TEST(DriftExecutable, ModesRunThroughTheCommandLineWithTheUsersGrid)
{
    IsolatedApp app;
    const QString path = write(app, offGridDocument(), "off.netlist.json");

    // Without a setting the grid is 1.27 mm; snapping still leaves nothing off the grid.
    ProcessRun r = runKelvora(app, {"--measure-grid-drift", path});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith("measure-grid-drift: " + path + "\n  grid_mm:           1.27\n"))
        << r.out.toStdString();
    // Only a total of zero is ruled out here. The document is laid out for a 12.5 px step, so on
    // 12.7 px many more points than the five edited ones are off: 250 / 12.7 is about 19.7 steps.
    EXPECT_FALSE(r.out.contains("    TOTAL off-grid coords:         0\n")) << r.out.toStdString();
    EXPECT_TRUE(r.out.endsWith("  AFTER snapAll: total off-grid coords: 0\n")) << r.out.toStdString();

    // The mode reads the settings of the application it runs as.
    QDir().mkpath(app.path("home/Tavimet Systems"));
    QFile conf(app.path("home/Tavimet Systems/kelvora.conf"));
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
    // A section and a key in this format form the name ui/grid_mm, the same one that useGrid sets
    // for the runs inside the test process.
    conf.write("[ui]\ngrid_mm=1.25\n");
    // Closing flushes the text to disk. Without it the child process could start while the setting
    // is still in this process's buffer.
    conf.close();
    r = runKelvora(app, {"--measure-grid-drift", path});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("  grid_step_px:      12.5\n"));
    // On the 1.25 mm grid only the five edits of offGridDocument are left to count, and snapping
    // moves exactly those five values.
    EXPECT_TRUE(r.out.contains("    TOTAL off-grid coords:         5\n"
                               "  snapAll moved values: 5\n"
                               "  AFTER snapAll: total off-grid coords: 0\n"))
        << r.out.toStdString();

    // Only the start of the report is checked here, to show that the flag reaches its mode. The
    // PinDrift tests below check the counts.
    r = runKelvora(app, {"--measure-pin-drift", path});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith("measure-pin-drift: " + path + "\n  bound components measured: "))
        << r.out.toStdString();

    for (const char* mode : {"--measure-grid-drift", "--measure-pin-drift"}) {
        SCOPED_TRACE(mode);
        r = runKelvora(app, {QString::fromUtf8(mode), app.path("missing.netlist.json")});
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        // Dropping the two leading dashes turns the flag into the prefix of the mode's messages,
        // so --measure-grid-drift has to report as "measure-grid-drift: load failed: ".
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(mode).mid(2) + ": load failed: ")) << r.err.toStdString();
    }
}

// Calls the mode inside the test process and compares the whole report, so a change to a label, a
// column or the order of the lines fails here.
TEST(GridDrift, ReportsAndFixesAnOffGridDocument)
{
    IsolatedApp app;
    useGrid(1.25);
    const QString path = write(app, offGridDocument(), "off.netlist.json");
    const Captured run = captureOutput([&] { return runMeasureGridDrift(path); });
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    // The maxima are the shifts made in offGridDocument: 253 against 250 gives 3 px, 25.1 against
    // 25 gives 0.1 mm and 504 against 500 gives 4 px. The pin position is measured in mm against
    // 1.25, the other rows in px against 12.5.
    const QString expected = QStringLiteral("measure-grid-drift: %1\n"
                                            "  grid_mm:           1.25\n"
                                            "  grid_step_px:      12.5\n"
                                            "  components:        3\n"
                                            "  nets:              3\n"
                                            "  BEFORE snapAll:\n"
                                            "    component.pos off-grid:        1 (max delta 3 px)\n"
                                            "    pin.pos (mm) off-grid:         1 (max delta 0.1 mm)\n"
                                            "    pin.wire_xy (px) off-grid:     1 (max delta 2.5 px)\n"
                                            "    wire vertex off-grid:          1 (max delta 4 px)\n"
                                            "    net label off-grid:            0 (max delta 0 px)\n"
                                            "    text annotation off-grid:      1 (max delta 1.5 px)\n"
                                            "    TOTAL off-grid coords:         5\n"
                                            "  snapAll moved values: 5\n"
                                            "  AFTER snapAll: total off-grid coords: 0\n");
    EXPECT_EQ(run.out, expected.arg(path)) << run.out.toStdString();

    // The measurement writes nothing back.
    Project again;
    QString error;
    ASSERT_TRUE(loadNetlistJson(path, again, &error));
    // The file is loaded afresh and audited with the px step first and the mm step second. Five
    // points still off the grid show that the snapping worked on a copy in memory, and also that
    // loadNetlistJson itself does not snap.
    EXPECT_EQ(auditGridAlignment(again, 12.5, 1.25).totalOffGrid(), 5);
}

TEST(GridDrift, OnGridDocumentsReportNothing)
{
    IsolatedApp app;
    useGrid(1.25);
    const QString onGrid = write(app, onGridDocument(), "on.netlist.json");
    // On its own grid the document has to give zero in all three places: before snapping, as moved
    // values and after snapping. This catches an audit or a snap that treats exact multiples as
    // off the grid.
    Captured run = captureOutput([&] { return runMeasureGridDrift(onGrid); });
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.out.contains("    TOTAL off-grid coords:         0\n"
                                 "  snapAll moved values: 0\n"
                                 "  AFTER snapAll: total off-grid coords: 0\n"))
        << run.out.toStdString();

    // Unset, the grid is 1.27 mm.
    QSettings().remove(QStringLiteral("ui/grid_mm"));
    run = captureOutput([&] { return runMeasureGridDrift(onGrid); });
    // Only the grid lines are compared, since a document laid out for 12.5 px steps is no longer
    // on the grid at 12.7 px.
    EXPECT_TRUE(run.out.contains("  grid_mm:           1.27\n  grid_step_px:      12.7\n"));
    EXPECT_EQ(run.status, 0);
}

// A grid setting no load would use (none, or past the grids the program offers) is measured as
// loading snaps: on 1.27 mm, moving what a load moves.
TEST(GridDrift, MeasuresAgainstTheGridALoadUses)
{
    IsolatedApp app;
    const QString path = write(app, offGridDocument(), "off.netlist.json");
    // Zero and a negative value stand for no grid, 100 and 0.05 lie outside the offered range, and
    // 1.27 is the default given explicitly. All five have to lead to the same grid in the report.
    for (const double setting : {0.0, -1.0, 100.0, 0.05, 1.27}) {
        SCOPED_TRACE(setting);
        useGrid(setting);
        Project loaded;
        QString error;
        ASSERT_TRUE(loadNetlistJson(path, loaded, &error)) << error.toStdString();
        // Snapping a second copy of the file the way a session does gives the reference count, so
        // the test needs no fixed number and follows any change in what a load moves.
        const int loadMoves = ProjectSession::snapToGrid(&loaded, 0.0);
        // With nothing to move, the comparison below would only match zero against zero and prove
        // nothing.
        ASSERT_GT(loadMoves, 0);
        const Captured run = captureOutput([&] { return runMeasureGridDrift(path); });
        EXPECT_EQ(run.status, 0) << run.err.toStdString();
        EXPECT_TRUE(run.out.contains("  grid_mm:           1.27\n  grid_step_px:      12.7\n"))
            << run.out.toStdString();
        EXPECT_TRUE(run.out.contains(QStringLiteral("  snapAll moved values: %1\n").arg(loadMoves)))
            << run.out.toStdString();
        EXPECT_FALSE(run.out.contains(QStringLiteral("max delta 250 px"))) << run.out.toStdString();
    }
}

TEST(GridDrift, ReadsProjectArchivesAndReportsLoadFailures)
{
    IsolatedApp app;
    useGrid(1.25);
    Project doc = offGridDocument();
    ProjectArchive archive;
    // The archive holds a pointer to the document, so doc has to stay alive and in place until
    // save has returned.
    archive.project = &doc;
    archive.path = app.path("doc.scprj");
    QString error;
    ASSERT_TRUE(archive.save(&error)) << error.toStdString();
    Captured run = captureOutput([&] { return runMeasureGridDrift(archive.path); });
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    // The archive has to carry all five shifted points unchanged. Coordinates snapped or rounded
    // while saving or loading would lower this total.
    EXPECT_TRUE(run.out.contains("    TOTAL off-grid coords:         5\n")) << run.out.toStdString();

    // A missing netlist and a missing archive have to fail alike: status 2, nothing on stdout and
    // a single prefixed line on stderr.
    for (const QString& name : {QStringLiteral("missing.netlist.json"), QStringLiteral("missing.scprj")}) {
        run = captureOutput([&] { return runMeasureGridDrift(app.path(name)); });
        EXPECT_EQ(run.status, 2);
        EXPECT_TRUE(run.out.isEmpty());
        EXPECT_EQ(linesStartingWith(run.err, "measure-grid-drift:").size(), 1);
        EXPECT_TRUE(run.err.startsWith("measure-grid-drift: load failed: ")) << run.err.toStdString();
    }
}

// A two-unit symbol whose units both have pins "1" and "2", unit 2's lying 2.54 mm higher.
const char* kDualUnitLibrary = R"((kicad_symbol_lib (version 20211014) (generator kelvora_test)
  (symbol "DUAL" (in_bom yes) (on_board yes)
    (property "Reference" "U" (id 0) (at 0 5.08 0) (effects (font (size 1.27 1.27))))
    (property "Value" "DUAL" (id 1) (at 0 -5.08 0) (effects (font (size 1.27 1.27))))
    (symbol "DUAL_1_1"
      (rectangle (start -2.54 -2.54) (end 2.54 5.08) (stroke (width 0.254) (type default)) (fill (type none)))
      (pin passive line (at -5.08 0 0) (length 2.54)
        (name "A" (effects (font (size 1.27 1.27)))) (number "1" (effects (font (size 1.27 1.27)))))
      (pin passive line (at 5.08 0 180) (length 2.54)
        (name "B" (effects (font (size 1.27 1.27)))) (number "2" (effects (font (size 1.27 1.27))))))
    (symbol "DUAL_2_1"
      (pin passive line (at -5.08 2.54 0) (length 2.54)
        (name "A" (effects (font (size 1.27 1.27)))) (number "1" (effects (font (size 1.27 1.27)))))
      (pin passive line (at 5.08 2.54 180) (length 2.54)
        (name "B" (effects (font (size 1.27 1.27)))) (number "2" (effects (font (size 1.27 1.27))))))))
)";

TEST(PinDrift, PlaceholdersGiveNoSamples)
{
    IsolatedApp app;
    Project doc = sampleDocument();
    // These parts get their symbols through their class, so an unknown class turns all three into
    // placeholders.
    for (Component& c : doc.components)
        c.cls = QStringLiteral("no-such-class");
    const QString path = write(app, doc, "doc.netlist.json");
    const Captured run = captureOutput([&] { return runMeasurePinDrift(path); });
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    // With no samples at all, the median and the maximum still have to print as 0, so an empty
    // sample list needs its own handling before a middle element is picked.
    EXPECT_EQ(run.out,
              QStringLiteral("measure-pin-drift: %1\n"
                             "  bound components measured: 0\n"
                             "  placeholder components:    3\n"
                             "  pin samples (new):         0\n"
                             "  pin samples (old):         0\n"
                             "  missing-pin lookups:       0\n"
                             "  BEFORE (mm-anchor only):   median=0  max=0\n"
                             "  AFTER  (snap-to-wire_xy):  median=0  max=0\n")
                  .arg(path));
    EXPECT_TRUE(linesStartingWith(run.err, "measure-pin-drift:").isEmpty());
}

TEST(PinDrift, FittedPinsSitOnTheirWirePointsAndOldSymbolsAreCompared)
{
    IsolatedApp app;
    Project doc = sampleDocument();
    // Drawn as a diode, while the class's own symbol would be a resistor's.
    doc.components[1].symbolRef = QStringLiteral("Device:D");
    const QString path = write(app, doc, "doc.netlist.json");
    const Captured run = captureOutput([&] { return runMeasurePinDrift(path); });
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    // Three parts with two pins each give 6 samples for the new symbols and 6 for the old ones. No
    // missing lookups means that pins 1 and 2 were found in the diode as well as in the class's
    // symbol.
    EXPECT_TRUE(run.out.contains("  bound components measured: 3\n"
                                 "  placeholder components:    0\n"
                                 "  pin samples (new):         6\n"
                                 "  pin samples (old):         6\n"
                                 "  missing-pin lookups:       0\n"))
        << run.out.toStdString();
    EXPECT_TRUE(run.out.endsWith("  AFTER  (snap-to-wire_xy):  median=0  max=0\n"));
    // The drift before fitting must not be zero. Otherwise the zero after fitting would hold even
    // if the fitting did nothing.
    EXPECT_FALSE(run.out.contains("  BEFORE (mm-anchor only):   median=0  max=0\n"));
    EXPECT_TRUE(linesStartingWith(run.err, "measure-pin-drift:").isEmpty());
}

// A second unit is fitted to its own pins, where the canvas draws them: no drift, no warning.
// (Fitted to unit 1's pins, it drifted 25.4 units and the mode warned about it.)
TEST(PinDrift, SecondUnitIsFittedWhereItIsDrawn)
{
    IsolatedApp app;
    // The library has to be on disk before the mode runs. Its file name supplies the nickname, so
    // the symbol DUAL in Test.kicad_sym is addressed as Test:DUAL.
    QFile lib(app.path("app/config/symbols/Test.kicad_sym"));
    ASSERT_TRUE(lib.open(QIODevice::WriteOnly));
    lib.write(kDualUnitLibrary);
    lib.close();
    Project doc = sampleDocument();
    Component& u = doc.components[2];
    u.refdes = QStringLiteral("U1");
    // The unknown class rules out a symbol chosen by class, so this part can be bound only through
    // its symbolRef.
    u.cls = QStringLiteral("no-such-class");
    u.symbolRef = QStringLiteral("Test:DUAL");
    // Unit 2 selects the pins at y = 2.54 mm in the library and not those at 0. Mixing up the
    // units shows as 2.54 mm, or 25.4 px, of drift.
    u.unit = 2;
    const QString path = write(app, doc, "doc.netlist.json");
    const Captured run = captureOutput([&] { return runMeasurePinDrift(path); });
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.out.endsWith("  AFTER  (snap-to-wire_xy):  median=0  max=0\n")) << run.out.toStdString();
    // Six samples prove that U1 was bound and measured. As a placeholder it would leave only the
    // other two parts with 4 samples, and the zero drift above would say nothing about unit 2.
    EXPECT_TRUE(run.out.contains("  pin samples (new):         6\n"));
    EXPECT_TRUE(linesStartingWith(run.err, "measure-pin-drift:").isEmpty());
}

TEST(PinDrift, LoadFailureIsReported)
{
    IsolatedApp app;
    const Captured run = captureOutput([&] { return runMeasurePinDrift(app.path("nope.json")); });
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(run.out.isEmpty());
    // Exactly one prefixed line is wanted, so a failed load must not go on to print drift warnings
    // as well.
    EXPECT_EQ(linesStartingWith(run.err, "measure-pin-drift:").size(), 1);
    EXPECT_TRUE(run.err.contains("measure-pin-drift: load failed: ")) << run.err.toStdString();
}
