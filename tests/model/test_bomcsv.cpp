/*
 * Checks the BOM CSV code in both directions: the grouped export of a Project, the sidecar reader
 * that fills bomMeta for parts already in a project, and the list import that creates components
 * from a file. Small helpers build parts and a sample sheet, and fold a reader's success flag and
 * count into one number. Most tests write a file into a temporary folder, read it into another
 * Project and compare exact fields. What ties a line to its parts is the bomMeta key, either
 * class|value or a part's own key, so a change to how keys are formed shows up in nearly all of
 * the export and reading tests.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "helpers_files.h"
#include "helpers_qtprint.h"
#include "model/bomcsv.h"
#include "model/partkeys.h"
#include "model/project.h"

namespace {

// Rows the sidecar reader stored, or -1 when it reported a failure.
int sidecarRows(const QString& path, Project& project)
{
    // The message is dropped here, so tests that check the error text call the reader directly.
    int rows = 0;
    QString error;
    return loadBomCsvSidecar(path, project, &rows, &error) ? rows : -1;
}

// Components the list import added, or -1 when it reported a failure.
int listRows(const QString& path, Project& project)
{
    // Zero is a valid success, as for a file with only a header, which is why a failure needs a
    // value of its own.
    int added = 0;
    QString error;
    return importBomListCsv(path, project, &added, &error) ? added : -1;
}

// Sets only the fields the class|value key is built from. The own part number, symbol and unit
// keep their defaults, so a test about those has to set them itself.
Component part(const QString& ref, const QString& cls, const QString& value)
{
    Component c;
    c.refdes = ref;
    c.cls = cls;
    c.value = value;
    return c;
}

// A sheet whose grouped BOM exercises ordering, duplicates, power classes and quoting.
Project groupedSheet()
{
    Project p;
    const QString res = QStringLiteral("resistor");
    // The order here is not the order inside the exported lines: R2 and R10 come before R1. The
    // gnd, pwr and flag parts get no line at all, while #FLG1 does, because its class is the
    // upper-case GND. The resistor without a reference is not counted in the 10k line, and the
    // doubled R7 is counted twice but named once.
    p.components = {part("C1", "capacitor", "100nF"),
                    part("R2", res, "10k"),
                    part("R10", res, "10k"),
                    part("#PWR01", "gnd", "GND"),
                    part("R1", res, "10k"),
                    part("#PWR02", "pwr", "+5V"),
                    part("#FLG1", "GND", "GND"),
                    part("#FLG02", "flag", "PWR_FLAG"),
                    part("R5", res, "4.7k, 1%"),
                    part("", res, "10k"),
                    part("R7", res, "1k"),
                    part("R7", res, "1k")};
    // Fills every exported column except the datasheet, and its description holds quotes, so the
    // C1 line shows both the doubling of quotes and the JSON of the price column.
    BomMeta cap;
    cap.footprint = QStringLiteral("C_0603");
    cap.mpn = QStringLiteral("GRM188");
    cap.description = QStringLiteral("Cap \"X7R\"");
    cap.manufacturerId = QStringLiteral("Murata");
    cap.priceSource = QStringLiteral("Mouser");
    cap.website = QStringLiteral("https://x");
    PriceSnapshot snap;
    snap.source = QStringLiteral("Mouser");
    snap.price = 0.1;
    snap.currency = QStringLiteral("USD");
    snap.stock = 1000;
    snap.url = QStringLiteral("u");
    // Each break is a quantity and then a price: {10, 0.05} is exported as p 0.05 and q 10.
    snap.breaks = {{1, 0.1}, {10, 0.05}};
    cap.priceSnapshots = {snap};
    // The key must repeat the class and value of C1 exactly. The 10k resistors have no entry under
    // their key, and their line is exported with those columns empty.
    p.bomMeta.insert(QStringLiteral("capacitor|100nF"), cap);
    BomMeta r7;
    r7.description = QStringLiteral("first line\nsecond, \"quoted\"");
    // The blanks are exported as they are and without quotes, which the byte comparison of the
    // grouped file depends on.
    r7.datasheet = QStringLiteral("  padded  ");
    p.bomMeta.insert(QStringLiteral("resistor|1k"), r7);
    return p;
}

} // namespace

// Treats csvField and splitCsvLine as inverses: each text is compared with its exact field, then
// split back into itself. The second table goes to the splitter alone and includes malformed
// lines, which must still give fields and not an error.
TEST(BomCsv, FieldQuotingAndSplitting)
{
    // A comma, a double quote, a line feed or a carriage return puts the field in quotes, and
    // quotes inside it are doubled. Blanks at the ends do not.
    const struct
    {
        QString text;
        QString field;
    } quoting[] = {
        {"plain", "plain"},
        {"", ""},
        {"4.7k, 1%", "\"4.7k, 1%\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"cr\ronly", "\"cr\ronly\""},
        {" blanks ", " blanks "},
    };
    for (const auto& tc : quoting) {
        EXPECT_EQ(csvField(tc.text), tc.field);
        // The empty text must come back as a list of one empty string, not as an empty list, or an
        // empty column would shift those after it.
        EXPECT_EQ(splitCsvLine(csvField(tc.text)), QStringList{tc.text});
    }

    // Each comma outside quotes starts another field, so "a,b," has three and the last is empty.
    // An empty line still has one field.
    const struct
    {
        QString line;
        QStringList fields;
    } splitting[] = {
        {"", {""}},
        {"a,b,", {"a", "b", ""}},
        {"ab\"c,d", {"ab\"c", "d"}}, // a quote inside an unquoted field
        {"\"x,y\",z", {"x,y", "z"}},
        {"\"a\"b,c", {"ab", "c"}}, // text after the closing quote is kept
        {"\"unterminated,field", {"unterminated,field"}},
        {" a , b ", {" a ", " b "}}, // nothing is trimmed
    };
    for (const auto& tc : splitting)
        EXPECT_EQ(splitCsvLine(tc.line), tc.fields) << tc.line.toStdString();
}

// Line ends cannot be cut before quotes are read, since a quoted field may span lines. This checks
// the record reader, which handles both at once.
TEST(BomCsv, RecordsKeepLineBreaksInsideQuotes)
{
    QString header;
    // Traced through: the byte-order mark is dropped from the header, the CRLF inside the quotes
    // becomes a single line feed, and the empty line and the line of three blanks give no record.
    // Two rows are left.
    const QList<QStringList> rows =
        readCsvRecords(QStringLiteral("\uFEFFA,B,C\r\n1,\"two\r\nlines\",3\r\n\r\n   \n4,5,\"x\ny\"\n"), &header);
    EXPECT_EQ(header, QStringLiteral("A,B,C"));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0], (QStringList{"1", "two\nlines", "3"}));
    EXPECT_EQ(rows[1], (QStringList{"4", "5", "x\ny"}));
}

// Checks the plain string rules behind the files: how a reference is split and ordered, which
// class it suggests, and which BOM path belongs to a netlist path.
TEST(BomCsv, ReferenceOrderClassesAndPaths)
{
    // U12A gives U, 12 and A. Having the digits as a number is what lets R2 sort before R10, which
    // a plain text comparison would reverse.
    const RefdesParts parts = splitRefdes(QStringLiteral("U12A"));
    EXPECT_EQ(parts.prefix, QStringLiteral("U"));
    EXPECT_EQ(parts.number, 12);
    EXPECT_EQ(parts.suffix, QStringLiteral("A"));
    // The number -1 means that there is none to use. #PWR01 gets it in spite of its digits, and so
    // does R99999999999, whose digits exceed what a 32-bit int can hold.
    EXPECT_EQ(splitRefdes(QStringLiteral("#PWR01")).number, -1);
    EXPECT_EQ(splitRefdes(QStringLiteral("R99999999999")).number, -1);

    // The shorter form sorts first where a number or suffix is missing: R before R0, U1 before
    // U1A. #PWR01 has no number, so its place before #PWR02 must come from the text.
    const struct
    {
        const char* a;
        const char* b;
        bool less;
    } order[] = {
        {"R2", "R10", true},    {"R10", "R2", false},       {"U1", "U1A", true}, {"C5", "R1", true},
        {"#PWR01", "C1", true}, {"#PWR01", "#PWR02", true}, {"R", "R0", true},
    };
    // R2 and R10 are compared both ways, because a sort needs an order that is never true in both
    // directions.
    for (const auto& tc : order)
        EXPECT_EQ(refdesLessThan(tc.a, tc.b), tc.less) << tc.a << " < " << tc.b;

    // Leading blanks and letter case do not matter, as " rv2" shows. An empty class means that the
    // reference alone decides nothing: LED1 gets none here, and becomes led only through
    // classForBomRow below.
    const struct
    {
        const char* ref;
        const char* cls;
    } classes[] = {
        {"R1", "resistor"},
        {" rv2", "potentiometer"},
        {"FB3", "ferrite-bead"},
        {"SW1", "switch"},
        {"U4", "ic"},
        {"LED1", ""},
        {"IC1", ""},
        {"12", ""},
        {"Q7", "transistor"},
    };
    for (const auto& tc : classes)
        EXPECT_EQ(classForBomReference(tc.ref), QString::fromUtf8(tc.cls)) << tc.ref;

    // A row says more than its reference: an LED is no plain diode, whether its value, footprint
    // or description says so, and only a diode's text makes it one.
    const struct
    {
        const char* ref;
        const char* value;
        const char* footprint;
        const char* description;
        const char* cls;
    } rows[] = {
        {"D1", "Red LED", "", "", "led"},
        {"D2", "RED", "LED_SMD:LED_0805_2012Metric", "", "led"},
        {"D3", "LTST-C191KRKT", "", "LED RED CLEAR 0603 SMD", "led"},
        {"D4", "", "", "Light emitting diode", "led"},
        {"LED1", "Green", "", "", "led"},
        {"D5", "1N4148", "Diode_SMD:D_SOD-123", "", "diode-uni"},
        {"D6", "SLED", "", "", "diode-uni"},
        {"D7", "SMBJ5.0CA", "", "TVS DIODE 5VWM 9.2VC SMB", "diode-bi"},
        {"U1", "WS2812B", "LED_SMD:LED_WS2812B_PLCC4_5.0x5.0mm_P3.2mm", "", "ic"},
        {"R1", "330", "", "LED current limit", "resistor"},
        {"IC1", "LED driver", "", "", ""},
        {"JP1", "EXTPWR", "Connector_PinHeader_2.54mm:PinHeader_1x02_P2.54mm_Vertical", "", "connector"},
        {"P3", "CONN_4", "", "", "connector"},
        {"CN2", "", "", "", "connector"},
    };
    // The text has to hold the word itself: D6 with the value SLED stays diode-uni. References
    // that settle the class keep it, so U1 remains an ic despite its LED footprint, and IC1 stays
    // without a class even though its value starts with LED.
    for (const auto& tc : rows) {
        EXPECT_EQ(classForBomRow(tc.ref, tc.value, tc.footprint, tc.description), QString::fromUtf8(tc.cls))
            << tc.ref << " " << tc.value;
    }

    // A document that has no path yet gets no BOM path either, rather than a bare ending.
    EXPECT_EQ(bomCsvPathFor(QString()), QString());
    EXPECT_EQ(bomCsvPathFor(QStringLiteral("/d/board.netlist.json")), QStringLiteral("/d/board.bom.csv"));
    // The double ending .netlist.json is taken off whole and in any letter case. A plain .json
    // loses only that.
    EXPECT_EQ(bomCsvPathFor(QStringLiteral("/d/x.NETLIST.json")), QStringLiteral("/d/x.bom.csv"));
    EXPECT_EQ(bomCsvPathFor(QStringLiteral("/d/board.json")), QStringLiteral("/d/board.bom.csv"));
}

// Compares the export byte for byte, then reads the same file into a project that has the parts
// but no BOM entries.
TEST(BomCsv, GroupedFileLayoutAndReadBack)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("board.bom.csv"));
    const Project p = groupedSheet();
    QString error;
    ASSERT_TRUE(p.exportBomCsv(path, &error)) << error.toStdString();

    // Lines stand in the order in which their group first appears among the components: R2 opens
    // the 10k group, so that line comes before #FLG1. Inside a line the references are sorted,
    // giving R1;R2;R10. The comparison is of bytes, so the order of the JSON keys and the bare
    // line feeds are part of the format too.
    const QByteArray expected =
        "Reference,Value,Footprint,MPN,Description,Datasheet,Qty,MfgId,PriceSnapshot,"
        "PriceSource,Website\n"
        "C1,100nF,C_0603,GRM188,\"Cap \"\"X7R\"\"\",,1,Murata,\"[{\"\"breaks\"\":[{\"\"p\"\":0.1,"
        "\"\"q\"\":1},{\"\"p\"\":0.05,\"\"q\"\":10}],\"\"currency\"\":\"\"USD\"\",\"\"price\"\":0.1,"
        "\"\"source\"\":\"\"Mouser\"\",\"\"stock\"\":1000,\"\"url\"\":\"\"u\"\"}]\",Mouser,https://x\n"
        "R1;R2;R10,10k,,,,,3,,,,\n"
        "#FLG1,GND,,,,,1,,,,\n"
        "R5,\"4.7k, 1%\",,,,,1,,,,\n"
        "R7,1k,,,\"first line\nsecond, \"\"quoted\"\"\",  padded  ,2,,,,\n";
    EXPECT_EQ(readFileBytes(path), expected);

    // Reading back restores every written field, the quoted line break included.
    Project back;
    // The grouped file has no class column. The reader takes the class from the component a
    // reference names, so the parts must be in place before reading.
    back.components = p.components;
    // Counts lines, not references: R1;R2;R10 is one of the five.
    EXPECT_EQ(sidecarRows(path, back), 5);
    // Compares the whole entry, so the price column must be parsed back into snapshots with their
    // breaks.
    EXPECT_EQ(back.bomMeta.value(QStringLiteral("capacitor|100nF")),
              p.bomMeta.value(QStringLiteral("capacitor|100nF")));
    BomMeta r7 = p.bomMeta.value(QStringLiteral("resistor|1k"));
    r7.datasheet = r7.datasheet.trimmed(); // fields are trimmed on reading
    EXPECT_EQ(back.bomMeta.value(QStringLiteral("resistor|1k")), r7);
    // A line without any BOM data still creates an entry under its key. Letter case is kept in the
    // class, so GND|GND from #FLG1 is not the gnd|GND of #PWR01, which was never exported.
    EXPECT_TRUE(back.bomMeta.contains(QStringLiteral("GND|GND")));
    EXPECT_TRUE(back.bomMeta.contains(QStringLiteral("resistor|4.7k, 1%")));
    EXPECT_FALSE(back.bomMeta.contains(QStringLiteral("gnd|GND")));
}

// The units of one part (one reference and symbol, several units) are one part to buy; the same
// reference on two symbols of one unit stays two.
TEST(BomCsv, GroupedQtyCountsAPartOnceWhateverItsUnits)
{
    Project p;
    // The three components differ only in their unit, so together they add one to the quantity.
    for (const int unit : {1, 2, 3}) {
        Component amp = part(QStringLiteral("U1"), QStringLiteral("ic"), QStringLiteral("TL072"));
        amp.symbolRef = QStringLiteral("Amplifier_Operational:TL072");
        amp.unit = unit;
        p.components.append(amp);
    }
    // A copy of the first U1 with another reference is a second part to buy: four components so
    // far, but a quantity of 2.
    Component second = p.components.first();
    second.refdes = QStringLiteral("U2");
    p.components.append(second);
    // These two have no symbol and the same unit, so neither can pass as a further unit of the
    // other. The line names R7 once and counts 2.
    p.components.append(part(QStringLiteral("R7"), QStringLiteral("resistor"), QStringLiteral("1k")));
    p.components.append(part(QStringLiteral("R7"), QStringLiteral("resistor"), QStringLiteral("1k")));
    EXPECT_EQ(QString::fromUtf8(groupedBomCsvBytes(p)),
              QStringLiteral("Reference,Value,Footprint,MPN,Description,Datasheet,Qty,MfgId,PriceSnapshot,"
                             "PriceSource,Website\n"
                             "U1;U2,TL072,,,,,2,,,,\n"
                             "R7,1k,,,,,2,,,,\n"));
}

// Parts of one value whose own BOM entries differ (their group's entry was dropped as contested)
// are lines of their own: each line keeps the footprint and part number its parts agree on, a key
// the program made is no part number, and reading the file back gives each part its own data
// without writing one line's data under the value they share.
TEST(BomCsv, GroupedLinesKeepWhatTheirPartsCarry)
{
    QTemporaryDir dir;
    Project p;
    const auto cap = [](const char* ref) {
        Component c = part(QString::fromUtf8(ref), QStringLiteral("capacitor"), QStringLiteral("10uF"));
        c.symbolRef = QStringLiteral("Device:C");
        // Gives each part a key of its own, C-C5 for C5, under which its entry is stored below.
        // Without it all four would share capacitor|10uF.
        c.ownMpn = stockPartKey(QStringLiteral("C"), c.refdes);
        return c;
    };
    p.components = {cap("C5"), cap("C6"), cap("C7"), cap("C8")};
    const auto entry = [&p](const char* key, const char* footprint, const char* mpn) {
        BomMeta meta;
        meta.footprint = QString::fromUtf8(footprint);
        meta.mpn = QString::fromUtf8(mpn);
        p.bomMeta.insert(QString::fromUtf8(key), meta);
    };
    // C5 and C7 agree on footprint and part number and end up on one line. C8 has the footprint of
    // C6, but its part number is only a generated key, so it gets a separate line with an empty
    // MPN.
    entry("C-C5", "C_0603", "GRM188R61A106");
    entry("C-C6", "C_0805", "GRM21BR61A106");
    entry("C-C7", "C_0603", "GRM188R61A106");
    entry("C-C8", "C_0805", "C-C8"); // a key that reached the entry's part number
    EXPECT_EQ(QString::fromUtf8(groupedBomCsvBytes(p)),
              QStringLiteral("Reference,Value,Footprint,MPN,Description,Datasheet,Qty,MfgId,PriceSnapshot,"
                             "PriceSource,Website\n"
                             "C5;C7,10uF,C_0603,GRM188R61A106,,,2,,,,\n"
                             "C6,10uF,C_0805,GRM21BR61A106,,,1,,,,\n"
                             "C8,10uF,C_0805,,,,1,,,,\n"));

    // Read back beside the sheet's own entries (as a netlist file holds them, here emptied but for
    // a note the file does not carry): each line refills the entries of its parts, notes kept.
    const QString path = dir.filePath(QStringLiteral("board.bom.csv"));
    ASSERT_TRUE(p.exportBomCsv(path, nullptr));
    Project back;
    back.components = p.components;
    // These entries have to be there for the reader to refill them. The project without entries
    // further down shows the other outcome.
    for (const char* key : {"C-C5", "C-C6", "C-C7", "C-C8"}) {
        BomMeta noted;
        noted.notes = QStringLiteral("mine");
        back.bomMeta.insert(QString::fromUtf8(key), noted);
    }
    // Three lines reach four parts, since the C5;C7 line refills two entries and counts once.
    EXPECT_EQ(sidecarRows(path, back), 3);
    // The three lines would compete for this one key, and their data for different parts would be
    // mixed up under it.
    EXPECT_FALSE(back.bomMeta.contains(QStringLiteral("capacitor|10uF")));
    for (const char* key : {"C-C5", "C-C6", "C-C7"}) {
        BomMeta expected = p.bomMeta.value(QString::fromUtf8(key));
        expected.notes = QStringLiteral("mine");
        EXPECT_EQ(back.bomMeta.value(QString::fromUtf8(key)), expected) << key;
    }
    // C8 is left out of the loop above because its entry does not come back equal: the generated
    // key was never written to the file, so its part number is empty after reading.
    EXPECT_EQ(back.bomMeta.value(QStringLiteral("C-C8")).mpn, QString());
    EXPECT_EQ(back.bomMeta.value(QStringLiteral("C-C8")).footprint, QStringLiteral("C_0805"));

    // A sheet without entries of its own: the lines' data differ, so none of them is written
    // under the value the parts share.
    Project bare;
    bare.components = p.components;
    // The count is 3 although nothing gets stored, so it must not be read as the number of entries
    // written.
    EXPECT_EQ(sidecarRows(path, bare), 3);
    EXPECT_TRUE(bare.bomMeta.isEmpty());

    // One data for the whole value: one line, read back under the value.
    p.bomMeta.clear();
    entry("capacitor|10uF", "C_0402", "CL05A106");
    // With their own keys gone, the four parts fall back to capacitor|10uF, the key of the entry
    // just inserted.
    for (Component& c : p.components)
        c.ownMpn.clear();
    // Taking the section from the first line break on drops the header and keeps the closing line
    // feed, so the text must be exactly one data line.
    EXPECT_EQ(QString::fromUtf8(groupedBomCsvBytes(p)).section(QLatin1Char('\n'), 1),
              QStringLiteral("C5;C6;C7;C8,10uF,C_0402,CL05A106,,,4,,,,\n"));
}

// Feeds the sidecar reader files written by hand in two layouts. The grouped one needs the
// project's components to learn a class; the refdes_group one carries the class itself and is read
// into a project without any.
TEST(BomCsv, SidecarReaderRules)
{
    QTemporaryDir dir;
    Project p;
    p.components = {part("R1", "resistor", "10k"), part("C1", "", "1u"), part("C1", "capacitor", "1u")};

    const QString grouped = dir.filePath(QStringLiteral("g.csv"));
    // The header here names no known column, and the rows are then read by position as the grouped
    // layout.
    ASSERT_TRUE(writeFileBytes(grouped,
                               "whatever header\n"
                               "R9;R1,10k|50V,R_0603,RC0603,,,1,,not json,,\n" // class from R1, key without the voltage
                               "X1,1M,F,,,,1,,,,\n"                            // no component X1: nothing stored
                               ";C1,1u,C_0402,,,,1,,[],,\n"                    // first C1 has no class: the next does
                               "short,row\n"));
    // Two of the four rows are stored. An unknown reference or too few columns drops just that row
    // and does not make the read fail.
    EXPECT_EQ(sidecarRows(grouped, p), 2);
    EXPECT_EQ(p.bomMeta.value(QStringLiteral("resistor|10k")).mpn, QStringLiteral("RC0603"));
    // Unreadable JSON costs only the price snapshots; the rest of the row is kept.
    EXPECT_TRUE(p.bomMeta.value(QStringLiteral("resistor|10k")).priceSnapshots.isEmpty());
    EXPECT_EQ(p.bomMeta.value(QStringLiteral("capacitor|1u")).footprint, QStringLiteral("C_0402"));
    EXPECT_EQ(p.bomMeta.size(), 2);

    const QString pipeline = dir.filePath(QStringLiteral("p.csv"));
    // The first header name has a leading blank and capitals and is still recognised. In the rows
    // the value loses its blanks, while the class keeps its capital, giving the key Resistor|4k7.
    ASSERT_TRUE(writeFileBytes(pipeline,
                               " RefDes_Group,class,refval,qty,footprint,mpn,notes\n"
                               "R1;R2,Resistor, 4k7 ,2,R_0805,RC0805,check\n"
                               "U1,,LM358,1,,,\n"
                               "R3,Resistor,4k7,1,R_0402,,later row wins\n"));
    Project q;
    // The U1 row does not count: its class cell is empty and this project has no component that
    // could supply one.
    EXPECT_EQ(sidecarRows(pipeline, q), 2);
    // The first and third rows share this key and the later one prevails. The sheet layout of the
    // list import, tested below, does the opposite and keeps the first.
    const BomMeta m = q.bomMeta.value(QStringLiteral("Resistor|4k7"));
    EXPECT_EQ(m.footprint, QStringLiteral("R_0402"));
    EXPECT_EQ(m.notes, QStringLiteral("later row wins"));

    EXPECT_EQ(sidecarRows(dir.filePath(QStringLiteral("missing.csv")), q), -1);
}

// Unlike the sidecar reader, the list import creates components, one for each reference in a row,
// and reports how many it added.
TEST(BomCsv, ListImportOfThreeLayouts)
{
    QTemporaryDir dir;

    // Grouped layout, as written beside a netlist.
    const QString grouped = dir.filePath(QStringLiteral("grouped.csv"));
    ASSERT_TRUE(groupedSheet().exportBomCsv(grouped, nullptr));
    Project g;
    // The 10k line gives three components and the other four lines one each. R7 was exported with
    // a quantity of 2 but is named once, so a single R7 comes back.
    EXPECT_EQ(listRows(grouped, g), 7);
    QStringList refs;
    for (const Component& c : g.components)
        refs << c.refdes + QLatin1Char(':') + c.cls + QLatin1Char(':') + c.value;
    // Classes are worked out again, as the file holds none. #FLG1 left as GND and returns as ic,
    // so export and list import do not restore every class.
    EXPECT_EQ(refs,
              (QStringList{"C1:capacitor:100nF", "R1:resistor:10k", "R2:resistor:10k", "R10:resistor:10k",
                           "#FLG1:ic:GND", "R5:resistor:4.7k, 1%", "R7:resistor:1k"}));
    EXPECT_EQ(g.components[0].ownMpn, QStringLiteral("GRM188"));
    // detIndex is the position in the component list counted from 0, so the fourth component, R10,
    // has 3.
    EXPECT_EQ(g.components[3].detIndex, 3);
    EXPECT_FALSE(g.components[0].userAdded);
    EXPECT_EQ(g.bomMeta.value(QStringLiteral("capacitor|100nF")).manufacturerId, QStringLiteral("Murata"));
    // The file does contain price data for C1, but this import leaves it out; only the sidecar
    // reader restores it.
    EXPECT_TRUE(g.bomMeta.value(QStringLiteral("capacitor|100nF")).priceSnapshots.isEmpty());

    // Image-pipeline layout.
    const QString pipeline = dir.filePath(QStringLiteral("pipeline.csv"));
    ASSERT_TRUE(writeFileBytes(pipeline,
                               "refdes_group,class,refval,qty,footprint,mpn,notes\n"
                               "R1; ;R2,resistor,10k|50V|X7R,2,R_0603,RC0603,n\n"
                               "U1,,LM358,1,,,\n"));
    Project pl;
    // "R1; ;R2" gives two components, as the blank piece between the semicolons is skipped, and U1
    // makes the third.
    EXPECT_EQ(listRows(pipeline, pl), 3);
    ASSERT_EQ(pl.components.size(), 3);
    EXPECT_EQ(pl.components[1].refdes, QStringLiteral("R2"));
    // The cell 10k|50V|X7R is cut at the bars: the first piece is the value, and the others are
    // joined with a blank into the voltage field. The BOM key then uses the value alone.
    EXPECT_EQ(pl.components[1].value, QStringLiteral("10k"));
    EXPECT_EQ(pl.components[1].voltage, QStringLiteral("50V X7R"));
    EXPECT_EQ(pl.components[1].ownMpn, QStringLiteral("RC0603"));
    // The class cell of U1 is empty, so its class comes from the reference.
    EXPECT_EQ(pl.components[2].cls, QStringLiteral("ic"));
    EXPECT_EQ(pl.bomMeta.value(QStringLiteral("resistor|10k")).notes, QStringLiteral("n"));

    // Sheet layout, written by hand with the odd cases.
    const QString sheet = dir.filePath(QStringLiteral("sheet.csv"));
    ASSERT_TRUE(writeFileBytes(sheet,
                               "Reference,Class,Value,MPN,Symbol,Library,Footprint,Description,Datasheet,MfgId,Website,"
                               "X,Y,Rotation,Mirrored\n"
                               "R5,,100\n"
                               "LED1,,red,,,,,,,,,1,2,-90,1\n"
                               ",resistor,1k\n"
                               "U2,IC,LM358|30V,LM358N,Amp:LM358,mylib,DIP8,Dual,ds,TI,w,1234.6,-7,450, 1 \n"
                               "U3,IC,LM358|30V,OTHER,,,SOIC8,,,,,x,5,r,0\n"));
    Project s;
    // Only the row without a reference is dropped. R5 has just three cells and is kept, with the
    // missing ones read as empty.
    EXPECT_EQ(listRows(sheet, s), 4);
    ASSERT_EQ(s.components.size(), 4);
    EXPECT_EQ(s.components[0].cls, QStringLiteral("resistor"));
    EXPECT_EQ(s.components[1].cls, QStringLiteral("ic"));
    EXPECT_EQ(s.components[1].xy, QPointF(1, 2));
    // Rotations are brought into one turn: -90 becomes 270, and the 450 of U2 becomes 90.
    EXPECT_EQ(s.components[1].rotation, 270);
    EXPECT_TRUE(s.components[1].mirrored);
    const Component& u2 = s.components[2];
    EXPECT_EQ(u2.cls, QStringLiteral("ic"));
    EXPECT_EQ(u2.value, QStringLiteral("LM358"));
    EXPECT_EQ(u2.voltage, QStringLiteral("30V"));
    EXPECT_EQ(u2.ownMpn, QStringLiteral("LM358N"));
    EXPECT_EQ(u2.symbolRef, QStringLiteral("Amp:LM358"));
    EXPECT_EQ(u2.xy, QPointF(1234.6, -7));
    EXPECT_EQ(u2.rotation, 90);
    // The cell is " 1 ", so blanks around the flag are ignored.
    EXPECT_TRUE(u2.mirrored);
    EXPECT_TRUE(u2.userAdded);
    EXPECT_EQ(u2.detIndex, 2);
    EXPECT_EQ(s.components[3].xy, QPointF(0, 0)); // X does not read: not placed
    EXPECT_EQ(s.components[3].rotation, 0);
    // The first row of a group keeps its BOM entry.
    const BomMeta u = s.bomMeta.value(QStringLiteral("ic|LM358"));
    // U2 and U3 both have the key ic|LM358, so the SOIC8 of the later row must not replace DIP8.
    EXPECT_EQ(u.footprint, QStringLiteral("DIP8"));
    EXPECT_EQ(u.storageLibrary, QStringLiteral("mylib"));

    EXPECT_EQ(listRows(dir.filePath(QStringLiteral("missing.csv")), s), -1);
}

// Files as spreadsheets and other tools export them: each is read into the components it
// lists, or into none, and never brings in rows that are not there.
TEST(BomCsv, ImportsRealSpreadsheetExports)
{
    const QByteArray sheetHeader =
        "Reference,Class,Value,MPN,Symbol,Library,Footprint,Description,Datasheet,MfgId,Website,"
        "X,Y,Rotation,Mirrored";
    QByteArray semicolonSheet = sheetHeader;
    // Changes only the separator, so this case differs from the comma layout in nothing but how
    // columns are told apart.
    semicolonSheet.replace(',', ';');
    // These two bytes are the little-endian mark of UTF-16. The loop copies each QChar in the
    // machine's own byte order, so the data matches the mark on little-endian machines.
    QByteArray utf16("\xff\xfe", 2);
    for (const QChar ch : QStringLiteral("Reference\tValue\nU1\tNE555\n"))
        utf16.append(reinterpret_cast<const char*>(&ch), 2);
    QByteArray utf16Grouped("\xff\xfe", 2);
    for (const QChar ch : QString::fromUtf8("Reference,Value,Footprint\r\nC1,10\u00b5F,C_0805\r\n"))
        utf16Grouped.append(reinterpret_cast<const char*>(&ch), 2);

    const struct Case
    {
        const char* label;
        QByteArray bytes;
        QStringList components; // reference:class:value
        // Counts distinct class and value pairs, not components: R1 and R2 of 10k are two
        // components but one entry.
        int bomEntries;
    } cases[] = {
        {"Excel UTF-8 with BOM, CRLF, every field quoted",
         "\xef\xbb\xbf\"Reference\",\"Class\",\"Value\",\"MPN\",\"Symbol\",\"Library\","
         "\"Footprint\",\"Description\",\"Datasheet\",\"MfgId\",\"Website\",\"X\",\"Y\","
         "\"Rotation\",\"Mirrored\"\r\n"
         "\"R1\",\"resistor\",\"10k\",\"\",\"Device:R\",\"\",\"\",\"\",\"\",\"\",\"\","
         "\"12.7\",\"25.4\",\"90\",\"0\"\r\n",
         {"R1:resistor:10k"},
         1},
        {"semicolons and decimal commas",
         semicolonSheet +
             "\r\nR1;resistor;\"4,7k\";;Device:R;;;;;;;12,7;25,4;90;1\r\n"
             "C1;capacitor;100n;;;;;;;;;;;;\r\n",
         {"R1:resistor:4,7k", "C1:capacitor:100n"},
         2},
        {"semicolon grouped list with quoted references",
         "Reference;Value;Footprint\n\"R1;R2\";10k;R_0603\n",
         {"R1:resistor:10k", "R2:resistor:10k"},
         1},
        {"references listed with commas and blanks",
         "\"Reference\",\"Value\",\"Footprint\"\n\"C1, C2,C3 C4\",\"100n\",\"C_0603\"\n",
         {"C1:capacitor:100n", "C2:capacitor:100n", "C3:capacitor:100n", "C4:capacitor:100n"},
         1},
        {"padded header names", " Reference , Class , Value , MPN , Symbol\nQ1,npn,BC547\n", {"Q1:npn:BC547"}, 1},
        {"old Mac line ends",
         "Reference,Value,Footprint\rR1,10k,R_0603\rC1,100n,C_0603\r",
         {"R1:resistor:10k", "C1:capacitor:100n"},
         2},
        {"ANSI bytes that are not UTF-8",
         "Reference,Value,Footprint\nC1,10\xb5"
         "F,C_0805\n",
         {QString::fromUtf8("C1:capacitor:10\u00b5F")},
         1},
        {"UTF-16 with byte-order mark", utf16Grouped, {QString::fromUtf8("C1:capacitor:10\u00b5F")}, 1},
        {"UTF-16 tab-separated text", utf16, {"U1:ic:NE555"}, 1},
        {"rows of empty cells and blank lines",
         "Reference,Value,Footprint\n,,\n\n  \nR1,10k,\n , , \n",
         {"R1:resistor:10k"},
         1},
        {"duplicate header names", "Reference,Value,Value,Footprint\nR1,10k,22k,R_0603\n", {"R1:resistor:10k"}, 1},
        {"exports pasted one after another, blank lines first",
         "\r\n\r\nReference,Value,Footprint\r\nR1,10k,R\r\n\r\n\"Reference\", Value ,FOOTPRINT\r\n"
         "R2,1k,R\r\n",
         {"R1:resistor:10k", "R2:resistor:1k"},
         2},
        {"quote left open ends at its line",
         "Reference,Value,Footprint\nR1,10k,\"R_0603\nR2,1k,R\n",
         {"R1:resistor:10k", "R2:resistor:1k"},
         2},
        {"header only", sheetHeader + "\n", {}, 0},
        {"empty file", "", {}, 0},
    };
    // Rules worth knowing in the table: a header repeated further down is not a part, even with
    // other capitals and blanks; of two Value columns the first is used; the byte B5, which is not
    // valid UTF-8 on its own, reads as the micro sign; a quote left open ends with its line, so R2
    // after it is not swallowed.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("export.csv"));
    for (const Case& tc : cases) {
        // One path serves all cases, since writing truncates the file before the next case fills
        // it.
        ASSERT_TRUE(writeFileBytes(path, tc.bytes));
        Project p;
        const int added = listRows(path, p);
        QStringList got;
        for (const Component& c : p.components)
            got << c.refdes + QLatin1Char(':') + c.cls + QLatin1Char(':') + c.value;
        EXPECT_EQ(got, tc.components) << tc.label;
        EXPECT_EQ(added, tc.components.size()) << tc.label;
        EXPECT_EQ(p.bomMeta.size(), tc.bomEntries) << tc.label;
    }

    // The sidecar reader sees the same rows.
    ASSERT_TRUE(writeFileBytes(path, "Reference;Value;Footprint;MPN\r\n\"C1\";100n;C_0603;GRM\r\n;;;\r\n"));
    Project p;
    Component c1;
    c1.refdes = QStringLiteral("C1");
    c1.cls = QStringLiteral("capacitor");
    p.components.append(c1);
    // The row of bare semicolons is not counted, and the class for the key comes from the C1
    // component added above.
    EXPECT_EQ(sidecarRows(path, p), 1);
    EXPECT_EQ(p.bomMeta.value(QStringLiteral("capacitor|100n")).mpn, QStringLiteral("GRM"));

    // A missing file, a folder or a device given as the file is reported, and reads nothing.
    const struct
    {
        QString path;
        QString error;
    } unreadable[] = {
        {dir.filePath(QStringLiteral("missing.csv")), QString()},
        {dir.path(), QStringLiteral("Cannot open BOM '%1': not a regular file").arg(dir.path())},
        {QStringLiteral("/dev/null"), QStringLiteral("Cannot open BOM '/dev/null': not a regular file")},
    };
    for (const auto& u : unreadable) {
        Project q = p;
        // Starts at a value no failed call should leave behind, so the check for 0 shows that the
        // reader resets its output.
        int count = 7;
        QString error;
        EXPECT_FALSE(importBomListCsv(u.path, q, &count, &error)) << u.path.toStdString();
        if (u.error.isEmpty()) // the system's own words for a missing file
            EXPECT_TRUE(error.startsWith(QStringLiteral("Cannot open BOM '%1': ").arg(u.path))) << error.toStdString();
        else
            EXPECT_EQ(error, u.error);
        // Kept so that the sidecar reader can be held to the same wording for the same path.
        const QString listError = error;
        EXPECT_EQ(count, 0);
        error.clear();
        EXPECT_FALSE(loadBomCsvSidecar(u.path, q, &count, &error));
        EXPECT_EQ(error, listError);
        EXPECT_EQ(q.bomMeta, p.bomMeta);
        EXPECT_EQ(q.components, p.components);
        // Outputs are optional.
        EXPECT_FALSE(loadBomCsvSidecar(u.path, q, nullptr, nullptr));
    }
}

// Covers two ways to fail: the target cannot be opened at all, and the write breaks off partway.
// The second must leave the old file and nothing beside it.
TEST(BomCsv, FailedWriteKeepsPreviousFile)
{
    QTemporaryDir dir;
    const Project p = groupedSheet();
    QString error;

    const QString blocked = dir.filePath(QStringLiteral("not-a-dir"));
    // A regular file stands where the path needs a folder, so opening fails for any user, even one
    // whom permissions do not stop.
    ASSERT_TRUE(writeFileBytes(blocked, "x"));
    const QString inside = blocked + QStringLiteral("/board.bom.csv");
    EXPECT_FALSE(p.exportBomCsv(inside, &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Cannot open BOM '%1' for write: ").arg(inside)))
        << error.toStdString();

    const QString path = dir.filePath(QStringLiteral("board.bom.csv"));
    ASSERT_TRUE(writeFileBytes(path, "previous"));
    bool saved = true;
    {
        // Output to a file-backed stdout would fail too while the limit holds: check afterwards.
        FileSizeLimit limit(64);
        // The header alone is longer than 64 bytes, so the new content cannot be written in full
        // and the save has to fail.
        saved = p.exportBomCsv(path, &error);
    }
    EXPECT_FALSE(saved);
    EXPECT_TRUE(error.startsWith(QStringLiteral("BOM commit failed: "))) << error.toStdString();
    EXPECT_EQ(readFileBytes(path), QByteArray("previous"));
    // The two files are not-a-dir and the untouched BOM.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2); // no temporary left behind
}

// A field a spreadsheet would run as a formula is written after a single quote and read back as
// it was; ordinary values, signed ones included, are written as they are.
TEST(BomCsv, FormulaFieldsAreWrittenAsTextAndReadBack)
{
    // A leading minus is the delicate case: -12V and -0.5 V pass as signed values, while -A1, --1
    // and -1+1 are marked. Marked fields are put in double quotes even without a comma. Text that
    // already has single quotes before a formula sign gets one more, so that removing one on
    // reading restores it; 'quoted' has no such sign and stays unchanged.
    const struct
    {
        QString text;
        QString field;
    } cases[] = {
        {"=HYPERLINK(\"http://x\",\"y\")", "\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\""},
        {"+cmd|' /C calc'!A0", "\"'+cmd|' /C calc'!A0\""},
        {"@SUM(1+1)", "\"'@SUM(1+1)\""},
        {"\tx", "\"'\tx\""},
        {"\rx", "\"'\rx\""},
        {"-A1", "\"'-A1\""},
        {"-1+1", "\"'-1+1\""},
        {"--1", "\"'--1\""},
        {"-2+3+cmd|' /C calc'!A0", "\"'-2+3+cmd|' /C calc'!A0\""},
        // A quote of its own before a formula is kept through the round trip.
        {"'=x", "\"''=x\""},
        {"''+y", "\"'''+y\""},
        // Values as they are.
        {"-12V", "-12V"},
        {"-5", "-5"},
        {"-0.5 V", "-0.5 V"},
        {"-", "-"},
        {"10k", "10k"},
        {"'quoted'", "'quoted'"},
        {"a=b", "a=b"},
        {" =x", " =x"},
        {"-12V, 1%", "\"-12V, 1%\""},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.text.toStdString());
        EXPECT_EQ(csvField(tc.text), tc.field);
        // Joining the field to itself with a comma shows that the added quote does not disturb
        // where a field ends.
        EXPECT_EQ(splitCsvLine(csvField(tc.text) + QStringLiteral(",") + csvField(tc.text)),
                  (QStringList{tc.text, tc.text}));
    }

    // Through both files the model writes and the readers that take them back.
    QTemporaryDir dir;
    Project p;
    p.components = {part("R1", "resistor", "=1+1"), part("U1", "ic", "@SUM(A1)")};
    BomMeta meta;
    meta.mpn = QStringLiteral("+cmd");
    meta.description = QStringLiteral("=HYPERLINK(\"http://x\")");
    meta.footprint = QStringLiteral("-R_0603");
    // The key holds the plain text of the value. The added quote exists only in the file, so a
    // reader that kept it would look for another key.
    p.bomMeta.insert(QStringLiteral("resistor|=1+1"), meta);
    const QString grouped = dir.filePath(QStringLiteral("g.bom.csv"));
    ASSERT_TRUE(p.exportBomCsv(grouped, nullptr));
    for (const QByteArray& line : readFileBytes(grouped).split('\n')) {
        // Each pattern is the start of a field, after a comma or an opening quote, followed
        // directly by a formula sign. In a marked field the single quote stands between them, so
        // none may match.
        for (const char* risky : {",=", ",+", ",@", ",-R", "\"=", "\"+", "\"@"})
            EXPECT_FALSE(line.contains(risky)) << line.constData();
    }
    Project back;
    back.components = p.components;
    EXPECT_EQ(sidecarRows(grouped, back), 2);
    // Comparing whole entries shows that the marks are gone again from the part number, the
    // description and the footprint.
    EXPECT_EQ(back.bomMeta.value(QStringLiteral("resistor|=1+1")), meta);
    Project list;
    EXPECT_EQ(listRows(grouped, list), 2);
    EXPECT_EQ(list.components.at(0).value, QStringLiteral("=1+1"));
    EXPECT_EQ(list.components.at(1).value, QStringLiteral("@SUM(A1)"));
}

// Files past the BOM limits are refused with the limit named, and leave the project as it was.
TEST(BomCsv, FilesPastTheLimitsAreRefused)
{
    QTemporaryDir dir;
    Project p;
    p.components = {part("R1", "resistor", "10k")};
    // Reference copy for the checks below, as each reader gets a project of its own to work on.
    const Project before = p;

    // A sparse file just over the size limit: no disk space used.
    const QString huge = dir.filePath(QStringLiteral("huge.csv"));
    {
        QFile f(huge);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(kMaxBomCsvBytes + 1));
    }
    // The limit is spelled out in words here, so a change to kMaxBomCsvBytes needs this text
    // changed as well.
    const QString tooLarge =
        QStringLiteral("Cannot open BOM '%1': larger than 64 MiB, the most one BOM file may hold").arg(huge);

    // The loop includes its upper bound, so the file gets one row more than kMaxBomCsvRows, not
    // counting the header.
    QByteArray many = "Reference,Value,Footprint,MPN,Description,Datasheet,Qty\n";
    // Rows too short to read still count.
    for (int i = 0; i <= kMaxBomCsvRows; ++i)
        many += "x\n";
    const QString rows = dir.filePath(QStringLiteral("rows.csv"));
    ASSERT_TRUE(writeFileBytes(rows, many));
    const QString tooMany = QStringLiteral("Cannot read BOM '%1': it has more than 100000 rows, the most one BOM file "
                                           "may hold")
                                .arg(rows);

    // Both readers must refuse both files with the same message, set the count to 0 and leave the
    // entries or components unchanged.
    for (const auto& [path, message] : {std::pair{huge, tooLarge}, std::pair{rows, tooMany}}) {
        SCOPED_TRACE(path.toStdString());
        Project q = p;
        int count = 7;
        QString error;
        EXPECT_FALSE(loadBomCsvSidecar(path, q, &count, &error));
        EXPECT_EQ(error, message);
        EXPECT_EQ(count, 0);
        EXPECT_EQ(q.bomMeta, before.bomMeta);
        error.clear();
        EXPECT_FALSE(importBomListCsv(path, q, &count, &error));
        EXPECT_EQ(error, message);
        EXPECT_EQ(q.components, before.components);
    }
    QString error;
    Project q;
    // This variant gets bytes instead of a file. The name passed along serves the message, and the
    // size limit holds here too.
    EXPECT_FALSE(loadBomCsvSidecarBytes(QByteArray(kMaxBomCsvBytes + 1, ','), QStringLiteral("s/x.bom.csv"), q, nullptr,
                                        &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Cannot open BOM 's/x.bom.csv': larger than 64 MiB")))
        << error.toStdString();

    // A record of a million fields keeps the first ones.
    QString wide = QStringLiteral("A,B\n1,2") + QString(1000000, QLatin1Char(',')) + QStringLiteral("\n");
    CsvRecordReader reader(wide);
    QStringList fields;
    // The first call already gives the record after the header, which is why its first field is 1
    // and not A.
    ASSERT_TRUE(reader.next(&fields));
    // The record has 1000002 fields: the 1, the 2 and one empty field for each added comma. Those
    // beyond the limit are dropped and the record still counts as read.
    EXPECT_EQ(fields.size(), kMaxCsvFields);
    EXPECT_EQ(fields.first(), QStringLiteral("1"));
}

// Control characters in a BOM are removed with a warning; a row whose reference is nothing else
// is skipped with a note.
TEST(BomCsv, ControlCharactersAreStrippedAndNamed)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bom.csv"));
    // Holds a control character in each cleaned field. The pair C2 85 is the UTF-8 form of the
    // control character U+0085. After 1B only that one byte goes, so the "[0m" behind it stays as
    // ordinary text in the footprint.
    static const char bytes[] = "Reference,Value,Footprint,MPN,Description,Datasheet,Qty\n"
                                "R1\x01,10k\x7f,R_06\x1b[0m03,,\"two\nlines\ttab\x02\",,1\n"
                                "\x00\x00\x00,\x00\x00,\x00,,,,1\n"
                                "\xc2\x85U2,LM358,,,,,1\n";
    // The length is given because the text contains zero bytes, at which a plain C string would
    // end. One is taken off for the terminator that sizeof counts.
    ASSERT_TRUE(writeFileBytes(path, QByteArray(bytes, sizeof(bytes) - 1)));
    Project p;
    int added = 0;
    QString error;
    QStringList notes;
    ASSERT_TRUE(importBomListCsv(path, p, &added, &error, &notes)) << error.toStdString();
    // Three rows follow the header, and the second has nothing left as its reference.
    ASSERT_EQ(added, 2);
    EXPECT_EQ(p.components.at(0).refdes, QStringLiteral("R1"));
    EXPECT_EQ(p.components.at(0).value, QStringLiteral("10k"));
    EXPECT_EQ(p.components.at(1).refdes, QStringLiteral("U2"));
    const BomMeta meta = p.bomMeta.value(QStringLiteral("resistor|10k"));
    EXPECT_EQ(meta.footprint, QStringLiteral("R_06[0m03"));
    EXPECT_EQ(meta.description, QStringLiteral("two\nlines\ttab")); // a free text keeps its lines and tabs
    // The five texts are the reference, value, footprint and description of R1 and the reference
    // of U2. Three are named and the others only counted. The cells of the skipped row are not in
    // the total, as they have their own note.
    EXPECT_EQ(notes,
              (QStringList{"Row 2 was skipped: its reference holds nothing but control characters.",
                           "Control characters were removed from 5 texts: reference \"R1\", value \"10k\", footprint "
                           "\"R_06[0m03\" and 2 more."}));

    // The sidecar reader finds the component by its reference once the characters are gone.
    Project s;
    s.components = {part("R1", "resistor", "10k")};
    QString warning;
    ASSERT_TRUE(loadBomCsvSidecar(path, s, nullptr, &error, &warning));
    // Both readers must clean the texts alike, so the entry is compared with the one from the list
    // import.
    EXPECT_EQ(s.bomMeta.value(QStringLiteral("resistor|10k")), meta);
    EXPECT_TRUE(warning.startsWith(QStringLiteral("Control characters were removed from "))) << warning.toStdString();
}
