// Export, import, export of an LTspice drawing or a SPICE netlist is a fixed point from the first
// file on: every LTspice drawing and SPICE netlist of the tests goes through the road
// "--load-test <file> --export-kicad <folder>" takes three times, the first pass reading the
// input and each later one the file the pass before wrote. Each written schematic is read with
// the tests' own reader of the format and judged against the nets the LTspice or SPICE reader
// makes of the input, and every pass writes the files the first wrote: the same names, lib ids
// and libraries.
#include "cli/headlesssession.h"
#include "cli/loaddocument.h"
#include "cli/projectreport.h"
#include "helpers_executable.h"
#include "helpers_kicad.h"
#include "io/ltspiceascimporter.h"
#include "io/ltspicefile.h"
#include "io/spicenetimporter.h"
#include "symbols/custompartstore.h"
#include "symbols/libraryworkspace.h"
#include "testsettings.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The tests' LTspice drawings (`suffixes` "*.asc") or SPICE netlists ("*.net", "*.cir", "*.sp"), in
// any letter case.
QStringList ltspiceInputs(const QStringList& suffixes)
{
    QStringList found;
    for (const char* folder : {"/tests/io/data/spice", "/tests/io/data/spice/beside", "/tests/cli/data/golden/inputs",
                               "/tests/fuzz/corpus/ltspice", "/tests/fuzz/corpus/spice"}) {
        QDirIterator it(QStringLiteral(KELVORA_SOURCE_DIR) + QLatin1String(folder), suffixes, QDir::Files);
        while (it.hasNext())
            found.append(it.next());
    }
    found.sort();
    return found;
}

QStringList ltspiceDrawings()
{
    return ltspiceInputs({QStringLiteral("*.asc")});
}

QStringList spiceNetlists()
{
    return ltspiceInputs({QStringLiteral("*.net"), QStringLiteral("*.cir"), QStringLiteral("*.sp")});
}

// Wires of the file that lie on one line and share more than a point: a wire drawn twice.
QStringList overlappingWires(const KicadFileView& view)
{
    QStringList found;
    const auto cross = [](const QPointF& a, const QPointF& b) { return a.x() * b.y() - a.y() * b.x(); };
    for (qsizetype i = 0; i < view.wires.size(); ++i) {
        const auto& [a, b] = view.wires.at(i);
        const QPointF d = b - a;
        const double length2 = QPointF::dotProduct(d, d);
        for (qsizetype j = i + 1; j < view.wires.size() && length2 > 0; ++j) {
            const auto& [c, e] = view.wires.at(j);
            if (std::abs(cross(d, c - a)) > 1e-6 || std::abs(cross(d, e - a)) > 1e-6)
                continue;
            // Where the other wire's ends lie along this one, 0 at a and 1 at b.
            const double t0 = QPointF::dotProduct(c - a, d) / length2;
            const double t1 = QPointF::dotProduct(e - a, d) / length2;
            if (std::min(1.0, std::max(t0, t1)) - std::max(0.0, std::min(t0, t1)) > 1e-9)
                found.append(QStringLiteral("(%1, %2)-(%3, %4) and (%5, %6)-(%7, %8)")
                                 .arg(a.x())
                                 .arg(a.y())
                                 .arg(b.x())
                                 .arg(b.y())
                                 .arg(c.x())
                                 .arg(c.y())
                                 .arg(e.x())
                                 .arg(e.y()));
        }
    }
    return found;
}

// Where the passes read and write (see below).
enum class Machines {
    OnePerPass,          // every pass on an empty configuration folder
    FirstPassesShareOne, // the first pass of every drawing on one folder, the later ones on empty ones
    PassesShareOne,      // the three passes of a drawing on one folder, empty before the first
};

// Each written file of `folder` by name, its UUIDs left out.
QMap<QString, QString> writtenFiles(const QString& folder)
{
    QMap<QString, QString> files;
    for (const QString& name : QDir(folder).entryList(QDir::Files))
        files.insert(name, textWithoutUuids(QDir(folder).filePath(name)));
    return files;
}

