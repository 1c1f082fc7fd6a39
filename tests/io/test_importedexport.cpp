// LTspice schematics and SPICE netlists exported to KiCad: the written file connects exactly the
// pins the reader connected (read, export, read the file back as KiCad would, same partition),
// with the shipped library and without any library.
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "helpers_formats.h"
#include "io/kicadschexporter.h"
#include "io/kicadschimporter.h"
#include "io/ltspiceascimporter.h"
#include "io/spicenetimporter.h"
#include "model/project.h"
#include "symbols/symbollibrary.h"

namespace {

// A small amplifier drawn as LTspice draws it: orthogonal wires between pins, wires ending on
// the middle of other wires, ground flags, a named net flag on two separate wire groups, and
// parts of every common kind in several orientations. Coordinates follow LTspice's own pin
// offsets (res 16,16/16,96; voltage 0,16/0,96; cap 16,0/16,64; npn C 64,0 B 0,48 E 64,96 ...).
const char* const kAmplifierAsc = R"(Version 4
SHEET 1 1200 800
WIRE 0 16 -96 16
WIRE 96 16 0 16
WIRE 176 16 96 16
WIRE 272 16 176 16
WIRE 96 48 96 16
WIRE 272 48 272 16
WIRE 96 144 96 128
WIRE 176 144 96 144
WIRE 224 144 176 144
WIRE 96 176 96 144
WIRE 272 208 272 128
WIRE 352 208 272 208
WIRE 416 208 352 208
WIRE 272 288 272 256
WIRE 96 272 96 256
WIRE 272 352 272 368
WIRE 480 208 560 208
WIRE 560 240 560 208
WIRE -96 96 -96 16
WIRE 560 320 560 304
WIRE 640 208 560 208
WIRE 736 208 720 208
WIRE 736 240 736 208
WIRE 800 208 736 208
WIRE 912 144 912 208
WIRE 912 208 880 208
WIRE 912 304 912 288
WIRE 1008 208 912 208
FLAG -96 176 0
FLAG 96 272 0
FLAG 272 368 0
FLAG 560 320 0
FLAG 736 320 0
FLAG 912 304 0
FLAG 352 208 OUT
FLAG 1008 208 OUT
FLAG 176 16 VCC
SYMBOL voltage -96 80 R0
SYMATTR InstName V1
SYMATTR Value 12
SYMBOL res 80 32 R0
SYMATTR InstName R1
SYMATTR Value 47k
SYMBOL res 80 160 R0
SYMATTR InstName R2
SYMATTR Value 10k
SYMBOL res 256 32 R0
SYMATTR InstName R3
SYMATTR Value 4k7
SYMBOL npn 208 160 R0
SYMATTR InstName Q1
SYMATTR Value 2N3904
SYMBOL res 256 272 R0
SYMATTR InstName R4
SYMATTR Value 1k
SYMBOL cap 416 224 R270
SYMATTR InstName C1
SYMATTR Value 1u
SYMBOL cap 544 240 R0
SYMATTR InstName C2
SYMATTR Value 100n
SYMBOL ind 624 224 R270
SYMATTR InstName L1
SYMATTR Value 10u
SYMBOL diode 720 240 R0
SYMATTR InstName D1
SYMBOL res 896 224 R270
SYMATTR InstName R5
SYMATTR Value 100
SYMBOL LED 896 144 M180
SYMATTR InstName D2
SYMBOL nmos 864 192 R0
SYMATTR InstName M1
SYMBOL cap 896 224 R0
SYMATTR InstName C3
)";

