// Export, import, export is a fixed point: every installed flat KiCad demo that comes with a
// board goes through the road "--load-test <file> --export-kicad <folder>" takes (the import
// landed in a fresh project, then the KiCad export) three times, each pass on a machine of its
// own (an empty configuration folder) reading the file the one before wrote. Each written file is read with the tests' own reader of the format and
// judged against the demo's board and the file it was read from.
#include "cli/headlesssession.h"
#include "cli/loaddocument.h"
#include "helpers_kicad.h"
#include "testsettings.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The demos with a board whose root sheet holds no sub-sheets.
QStringList flatDemosWithBoards(const QString& demos)
{
    QStringList found;
    QDirIterator it(demos, {QStringLiteral("*.kicad_pcb")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo board(it.next());
        const QString sch = board.absoluteDir().filePath(board.completeBaseName() + QStringLiteral(".kicad_sch"));
        if (!QFileInfo::exists(sch))
            continue;
        const SNode file = parseKicadFile(sch);
        const SNode* root = file.child(0);
        if (root && root->findAll("sheet").isEmpty())
            found.append(sch);
    }
    found.sort();
    return found;
}

// "reference: field a -> b" for each part whose Value or Footprint differs between the files.
QStringList changedFields(const KicadFileView& before, const KicadFileView& after)
{
    QHash<QString, const KicadFileSymbol*> byReference;
    for (const KicadFileSymbol& s : after.symbols)
        byReference.insert(s.reference, &s);
    QStringList changed;
    for (const KicadFileSymbol& s : before.symbols) {
        if (isPowerReference(s.reference))
            continue;
        const KicadFileSymbol* other = byReference.value(s.reference);
        if (!other) {
            changed.append(s.reference + QStringLiteral(": missing"));
            continue;
        }
        for (const char* name : {"Value", "Footprint"}) {
            const QString field = QString::fromLatin1(name);
            if (s.fields.value(field) != other->fields.value(field)) {
                changed.append(s.reference + QStringLiteral(": ") + field + QStringLiteral(" ") +
                               s.fields.value(field) + QStringLiteral(" -> ") + other->fields.value(field));
            }
        }
    }
    return changed;
}

// The parts' pins joined as KiCad joins them, each keyed by its symbol's place among the file's
// parts ("p<n>/<pin>"): a sheet whose references repeat or are not annotated yet is compared by
// its parts, not by what their references say. Power ports and flags still join what they join.
Partition partsPartitionByPlace(const KicadFileView& view)
{
    QHash<int, int> ordinal;
    for (int i = 0; i < view.symbols.size(); ++i) {
        if (!isPowerReference(view.symbols.at(i).reference))
            ordinal.insert(i, int(ordinal.size()));
    }
    QMap<QString, QString> netOf;
    const Partition bySymbol = kicadFilePartitionBySymbol(view);
    for (int g = 0; g < bySymbol.size(); ++g) {
        for (const QString& key : bySymbol.at(g)) {
            const int slash = int(key.indexOf(QLatin1Char('/')));
            const int symbol = key.mid(1, slash - 1).toInt();
            if (ordinal.contains(symbol))
                netOf.insert(QStringLiteral("p%1").arg(ordinal.value(symbol)) + key.mid(slash), QString::number(g));
        }
    }
    return partitionFromNets(netOf);
}

} // namespace

TEST(KicadDemoRoundTrip, ThreePassesOfEveryFlatDemoGiveOneFile)
{
    const QString demos = kicadDemosFolder();
    if (demos.isEmpty())
        GTEST_SKIP() << "KiCad demos not installed (/usr/share/kicad/demos)";
    const QStringList schematics = flatDemosWithBoards(demos);
    ASSERT_FALSE(schematics.isEmpty());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());

    for (const QString& demo : schematics) {
        const QString base = QFileInfo(demo).completeBaseName();
        SCOPED_TRACE(base.toStdString());
        const KicadFileView original = readKicadFileView(demo);
        QString error;
        const QMap<QString, QString> padNets =
            pcbPadNets(QFileInfo(demo).absoluteDir().filePath(base + QStringLiteral(".kicad_pcb")), &error);
        ASSERT_FALSE(padNets.isEmpty()) << error.toStdString();
        const Partition board = partitionFromNets(padNets);

        QStringList written;
        QString read = demo;
        for (int pass = 1; pass <= 3; ++pass) {
            SCOPED_TRACE("pass " + std::to_string(pass));
            const QString folder = dir.filePath(base + QStringLiteral("-%1").arg(pass));
            // Each pass on another machine: everything it needs is in the file it reads.
            FreshConfigFolder machine;
            HeadlessSession headless;
            ASSERT_TRUE(loadHeadlessDocument(headless.session(), read, &error)) << error.toStdString();
            ASSERT_TRUE(headless.session().exportKicad(folder, base, &error)) << error.toStdString();
            read = QDir(folder).filePath(base + QStringLiteral(".kicad_sch"));
            written.append(read);

            const KicadFileView view = readKicadFileView(read);
            // The board's nets, in a file whose every power pin is named as its port's Value.
            const Partition parts = kicadPartsPartition(view);
            const QSet<QString> shared = partitionKeys(parts) & partitionKeys(board);
            EXPECT_FALSE(shared.isEmpty());
            EXPECT_EQ(restrictPartition(parts, shared), restrictPartition(board, shared))
                << partitionDifference(restrictPartition(board, shared), restrictPartition(parts, shared))
                       .toStdString();
            QStringList misnamed;
            for (const KicadFilePin& pin : view.pins) {
                if (!pin.powerPinName.isEmpty() && pin.powerPinName != pin.globalName)
                    misnamed.append(pin.reference + ": pin " + pin.powerPinName + ", Value " + pin.globalName);
            }
            EXPECT_TRUE(misnamed.isEmpty()) << misnamed.join(QStringLiteral("; ")).toStdString();
            // Named board nets keep their names: no rail renamed or merged into another.
            const QMap<QString, QString> names = kicadFileNetNames(view);
            QStringList renamed;
            for (auto it = padNets.constBegin(); it != padNets.constEnd(); ++it) {
                if (!shared.contains(it.key()) || it.value().startsWith(QLatin1String("Net-")) ||
                    it.value().startsWith(QLatin1String("<lone>")))
                    continue;
                if (names.value(it.key()) != it.value())
                    renamed.append(it.key() + ": " + names.value(it.key()) + " (board " + it.value() + ")");
            }
            EXPECT_TRUE(renamed.isEmpty()) << renamed.join(QStringLiteral("; ")).toStdString();
            // Every part keeps the value and footprint the demo gives it.
            const QStringList changed = changedFields(original, view);
            EXPECT_TRUE(changed.isEmpty()) << changed.join(QStringLiteral("; ")).toStdString();
        }
        // Our own file read and written again is the same file: no part moved, no reference
        // renumbered, no field or label shifted.
        ASSERT_EQ(written.size(), 3);
        for (int pass = 1; pass < 3; ++pass) {
            const QString difference =
                firstLineDifferences(textWithoutUuids(written.at(pass - 1)), textWithoutUuids(written.at(pass)));
            EXPECT_TRUE(difference.isEmpty()) << "pass " << pass + 1 << ":\n" << difference.toStdString();
        }
    }
}

