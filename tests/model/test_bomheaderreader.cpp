/*
 * Checks how a parts list written by another tool becomes components in a Project. Most tests
 * write CSV bytes to bom.csv in a temporary directory, run importBomListCsv on it with a new
 * Project, and compare the resulting components, count, notes or error text. Column matching and
 * placeholder part numbers are tested by direct calls without a file, and the range test also
 * calls expandBomReferences itself. Tables hold the expected parts as short strings, which partsOf
 * builds from a component and its BomMeta. Notes and errors are compared word for word, so a
 * reworded message in the importer has to be changed here too.
 */
#include <gtest/gtest.h>

#include <QSet>
#include <QTemporaryDir>

#include "helpers_files.h"
#include "helpers_qtprint.h"
#include "model/bomcsv.h"
#include "model/bomheaderreader.h"
#include "model/partkeys.h"
#include "model/project.h"

namespace {

// "reference:value:footprint:mpn" of every component, with the part data it will be staged with.
QStringList partsOf(const Project& p)
{
    QStringList out;
    // Keeps the order of p.components, so the comparisons also check that parts follow the order
    // of the rows and of the references within a cell.
    for (const Component& c : p.components) {
        const BomMeta meta = importEntryOf(p, c);
        // An empty field keeps its colon: "R1:::RC0603FR-0710KL" has neither value nor footprint.
        // Colons inside a field are not escaped, so "C1:47uF:Capacitor_THT:CP_Axial:" is a
        // footprint with a colon of its own followed by an empty mpn.
        out << QStringList{c.refdes, c.value, meta.footprint, meta.mpn}.join(QLatin1Char(':'));
    }
    return out;
}

} // namespace

