// The schematic format interface: readers are picked by the file, and the KiCad reader and writer
// behind it do what the importer and exporter do, with errors and warnings kept apart.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>

#include "helpers_kicad.h"
#include "io/altiumschematicformat.h"
#include "io/kicadschematicformat.h"
#include "io/kicadschimporter.h"
#include "io/schematicformat.h"
#include "symbols/symbollibrary.h"

namespace {

const char* const kSheet = R"((kicad_sch (version 20231120) (generator "test")
  (lib_symbols
    (symbol "Test:R" (property "Reference" "R" (at 0 0 0)) (property "Value" "R" (at 0 0 0))
      (symbol "R_1_1"
        (pin passive line (at 0 3.81 270) (length 1.27) (name "~") (number "1"))
        (pin passive line (at 0 -3.81 90) (length 1.27) (name "~") (number "2")))))
  (symbol (lib_id "Test:R") (at 100 50 0)
    (property "Reference" "R1" (at 100 47.46 0)) (property "Value" "10k" (at 100 52.54 0)))
  (wire (pts (xy 100 46.19) (xy 110 46.19)))
  (label "VIN" (at 110 46.19 0))
  %1)
)";

QString writeSheet(const QTemporaryDir& dir, const QString& name, const QString& extra)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QString::fromLatin1(kSheet).arg(extra).toUtf8());
    return path;
}

} // namespace

TEST(SchematicFormat, ReaderIsChosenByTheFileSuffix)
{
    const struct
    {
        const char* path;
        const char* format; // null: no reader
    } cases[] = {
        {"/tmp/a.kicad_sch", "KiCad schematic"},
        {"B.KICAD_SCH", "KiCad schematic"},
        {"c.kicad_sch.bak", nullptr},
        {"d.kicad_pcb", nullptr},
        {"kicad_sch", nullptr},
        {"", nullptr},
        {"folder.kicad_sch/e.txt", nullptr},
        {"amp.asc", "LTspice schematic"},
        {"AMP.ASC", "LTspice schematic"},
        {"amp.net", "SPICE netlist"},
        {"amp.CIR", "SPICE netlist"},
        {"amp.sp", "SPICE netlist"},
        {"amp.spice", nullptr},
        {"amp.asc.txt", nullptr},
    };
    for (const auto& c : cases) {
        const SchematicReader* reader = schematicReaderFor(QString::fromLatin1(c.path));
        if (c.format) {
            ASSERT_NE(reader, nullptr) << c.path;
            EXPECT_EQ(reader->formatName(), QString::fromLatin1(c.format)) << c.path;
        } else {
            EXPECT_EQ(reader, nullptr) << c.path;
        }
    }
    EXPECT_EQ(schematicReaders().size(), 3);
}

TEST(SchematicFormat, KicadReaderMatchesTheImporterAndSeparatesTheWarning)
{
    QTemporaryDir dir;
    const QString plain = writeSheet(dir, QStringLiteral("plain.kicad_sch"), QString());
    const QString withSheet =
        writeSheet(dir, QStringLiteral("sheets.kicad_sch"), QStringLiteral("(sheet (at 0 0) (size 10 10))"));
    const SchematicReader* reader = schematicReaderFor(plain);
    ASSERT_NE(reader, nullptr);

    for (const QString& path : {plain, withSheet}) {
        SymbolLibrary viaInterface;
        SymbolLibrary direct;
        Project a;
        Project b;
        QString error = QStringLiteral("untouched");
        QString warning = QStringLiteral("untouched");
        ASSERT_TRUE(reader->read(path, a, &viaInterface, &error, &warning));
        QString message;
        ASSERT_TRUE(KicadSchImporter::importSchematic(path, &b, &message, &direct));
        EXPECT_EQ(error, QStringLiteral("untouched"));
        EXPECT_EQ(warning, message.isEmpty() ? QStringLiteral("untouched") : message);
        EXPECT_EQ(a.components, b.components);
        EXPECT_EQ(a.nets, b.nets);
        EXPECT_EQ(viaInterface.symbols().keys(), direct.symbols().keys());
    }

    // A failure fills the error and leaves the warning alone; null outputs are allowed.
    Project p;
    QString error;
    QString warning = QStringLiteral("untouched");
    const QString missing = dir.filePath(QStringLiteral("missing.kicad_sch"));
    EXPECT_FALSE(reader->read(missing, p, nullptr, &error, &warning));
    EXPECT_TRUE(error.startsWith(QStringLiteral("cannot parse ") + missing)) << error.toStdString();
    EXPECT_EQ(warning, QStringLiteral("untouched"));
    EXPECT_FALSE(reader->read(missing, p, nullptr, nullptr, nullptr));
}

