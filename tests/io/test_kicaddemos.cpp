// Real KiCad data: every demo schematic installed by Debian's kicad-demos reads, and for demos
// with a board the reader's nets agree with the board's pad nets.
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "helpers_kicad.h"
#include "io/kicadschexporter.h"
#include "io/kicadschimporter.h"
#include "symbols/symbollibrary.h"

namespace {

// Runs the importer and exporter over the demo projects and compares the results with figures
// taken by separate helpers, which parse the schematic and board files themselves. Each test skips
// when the demo folder is not found, and gives each file a fresh library and project so that
// nothing carries over between demos. The first two tests stop at the import; the other two go on
// to export into a temporary folder and read the written file back. Pins are matched by reference
// and pin number throughout. The sheet count taken here gives 0 for a file without a root node,
// and decides which outcome the first test expects.
int sheetCount(const QString& path)
{
    const SNode file = parseKicadFile(path);
    const SNode* root = file.child(0);
    return root ? int(root->findAll("sheet").size()) : 0;
}

} // namespace

TEST(KicadDemos, EveryDemoSchematicReads)
{
    const QString demos = kicadDemosFolder();
    if (demos.isEmpty())
        GTEST_SKIP() << "KiCad demos not installed (/usr/share/kicad/demos)";
    QDirIterator it(demos, {"*.kicad_sch"}, QDir::Files, QDirIterator::Subdirectories);
    int read = 0;
    while (it.hasNext()) {
        const QString path = it.next();
        SymbolLibrary library;
        Project project;
        QString message;
        // Counted from the parsed file and not by the importer, so the numbers expected in its
        // messages have a source of their own.
        const int sheets = sheetCount(path);
        const bool ok = KicadSchImporter::importSchematic(path, &project, &message, &library);
        // All three conditions are needed: a file that imports empty but has no sheet symbols goes
        // on to the assertion below and fails there, since nothing explains why it is empty.
        if (sheets > 0 && project.components.isEmpty() && project.nets.isEmpty()) {
            // A root holding nothing but sheet symbols has nothing to import, and says where it is.
            EXPECT_FALSE(ok) << path.toStdString();
            EXPECT_TRUE(message.startsWith(path +
                                           QStringLiteral(": no components or nets found on the root sheet; "
                                                          "its content is in %1 hierarchical sub-sheet(s)")
                                               .arg(sheets)))
                << message.toStdString();
            // Such a root does not count towards the minimum at the end, which is about schematics
            // that gave content.
            continue;
        }
        ASSERT_TRUE(ok) << path.toStdString() << ": " << message.toStdString();
        ++read;
        if (sheets > 0) {
            // The skipped sub-sheets, each by the file it draws.
            const QString first = message.section(QLatin1Char('\n'), 0, 0);
            EXPECT_TRUE(first.startsWith(QStringLiteral("Imported root sheet only; skipped %1 hierarchical "
                                                        "sub-sheet(s) (whole-hierarchy import not yet supported): ")
                                             .arg(sheets)))
                << path.toStdString() << ": " << message.toStdString();
            const SNode file = parseKicadFile(path);
            for (const SNode* sheet : file.child(0)->findAll("sheet")) {
                for (const SNode* prop : sheet->findAll("property")) {
                    const QString name = prop->child(1)->text;
                    // The demos may spell this property with or without the space, so both count
                    // as the file name. Child 0 of a property is its head, child 1 the name and
                    // child 2 the value.
                    if (name == QLatin1String("Sheetfile") || name == QLatin1String("Sheet file")) {
                        // The parentheses make the match exact: without them "a.kicad_sch" would
                        // also be found inside "ba.kicad_sch".
                        EXPECT_TRUE(first.contains(QLatin1Char('(') + prop->child(2)->text + QLatin1Char(')')))
                            << first.toStdString();
                    }
                }
            }
        }
        int pins = 0;
        for (const Component& c : project.components) {
            pins += c.pins.size();
            // Every placed symbol finds its embedded copy.
            EXPECT_NE(library.find(c.symbolRef), nullptr) << path.toStdString() << " " << c.refdes.toStdString();
        }
        EXPECT_GT(pins, 0) << path.toStdString();
        // A pin the units of a part share (a gate package's supply pins) is listed once in its net;
        // a reference that two parts repeat (a sheet read without its root) names two pins.
        QSet<QString> repeated;
        QSet<QPair<QString, int>> units;
        for (const Component& c : project.components) {
            // Units A and B of one U1 give the keys (U1, 1) and (U1, 2), so U1 stays checked; a
            // second (U1, 1) can only be another part with the same reference. The whole project
            // is gone through before any net is looked at, because a net's entries carry no unit
            // to tell the two cases apart.
            if (units.contains({c.refdes, c.unit}))
                repeated.insert(c.refdes);
            units.insert({c.refdes, c.unit});
        }
        for (const Net& net : project.nets) {
            QSet<QPair<QString, QString>> listed;
            for (const auto& entry : net.pins) {
                // With two parts called R1, both may rightly put R1 pin 1 on the same net, so a
                // repeat proves nothing for such references.
                if (repeated.contains(entry.first))
                    continue;
                EXPECT_FALSE(listed.contains(entry))
                    << path.toStdString() << ": " << net.name.toStdString() << " lists " << entry.first.toStdString()
                    << "." << entry.second.toStdString() << " again";
                listed.insert(entry);
            }
        }
    }
    // Keeps the test from passing on a folder where the search finds few files or none.
    EXPECT_GE(read, 20);
}