// BOMs of other tools are read by their header's names: columns in any order, extra columns
// ignored, several references per cell, each component with exactly its own row's data.
TEST(BomHeaderReader, ReadsColumnsByTheirNames)
{
    // The range cases fix what counts as a range: "R1-R3", "R5 - R6" with blanks and "R8-9"
    // without a second prefix are written out. A suffix that is no number (SW1-A), a falling range
    // (R9-R2), two prefixes (R1-C3) and a very long span (R1-R5000) each stay one reference,
    // exactly as written.
    const struct Case
    {
        const char* label;
        // Built from a string literal, so the bytes would end at the first NUL; the control
        // character test below passes a length for that reason.
        QByteArray bytes;
        // One entry per reference, not per row: the KiCad case has two rows but three parts,
        // because "C1,C4" gives two that share the row's data.
        QStringList parts;
    } cases[] = {
        {"KiCad 8 BOM export",
         "\"Reference\",\"Value\",\"Datasheet\",\"Footprint\",\"Qty\",\"DNP\"\r\n"
         "\"C1,C4\",\"47uF\",\"~\",\"Capacitor_THT:CP_Axial\",\"2\",\"\"\r\n"
         "\"R1\",\"100K\",\"\",\"Resistor_THT:R_Axial\",\"1\",\"DNP\"\r\n",
         {"C1:47uF:Capacitor_THT:CP_Axial:", "C4:47uF:Capacitor_THT:CP_Axial:", "R1:100K:Resistor_THT:R_Axial:"}},
        {"MPN after Qty, names in another case",
         "reference,VALUE,Footprint,Qty,Manufacturer,MPN\nR1,10k,R_0603,1,Yageo,RC0603FR-0710KL\n",
         {"R1:10k:R_0603:RC0603FR-0710KL"}},
        {"tab-separated with a title row's spaces in the names",
         "Designator\tComment\tFootprint Name\tMfr. Part Number\nU1\tNE555\tSOIC-8\tNE555DR\n",
         {"U1:NE555:SOIC-8:NE555DR"}},
        {"semicolons, plain ranges and blanks between references",
         "Ref;Val;Package\nR1-R3;10k;R_0603\nC1 C2;100n;C_0603\nR5 - R6;1k;R_0402\nR8-9;2k;R_0402\n",
         {"R1:10k:R_0603:", "R2:10k:R_0603:", "R3:10k:R_0603:", "C1:100n:C_0603:", "C2:100n:C_0603:", "R5:1k:R_0402:",
          "R6:1k:R_0402:", "R8:2k:R_0402:", "R9:2k:R_0402:"}},
        {"what is not a plain range stays as written",
         "Reference,Value\nSW1-A,Push\nR9-R2,1k\nR1-C3,x\nR1-R5000,big\n",
         {"SW1-A:Push::", "R9-R2:1k::", "R1-C3:x::", "R1-R5000:big::"}},
        {"placeholder part numbers name no part",
         "Reference,Value,MPN\nH1,MountingHole,N/A\nTP1,TestPoint,N/A\nJ1,Conn,-\nJ2,Conn,tbd\nU1,LM358,LM358DR\n",
         {"H1:MountingHole::", "TP1:TestPoint::", "J1:Conn::", "J2:Conn::", "U1:LM358::LM358DR"}},
        {"rows that share a class and value keep their own data",
         "Reference,Value,Footprint,MPN,Description\n"
         "C1,10u,C_0805,GRM21,first\nC2,10u,C_1206,GRM31,second\nC3,10u,C_0805,GRM21,first\n",
         {"C1:10u:C_0805:GRM21", "C2:10u:C_1206:GRM31", "C3:10u:C_0805:GRM21"}},
        {"a distributor cart names its references \"Reference Designator\"",
         "\"Index\",\"Quantity\",\"Part Number\",\"Manufacturer Part Number\",\"Reference Designator\"\n"
         "\"1\",\"2\",\"311-10.0KHRCT-ND\",\"RC0603FR-0710KL\",\"R1, R2\"\n",
         {"R1:::RC0603FR-0710KL", "R2:::RC0603FR-0710KL"}},
        {"a BOM byte-order mark and quoted commas",
         "\xef\xbb\xbfReference,Value,Footprint\n\"R1, R2\",\"4k7, 1%\",R_0603\n",
         {"R1:4k7, 1%:R_0603:", "R2:4k7, 1%:R_0603:"}},
    };
    QTemporaryDir dir;
    // One path serves the whole test, so each write has to replace what the case before it left
    // there.
    const QString path = dir.filePath(QStringLiteral("bom.csv"));
    for (const Case& tc : cases) {
        // The checks below sit on the same lines for each case, so only the label tells which one
        // failed.
        SCOPED_TRACE(tc.label);
        ASSERT_TRUE(writeFileBytes(path, tc.bytes));
        // A new project per case, since parts left from an earlier case would show up in both
        // comparisons.
        Project p;
        // Starts at a value no import reports, so a count that was never written cannot pass as a
        // result.
        int added = -1;
        QString error;
        ASSERT_TRUE(importBomListCsv(path, p, &added, &error)) << error.toStdString();
        EXPECT_EQ(partsOf(p), tc.parts);
        EXPECT_EQ(added, tc.parts.size());
    }

    // Manufacturer, description, datasheet and a DNP mark reach the part data; KiCad's "~" is
    // an empty field.
    ASSERT_TRUE(writeFileBytes(path,
                               "Qty,Manufacturer,Designators,Description,Datasheet,DNP,Unit Price\n"
                               "1,Murata,C7,\"CAP 100n, X7R\",http://d,DNP,0.10\n2,TI,\"U1,U2\",Op amp,~,,1\n"));
    Project p;
    // The count and the error text are both optional; null is passed for each here.
    ASSERT_TRUE(importBomListCsv(path, p, nullptr, nullptr));
    ASSERT_EQ(p.components.size(), 3);
    const BomMeta c7 = importEntryOf(p, p.components.at(0));
    EXPECT_EQ(c7.manufacturerId, QStringLiteral("Murata"));
    EXPECT_EQ(c7.description, QStringLiteral("CAP 100n, X7R"));
    EXPECT_EQ(c7.datasheet, QStringLiteral("http://d"));
    EXPECT_EQ(c7.notes, QStringLiteral("DNP"));
    // This header has no value column, so the class has to be found from the rest of the row.
    EXPECT_EQ(p.components.at(0).cls, QStringLiteral("capacitor"));
    // Index 2 is U2, the second reference of the "U1,U2" row, whose datasheet is "~" and whose DNP
    // cell is empty.
    EXPECT_TRUE(importEntryOf(p, p.components.at(2)).datasheet.isEmpty());
    EXPECT_TRUE(importEntryOf(p, p.components.at(2)).notes.isEmpty());
}

