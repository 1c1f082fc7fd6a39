// Footprint texts KiCad can find on a board, and the one line that names those it cannot.
#include "model/bomcsv.h"
#include "model/bomheaderreader.h"
#include "model/footprintnames.h"
#include "model/partkeys.h"
#include "model/project.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(FootprintNames, OnlyLibraryAndNameIsAKicadFootprint)
{
    const struct
    {
        const char* text;
        bool id;
    } cases[] = {
        {"Resistor_SMD:R_0805_2012Metric", true},
        {" LED_THT:LED_D5.0mm ", true},
        {"footprints:40tex-Ell600", true},
        {"0805", false},
        {"SOT-23", false},
        {"R_0805_2012Metric", false}, // a footprint's name without its library
        {":R_0805", false},
        {"Resistor_SMD:", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isKicadFootprintId(QString::fromUtf8(c.text)), c.id) << c.text;
}

TEST(FootprintNames, TheNoteNamesEachPackageWithItsParts)
{
    using Uses = QList<std::pair<QString, QString>>;
    EXPECT_TRUE(nonKicadFootprintsNote({}).isEmpty());
    EXPECT_TRUE(nonKicadFootprintsNote(Uses{{"Resistor_SMD:R_0805_2012Metric", "R1"}, {"", "J1"}}).isEmpty());

    const Uses uses = {{"0805", "R1"}, {"Resistor_SMD:R_0805_2012Metric", "R2"},
                       {"0805", "R3"}, {"SOT-23", "Q1"},
                       {"0805", "C1"}, {"0805", "C2"},
                       {"0805", "C3"}, {"0805", "C3"}}; // a unit of a part already named
    EXPECT_EQ(nonKicadFootprintsNote(uses),
              QStringLiteral("Footprints that are no KiCad footprint names (library:footprint) are written as they "
                             "were given, so KiCad will not find them on a board: \"0805\" (R1, R3, C1, C2 and 1 "
                             "more); \"SOT-23\" (Q1). Choose KiCad footprints in the properties panel."));
}

// A BOM whose footprints are packages says so when it is read; the texts stay as they were.
TEST(FootprintNames, ABomOfPackagesSaysSoWhenRead)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bom.csv"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("Designator,Comment,Footprint,LCSC Part #\n"
               "\"R1,R2\",10k,0805,C17414\n"
               "C1,100nF,Capacitor_SMD:C_0805_2012Metric,C49678\n"
               "U1,NE555,SOIC-8,C7593\n");
    file.close();
    Project p;
    QStringList notes;
    ASSERT_TRUE(importBomListCsv(path, p, nullptr, nullptr, &notes));
    ASSERT_EQ(p.components.size(), 4);
    EXPECT_EQ(importEntryOf(p, p.components.at(0)).footprint, QStringLiteral("0805"));
    // Beside the note on the packages, the one on the column it carries as the parts' fields.
    ASSERT_EQ(notes.size(), 2);
    EXPECT_TRUE(notes.first().contains(QStringLiteral("\"0805\" (R1, R2); \"SOIC-8\" (U1).")))
        << notes.first().toStdString();
    EXPECT_EQ(notes.last(), QStringLiteral("Columns carried as each part's fields: LCSC Part #."));
}

} // namespace