// Compares how pins are grouped, not what the nets are called: a partition is the set of pin
// groups, so a net may have different names on the two sides and still agree.
TEST(KicadDemos, NetsAgreeWithTheBoard)
{
    const QString demos = kicadDemosFolder();
    if (demos.isEmpty())
        GTEST_SKIP() << "KiCad demos not installed (/usr/share/kicad/demos)";
    const struct
    {
        const char* schematic;
        const char* board;
    } cases[] = {
        {"ecc83/ecc83-pp.kicad_sch", "ecc83/ecc83-pp.kicad_pcb"},
        {"ecc83/ecc83-pp_v2.kicad_sch", "ecc83/ecc83-pp_v2.kicad_pcb"},
        {"stickhub/StickHub.kicad_sch", "stickhub/StickHub.kicad_pcb"},
        {"test_xil_95108/carte_test.kicad_sch", "test_xil_95108/carte_test.kicad_pcb"},
        {"interf_u/interf_u.kicad_sch", "interf_u/interf_u.kicad_pcb"},
        {"sonde xilinx/sonde xilinx.kicad_sch", "sonde xilinx/sonde xilinx.kicad_pcb"},
    };
    for (const auto& c : cases) {
        const QString sch = QDir(demos).filePath(QString::fromUtf8(c.schematic));
        const QString pcb = QDir(demos).filePath(QString::fromUtf8(c.board));
        // Demo sets differ between installations, so a missing pair is passed over and does not
        // fail the test.
        if (!QFileInfo::exists(sch) || !QFileInfo::exists(pcb))
            continue;
        SymbolLibrary library;
        Project project;
        QString message;
        ASSERT_TRUE(KicadSchImporter::importSchematic(sch, &project, &message, &library)) << message.toStdString();
        QString error;
        const QMap<QString, QString> pads = pcbPadNets(pcb, &error);
        ASSERT_FALSE(pads.isEmpty()) << error.toStdString();

        const Partition schematic = projectPartition(project);
        const Partition board = partitionFromNets(pads);
        // Only pins known to both sides can be compared. If the schematic has R1/1 and R1/2 and
        // the board R1/1 and H1/1, just R1/1 is kept.
        QSet<QString> keys = partitionKeys(schematic) & partitionKeys(board);
        // Two empty partitions would be equal, so a fair number of shared pins is required before
        // the comparison means anything.
        ASSERT_GT(keys.size(), 10) << c.schematic;
        // Both sides are cut down to the same keys, so any difference left is a pin grouped
        // otherwise and not a pin that one side lacks.
        const Partition a = restrictPartition(board, keys);
        const Partition b = restrictPartition(schematic, keys);
        EXPECT_EQ(b, a) << c.schematic << partitionDifference(a, b).toStdString();
        // The file partition the round-trip tests judge our own files by agrees too.
        const Partition file = restrictPartition(kicadFilePartition(readKicadFileView(sch)), keys);
        EXPECT_EQ(file, a) << c.schematic << partitionDifference(a, file).toStdString();
    }
}