// Distributors' BOMs keep the references in the buyer's own column, and their other columns
// reach each part as its fields; what is about the order is named as left out.
TEST(BomHeaderReader, DistributorColumnsAreReadCarriedOrNamed)
{
    const struct Case
    {
        const char* label;
        QByteArray bytes;
        QStringList parts;
        // Listed in the order of the columns. Columns that have a place of their own, such as the
        // manufacturer part number, the description or the quantity, do not appear again here.
        QList<PartField> firstFields; // of the first component
        // The carried columns are noted first, then those left out. A note with nothing to list is
        // not given: the "Customer Reference" case has no order columns beyond the quantity, so it
        // expects one note. That case also shows that the reference column is chosen row by row:
        // U1 comes from "Reference Designator" and U7 from "Customer Reference".
        QStringList notes;
    } cases[] = {
        {"DigiKey's BOM, references as \"Customer Reference\"",
         "\"Index\",\"Quantity\",\"Digi-Key Part Number\",\"Manufacturer Part Number\",\"Description\","
         "\"Customer Reference\",\"Alternate Source\",\"Unit Price\",\"Extended Price\"\n"
         "\"1\",\"2\",\"311-10.0KHRCT-ND\",\"RC0603FR-0710KL\",\"RES 10K OHM\",\"R1, R2\",\"ERJ-3EKF1002V\",\"0.10\","
         "\"0.20\"\n"
         "\"2\",\"1\",\"1276-1000-1-ND\",\"CL10B104KB8NNNC\",\"CAP CER 0.1UF\",\"C1\",\"\",\"0.08\",\"0.08\"\n",
         {"R1:::RC0603FR-0710KL", "R2:::RC0603FR-0710KL", "C1:::CL10B104KB8NNNC"},
         {{"Digi-Key Part Number", "311-10.0KHRCT-ND"}, {"Alternate Source", "ERJ-3EKF1002V"}},
         {"Columns carried as each part's fields: Digi-Key Part Number, Alternate Source.",
          "Columns not carried (about the order, not the part): Index, Unit Price, Extended Price."}},
        {"an empty \"Customer Reference\" beside \"Reference Designator\"",
         "Quantity,Part Number,Manufacturer Part Number,Customer Reference,Reference Designator\n"
         "1,296-1395-5-ND,NE555P,,U1\n1,X-ND,LM358P,U7,\n",
         {"U1:::NE555P", "U7:::LM358P"},
         {{"Part Number", "296-1395-5-ND"}},
         {"Columns carried as each part's fields: Part Number."}},
        {"Mouser's cart, \"Cust #\"",
         "Mouser #,Mfr. #,Manufacturer,Cust #,Description,Order Qty.,Price (USD)\n"
         "595-NE555P,NE555P,Texas Instruments,U3,Timers,1,0.50\n",
         {"U3:::NE555P"},
         {{"Mouser #", "595-NE555P"}},
         {"Columns carried as each part's fields: Mouser #.",
          "Columns not carried (about the order, not the part): Order Qty., Price (USD)."}},
        {"Mouser's BOM, \"Customer No\"",
         "Mouser No,Mfr. No,Customer No,Description\n71-CRCW060310K0FKEA,CRCW060310K0FKEA,R9,RES 10K\n",
         {"R9:::CRCW060310K0FKEA"},
         {{"Mouser No", "71-CRCW060310K0FKEA"}},
         {"Columns carried as each part's fields: Mouser No."}},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bom.csv"));
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.label);
        ASSERT_TRUE(writeFileBytes(path, tc.bytes));
        Project p;
        QString error;
        QStringList notes;
        ASSERT_TRUE(importBomListCsv(path, p, nullptr, &error, &notes)) << error.toStdString();
        EXPECT_EQ(partsOf(p), tc.parts);
        // Ends the test before first() is called on an empty list.
        ASSERT_FALSE(p.components.isEmpty());
        EXPECT_EQ(p.components.first().extraFields, tc.firstFields);
        EXPECT_EQ(notes, tc.notes);
    }
}

