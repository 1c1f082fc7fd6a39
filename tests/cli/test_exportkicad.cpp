// "--load-test <doc> --export-kicad <folder>" through the real executable: the OK line, both
// files, a schematic that carries the document's parts and nets, and a failing export.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "helpers_executable.h"
#include "helpers_kicad.h"
#include "model/project.h"
#include "symbols/snode.h"

namespace {

using RunResult = clitest::ProcessRun;

// Runs a private copy of the executable, with its home inside the test's folder, so the user's own
// settings stay out of the result. A failed installation is recorded by an EXPECT, since ASSERT
// macros do not compile in a function that returns a value.
RunResult runKelvora(const QStringList& args, const QString& folder)
{
    const QString exe = clitest::installPrivateCopy(folder);
    EXPECT_FALSE(exe.isEmpty());
    return clitest::runHeadless(exe, args, folder + QStringLiteral("/home"), folder);
}

// Compares whole lines, so "export-kicad OK: /a/out" is not found in a line that reads
// "export-kicad OK: /a/out2", which a plain substring search would accept.
bool hasLine(const QString& text, const QString& line)
{
    return text.split(QLatin1Char('\n')).contains(line);
}

// Two resistors on the shipped library joined by one wire, on the 1.27 mm grid.
QString writeDocument(const QString& folder)
{
    Project p;
    for (int i = 0; i < 2; ++i) {
        Component c;
        c.refdes = QStringLiteral("R%1").arg(i + 1);
        c.cls = QStringLiteral("resistor");
        c.value = QStringLiteral("10k");
        c.symbolRef = QStringLiteral("Device:R");
        // The step is 12.7 px, so the parts stand at 20 and 40 steps across and 20 steps down.
        // Points off this grid could be moved on loading and would no longer match the wire.
        c.xy = QPointF(254 + 254 * i, 254);
        for (int k = 0; k < 2; ++k) {
            ComponentPin pin;
            pin.number = QString::number(k + 1);
            // The pins lie 3 steps to either side of the part, at y = 215.9 and y = 292.1. The
            // wire below has to end exactly on the first of these.
            pin.wireXy = c.xy + QPointF(0, k == 0 ? -38.1 : 38.1);
            // Only pin 1 of each part belongs to a net. The net's own pin list below has to name
            // the same pins, because the document stores the connection in both places.
            pin.net = k == 0 ? QStringLiteral("TOP") : QString();
            c.pins.append(pin);
        }
        p.components.append(c);
    }
    Net net;
    net.name = QStringLiteral("TOP");
    net.userNamed = true;
    net.pins = {{QStringLiteral("R1"), QStringLiteral("1")}, {QStringLiteral("R2"), QStringLiteral("1")}};
    // Four points make three straight runs: from R1 pin 1 to y = 177.8, across to x = 508 and back
    // to R2 pin 1. The export test counts these three runs as wires.
    net.segments = {{QPointF(254, 215.9), QPointF(254, 177.8), QPointF(508, 177.8), QPointF(508, 215.9)}};
    p.nets.append(net);
    const QString path = QDir(folder).filePath(QStringLiteral("doc.netlist.json"));
    QString error;
    EXPECT_TRUE(p.saveNetlistJson(path, QString(), &error)) << error.toStdString();
    return path;
}

} // namespace

