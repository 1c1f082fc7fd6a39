// Export, import, export is a fixed point: every installed flat KiCad demo that comes with a
// board goes through the road "--load-test <file> --export-kicad <folder>" takes (the import
// landed in a fresh project, then the KiCad export) three times, each pass reading the file the
// one before wrote. Each written file is read with the tests' own reader of the format and
// judged against the demo's board and the file it was read from.
#include "cli/headlesssession.h"
#include "cli/loaddocument.h"
#include "helpers_kicad.h"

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

bool isPowerReference(const QString& reference)
{
    return reference.startsWith(QLatin1Char('#'));
}

// The partition of the parts' pins (power ports and flags, which KiCad renumbers freely, left
// out; they still join what they join).
Partition partsPartition(const KicadFileView& view)
{
    QSet<QString> keys;
    for (const KicadFilePin& pin : view.pins) {
        if (!isPowerReference(pin.reference))
            keys.insert(pin.reference + QLatin1Char('/') + pin.number);
    }
    return restrictPartition(kicadFilePartition(view), keys);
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
            HeadlessSession headless;
            ASSERT_TRUE(loadHeadlessDocument(headless.session(), read, &error)) << error.toStdString();
            ASSERT_TRUE(headless.session().exportKicad(folder, base, &error)) << error.toStdString();
            read = QDir(folder).filePath(base + QStringLiteral(".kicad_sch"));
            written.append(read);

            const KicadFileView view = readKicadFileView(read);
            // The board's nets, in a file whose every power pin is named as its port's Value.
            const Partition parts = partsPartition(view);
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
    const QString demos = kicadDemosFolder();
    if (demos.isEmpty())
        GTEST_SKIP() << "KiCad demos not installed (/usr/share/kicad/demos)";
    QStringList sheets;
    QDirIterator it(demos, {QStringLiteral("*.kicad_sch")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        sheets.append(it.next());
    sheets.sort();
    ASSERT_FALSE(sheets.isEmpty());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());

    int index = 0;
    for (const QString& sheet : sheets) {
        SCOPED_TRACE(sheet.toStdString());
        const QString base = QFileInfo(sheet).completeBaseName();
        QStringList written;
        QString read = sheet;
        for (int pass = 1; pass <= 2; ++pass) {
            const QString folder = dir.filePath(QStringLiteral("%1-%2").arg(index).arg(pass));
            HeadlessSession headless;
            QString error;
            // A root of sub-sheets alone has nothing of its own to write.
            if (!loadHeadlessDocument(headless.session(), read, &error)) {
                EXPECT_EQ(pass, 1) << error.toStdString();
                break;
            }
            ASSERT_TRUE(headless.session().exportKicad(folder, base, &error)) << error.toStdString();
            read = QDir(folder).filePath(base + QStringLiteral(".kicad_sch"));
            written.append(read);
        }
        ++index;
        if (written.size() < 2)
            continue;
        EXPECT_EQ(kicadFilePartition(readKicadFileView(written.at(0))),
                  kicadFilePartition(readKicadFileView(written.at(1))));
        const QString difference =
            firstLineDifferences(textWithoutUuids(written.at(0)), textWithoutUuids(written.at(1)));
        EXPECT_TRUE(difference.isEmpty()) << difference.toStdString();
    }
}