// The parts made follow the reference cell, while Qty is only compared with it. A header without a
// reference column makes the import fail as a whole.
TEST(BomHeaderReader, QuantitiesAndHeadersItWillNotGuessAt)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bom.csv"));

    // A Qty that disagrees with the references is reported, and the references are what count.
    ASSERT_TRUE(writeFileBytes(path, "Reference,Value,Qty\n\"C1,C2\",100n,3\nR1,10k,1\nR2-R4,1k,3\nJ1,Conn,\n"));
    Project p;
    int added = 0;
    QStringList notes;
    ASSERT_TRUE(importBomListCsv(path, p, &added, nullptr, &notes));
    // Two from "C1,C2", one R1, three from R2-R4 and one J1 make 7.
    EXPECT_EQ(added, 7);
    // Only the first row disagrees. R2-R4 matches its Qty of 3 once written out, and J1's empty
    // Qty is not taken as a number to compare. Rows are counted from 1 after the header.
    EXPECT_EQ(notes, QStringList{QStringLiteral("Row 1 (C1,C2): Qty says 3, but the row lists 2 reference(s).")});

    // A header without a reference column names the columns looked for; nothing is read.
    ASSERT_TRUE(writeFileBytes(path, "Part Number,Qty,Description\nLM358,2,Op amp\n"));
    Project q;
    QString error;
    EXPECT_FALSE(importBomListCsv(path, q, &added, &error));
    // The variable still holds 7 from the import above, so this shows that a failed import sets
    // the count to 0.
    EXPECT_EQ(added, 0);
    EXPECT_TRUE(q.components.isEmpty());
    EXPECT_EQ(error,
              QStringLiteral("The header names no reference column (looked for Reference, Ref, Designator, "
                             "Designators, RefDes, Customer Reference, Cust #, Customer No)."));
}

