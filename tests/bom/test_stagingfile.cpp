/*
 * Checks the CSV written from staged BOM rows, along with two small helpers: the values stored per
 * symbol and the escaping of tool tips. The file tests load a Project into a StagedBom, edit a
 * copy of its rows, pass set, rows and part store to writeStagingFile, then judge the result by
 * importing it again or by splitting its lines. Because the edits live only in the copied rows,
 * whatever differs from the Project in the file must have come from them.
 */
#include <QDir>
#include <QFileInfo>

#include "bom/plaintooltip.h"
#include "bom/stagingfile.h"
#include "helpers_bom.h"
#include "model/bomcsv.h"
#include "model/project.h"
#include "session/importsetwriteback.h"
#include "session/stagedbom.h"
#include "symbols/custompartstore.h"

namespace {

class StagingFileTest : public BomTest
{ };

TEST_F(StagingFileTest, PathIsNamedAfterTheImport)
{
    const QString sidecar = root() + QStringLiteral("/board_files/bom");
    // With no sidecar folder there is nowhere to stage, and the empty path says so.
    EXPECT_TRUE(stagingFilePath(QString(), QStringLiteral("board")).isEmpty());
    EXPECT_EQ(stagingFilePath(sidecar, QStringLiteral(" My Board v2 ")),
              sidecar + QStringLiteral("/My_Board_v2.import_bom.csv"));
    // The folder must exist once a path in it has been handed out, so that a caller can write
    // there directly.
    EXPECT_TRUE(QFileInfo(sidecar).isDir());
    EXPECT_EQ(stagingFilePath(sidecar, QStringLiteral("  ")), sidecar + QStringLiteral("/import.import_bom.csv"));
    // The slash becomes an underscore, so an import name cannot lead out of the sidecar folder.
    EXPECT_EQ(stagingFilePath(sidecar, QStringLiteral("../x")), sidecar + QStringLiteral("/.._x.import_bom.csv"));
}

TEST_F(StagingFileTest, FileHoldsTheStagedRowsAndLeavesTheImportSetAlone)
{
    Project set;
    set.components = {component("resistor", "R1", "10k"), component("capacitor", "C1", "1u")};
    const SymbolLibrary library = libraryOf({"Device:R", "Device:C"});
    StagedBom staging(&library);
    staging.loadRows(&set);
    QList<StagedBomRow> rows = staging.rows();
    // Rows do not follow component order: R1 was added first, yet its row is at index 1, after the
    // capacitor's.
    rows[1].value = QStringLiteral("4k7|25V");
    rows.removeAt(0); // the capacitor

    CustomPartStore store;
    const QString path = root() + QStringLiteral("/board.import_bom.csv");
    QString error;
    ASSERT_TRUE(writeStagingFile(set, rows, &store, path, &error)) << error.toStdString();
    EXPECT_EQ(set.components.size(), 2);
    // The edit to 4k7 reached the file only; the set still holds the value it was loaded with.
    EXPECT_EQ(set.components.at(0).value, QStringLiteral("10k"));

    Project readBack;
    int added = 0;
    ASSERT_TRUE(importBomListCsv(path, readBack, &added, &error)) << error.toStdString();
    EXPECT_EQ(added, 1);
    ASSERT_EQ(readBack.components.size(), 1);
    EXPECT_EQ(readBack.components.first().refdes, QStringLiteral("R1"));
    EXPECT_EQ(readBack.components.first().symbolRef, QStringLiteral("Device:R"));
    // Only the text before the bar comes back as the value: "4k7|25V" is read as "4k7".
    EXPECT_EQ(readBack.components.first().value, QStringLiteral("4k7"));

    // A folder in the way of the file is reported, not written over.
    QDir().mkpath(root() + QStringLiteral("/blocked.csv"));
    EXPECT_FALSE(writeStagingFile(set, rows, &store, root() + QStringLiteral("/blocked.csv"), &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(StagingFileTest, FileKeepsEachRowsMpnLibraryAndFootprint)
{
    // One part with its own MPN, one on a stock symbol without one: the sheet looks both up
    // under keys of their own, not under the staging group key.
    Project set;
    set.components = {component("resistor", "R1", "10k"), component("capacitor", "C1", "1u")};
    set.bomMeta.insert(QStringLiteral("resistor|10k"), BomMeta{});
    // Metadata is keyed by class and value, here "resistor|10k". The footprint must still be found
    // after the row gets an MPN below.
    set.bomMeta[QStringLiteral("resistor|10k")].footprint = QStringLiteral("R_0603");
    set.bomMeta[QStringLiteral("capacitor|1u")].footprint = QStringLiteral("C_0805");
    const SymbolLibrary library = libraryOf({"Device:R", "Device:C"});
    StagedBom staging(&library);
    staging.loadRows(&set);
    QList<StagedBomRow> rows = staging.rows();
    ASSERT_EQ(rows.size(), 2);
    rows[1].mpn = QStringLiteral("RC0603FR-0710KL");
    rows[1].library = QStringLiteral("Passives");
    rows[0].library = QStringLiteral("Device");

    CustomPartStore store;
    const QString path = root() + QStringLiteral("/board.import_bom.csv");
    QString error;
    ASSERT_TRUE(writeStagingFile(set, rows, &store, path, &error)) << error.toStdString();
    const QStringList lines = QString::fromUtf8(readFile(QStringLiteral("board.import_bom.csv"))).split('\n');
    // Finds a part's line by its reference and the comma after it, so "R1" would not match a line
    // for "R10". The plain split works because no field checked here holds a comma.
    const auto line = [&](const QString& ref) {
        for (const QString& l : lines)
            if (l.startsWith(ref + QLatin1Char(',')))
                return l.split(QLatin1Char(','));
        return QStringList();
    };
    const QStringList r1 = line(QStringLiteral("R1"));
    // A missing line gives an empty list, so the size is asserted before at(6) is reached.
    ASSERT_GE(r1.size(), 7) << lines.join('|').toStdString();
    EXPECT_EQ(r1.at(3), QStringLiteral("RC0603FR-0710KL"));
    EXPECT_EQ(r1.at(5), QStringLiteral("Passives"));
    EXPECT_EQ(r1.at(6), QStringLiteral("R_0603"));
    const QStringList c1 = line(QStringLiteral("C1"));
    ASSERT_GE(c1.size(), 7) << lines.join('|').toStdString();
    EXPECT_EQ(c1.at(5), QStringLiteral("Device"));
    EXPECT_EQ(c1.at(6), QStringLiteral("C_0805"));
}

TEST_F(StagingFileTest, StoredValuesByLibId)
{
    CustomPartStore store;
    const struct
    {
        const char* mpn;
        const char* libId;
        const char* value;
    } parts[] = {
        {"A1", " Kelvora:RC0603 ", " 10k "},
        {"B2", "Kelvora:RC0603", "4k7"}, // the later MPN wins
        {"C3", "Device:C", "  "},
        {"D4", "", "1u"},
        {"E5", "Kelvora:LM358", "LM358"},
    };
    for (const auto& p : parts) {
        CustomPart part;
        part.mpn = QString::fromUtf8(p.mpn);
        part.symbolLibId = QString::fromUtf8(p.libId);
        part.value = QString::fromUtf8(p.value);
        store.put(part);
    }
    // Ids and values arrive trimmed, so A1 and B2 share one key and 4k7 replaces 10k. C3 has a
    // blank value and D4 no lib id, so neither gets an entry.
    EXPECT_EQ(storedSymbolValues(store), (SymbolValueMap{{"Kelvora:RC0603", "4k7"}, {"Kelvora:LM358", "LM358"}}));
}

TEST(PlainToolTip, TextThatLooksLikeMarkupShowsAsWritten)
{
    EXPECT_EQ(plainToolTip(QStringLiteral("Device:R\nResistor")), QStringLiteral("Device:R\nResistor"));
    const QString escaped = plainToolTip(QStringLiteral("Kelvora:<b>X1"));
    // Qt may render a tool tip that looks like HTML as rich text, which would swallow the tag.
    // Only the escaped part is checked, leaving open what surrounds it.
    EXPECT_TRUE(escaped.contains(QStringLiteral("&lt;b&gt;X1"))) << escaped.toStdString();
}

} // namespace