TEST(ExportKicadMode, WritesBothFilesAndReportsOk)
{
    QTemporaryDir dir;
    const QString doc = writeDocument(dir.path());
    // The folder does not exist yet, so a successful run also shows that the mode creates it.
    const QString out = dir.filePath(QStringLiteral("out"));
    const RunResult r =
        runKelvora({QStringLiteral("--load-test"), doc, QStringLiteral("--export-kicad"), out}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(hasLine(r.out, QStringLiteral("export-kicad OK: ") + out)) << r.out.toStdString();

    // The exported files take the document's name without its last suffix only: doc.netlist.json
    // becomes doc.netlist.kicad_sch.
    const QString sch = QDir(out).filePath(QStringLiteral("doc.netlist.kicad_sch"));
    EXPECT_TRUE(QFileInfo::exists(QDir(out).filePath(QStringLiteral("doc.netlist.kicad_pro"))));
    SNode file;
    QString error;
    ASSERT_TRUE(SNode::parseFile(sch, file, &error)) << error.toStdString();
    // The parsed node is a container for the file's content, and its first child is the top-level
    // kicad_sch list.
    const SNode* root = file.child(0);
    ASSERT_NE(root, nullptr);
    ASSERT_TRUE(root->headIs("kicad_sch"));
    // Two placed parts are expected. The definition they share sits inside lib_symbols and is not
    // part of this count.
    EXPECT_EQ(root->findAll("symbol").size(), 2);
    ASSERT_NE(root->find("lib_symbols"), nullptr);
    // Child 0 of a list is its head word, here "symbol", so child 1 is the lib id.
    EXPECT_EQ(root->find("lib_symbols")->findAll("symbol").value(0)->child(1)->text, QStringLiteral("Device:R"));
    // The file stores each straight run as a wire of its own, so the one four-point segment
    // becomes three.
    EXPECT_EQ(root->findAll("wire").size(), 3);
}

TEST(ExportKicadMode, FailedExportReportsStatusThree)
{
    QTemporaryDir dir;
    const QString doc = writeDocument(dir.path());
    // An ordinary file stands where a parent folder would be needed, so creating blocker/out fails
    // whatever rights the user has. A write-protected folder would not stop a run as root.
    QFile blocker(dir.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString out = dir.filePath(QStringLiteral("blocker/out"));
    const RunResult r =
        runKelvora({QStringLiteral("--load-test"), doc, QStringLiteral("--export-kicad"), out}, dir.path());
    // The document itself loads, so status 3 belongs to the export alone. The message has to name
    // the folder that could not be created.
    EXPECT_EQ(r.status, 3);
    EXPECT_TRUE(hasLine(r.err, QStringLiteral("export-kicad failed: could not create ") + out)) << r.err.toStdString();
    EXPECT_FALSE(r.out.contains(QStringLiteral("export-kicad OK")));
}

// Lib ids of KiCad's standard libraries that the shipped configuration lacks are read from the
// installation: every component binds, and the export embeds every placed lib id.
TEST(ExportKicadMode, InstalledKiCadLibrariesServeMissingNicknames)
{
    const QString system = QStringLiteral("/usr/share/kicad/symbols");
    if (!QFileInfo::exists(system + QStringLiteral("/power.kicad_sym")) ||
        !QFileInfo::exists(system + QStringLiteral("/Connector_Generic.kicad_sym")))
        GTEST_SKIP() << "KiCad's symbol libraries are not installed";
    // The bytes of the installed library are kept from before the runs and compared at the end, to
    // show that loading and exporting only read it.
    const QByteArray powerBefore = [&] {
        QFile f(system + QStringLiteral("/power.kicad_sym"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();

    QTemporaryDir dir;
    // The pin counts have to match the installed symbols: one pin for each power port and four for
    // Conn_01x04.
    const struct
    {
        const char* refdes;
        const char* cls;
        const char* libId;
        int pins;
    } parts[] = {{"#PWR01", "gnd", "power:GND", 1},
                 {"#PWR02", "pwr", "power:+5V", 1},
                 {"#PWR03", "pwr", "power:+3V3", 1},
                 {"J1", "connector", "Connector_Generic:Conn_01x04", 4}};
    Project p;
    int i = 0;
    for (const auto& part : parts) {
        Component c;
        c.refdes = QString::fromLatin1(part.refdes);
        c.cls = QString::fromLatin1(part.cls);
        c.value = c.refdes;
        c.symbolRef = QString::fromLatin1(part.libId);
        // The parts stand in a row 254 px apart, at x = 254, 508, 762 and 1016. The counter
        // advances here, inside the expression.
        c.xy = QPointF(254 + 254 * i++, 508);
        for (int k = 0; k < part.pins; ++k) {
            ComponentPin pin;
            pin.number = QString::number(k + 1);
            // The first pin sits on the part's position and each further one 25.4 px, or two grid
            // steps, below it. No nets are added, since only the binding of symbols matters here.
            pin.wireXy = c.xy + QPointF(0, 25.4 * k);
            c.pins.append(pin);
        }
        p.components.append(c);
    }
    const QString doc = dir.filePath(QStringLiteral("power.netlist.json"));
    QString error;
    ASSERT_TRUE(p.saveNetlistJson(doc, QString(), &error)) << error.toStdString();
    // A run that only loads comes first, so that a library that is not found shows up as a wrong
    // bound count and not as a puzzling gap in the exported file.
    const RunResult loaded = runKelvora({QStringLiteral("--load-test"), doc}, dir.path());
    ASSERT_EQ(loaded.status, 0) << loaded.err.toStdString();
    EXPECT_TRUE(hasLine(loaded.out, QStringLiteral("  bound      : 4 / 4"))) << loaded.out.toStdString();

    const QString out = dir.filePath(QStringLiteral("out"));
    const RunResult r =
        runKelvora({QStringLiteral("--load-test"), doc, QStringLiteral("--export-kicad"), out}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err.toStdString();

    SNode file;
    ASSERT_TRUE(SNode::parseFile(QDir(out).filePath(QStringLiteral("power.netlist.kicad_sch")), file, &error))
        << error.toStdString();
    // The root is tested before it is searched, so a file without content ends at the assertion
    // below and not in a null dereference.
    const SNode* libSymbols = file.child(0) ? file.child(0)->find("lib_symbols") : nullptr;
    ASSERT_NE(libSymbols, nullptr);
    QStringList embedded;
    for (const SNode* symbol : libSymbols->findAll("symbol"))
        embedded.append(symbol->child(1)->text);
    // Each placed lib id has to be among the embedded ones. Their order does not matter, and
    // further symbols would not fail the test.
    for (const auto& part : parts)
        EXPECT_TRUE(embedded.contains(QString::fromLatin1(part.libId))) << part.libId;

    QFile after(system + QStringLiteral("/power.kicad_sym"));
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), powerBefore);
}

// Two ground ports on the one net GND, only one of them wired (to R1 pin 2), and R1 pin 1 on a
// net of its own: the written file joins the three ground pins and names them GND, as the
// document does, and writes no name for the lone pin.
TEST(ExportKicadMode, GroundPortsKeepTheirOneNameInTheFile)
{
    QTemporaryDir dir;
    Project p;
    Component r;
    r.refdes = QStringLiteral("R1");
    r.cls = QStringLiteral("resistor");
    r.value = QStringLiteral("10k");
    r.symbolRef = QStringLiteral("Device:R");
    r.xy = QPointF(254, 254);
    // Pin 1 lands at y = 215.9 on its own net and pin 2 at y = 292.1 on GND, where the ground wire
    // starts.
    for (const auto& [number, dy, net] : {std::tuple{"1", -38.1, "Net-(R1-1)"}, std::tuple{"2", 38.1, "GND"}}) {
        ComponentPin pin;
        pin.number = QString::fromLatin1(number);
        pin.wireXy = r.xy + QPointF(0, dy);
        pin.net = QString::fromLatin1(net);
        r.pins.append(pin);
    }
    p.components.append(r);
    for (const auto& [refdes, x] : {std::pair{"#PWR01", 254.0}, std::pair{"#PWR02", 762.0}}) {
        Component port;
        port.refdes = QString::fromLatin1(refdes);
        port.cls = QStringLiteral("gnd");
        port.value = QStringLiteral("GND");
        port.symbolRef = QStringLiteral("Device:GND");
        port.xy = QPointF(x, 330.2);
        ComponentPin pin;
        pin.number = QStringLiteral("1");
        // A port's only pin sits on the port's position, so a wire ending at (254, 330.2) touches
        // the first port. The second stands at x = 762 with no wire, and only its net name ties it
        // to the others.
        pin.wireXy = port.xy;
        pin.net = QStringLiteral("GND");
        port.pins.append(pin);
        p.components.append(port);
    }
    // This net has one pin and no wire. It is here to check that its generated name does not find
    // its way into the file.
    Net lone;
    lone.name = QStringLiteral("Net-(R1-1)");
    lone.pins = {{QStringLiteral("R1"), QStringLiteral("1")}};
    Net ground;
    ground.name = QStringLiteral("GND");
    ground.pins = {{QStringLiteral("R1"), QStringLiteral("2")},
                   {QStringLiteral("#PWR01"), QStringLiteral("1")},
                   {QStringLiteral("#PWR02"), QStringLiteral("1")}};
    // The single wire covers the 38.1 px from R1 pin 2 to the first port.
    ground.segments = {{QPointF(254, 292.1), QPointF(254, 330.2)}};
    p.nets = {lone, ground};
    const QString doc = dir.filePath(QStringLiteral("ground.netlist.json"));
    QString error;
    ASSERT_TRUE(p.saveNetlistJson(doc, QString(), &error)) << error.toStdString();

    const QString out = dir.filePath(QStringLiteral("out"));
    const RunResult run =
        runKelvora({QStringLiteral("--load-test"), doc, QStringLiteral("--export-kicad"), out}, dir.path());
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    const KicadFileView view = readKicadFileView(QDir(out).filePath(QStringLiteral("ground.netlist.kicad_sch")));
    // First the grouping of the pins in the file is compared with the document's, then the names,
    // because pins can be joined correctly and still carry the wrong name.
    EXPECT_TRUE(fileJoinsAs(view, projectPartition(p)));
    const QMap<QString, QString> names = kicadFileNetNames(view);
    EXPECT_EQ(names.value(QStringLiteral("R1/2")), "GND");
    // Names are looked up by part and pin number. The lone pin must have no entry at all, which is
    // stricter than having an empty name.
    EXPECT_FALSE(names.contains(QStringLiteral("R1/1")));
    // The three are R1 pin 2 and the one pin of each port. A count of two would mean that the
    // unwired port had lost its name.
    EXPECT_EQ(names.values().count(QStringLiteral("GND")), 3);
    EXPECT_TRUE(view.labels.isEmpty()) << "the ports join the net by their name alone";
}