// Three passes of each drawing.
void roundTrips(const QStringList& drawings, Machines machinesUsed)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString machineWithHistory = dir.filePath(QStringLiteral("history"));
    int machines = 0;

    for (const QString& drawing : drawings) {
        const QString base = QFileInfo(drawing).completeBaseName();
        SCOPED_TRACE(QFileInfo(drawing).fileName().toStdString());
        // The nets as the LTspice or SPICE reader makes them, by "reference/pin"; parts without a
        // name have no key of their own.
        Project read;
        QString error;
        QStringList symbolNames;
        // The symbols made for the input's parts are named after their kinds: LTspice's symbols
        // of a drawing, a netlist's subcircuits, models and elements.
        QSet<QString> drawnSymbols;
        if (ltspiceFileKind(drawing) == LtspiceFileKind::Netlist) {
            ASSERT_TRUE(importLtspiceNet(drawing, &read, &error)) << error.toStdString();
            for (const Component& c : std::as_const(read.components))
                symbolNames.append(spiceKindName(c.refdes, c.value));
        } else {
            ASSERT_TRUE(importLtspiceAsc(drawing, &read, &error, nullptr, &symbolNames)) << error.toStdString();
        }
        for (const QString& name : std::as_const(symbolNames))
            drawnSymbols.insert(QStringLiteral("kelvora_generic:") +
                                ltspiceSymbolBaseName(name).replace(QLatin1Char(' '), '_'));
        QMap<QString, QString> readNets;
        for (const Component& c : std::as_const(read.components)) {
            for (const ComponentPin& pin : c.pins) {
                if (!c.refdes.isEmpty())
                    readNets.insert(c.refdes + QLatin1Char('/') + pin.number, pin.net);
            }
        }
        const Partition drawn = partitionFromNets(readNets);

        QList<QMap<QString, QString>> written;
        QString path = drawing;
        const QString machineOfDrawing = dir.filePath(QStringLiteral("machine-%1").arg(++machines));
        for (int pass = 1; pass <= 3; ++pass) {
            SCOPED_TRACE("pass " + std::to_string(pass));
            // By the input's whole name: a drawing and its netlist share a base name ("amp").
            const QString folder = dir.filePath(QFileInfo(drawing).fileName() + QStringLiteral("-%1").arg(pass));
            switch (machinesUsed) {
            case Machines::OnePerPass:
                isolateUserSettings(dir.filePath(QStringLiteral("machine-%1").arg(++machines)));
                break;
            case Machines::FirstPassesShareOne:
                isolateUserSettings(pass == 1 ? machineWithHistory
                                              : dir.filePath(QStringLiteral("machine-%1").arg(++machines)));
                break;
            case Machines::PassesShareOne:
                isolateUserSettings(machineOfDrawing);
                break;
            }
            HeadlessSession headless;
            ASSERT_TRUE(loadHeadlessDocument(headless.session(), path, &error)) << error.toStdString();
            ASSERT_TRUE(headless.session().exportKicad(folder, base, &error)) << error.toStdString();
            path = QDir(folder).filePath(base + QStringLiteral(".kicad_sch"));
            written.append(writtenFiles(folder));

            // Every pin the drawing has is in the file, on the net LTspice puts it on, under the
            // name of its flag.
            const KicadFileView view = readKicadFileView(path);
            const Partition file = restrictPartition(kicadFilePartition(view), partitionKeys(drawn));
            EXPECT_EQ(file, drawn) << partitionDifference(drawn, file).toStdString();
            const QMap<QString, QString> names = kicadFileNetNames(view);
            QStringList renamed;
            for (auto it = readNets.constBegin(); it != readNets.constEnd(); ++it) {
                if (it.value().startsWith(QLatin1String("N$")))
                    continue;
                // KiCad names a net of a root sheet's label "/<label>"; a node that KiCad's SPICE
                // export named after such a net ("/in") is that net.
                const QString expected = it.value().startsWith(QLatin1Char('/'))
                    ? it.value()
                    : QLatin1Char('/') + QString(it.value()).replace('/', "{slash}");
                if (names.value(it.key()) != expected)
                    renamed.append(it.key() + QStringLiteral(": ") + names.value(it.key()) + QStringLiteral(" (") +
                                   it.value() + QLatin1Char(')'));
            }
            EXPECT_TRUE(renamed.isEmpty()) << renamed.join(QStringLiteral("; ")).toStdString();
            // A symbol of that name drawn otherwise by an earlier drawing is numbered after it.
            // None is the program's generic IC: a part gets no pins the drawing does not have.
            // None is in the user's library: a symbol named after a part's value ("12", "5")
            // would be taken for a part of that number.
            static const QRegularExpression numbered(QStringLiteral("_[0-9]+$"));
            for (QString libId : std::as_const(view.libIds)) {
                EXPECT_FALSE(libId.startsWith(QLatin1String("kelvora:"))) << libId.toStdString();
                // A symbol made from a part's pins names a kind of part, never a stored part.
                if (libId.startsWith(QLatin1String("kelvora_generic:"))) {
                    EXPECT_FALSE(
                        headless.session().libraries().partStore().contains(libId.section(QLatin1Char(':'), 1)))
                        << libId.toStdString();
                }
                if (libId.startsWith(QLatin1String("kelvora_generic:")) && !drawnSymbols.contains(libId)) {
                    EXPECT_TRUE(drawnSymbols.contains(libId.remove(numbered))) << libId.toStdString();
                }
            }
            // Every wire is written once.
            EXPECT_EQ(overlappingWires(view), QStringList());
        }
        ASSERT_EQ(written.size(), 3);
        for (int pass = 1; pass < 3; ++pass) {
            // The same files: a library renamed on a later pass ("kelvora" read back as
            // "kelvora_imported") is a file of another name and other lib ids in the schematic.
            EXPECT_EQ(written.at(pass).keys(), written.at(0).keys()) << "pass " << pass + 1;
            for (auto it = written.at(0).constBegin(); it != written.at(0).constEnd(); ++it) {
                const QString difference = firstLineDifferences(it.value(), written.at(pass).value(it.key()));
                EXPECT_TRUE(difference.isEmpty()) << "pass " << pass + 1 << ", " << it.key().toStdString() << ":\n"
                                                  << difference.toStdString();
            }
        }
    }
}