TEST(BomHeaderReader, ColumnNamesAndPlaceholders)
{
    // Case, outer blanks and underscores do not matter: " MPN " and "REF_DES" are matched like MPN
    // and RefDes. "Part Number" at index 0 is also a part-number name, but a weaker one.
    const BomColumns c = bomColumnsOf({QStringLiteral("Part Number"), QStringLiteral(" MPN "), QStringLiteral("Qty"),
                                       QStringLiteral("REF_DES"), QStringLiteral("Value"), QStringLiteral("value")});
    EXPECT_EQ(c.mpn, 1); // the better name wins over the first column
    EXPECT_EQ(c.reference, 3);
    EXPECT_EQ(c.value, 4); // the first of two equal names
    EXPECT_EQ(c.quantity, 2);
    // -1 stands for a column the header does not have; the indexes count from 0.
    EXPECT_EQ(c.footprint, -1);
    // The names KiCad users give their part-number field.
    for (const char* name : {"Manf#", "Manf #", "Mfr. No.", "Manufacturer_Part_Number", "MFR_PN", "Mfr#"})
        EXPECT_EQ(bomColumnsOf({QStringLiteral("Ref"), QString::fromLatin1(name)}).mpn, 1) << name;
    // Separators in runs, at either end and mixed; other characters (a no-break space, a slash)
    // are part of the name. The part-number column alone is read the same way.
    const struct
    {
        QStringList header;
        // In the first header the tabs, dots, dashes and line ends around and between the words
        // count as separators, so it reads as "mfr part number" at index 1. In the second, MPN at
        // index 0 is taken although "Manufacturer", vertical tab, "No" follows. An empty header
        // gives -1.
        int mpn;
    } headers[] = {
        {{QStringLiteral("Value"), QStringLiteral("\t-Mfr._ Part--Number.\r\n")}, 1},
        {{QStringLiteral("__MPN__"), QStringLiteral("Manufacturer\vNo")}, 0},
        {{QStringLiteral("Ref"), QString::fromUtf8("Mfr\xc2\xa0PN"), QStringLiteral("Mfr/PN")}, -1},
        {{QStringLiteral("Reference"), QStringLiteral("MFG\fNO")}, 1},
        {{}, -1},
    };
    for (const auto& [header, mpn] : headers) {
        EXPECT_EQ(bomColumnsOf(header).mpn, mpn) << header.join(QLatin1Char('|')).toStdString();
        // Both functions must name the same column, so a change to the matching in one has to hold
        // for the other.
        EXPECT_EQ(bomMpnColumnOf(header), mpn) << header.join(QLatin1Char('|')).toStdString();
    }

    // The last entry is an em dash in UTF-8, which is why the texts are decoded with fromUtf8.
    for (const char* text : {"N/A", "n/a", "NA", "-", "--", "~", "None", "TBD", "dnp", "?", "\xe2\x80\x94"})
        EXPECT_TRUE(isPlaceholderMpn(QString::fromUtf8(text))) << text;
    // The whole text has to be a placeholder: "NA555" and "N/A-1" merely begin like one. Empty and
    // blank texts are not placeholders either, so a caller has to test for those separately.
    for (const char* text : {"", "  ", "NA555", "LM358", "0", "N/A-1"})
        EXPECT_FALSE(isPlaceholderMpn(QString::fromUtf8(text))) << text;
}