// Every pin of an LTspice-drawn circuit on one tight grid: parts side by side, rotated and
// mirrored, pins a grid step from other parts' pins.
const char* const kDenseAsc = R"(Version 4
SHEET 1 880 680
WIRE 32 16 0 16
WIRE 112 16 112 -32
WIRE 112 -32 208 -32
WIRE 208 -32 208 0
WIRE 208 64 208 96
WIRE 208 96 304 96
WIRE 304 96 304 64
WIRE 304 0 304 -16
FLAG 0 16 IN
FLAG 304 -16 0
SYMBOL res 128 0 R90
SYMATTR InstName R1
SYMBOL cap 192 0 R0
SYMATTR InstName C1
SYMBOL diode 320 64 R180
SYMATTR InstName D1
SYMBOL res 224 112 M90
SYMATTR InstName R2
SYMBOL ind 384 -16 M0
SYMATTR InstName L1
)";

const char* const kLtspiceNetlist = R"(* C:\sim\amp.asc
V1 VCC 0 12
R1 VCC B 47k
R2 B 0 10k
R3 VCC C 4.7k
Q1 C B E 0 2N3904
R4 E 0 1k
C1 C OUT 1u
C2 OUT 0 100n
L1 OUT N001 10u
D1 N001 0 1N4148
M1 N001 G 0 0 BSS138
R5 G OUT 100
D2 OUT N002 LED
C3 N002 0 1n
X1 OUT N002 VCC opamp
.model D D
.subckt opamp inp inn vcc
R1 inp inn 1Meg
.ends opamp
.tran 1m
.backanno
.end
)";

class ImportedExport : public ::testing::Test
{
protected:
    QString write(const char* text, const QString& name)
    {
        return writeFixture(QDir(m_dir.path()), name, QByteArray(text));
    }

    // Exports `project` and returns the partition KiCad makes of the file, restricted to the
    // model's pins; the model's own partition goes to `model`.
    Partition exported(const Project& project, const SymbolLibrary* library, Partition* model, QString* file)
    {
        const QString out = m_dir.filePath(QStringLiteral("out"));
        KicadSchExporter exporter;
        exporter.project = &project;
        exporter.library = library;
        exporter.outDir = out;
        exporter.baseName = QStringLiteral("imported");
        QString error;
        EXPECT_TRUE(exporter.exportTo(&error)) << error.toStdString();
        *file = QDir(out).filePath(QStringLiteral("imported.kicad_sch"));
        *model = projectPartition(project);
        return restrictPartition(kicadFilePartition(readKicadFileView(*file)), partitionKeys(*model));
    }

    QTemporaryDir m_dir;
};

TEST_F(ImportedExport, LtspiceAndSpiceFilesKeepEveryNetThroughKicad)
{
    SymbolLibrary shipped;
    ASSERT_TRUE(loadShippedLibrary(shipped));
    struct Case
    {
        const char* what;
        const char* text;
        const char* name;
    };
    const Case cases[] = {
        {"amplifier .asc", kAmplifierAsc, "amp.asc"},
        {"dense .asc", kDenseAsc, "dense.asc"},
        {"netlist", kLtspiceNetlist, "amp.net"},
    };
    for (const Case& c : cases) {
        for (const SymbolLibrary* library :
             {static_cast<const SymbolLibrary*>(&shipped), static_cast<const SymbolLibrary*>(nullptr)}) {
            SCOPED_TRACE(std::string(c.what) + (library ? " with the library" : " without a library"));
            const QString path = write(c.text, QString::fromLatin1(c.name));
            Project project;
            QString error;
            const bool read = QString::fromLatin1(c.name).endsWith(QLatin1String(".asc"))
                ? importLtspiceAsc(path, &project, &error)
                : importLtspiceNet(path, &project, &error);
            ASSERT_TRUE(read) << error.toStdString();
            Partition model;
            QString file;
            const Partition written = exported(project, library, &model, &file);
            EXPECT_EQ(written, model) << partitionDifference(model, written).toStdString();

            // Our own reader agrees with KiCad's view of the file.
            Project back;
            SymbolLibrary embedded;
            ASSERT_TRUE(KicadSchImporter::importSchematic(file, &back, &error, &embedded)) << error.toStdString();
            const Partition reread = restrictPartition(projectPartition(back), partitionKeys(model));
            EXPECT_EQ(reread, model) << partitionDifference(model, reread).toStdString();
        }
    }
}

} // namespace
