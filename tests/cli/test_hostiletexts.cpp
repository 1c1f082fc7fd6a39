// Hostile texts and BOMs, generated here, through the real executable under a 2 GiB address-space
// cap: BOMs that would expand without end, files past the BOM limits, control characters in
// names, references and values, spreadsheet formulas in the values a CSV carries, and an input
// that needs more memory than the run has. Each ends with its result or a clear message, never
// with an abort or a hang.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "helpers_executable.h"
#include "model/zipreader.h"
#include "model/zipwriter.h"

namespace {

using clitest::bytesOf;
using clitest::writeBytes;

constexpr qint64 kAddressSpace = qint64(2) << 30;
constexpr int kTimeoutMs = 120000;

// The fields of a CSV text by the format's own rules (RFC 4180: a field in double quotes may hold
// separators, line breaks and doubled quotes), as a spreadsheet splits them.
QList<QByteArray> csvFields(const QByteArray& text)
{
    QList<QByteArray> fields;
    QByteArray field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text.at(i + 1) == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"' && field.isEmpty()) {
            quoted = true;
        } else if (c == ',' || c == '\n' || c == '\r') {
            fields.append(field);
            field.clear();
        } else {
            field += c;
        }
    }
    fields.append(field);
    return fields;
}

// A control byte other than the line feeds and tabs a file is laid out with, or a C1 control in
// UTF-8; -1 when there is none.
qsizetype controlByteAt(const QByteArray& bytes)
{
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes.at(i));
        if ((b < 0x20 && b != '\n' && b != '\t') || b == 0x7f)
            return i;
        if (b == 0xc2 && i + 1 < bytes.size() && static_cast<unsigned char>(bytes.at(i + 1)) >= 0x80 &&
            static_cast<unsigned char>(bytes.at(i + 1)) <= 0x9f)
            return i;
    }
    return -1;
}

// One BOM cell listing `range` `count` times.
QByteArray rangeBom(int count, const char* range)
{
    QByteArray cell;
    for (int i = 0; i < count; ++i)
        cell += (i ? " " : "") + QByteArray(range);
    return "Reference,Value\n\"" + cell + "\",10k\n";
}

class HostileTexts : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_exe = clitest::installPrivateCopy(m_dir.path());
        ASSERT_FALSE(m_exe.isEmpty());
        ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("tmp"))));
    }

    QString path(const QString& name) const { return m_dir.filePath(name); }

    clitest::ProcessRun run(QStringList args, qint64 addressSpace = kAddressSpace) const
    {
        args.prepend(QStringLiteral("--no-recent"));
        QProcessEnvironment env = clitest::headlessEnvironment(path(QStringLiteral("tmp/home")));
        // No supplier key: nothing goes out to the network.
        for (const QString& name : env.keys()) {
            if (name.startsWith("MOUSER_") || name.startsWith("DIGIKEY_") || name.startsWith("OCTOPART_") ||
                name.startsWith("CSE_"))
                env.remove(name);
        }
        return clitest::runProcess(m_exe, args, env, m_dir.path(), -1, kTimeoutMs, addressSpace);
    }

    QTemporaryDir m_dir;
    QString m_exe;
};

} // namespace