// Ranges are written out within one budget for the whole file, and a reference listed again is
// placed once and named: a short file can no longer make a hundred thousand parts, or the same
// part ten times.
TEST(BomHeaderReader, RangesWithinABudgetAndEachReferenceOnce)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bom.csv"));
    // Joins count copies with blanks: ranges(2, "R1-R3") gives "R1-R3 R1-R3". The QByteArray
    // operand makes the + a concatenation, which two plain char pointers would not allow.
    const auto ranges = [](int count, const char* range) {
        QByteArray cell;
        for (int i = 0; i < count; ++i)
            cell += (i ? " " : "") + QByteArray(range);
        return cell;
    };
    const struct Case
    {
        const char* label;
        QByteArray bytes;
        // Counts distinct references: R1 R2 followed by R2-R4 R4 gives 4. That second row's Qty of
        // 4 raises no note, as it is compared with the four references written there, repeats
        // included.
        int added;         // -1: refused
        // Ten times 999 is 9990 references, of which 999 are placed and 8991 are repeats; three
        // are named, leaving 8988 more. Repeats use up the budget too: after 100 rows of 999 the
        // total is 99900, and row 101 takes it to 100899, past 100000.
        QStringList notes; // or the error when refused
    } cases[] = {
        {"ten copies of one range in a cell",
         "Reference,Value\n\"" + ranges(10, "R1-R999") + "\",10k\n",
         999,
         {"Row 1 (R1-R999 R1-R999 R1-R999 R1-R999 R1-R999 ...): 8991 references are listed again (R1, R2, R3 and "
          "8988 more); each reference is placed once."}},
        {"a reference of an earlier row, and one listed twice in its own",
         "Reference,Value,Qty\nR1 R2,10k,2\nR2-R4 R4,1k,4\n",
         4,
         {"Row 2 (R2-R4 R4): 2 references are listed again (R2, R4); each reference is placed once."}},
        {"one reference again",
         "Reference,Value\nC1,1u\nC1,1u\n",
         1,
         {"Row 2 (C1): C1 is listed again; each reference is placed once."}},
        {"a thousand ranges in one cell",
         "Reference,Value\n\"" + ranges(1000, "R1-R999") + "\",10k\n",
         -1,
         {"Row 1 (R1-R999 R1-R999 R1-R999 R1-R999 R1-R999 ...): the BOM lists more than 100000 references (ranges "
          "written out), the most one import takes; nothing was imported."}},
        {"the budget passed over several rows",
         "Ref,Value\nR1-R999,1\n" + QByteArray("C1-C999,2\n").repeated(100) + "L1,3\n",
         -1,
         {"Row 101 (C1-C999): the BOM lists more than 100000 references (ranges written out), the most one import "
          "takes; nothing was imported."}},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.label);
        ASSERT_TRUE(writeFileBytes(path, tc.bytes));
        Project p;
        int added = -1;
        QString error;
        QStringList notes;
        const bool read = importBomListCsv(path, p, &added, &error, &notes);
        if (tc.added < 0) {
            EXPECT_FALSE(read);
            EXPECT_EQ(QStringList{error}, tc.notes);
            // The refusal may come as late as row 101, so the rows read before it must not stay in
            // the project, neither as components nor as part data.
            EXPECT_TRUE(p.components.isEmpty());
            EXPECT_TRUE(p.bomMeta.isEmpty());
            continue;
        }
        ASSERT_TRUE(read) << error.toStdString();
        EXPECT_EQ(added, tc.added);
        EXPECT_EQ(notes, tc.notes);
        QSet<QString> refs;
        for (const Component& c : p.components)
            refs.insert(c.refdes);
        // The set drops equal names, so the sizes match only when no reference was placed twice.
        EXPECT_EQ(refs.size(), p.components.size());
    }

    bool over = false;
    // The limit can fall inside a range: of six references the first three are returned and the
    // flag is set.
    EXPECT_EQ(expandBomReferences(QStringLiteral("R1-R5 C1"), 3, &over), (QStringList{"R1", "R2", "R3"}));
    EXPECT_TRUE(over);
    // Reaching the limit exactly is not over it. The flag is still true from the call above, so
    // the call has to clear it as well.
    EXPECT_EQ(expandBomReferences(QStringLiteral("R1-R2 C1"), 3, &over), (QStringList{"R1", "R2", "C1"}));
    EXPECT_FALSE(over);
}

// Control characters leave the references and values of another tool's BOM, with a note; a row
// of nothing else is not a part.
TEST(BomHeaderReader, ControlCharactersLeaveWithANote)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bom.csv"));
    // The literal is split after \x01 and \x07 because a hex escape takes in all hex digits that
    // follow, so the 1 and the 555 would otherwise become part of it.
    static const char bytes[] = "Designator,Comment,Description\n"
                                "\x00\x00,\x00\x00\x00,\x00\n"
                                "U\x01"
                                "1,NE\x07"
                                "555,\"Timer\x1b\nchip\"\n";
    // The length is given because the data holds NUL bytes; the 1 taken off is the terminator that
    // the compiler adds to the literal.
    ASSERT_TRUE(writeFileBytes(path, QByteArray(bytes, sizeof(bytes) - 1)));
    Project p;
    QStringList notes;
    ASSERT_TRUE(importBomListCsv(path, p, nullptr, nullptr, &notes));
    EXPECT_EQ(partsOf(p), QStringList{"U1:NE555::"});
    // The escape character goes but the line feed stays, so a description may still span lines.
    EXPECT_EQ(importEntryOf(p, p.components.at(0)).description, QStringLiteral("Timer\nchip"));
    // Three texts are counted, all from the second row; the cells of the skipped row are not among
    // them. The names in the note are shown as they read after the removal.
    EXPECT_EQ(notes,
              (QStringList{"Row 1 was skipped: its reference holds nothing but control characters.",
                           "Control characters were removed from 3 texts: reference \"U1\", value \"NE555\", "
                           "description \"Timer\nchip\"."}));
}