TEST(SchematicFormat, KicadWriterWritesBothFilesAndReportsFailures)
{
    QTemporaryDir dir;
    Project project;
    SymbolLibrary library;
    QString error;
    ASSERT_TRUE(
        schematicReaderFor(QStringLiteral("x.kicad_sch"))
            ->read(writeSheet(dir, QStringLiteral("in.kicad_sch"), QString()), project, &library, &error, nullptr));

    ASSERT_NE(schematicWriterFor(QStringLiteral("kicad")), nullptr);
    const SchematicWriter& writer = *schematicWriterFor(QStringLiteral("kicad"));
    EXPECT_EQ(writer.formatName(), QStringLiteral("KiCad schematic"));
    const QString out = dir.filePath(QStringLiteral("out/deeper"));
    ASSERT_TRUE(writer.write(project, &library, nullptr, out, QStringLiteral("board"), &error)) << error.toStdString();
    EXPECT_TRUE(QFileInfo::exists(out + QStringLiteral("/board.kicad_sch")));
    EXPECT_TRUE(QFileInfo::exists(out + QStringLiteral("/board.kicad_pro")));
    ASSERT_TRUE(writer.write(project, nullptr, nullptr, out, QString(), &error));
    EXPECT_TRUE(QFileInfo::exists(out + QStringLiteral("/schematic.kicad_sch")));

    // What it wrote reads back with the same parts and nets.
    Project back;
    SymbolLibrary backLibrary;
    ASSERT_TRUE(KicadSchReader().read(out + QStringLiteral("/board.kicad_sch"), back, &backLibrary, &error, nullptr))
        << error.toStdString();
    EXPECT_EQ(back.components.size(), project.components.size());
    EXPECT_EQ(back.nets.size(), project.nets.size());

    EXPECT_FALSE(writer.write(project, &library, nullptr, QString(), QStringLiteral("x"), &error));
    EXPECT_EQ(error, QStringLiteral("no output directory"));
}

TEST(SchematicFormat, LtspiceReadsAndAltiumWritesThroughTheInterface)
{
    QTemporaryDir dir;
    const QString asc = dir.filePath(QStringLiteral("divider.asc"));
    {
        QFile file(asc);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("Version 4\nSHEET 1 880 680\nWIRE 64 -16 64 -64\nFLAG 64 -64 VIN\n"
                   "SYMBOL res 48 -32 R0\nSYMATTR InstName R1\nSYMATTR Value 10k\n");
    }
    const SchematicReader* reader = schematicReaderFor(asc);
    ASSERT_NE(reader, nullptr);
    Project project;
    SymbolLibrary library;
    QString error;
    QString warning = QStringLiteral("untouched");
    ASSERT_TRUE(reader->read(asc, project, &library, &error, &warning)) << error.toStdString();
    EXPECT_EQ(warning, QStringLiteral("untouched"));
    ASSERT_EQ(project.components.size(), 1);
    EXPECT_EQ(project.components.first().refdes, QStringLiteral("R1"));
    EXPECT_TRUE(library.symbols().isEmpty());

    // A file that does not open is an error, through either LTspice reader.
    for (const char* name : {"missing.asc", "missing.net"}) {
        const QString missing = dir.filePath(QString::fromLatin1(name));
        Project p;
        error.clear();
        EXPECT_FALSE(schematicReaderFor(missing)->read(missing, p, nullptr, &error, nullptr)) << name;
        EXPECT_FALSE(error.isEmpty()) << name;
    }

    ASSERT_NE(schematicWriterFor(QStringLiteral("altium")), nullptr);
    const SchematicWriter& writer = *schematicWriterFor(QStringLiteral("altium"));
    EXPECT_EQ(writer.formatName(), QStringLiteral("Altium schematic"));
    const QString out = dir.filePath(QStringLiteral("altium"));
    ASSERT_TRUE(writer.write(project, nullptr, nullptr, out, QStringLiteral("divider"), &error)) << error.toStdString();
    for (const char* suffix : {".SchDoc", ".SchLib", ".PrjPcb"})
        EXPECT_TRUE(QFileInfo::exists(out + QStringLiteral("/divider") + QLatin1String(suffix))) << suffix;
    EXPECT_FALSE(writer.write(project, nullptr, nullptr, QString(), QStringLiteral("x"), &error));
    EXPECT_FALSE(error.isEmpty());
}

// Every writer keeps the one bound on texts: a sheet holding a text past it, in any field a file
// would carry, is refused with the field named, and nothing is written.
TEST(SchematicFormat, EveryWriterRefusesATextPastTheBound)
{
    QTemporaryDir dir;
    Project read;
    SymbolLibrary library;
    QString error;
    ASSERT_TRUE(schematicReaderFor(QStringLiteral("x.kicad_sch"))
                    ->read(writeSheet(dir, QStringLiteral("in.kicad_sch"), QString()), read, &library, &error, nullptr))
        << error.toStdString();
    const QString longText(100001, QLatin1Char('x'));
    const struct
    {
        const char* what;
        std::function<void(Project&)> plant;
        QString named;
    } cases[] = {
        {"a part's own field",
         [&](Project& p) {
             p.components.first().extraFields.append({QStringLiteral("LCSC#"), longText});
         },
         QStringLiteral("component \"R1\" field \"LCSC#\": 100001 characters long (at most 100000)")},
        {"the title block", [&](Project& p) { p.titleBlock.company = longText; },
         QStringLiteral("title block company: 100001 characters long (at most 100000)")},
        {"a BOM entry", [&](Project& p) { p.bomMeta[QStringLiteral("resistor|10k")].datasheet = longText; },
         QStringLiteral("BOM entry \"resistor|10k\" datasheet: 100001 characters long (at most 100000)")},
        {"a net name", [&](Project& p) { p.nets.first().name = longText; },
         QStringLiteral("net name: 100001 characters long (at most 100000)")},
    };
    for (const SchematicWriter* writer : schematicWriters()) {
        for (const auto& c : cases) {
            SCOPED_TRACE(writer->formatId().toStdString() + ": " + c.what);
            Project project = read;
            c.plant(project);
            const QString out = dir.filePath(QStringLiteral("out-") + writer->formatId());
            EXPECT_FALSE(writer->write(project, &library, nullptr, out, QStringLiteral("board"), &error));
            EXPECT_TRUE(error.endsWith(c.named)) << error.toStdString();
            EXPECT_FALSE(QFileInfo::exists(out));
        }
    }
}
