/*
 * Exports a hand-built project to a sheet BOM CSV, compares the file byte for byte, and reads it
 * back through the BOM list import into an empty project. The same project is exported with and
 * without its part store, because the store decides which MPN a row gets. The second test covers
 * the refusals: a blank path, a path that cannot be opened, and a text over the length limit,
 * which must leave the earlier file as it was.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "model/bomcsv.h"
#include "model/project.h"
#include "symbols/custompartstore.h"
#include "symbols/sheetbomcsv.h"

namespace {

// Position, rotation and mirroring keep their defaults, which is why most expected rows end in
// 0,0,0,0.
Component part(const QString& ref, const QString& cls, const QString& value, const QString& libId,
               const QString& ownMpn = QString())
{
    Component c;
    c.refdes = ref;
    c.cls = cls;
    c.value = value;
    c.symbolRef = libId;
    c.ownMpn = ownMpn;
    return c;
}

// An unreadable file gives empty bytes, so a missing export shows up as a mismatch in the
// comparison.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(SheetBomCsv, RowsMpnColumnAndReimport)
{
    // Declared ahead of the project, which keeps only its address, so the store is destroyed after
    // it.
    CustomPartStore store;
    CustomPart stored;
    // LM358N is the one stored part: U1's own MPN finds an entry here, while U3's NE555 does not
    // and leaves its column empty.
    stored.mpn = QStringLiteral("LM358N");
    store.put(stored);

    Project p;
    p.partStore = &store;
    Component r1 = part("R1", "resistor", "10k", "Device:R");
    // Coordinates are written with one decimal and no trailing zero: 1234.56 becomes 1234.6 and
    // -7.04 becomes -7.
    r1.xy = QPointF(1234.56, -7.04);
    r1.rotation = 90;
    r1.mirrored = true;
    Component u1 = part("U1", "ic", "", "kelvora:LM358", "LM358N");
    u1.valueNull = true;
    Component pwr = part("#PWR01", "gnd", "GND", "power:GND");
    // -0.04 rounds to zero and must be written as 0, without a minus sign.
    pwr.xy = QPointF(-0.04, 80);
    p.components = {r1,
                    u1,                                            // stored MPN stands
                    part("U2", "ic", "TL072", "kelvora:TL072"),    // a symbol name alone is no MPN
                    part("U3", "ic", "555", "kelvora:X", "NE555"), // own MPN, no entry: empty
                    pwr,
                    part("  ", "resistor", "1k", ""), // no reference: no row
                    part("R5", "resistor", "4.7k, 1%", "", " ")};
    BomMeta r1Meta;
    // The surrounding spaces must be gone in the file, which shows RC0603FR.
    r1Meta.mpn = QStringLiteral(" RC0603FR ");
    r1Meta.storageLibrary = QStringLiteral("lib");
    r1Meta.footprint = QStringLiteral("R_0603");
    r1Meta.description = QStringLiteral("desc");
    r1Meta.datasheet = QStringLiteral("ds");
    r1Meta.manufacturerId = QStringLiteral("Yageo");
    r1Meta.website = QStringLiteral("web");
    p.bomMeta.insert(QStringLiteral("R-R1"), r1Meta); // per-instance key of a stock symbol
    BomMeta u1Meta;
    // Differs from U1's own MPN on purpose, so the output tells which source won: LM358N with the
    // store, OTHER without it.
    u1Meta.mpn = QStringLiteral("OTHER");
    p.bomMeta.insert(QStringLiteral("LM358N"), u1Meta);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Sheet1.sheet_bom.csv"));
    QString error;
    ASSERT_TRUE(exportSheetBomCsv(p, path, &error)) << error.toStdString();
    // Rows follow the order of the components, and the value holding a comma is quoted. R5's own
    // MPN is a single space and counts as none.
    EXPECT_EQ(readAll(path),
              QByteArray("Reference,Class,Value,MPN,Symbol,Library,Footprint,Description,"
                         "Datasheet,MfgId,Website,X,Y,Rotation,Mirrored\n"
                         "R1,resistor,10k,RC0603FR,Device:R,lib,R_0603,desc,ds,Yageo,web,"
                         "1234.6,-7,90,1\n"
                         "U1,ic,,LM358N,kelvora:LM358,,,,,,,0,0,0,0\n"
                         "U2,ic,TL072,,kelvora:TL072,,,,,,,0,0,0,0\n"
                         "U3,ic,555,,kelvora:X,,,,,,,0,0,0,0\n"
                         "#PWR01,gnd,GND,,power:GND,,,,,,,0,80,0,0\n"
                         "R5,resistor,\"4.7k, 1%\",,,,,,,,,0,0,0,0\n"));

    // Without the store the stored MPN gives way to the BOM entry's.
    p.partStore = nullptr;
    ASSERT_TRUE(exportSheetBomCsv(p, path, &error));
    EXPECT_TRUE(readAll(path).contains("U1,ic,,OTHER,"));

    // The list import recreates every component from the sheet file.
    p.partStore = &store;
    // The export without the store overwrote the file with OTHER, so it is written again before
    // the import.
    ASSERT_TRUE(exportSheetBomCsv(p, path, &error));
    Project back;
    int added = 0;
    ASSERT_TRUE(importBomListCsv(path, back, &added, &error)) << error.toStdString();
    // Seven components went in; the one with a blank reference has no row, which leaves six.
    ASSERT_EQ(added, 6);
    const Component& b1 = back.components.at(0);
    EXPECT_EQ(b1.cls, QStringLiteral("resistor"));
    EXPECT_EQ(b1.value, QStringLiteral("10k"));
    EXPECT_EQ(b1.symbolRef, QStringLiteral("Device:R"));
    // R1 had no MPN of its own. The one from its BOM entry went into the column and comes back as
    // the component's own.
    EXPECT_EQ(b1.ownMpn, QStringLiteral("RC0603FR"));
    // The import can only restore the rounded position, not the original 1234.56, -7.04.
    EXPECT_EQ(b1.xy, QPointF(1234.6, -7));
    EXPECT_EQ(b1.rotation, 90);
    EXPECT_TRUE(b1.mirrored);
    EXPECT_TRUE(b1.userAdded);
    EXPECT_EQ(back.components.at(4).refdes, QStringLiteral("#PWR01"));
    EXPECT_EQ(back.components.at(4).xy, QPointF(0, 80));
    EXPECT_EQ(back.components.at(5).value, QStringLiteral("4.7k, 1%"));
    // R1's entry went out under its per-instance key but returns under class and value.
    EXPECT_EQ(back.bomMeta.value(QStringLiteral("resistor|10k")).footprint, QStringLiteral("R_0603"));
}

TEST(SheetBomCsv, Failures)
{
    Project p;
    QString error;
    EXPECT_FALSE(exportSheetBomCsv(p, QStringLiteral("  "), &error));
    EXPECT_EQ(error, QStringLiteral("Sheet BOM path is empty"));

    QTemporaryDir dir;
    const QString blocked = dir.filePath(QStringLiteral("file"));
    // A regular file stands where the path needs a directory, so the open fails whatever the
    // user's permissions.
    QFile f(blocked);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    const QString path = blocked + QStringLiteral("/x.sheet_bom.csv");
    EXPECT_FALSE(exportSheetBomCsv(p, path, &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Cannot open sheet BOM '%1' for write: ").arg(path)))
        << error.toStdString();
    // A description pasted past the bound of every text is not written, and the old file stays.
    const QString sheetBom = dir.filePath(QStringLiteral("a.sheet_bom.csv"));
    Component r;
    r.refdes = QStringLiteral("R1");
    r.cls = QStringLiteral("resistor");
    r.value = QStringLiteral("10k");
    p.components.append(r);
    ASSERT_TRUE(exportSheetBomCsv(p, sheetBom, &error)) << error.toStdString();
    const qint64 written = QFileInfo(sheetBom).size();
    // One character over the limit of 100000. The key is R1's class and value, the form in which
    // the error message names the entry.
    p.bomMeta[QStringLiteral("resistor|10k")].description = QString(100001, QLatin1Char('d'));
    EXPECT_FALSE(exportSheetBomCsv(p, sheetBom, &error));
    EXPECT_EQ(error,
              QStringLiteral("Cannot write sheet BOM '%1': BOM entry \"resistor|10k\" description: 100001 "
                             "characters long (at most 100000)")
                  .arg(sheetBom));
    EXPECT_EQ(QFileInfo(sheetBom).size(), written);
}