// The wires a drawing has, read from its text here: its WIRE lines between two points, and its
// jumpers, which LTspice draws as a wire between their pins.
int drawnWires(const QString& drawing)
{
    QFile file(drawing);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray bytes = file.readAll();
    // LTspice writes UTF-16 without a byte-order mark: every second byte of its text is zero.
    const bool utf16 = bytes.size() >= 2 && bytes.at(0) != 0 && bytes.at(1) == 0;
    QStringDecoder decode(
        QStringConverter::encodingForData(bytes).value_or(utf16 ? QStringConverter::Utf16LE : QStringConverter::Utf8));
    const QString text = decode(bytes);
    static const QRegularExpression lineEnd(QStringLiteral("\\r\\n|\\r|\\n"));
    static const QRegularExpression space(QStringLiteral("\\s+"));
    static const QRegularExpression separator(QStringLiteral("[\\\\/]"));
    int wires = 0;
    for (const QString& line : text.split(lineEnd)) {
        const QStringList tokens = line.split(space, Qt::SkipEmptyParts);
        if (tokens.size() >= 5 && tokens.at(0).compare(QLatin1String("WIRE"), Qt::CaseInsensitive) == 0 &&
            (tokens.at(1) != tokens.at(3) || tokens.at(2) != tokens.at(4)))
            ++wires;
        if (tokens.size() >= 2 && tokens.at(0).compare(QLatin1String("SYMBOL"), Qt::CaseInsensitive) == 0 &&
            tokens.at(1).split(separator).last().compare(QLatin1String("jumper"), Qt::CaseInsensitive) == 0)
            ++wires;
    }
    return wires;
}