// File > Import > BOM, answered as a user who accepts what it proposes: ranges are written out
// within one budget per file, a reference listed again is placed once and named, a row of control
// characters is no part, and a file past the size limit is refused before it is read.
TEST_F(HostileTexts, BomImportsEndWithinTheirBudget)
{
    static const char nulBytes[] = "Reference,Value,Footprint\n\0\0\0,\0\0,\0\nR1,10k,R_0603\n";
    const QByteArray nulRow(nulBytes, sizeof(nulBytes) - 1);
    const struct
    {
        const char* what;
        QByteArray bytes; // empty: a sparse file just past 64 MiB
        int status;
        QStringList said; // each in standard output or standard error
    } cases[] = {
        {"one cell of 100 copies of R1-R999 (846 bytes)",
         rangeBom(100, "R1-R999"),
         0,
         {"shot-bom-import: notes: Row 1 (R1-R999 R1-R999 R1-R999 R1-R999 R1-R999 ...): 98901 references are listed "
          "again (R1, R2, R3 and 98898 more); each reference is placed once.",
          "shot-bom-import: 999 parts placed"}},
        {"one cell of 1,000 copies of R1-R999 (8 KB)",
         rangeBom(1000, "R1-R999"),
         1,
         {"Row 1 (R1-R999 R1-R999 R1-R999 R1-R999 R1-R999 ...): the BOM lists more than 100000 references (ranges "
          "written out), the most one import takes; nothing was imported."}},
        {"ten copies of R1-R999 (126 bytes)",
         rangeBom(10, "R1-R999"),
         0,
         {"8991 references are listed again", "shot-bom-import: 999 parts placed"}},
        {"a row of NUL bytes",
         nulRow,
         0,
         {"shot-bom-import: notes: Row 1 was skipped: its reference holds nothing but control characters.",
          "shot-bom-import: 1 parts placed"}},
        {"a BOM past 64 MiB", QByteArray(), 1, {"larger than 64 MiB, the most one BOM file may hold"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString csv = path(QStringLiteral("in.csv"));
        if (c.bytes.isEmpty()) {
            QFile f(csv);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_TRUE(f.resize((qint64(64) << 20) + 1));
        } else {
            ASSERT_TRUE(writeBytes(csv, c.bytes));
        }
        const clitest::ProcessRun r = run({"--shot", path("shot.png"), "--shot-bom-import", csv});
        EXPECT_EQ(r.status, c.status) << r.out.toStdString() << "\n" << r.err.toStdString();
        for (const QString& text : c.said)
            EXPECT_TRUE(r.out.contains(text) || r.err.contains(text))
                << "expected \"" << text.toStdString() << "\" in:\n"
                << r.out.toStdString() << "\n"
                << r.err.toStdString();
    }
}

// Control characters in a reference, a value and a net name of every reader's input are removed
// with a warning: the written schematic holds none, and its reference is the one left.
TEST_F(HostileTexts, ControlCharactersNeverReachAWrittenSchematic)
{
    const QByteArray netlist =
        "{\"components\": [{\"refdes\": \"R\\u0000\\u00011\\u0000\", \"class\": \"resistor\", \"refval\": "
        "\"10k\\u0007\","
        " \"layout\": {\"xy\": [100, 100]}, \"pins\": [{\"number\": \"1\", \"x\": 100, \"y\": 100, \"net\": "
        "\"V\\u001bCC\\u0085\"}, {\"number\": \"2\", \"x\": 100, \"y\": 110, \"net\": \"GND\"}]}]}";
    const QByteArray asc = QByteArray("Version 4\nSHEET 1 880 680\nSYMBOL res 0 -16 R0\nSYMATTR InstName R\x01"
                                      "1\x1b\nSYMATTR Value 1k\x7f\n");
    const QByteArray schematic =
        QByteArray("(kicad_sch (version 20231120) (generator \"eeschema\") (paper \"A4\")\n"
                   " (lib_symbols (symbol \"Device:R\" (property \"Reference\" \"R\" (at 0 0 0))\n"
                   "  (symbol \"R_1_1\" (pin passive line (at 0 3.81 270) (length 1.27) (name \"~\") (number \"1\"))\n"
                   "   (pin passive line (at 0 -3.81 90) (length 1.27) (name \"~\") (number \"2\")))))\n"
                   " (symbol (lib_id \"Device:R\") (at 100 100 0) (unit 1)\n"
                   "  (property \"Reference\" \"R\x02") +
        QByteArray(1, '\0') +
        "7\" (at 100 95 0)) (property \"Value\" \"4k\x03"
        "7\" (at 100 105 0))))\n";
    const struct
    {
        const char* file;
        QByteArray bytes;
        const char* reference; // as written
    } cases[] = {
        {"in.netlist.json", netlist, "R1"},
        {"in.asc", asc, "R1"},
        {"in.kicad_sch", schematic, "R7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const QString input = path(QLatin1String(c.file));
        ASSERT_TRUE(writeBytes(input, c.bytes));
        const QString out = path(QStringLiteral("out"));
        QDir(out).removeRecursively();
        const clitest::ProcessRun r = run({"--load-test", input, "--export-kicad", out});
        ASSERT_EQ(r.status, 0) << r.out.toStdString() << "\n" << r.err.toStdString();
        const QStringList written = QDir(out).entryList({QStringLiteral("*.kicad_sch")}, QDir::Files);
        ASSERT_EQ(written.size(), 1) << r.out.toStdString();
        const QByteArray bytes = bytesOf(QDir(out).filePath(written.first()));
        EXPECT_EQ(controlByteAt(bytes), -1)
            << bytes.mid(std::max<qsizetype>(controlByteAt(bytes) - 40, 0), 80).constData();
        EXPECT_TRUE(bytes.contains("(property \"Reference\" \"" + QByteArray(c.reference) + "\"")) << bytes.constData();
        if (QByteArray(c.file).endsWith(".json")) {
            EXPECT_TRUE(r.err.contains("warning: Control characters were removed from ")) << r.err.toStdString();
        }
    }

    // An edit script names no reference with a control character in it.
    const clitest::ProcessRun script =
        run({"--load-test", path("in.netlist.json"), "--test-edit", QStringLiteral("select R\u00011")});
    EXPECT_EQ(script.status, 4) << script.out.toStdString();
    EXPECT_TRUE(script.err.contains("test-edit: control characters in the command \"select R1\""))
        << script.err.toStdString();

    // A project whose sheet carries them, and whose BOM entry is past the BOM size limit, opens
    // with both said; the BOM data alone is left out.
    ZipWriter zip(path("in.scprj"));
    zip.addFile(QStringLiteral("project.json"),
                "{\"version\": 1, \"sheets\": [{\"name\": \"Main\\u0007\", \"netlist\": \"schematics/s.netlist.json\", "
                "\"bom\": \"schematics/s.bom.csv\"}]}");
    zip.addFile(QStringLiteral("schematics/s.netlist.json"), netlist);
    zip.addFile(QStringLiteral("schematics/s.bom.csv"), QByteArray((qint64(64) << 20) + 1, ','));
    QString error;
    ASSERT_TRUE(zip.finish(&error)) << error.toStdString();
    const clitest::ProcessRun project = run({"--open-project", path("in.scprj")});
    EXPECT_EQ(project.status, 0) << project.err.toStdString();
    EXPECT_TRUE(project.out.contains("open-project OK")) << project.out.toStdString();
    for (const char* said :
         {"Cannot open BOM 'schematics/s.bom.csv': larger than 64 MiB", "The netlist was loaded without its BOM data.",
          "reference \"R1\"", "Control characters were removed from 1 text: sheet name \"Main\"."})
        EXPECT_TRUE(project.err.contains(QLatin1String(said))) << said << "\n" << project.err.toStdString();
}

// Every CSV the program writes shows a value that a spreadsheet would run as a formula as text, and
// a save of what it read back writes the same again.
TEST_F(HostileTexts, NoCsvFieldIsWrittenAsAFormula)
{
    const QByteArray netlist =
        "{\"components\": [{\"refdes\": \"R1\", \"class\": \"resistor\", \"refval\": \"=HYPERLINK(\\\"http://x\\\")\","
        " \"layout\": {\"xy\": [100, 100]}},"
        " {\"refdes\": \"U1\", \"class\": \"ic\", \"refval\": \"-12V\", \"layout\": {\"xy\": [300, 100]}}],"
        " \"bom_meta\": {\"resistor|=HYPERLINK(\\\"http://x\\\")\": {\"mpn\": \"+cmd|' /C calc'!A0\","
        " \"description\": \"@SUM(1+1)\", \"footprint\": \"-2+3\"}}}";
    ASSERT_TRUE(writeBytes(path("in.netlist.json"), netlist));
    ASSERT_TRUE(writeBytes(path("s.refdes.json"),
                           R"j({"boxes":[{"class":"=cmd","refdes":"+R1","refval":"@SUM(1)"},)j"
                           R"j({"class":"resistor","refdes":"R2","refval":"-5"}]})j"));

    const clitest::ProcessRun saved = run({"--load-test", path("in.netlist.json"), "--save-project", path("a.scprj")});
    ASSERT_EQ(saved.status, 0) << saved.err.toStdString();
    const clitest::ProcessRun again = run({"--load-test", path("a.scprj"), "--save-project", path("b.scprj")});
    ASSERT_EQ(again.status, 0) << again.err.toStdString();
    const clitest::ProcessRun pipeline = run({"--phase3-test", path("s.refdes.json"), path("p.bom.csv")});
    ASSERT_EQ(pipeline.status, 0) << pipeline.err.toStdString();

    // The BOM entries of both saves and every CSV file the runs left in the folder.
    QList<std::pair<QString, QByteArray>> files;
    for (const char* archive : {"a.scprj", "b.scprj"}) {
        ZipReader zip(path(QLatin1String(archive)));
        ASSERT_TRUE(zip.ok());
        for (const QString& entry : zip.entryNames().filter(QStringLiteral(".csv")))
            files.append({QLatin1String(archive) + QLatin1Char('/') + entry, zip.readStored(entry, nullptr)});
    }
    QDirIterator it(m_dir.path(), {QStringLiteral("*.csv")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        files.append({file, bytesOf(file)});
    }
    ASSERT_GE(files.size(), 3);
    int guarded = 0;
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name.toStdString());
        for (const QByteArray& field : csvFields(bytes)) {
            EXPECT_FALSE(field.startsWith('=') || field.startsWith('+') || field.startsWith('@')) << field.constData();
            guarded += field.startsWith("'=") || field.startsWith("'+") || field.startsWith("'@");
        }
    }
    EXPECT_GE(guarded, 6);
    EXPECT_TRUE(bytesOf(path("p.bom.csv")).contains(",-5,")) << bytesOf(path("p.bom.csv")).constData();

    // Read back and saved again, the values are what they were: the two saves hold the same BOM.
    ZipReader first(path("a.scprj"));
    ZipReader second(path("b.scprj"));
    const QString bom = first.entryNames().filter(QStringLiteral(".bom.csv")).value(0);
    ASSERT_FALSE(bom.isEmpty());
    const QByteArray written = first.readStored(bom, nullptr);
    EXPECT_TRUE(written.contains("\"'=HYPERLINK(\"\"http://x\"\")\"")) << written.constData();
    EXPECT_TRUE(written.contains("\"'+cmd|' /C calc'!A0\"")) << written.constData();
    EXPECT_TRUE(written.contains(",-12V,")) << written.constData();
    EXPECT_EQ(second.readStored(bom, nullptr), written);
}

// One bound for every text, whatever field holds it: a KiCad part's own field, a title block, a
// BOM entry of a netlist or a cell of the BOM beside it past 100,000 characters is refused where it
// is read, naming it, and nothing is written from it. A title holding control characters is
// written with KiCad's escapes, never raw, and reads back as it was.
TEST_F(HostileTexts, TextsAreBoundedByOneRuleAndEscapedWhereWritten)
{
    const auto schematic = [](const QByteArray& titleBlock, const QByteArray& field) {
        return "(kicad_sch (version 20231120) (generator \"eeschema\") (paper \"A4\")\n" + titleBlock +
            " (lib_symbols (symbol \"Device:R\" (property \"Reference\" \"R\" (at 0 0 0))\n"
            "  (symbol \"R_1_1\" (pin passive line (at 0 3.81 270) (length 1.27) (name \"~\") (number \"1\"))\n"
            "   (pin passive line (at 0 -3.81 90) (length 1.27) (name \"~\") (number \"2\")))))\n"
            " (symbol (lib_id \"Device:R\") (at 100 100 0) (unit 1)\n"
            "  (property \"Reference\" \"R1\" (at 100 95 0)) (property \"Value\" \"10k\" (at 100 105 0))" +
            field + "))\n";
    };
    const QByteArray fiveMb(5 << 20, 'C');
    const QByteArray netlist = "{\"components\": [{\"refdes\": \"R1\", \"class\": \"resistor\", \"refval\": \"10k\","
                               " \"layout\": {\"xy\": [100, 100]}}], \"bom_meta\": {\"resistor|10k\": "
                               "{\"description\": \"" +
        fiveMb + "\"}}}";
    const struct
    {
        const char* what;
        const char* file;
        QByteArray bytes;
        QString said;
    } refused[] = {
        {"a 5 MB field of a KiCad part", "field.kicad_sch",
         schematic({}, " (property \"LCSC#\" \"" + fiveMb + "\" (at 100 110 0))"),
         "component \"R1\" field \"LCSC#\": 5242880 characters long (at most 100000)"},
        {"a 1 MB title block", "title.kicad_sch",
         schematic(" (title_block (title \"" + QByteArray(1 << 20, 'T') + "\"))\n", {}),
         "title block title: 1048576 characters long (at most 100000)"},
        {"a 5 MB BOM entry of a netlist", "bom.netlist.json", netlist,
         "BOM entry \"resistor|10k\" description: 5242880 characters long (at most 100000)"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        const QString input = path(QLatin1String(c.file));
        ASSERT_TRUE(writeBytes(input, c.bytes));
        const QString out = path(QStringLiteral("refused"));
        const clitest::ProcessRun r = run({"--load-test", input, "--export-kicad", out});
        EXPECT_NE(r.status, 0) << r.out.toStdString();
        EXPECT_TRUE(r.err.contains(c.said)) << r.err.left(2000).toStdString();
        EXPECT_LT(r.err.size() + r.out.size(), 4000) << "the text itself is not repeated";
        EXPECT_FALSE(QFileInfo::exists(out)) << "nothing is written";
    }

    // A cell of the BOM beside a netlist: the netlist loads without the BOM data, and says why.
    ASSERT_TRUE(writeBytes(path("side.netlist.json"),
                           "{\"components\": [{\"refdes\": \"R1\", \"class\": "
                           "\"resistor\", \"refval\": \"10k\", \"layout\": {\"xy\": [100, 100]}}]}"));
    ASSERT_TRUE(
        writeBytes(path("side.bom.csv"), "Class,Value,Qty,Refdes,Description\nresistor,10k,1,R1," + fiveMb + "\n"));
    const clitest::ProcessRun side = run({"--load-test", path("side.netlist.json")});
    EXPECT_EQ(side.status, 0) << side.err.left(2000).toStdString();
    EXPECT_TRUE(side.err.contains("row 1, field 5 is 5242880 characters long (at most 100000)"))
        << side.err.left(2000).toStdString();

    // Control characters in a title: escaped as KiCad escapes them, and read back as they were.
    const QByteArray title = QByteArray("Rev\x01 A\x1b[1m") + "\xc2\x85" + "end";
    ASSERT_TRUE(writeBytes(path("ctrl.kicad_sch"), schematic(" (title_block (title \"" + title + "\"))\n", {})));
    QByteArray previous;
    QString input = path(QStringLiteral("ctrl.kicad_sch"));
    for (int pass = 1; pass <= 2; ++pass) {
        SCOPED_TRACE(pass);
        const QString out = path(QStringLiteral("ctrl%1").arg(pass));
        const clitest::ProcessRun r = run({"--load-test", input, "--export-kicad", out});
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        const QStringList written = QDir(out).entryList({QStringLiteral("*.kicad_sch")}, QDir::Files);
        ASSERT_EQ(written.size(), 1);
        input = QDir(out).filePath(written.first());
        const QByteArray bytes = bytesOf(input);
        EXPECT_EQ(controlByteAt(bytes), -1)
            << bytes.mid(std::max<qsizetype>(controlByteAt(bytes) - 40, 0), 80).constData();
        const qsizetype at = bytes.indexOf("(title ");
        ASSERT_GE(at, 0) << bytes.left(400).constData();
        const QByteArray line = bytes.mid(at, bytes.indexOf('\n', at) - at);
        EXPECT_EQ(line, QByteArray("(title \"Rev\\x01 A\\x1b[1m\\xc2\\x85end\")"));
        if (pass == 2)
            EXPECT_EQ(line, previous) << "read back as it was";
        previous = line;
    }
}

// An input that needs more memory than the run may take ends the run with the failure said and
// its own status, not with an abort.
TEST_F(HostileTexts, RunningOutOfMemoryIsReported)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than any cap leaves";
#endif
    ASSERT_TRUE(writeBytes(path("long.netlist.json"),
                           "{\"components\": [{\"refdes\": \"R1\", \"class\": \"resistor\", \"refval\": \"" +
                               QByteArray(100000000, 'x') + "\"}]}"));
    const clitest::ProcessRun r = run({"--load-test", path("long.netlist.json")}, qint64(400) << 20);
    EXPECT_EQ(r.status, 71) << r.out.toStdString() << "\n" << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("kelvora: out of memory: the work was stopped before it finished.\n"))
        << r.err.toStdString();
}