// Every schematic file among the demos, sub-sheets and hierarchical roots too (each read as a
// sheet of its own): the file the program writes, read and written again, is the same file with
// the same nets, also where nets are drawn by labels alone.
TEST(KicadDemoRoundTrip, EveryDemoSheetWrittenAgainIsTheSameFile)
{
    const QStringList sheets = kicadDemoSheets();
    if (sheets.isEmpty())
        GTEST_SKIP() << "KiCad demos not installed (/usr/share/kicad/demos)";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());

    int index = 0;
    for (const QString& sheet : sheets) {
        SCOPED_TRACE(sheet.toStdString());
        const QString base = QFileInfo(sheet).completeBaseName();
        QStringList written;
        QString read = sheet;
        QString firstNotes; // what the first export said of its paper
        for (int pass = 1; pass <= 2; ++pass) {
            const QString folder = dir.filePath(QStringLiteral("%1-%2").arg(index).arg(pass));
            FreshConfigFolder machine;
            HeadlessSession headless;
            QString error;
            // A root of sub-sheets alone has nothing of its own to write.
            if (!loadHeadlessDocument(headless.session(), read, &error)) {
                EXPECT_EQ(pass, 1) << error.toStdString();
                break;
            }
            QString notes;
            ASSERT_TRUE(headless.session().exportKicad(folder, base, &error, &notes)) << error.toStdString();
            if (pass == 1)
                firstNotes = notes;
            read = QDir(folder).filePath(base + QStringLiteral(".kicad_sch"));
            written.append(read);
        }
        ++index;
        if (written.size() < 2)
            continue;
        // The sheet's own circuit, part for part, also where its references repeat (a sub-sheet
        // read without the root that tells its instances apart); every part on the paper the file
        // names, with the footprint and MPN the source gave it.
        // Sheets with buses too: KiCad joins a bus member's wires by the member's labels alone (a
        // wire at a bus entry without one joins nothing), which the reader follows.
        const KicadFileView source = readKicadFileView(sheet);
        const KicadFileView first = readKicadFileView(written.at(0));
        EXPECT_EQ(partsPartitionByPlace(first), partsPartitionByPlace(source))
            << partitionDifference(partsPartitionByPlace(source), partsPartitionByPlace(first)).toStdString();
        // No wire end left hanging that the source had ending at a label or anything else.
        EXPECT_LE(danglingWireEnds(first), danglingWireEnds(source));
        const QRectF paper(QPointF(0, 0), kicadPaperSizeMm(first.paper));
        QList<const KicadFileSymbol*> sourceParts;
        QList<const KicadFileSymbol*> writtenParts;
        for (const KicadFileSymbol& s : source.symbols) {
            if (!isPowerReference(s.reference))
                sourceParts.append(&s);
        }
        // A drawing no page of the project holds (an A3 portrait sheet) lies partly off its paper,
        // which the export says.
        const bool saidOff = firstNotes.startsWith(QStringLiteral("Parts lie outside the %1 paper").arg(first.paper));
        for (const KicadFileSymbol& s : first.symbols) {
            EXPECT_TRUE(saidOff || paper.contains(s.at))
                << s.reference.toStdString() << " off the " << first.paper.toStdString();
            if (!isPowerReference(s.reference))
                writtenParts.append(&s);
        }
        ASSERT_EQ(writtenParts.size(), sourceParts.size());
        for (int i = 0; i < sourceParts.size(); ++i) {
            for (const char* name : {"Footprint", "MPN"}) {
                const QString field = QString::fromLatin1(name);
                EXPECT_EQ(writtenParts.at(i)->fields.value(field).trimmed(),
                          sourceParts.at(i)->fields.value(field).trimmed())
                    << sourceParts.at(i)->reference.toStdString() << " " << name;
            }
        }
        EXPECT_EQ(kicadFilePartition(first), kicadFilePartition(readKicadFileView(written.at(1))));
        const QString difference =
            firstLineDifferences(textWithoutUuids(written.at(0)), textWithoutUuids(written.at(1)));
        EXPECT_TRUE(difference.isEmpty()) << difference.toStdString();
    }
}