TEST(KicadDemos, ExportedDemosNameNetsAsTheirBoards)
{
    // Older demos name power nets by the power pin ("+3V3"), not the Value ("+3.3V"); KiCad 8
    // reading the export must still give the board's names.
    const QString demos = kicadDemosFolder();
    if (demos.isEmpty())
        GTEST_SKIP() << "KiCad demos not installed (/usr/share/kicad/demos)";
    int compared = 0;
    for (const char* name : {"ecc83/ecc83-pp", "ecc83/ecc83-pp_v2", "stickhub/StickHub", "test_xil_95108/carte_test",
                             "interf_u/interf_u", "sonde xilinx/sonde xilinx"}) {
        const QString sch = QDir(demos).filePath(QString::fromUtf8(name) + ".kicad_sch");
        const QString pcb = QDir(demos).filePath(QString::fromUtf8(name) + ".kicad_pcb");
        if (!QFileInfo::exists(sch) || !QFileInfo::exists(pcb))
            continue;
        SymbolLibrary library;
        Project project;
        QString message;
        ASSERT_TRUE(KicadSchImporter::importSchematic(sch, &project, &message, &library)) << message.toStdString();
        // Declared inside the loop, so each demo is exported into an empty folder that is removed
        // at the end of the round; the file has to be read back before that.
        QTemporaryDir dir;
        KicadSchExporter exporter;
        exporter.project = &project;
        exporter.library = &library;
        exporter.outDir = dir.path();
        QString error;
        ASSERT_TRUE(exporter.exportTo(&error)) << error.toStdString();
        // The exporter is given no file name here, and its output is found under this one
        // whichever demo was read.
        const KicadFileView view = readKicadFileView(dir.filePath("schematic.kicad_sch"));
        const QMap<QString, QString> written = kicadFileNetNames(view);
        const QSet<QString> filePins = partitionKeys(kicadFilePartition(view));
        const QMap<QString, QString> board = pcbPadNets(pcb, &error);
        ASSERT_FALSE(board.isEmpty()) << error.toStdString();
        QStringList differences;
        for (auto it = board.constBegin(); it != board.constEnd(); ++it) {
            // Nets KiCad names after a pin ("Net-(R1-Pad2)") carry no name of the schematic.
            if (it.value().startsWith(QLatin1String("Net-")) || it.value().startsWith(QLatin1String("<lone>")))
                continue;
            // A board pad without a pin in the exported file has no written name to compare.
            if (!filePins.contains(it.key()))
                continue;
            // Counted before the names are compared and summed over all demos, so the total tells
            // how many pads were really checked.
            ++compared;
            // A pin without a name in the export gives an empty string from value(), so it shows
            // up as a difference and is not passed over.
            if (written.value(it.key()) != it.value())
                differences.append(it.key() + ": " + written.value(it.key()) + " (board " + it.value() + ")");
        }
        // Differences are gathered for the whole demo first, so one failure shows every pad that
        // disagrees.
        EXPECT_TRUE(differences.isEmpty()) << name << "\n" << differences.join('\n').toStdString();
    }
    // The skips above could leave nothing to compare; this minimum makes that a failure.
    EXPECT_GT(compared, 100);
}

// Where a power symbol stands on a part's pin the drawing already joins them: the export adds
// no label there, the file holds the labels the sheet had, and the summary claims no more.
TEST(KicadDemos, ExportAddsNoLabelWherePinsAlreadyTouch)
{
    const QString demos = kicadDemosFolder();
    if (demos.isEmpty())
        GTEST_SKIP() << "KiCad demos not installed (/usr/share/kicad/demos)";
    // Counts local, global and hierarchical labels together, so a label that merely changes its
    // kind leaves the total as it was. The file must have a root node, since child(0) is
    // dereferenced unchecked.
    const auto labelCount = [](const QString& path) {
        int count = 0;
        const SNode file = parseKicadFile(path);
        for (const char* head : {"label", "global_label", "hierarchical_label"})
            count += int(childrenNamed(*file.child(0), head).size());
        return count;
    };
    // No board is needed here: the source schematic itself is the reference.
    for (const char* name : {"pic_programmer/pic_programmer", "pic_programmer/pic_sockets", "ecc83/ecc83-pp",
                             "stickhub/StickHub", "video/modul"}) {
        SCOPED_TRACE(name);
        const QString sch = QDir(demos).filePath(QString::fromUtf8(name) + ".kicad_sch");
        if (!QFileInfo::exists(sch))
            continue;
        SymbolLibrary library;
        Project project;
        QString message;
        ASSERT_TRUE(KicadSchImporter::importSchematic(sch, &project, &message, &library)) << message.toStdString();
        QTemporaryDir dir;
        KicadSchExporter exporter;
        exporter.project = &project;
        exporter.library = &library;
        exporter.outDir = dir.path();
        QString error;
        QString changes;
        ASSERT_TRUE(exporter.exportTo(&error, &changes)) << error.toStdString();
        const QString written = dir.filePath("schematic.kicad_sch");
        // Equality catches a lost label as well as an added one, and does not depend on what the
        // summary says.
        EXPECT_EQ(labelCount(written), labelCount(sch));
        EXPECT_FALSE(changes.contains(QStringLiteral("label(s) added"))) << changes.toStdString();

        // No label on a point where a power pin meets another pin.
        const KicadFileView view = readKicadFileView(written);
        for (const auto& [text, at] : view.labels) {
            int pins = 0;
            bool power = false;
            for (const KicadFilePin& pin : view.pins) {
                // Positions are floating-point numbers, so points are taken as the same when both
                // axes agree within a small tolerance.
                if (std::abs(pin.at.x() - at.x()) < 1e-6 && std::abs(pin.at.y() - at.y()) < 1e-6) {
                    ++pins;
                    // A pin with a global name is one that names its net, as a power symbol's pin
                    // does; one of them at the point is enough.
                    power = power || !pin.globalName.isEmpty();
                }
            }
            // Both conditions count: a label on a lone power pin, or where two ordinary pins meet,
            // is allowed. A power pin on a resistor's pin gives pins = 2 and power = true, and
            // there a label fails.
            EXPECT_FALSE(pins >= 2 && power) << text.toStdString() << " at " << at.x() << ", " << at.y();
        }
    }
}