// The counts a headless mode prints, "components nets pins segments", from its two forms.
QString printedCounts(const QString& out)
{
    static const QRegularExpression line(QStringLiteral("components=(\\d+) nets=(\\d+) pins=(\\d+) segments=(\\d+)"));
    static const QRegularExpression block(
        QStringLiteral("components : (\\d+)\\n\\s*nets *: (\\d+)\\n\\s*pins *: (\\d+)\\n\\s*segments *: (\\d+)"));
    for (const QRegularExpression* form : {&line, &block}) {
        if (const QRegularExpressionMatch m = form->match(out); m.hasMatch())
            return QStringList{m.captured(1), m.captured(2), m.captured(3), m.captured(4)}.join(QLatin1Char(' '));
    }
    return QString();
}

} // namespace

// Every pass reads and writes on a machine of its own: an empty configuration folder, or for the
// first pass one that holds the symbols made for every input before (whose names the input's
// own then number on, "opamp_2"); and the passes of an input on one machine, which holds what
// the passes before made. The files written must read back as themselves from what they hold.
// Among the drawings: parts drawn by symbol files beside the drawing (a MOSFET of its own name,
// LTspice's four-pin MOSFETs, whose KiCad symbol has three pins). Among the netlists: sources
// whose values are numbers, four-node MOSFETs and transistors, subcircuits with parameters and
// one subcircuit name on two pin counts.
TEST(LtspiceRoundTrip, EveryDrawingAndNetlistGivesOneFileFromTheFirstPassOnOnAnyMachine)
{
    const QStringList drawings = ltspiceDrawings();
    ASSERT_GE(drawings.size(), 10);
    const QStringList netlists = spiceNetlists();
    ASSERT_GE(netlists.size(), 6);
    for (const auto& [machines, what] :
         {std::pair{Machines::OnePerPass, "every pass on a new machine"},
          std::pair{Machines::FirstPassesShareOne, "first passes on one machine"},
          std::pair{Machines::PassesShareOne, "the passes of a drawing on one machine"}}) {
        SCOPED_TRACE(what);
        roundTrips(drawings + netlists, machines);
    }
}

// A drawing lands with every wire it has, on every road: the sheet the import road makes holds
// one segment per wire of the file, and --import-ltspice prints the counts --load-test prints for
// the same file. Among the drawings, a transistor whose KiCad symbol, fitted, dragged the wire on
// its emitter along the collector's net: the landing took that wire out, and the two modes
// counted 18 and 17 segments.
TEST(LtspiceRoundTrip, EveryWireOfTheDrawingLandsAndEveryModeCountsIt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    int machines = 0;
    for (const QString& drawing : ltspiceDrawings()) {
        SCOPED_TRACE(QFileInfo(drawing).fileName().toStdString());
        isolateUserSettings(dir.filePath(QStringLiteral("machine-%1").arg(++machines)));
        HeadlessSession headless;
        QString error;
        ASSERT_TRUE(loadHeadlessDocument(headless.session(), drawing, &error)) << error.toStdString();
        EXPECT_EQ(segmentCount(*headless.session().project()), drawnWires(drawing));
    }

    const QString exe = clitest::installPrivateCopy(dir.filePath(QStringLiteral("exe")));
    ASSERT_FALSE(exe.isEmpty());
    const QString source = QStringLiteral(KELVORA_SOURCE_DIR "/tests/io/data/spice/");
    for (const char* name : {"common_emitter.asc", "jumper.asc", "beside/mosfets.asc"}) {
        SCOPED_TRACE(name);
        const QString drawing = source + QLatin1String(name);
        QStringList counts;
        for (const QStringList& args :
             {QStringList{"--import-ltspice", drawing}, QStringList{"--load-test", drawing}}) {
            const clitest::ProcessRun r =
                clitest::runHeadless(exe, args, dir.filePath(QStringLiteral("home-%1").arg(++machines)), dir.path());
            EXPECT_EQ(r.status, 0) << r.err.toStdString();
            counts.append(printedCounts(r.out));
        }
        EXPECT_FALSE(counts.first().isEmpty());
        EXPECT_EQ(counts.first(), counts.last());
        EXPECT_TRUE(counts.first().endsWith(QLatin1Char(' ') + QString::number(drawnWires(drawing))))
            << counts.first().toStdString();
    }
}
