// The Altium document as Altium connects it, read by the tests' own reader: hand-made sheets
// that a label per net or a 100 mil grid would get wrong, names that would break a record, the
// writer's own read-back refusing what differs, and real files (the divider, a generated
// 2,000-part sheet, every LTspice and SPICE fixture).
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "../../bench/generatedsheet.h"
#include "helpers_altium.h"
#include "helpers_formats.h"
#include "io/altiumschexporter.h"
#include "io/altiumschlib.h"
#include "io/altiumsheetcheck.h"
#include "io/kicadschimporter.h"
#include "io/kicadschtext.h"
#include "io/ltspicefile.h"
#include "model/componentclasses.h"
#include "model/netlistload.h"
#include "model/project.h"
#include "symbols/symbollibrary.h"

#include <functional>

namespace {

// A schematic and its library as Altium reads them: the document's records, and each library
// component's records by its library reference.
struct Written
{
    bool ok = false;
    QString error;
    QList<AltiumRecord> records;
    QByteArray fileHeader; // the raw stream
    QMap<QString, QList<AltiumRecord>> libraryComponents;
    QList<AltiumRecord> libraryHeader;
};

Written exportSheet(const Project& project, const SymbolLibrary* library)
{
    Written out;
    QTemporaryDir dir;
    AltiumSchExporter exporter{&project, library, dir.path(), QStringLiteral("sheet")};
    out.ok = exporter.exportTo(&out.error);
    if (!out.ok)
        return out;
    for (const char* name : {"sheet.SchDoc", "sheet.SchLib"}) {
        QFile f(QDir(dir.path()).filePath(QLatin1String(name)));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        CfbFile file;
        QString error;
        EXPECT_TRUE(readCfb(f.readAll(), &file, &error)) << error.toStdString();
        const bool document = QLatin1String(name) == QLatin1String("sheet.SchDoc");
        for (auto it = file.streams.cbegin(); it != file.streams.cend(); ++it) {
            const QList<AltiumRecord> records = parseAltiumStream(it.value(), &error);
            EXPECT_TRUE(error.isEmpty()) << error.toStdString();
            if (document && it.key() == QLatin1String("FileHeader")) {
                out.fileHeader = it.value();
                out.records = records;
            } else if (!document && it.key() == QLatin1String("FileHeader")) {
                out.libraryHeader = records;
            } else if (!document && it.key().endsWith(QLatin1String("/Data")) && !records.isEmpty()) {
                out.libraryComponents.insert(records.first().value(QStringLiteral("LIBREFERENCE")), records);
            }
        }
    }
    return out;
}

QList<AltiumRecord> ofType(const QList<AltiumRecord>& records, const char* type)
{
    QList<AltiumRecord> out;
    for (const AltiumRecord& r : records) {
        if (r.value(QStringLiteral("RECORD")) == QLatin1String(type))
            out.append(r);
    }
    return out;
}

QStringList texts(const QList<AltiumRecord>& records, const char* type)
{
    QStringList out;
    for (const AltiumRecord& r : ofType(records, type))
        out << r.value(QStringLiteral("TEXT"));
    return out;
}

class AltiumConnections : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(loadShippedLibrary(library)); }

    Component part(const char* libId, const char* ref, QPointF xy, int rotation = 0, const char* cls = "resistor")
    {
        return placedComponent(library, QString::fromLatin1(libId), QString::fromLatin1(ref), xy, rotation, false,
                               QString::fromLatin1(cls));
    }

    SymbolLibrary library;
};

// Sheets that one label per net, pins off wire ends, power names or the 100 mil grid would
// connect otherwise than the model. Device:R stands upright with pin 1 38.1 units above its
// origin and pin 2 as far below.
TEST_F(AltiumConnections, HandMadeSheetsJoinAsTheModel)
{
    const struct
    {
        const char* what;
        std::function<void(Project&)> build;
        QStringList labels; // the net labels written, in order; empty: not checked
    } cases[] = {
        {"a net in two pieces, joined by its name",
         [&](Project& p) {
             p.components = {part("Device:R", "R1", {0, 0}), part("Device:R", "R2", {1016, 0})};
             addNet(p, "MID", {{"R1", "2"}, {"R2", "2"}},
                    {{pinPoint(p, "R1", "2"), pinPoint(p, "R1", "2") + QPointF(0, 127)},
                     {pinPoint(p, "R2", "2"), pinPoint(p, "R2", "2") + QPointF(0, 127)}});
         },
         {"MID", "MID"}},
        {"a net of an unnamed kind in two pieces",
         [&](Project& p) {
             p.components = {part("Device:R", "R1", {0, 0}), part("Device:R", "R2", {1016, 0})};
             addNet(p, "N$7", {{"R1", "2"}, {"R2", "2"}},
                    {{pinPoint(p, "R1", "2"), pinPoint(p, "R1", "2") + QPointF(0, 127)},
                     {pinPoint(p, "R2", "2"), pinPoint(p, "R2", "2") + QPointF(0, 127)}});
         },
         {"N$7", "N$7"}},
        {"a pin in the middle of its net's wire",
         [&](Project& p) {
             p.components = {part("Device:R", "R1", {0, 0}), part("Device:R", "R2", {508, 0}),
                             part("Device:R", "R3", {1016, 0})};
             addNet(p, "BUS", {{"R1", "1"}, {"R2", "1"}, {"R3", "1"}},
                    {{pinPoint(p, "R1", "1"), pinPoint(p, "R3", "1")}});
         },
         {"BUS"}},
        {"a wire ending on the middle of another of its net",
         [&](Project& p) {
             p.components = {part("Device:R", "R1", {0, 0}), part("Device:R", "R2", {508, 254}),
                             part("Device:R", "R3", {1016, 0})};
             const QPointF tee(508, pinPoint(p, "R1", "1").y());
             addNet(p, "N$1", {{"R1", "1"}, {"R2", "1"}, {"R3", "1"}},
                    {{pinPoint(p, "R1", "1"), pinPoint(p, "R3", "1")}, {pinPoint(p, "R2", "1"), tee}});
         },
         {}},
        {"two nets drawn one grid step apart",
         [&](Project& p) {
             p.components = {part("Device:R", "R1", {0, 0}), part("Device:R", "R2", {1016, 0}),
                             part("Device:R", "R3", {0, 25.4 + 762}), part("Device:R", "R4", {1016, 25.4 + 762})};
             const double y = pinPoint(p, "R1", "2").y() + 381;
             addNet(p, "A", {{"R1", "2"}, {"R2", "2"}},
                    {{pinPoint(p, "R1", "2"), QPointF(0, y), QPointF(1016, y), pinPoint(p, "R2", "2")}});
             addNet(p, "B", {{"R3", "1"}, {"R4", "1"}},
                    {{pinPoint(p, "R3", "1"), QPointF(0, y + 25.4), QPointF(1016, y + 25.4), pinPoint(p, "R4", "1")}});
         },
         {"A", "B"}},
        {"pins on no wire, as a SPICE netlist gives them",
         [&](Project& p) {
             p.components = {part("Device:R", "R1", {0, 0}), part("Device:C", "C1", {508, 0}, 0, "capacitor"),
                             part("Device:R", "R2", {1016, 0})};
             addNet(p, "in", {{"R1", "1"}});
             addNet(p, "out", {{"R1", "2"}, {"C1", "1"}, {"R2", "1"}});
             addNet(p, "N$3", {{"C1", "2"}, {"R2", "2"}});
         },
         {"in", "out", "out", "out", "N$3", "N$3"}},
        {"a ground net in pieces: ports where it has them, labels on the rest",
         [&](Project& p) {
             p.components = {part("Device:R", "R1", {0, 0}), part("Device:R", "R2", {508, 0}),
                             part("Device:R", "R3", {1016, 0}), part("Device:GND", "#PWR1", {0, 254}, 0, "gnd"),
                             part("Device:GND", "#PWR2", {508, 254}, 0, "gnd")};
             addNet(p, "GND", {{"R1", "2"}, {"R2", "2"}, {"R3", "2"}, {"#PWR1", "1"}, {"#PWR2", "1"}},
                    {{pinPoint(p, "R1", "2"), pinPoint(p, "#PWR1", "1")},
                     {pinPoint(p, "R2", "2"), pinPoint(p, "#PWR2", "1")}});
         },
         {"GND"}},
        {"ground ports on two nets the model keeps apart",
         [&](Project& p) {
             p.components = {part("Device:R", "R1", {0, 0}), part("Device:R", "R2", {508, 0}),
                             part("Device:GND", "#PWR1", {0, 254}, 0, "gnd"),
                             part("Device:GND", "#PWR2", {508, 254}, 0, "gnd")};
             addNet(p, "N$1", {{"R1", "2"}, {"#PWR1", "1"}}, {{pinPoint(p, "R1", "2"), pinPoint(p, "#PWR1", "1")}});
             addNet(p, "N$2", {{"R2", "2"}, {"#PWR2", "1"}}, {{pinPoint(p, "R2", "2"), pinPoint(p, "#PWR2", "1")}});
         },
         {}},
        {"nets whose names differ only in letter case",
         [&](Project& p) {
             p.components = {part("Device:R", "R1", {0, 0}), part("Device:R", "R2", {508, 0}),
                             part("Device:R", "R3", {1016, 0}), part("Device:R", "R4", {1524, 0})};
             addNet(p, "clk", {{"R1", "1"}, {"R2", "1"}});
             addNet(p, "CLK", {{"R3", "1"}, {"R4", "1"}});
         },
         {}},
        {"pins of different nets 50 mil apart, which 100 mil would put on one point",
         [&](Project& p) {
             p.components = {part("Device:R", "R1", {0, 0}), part("Device:R", "R2", {12.7, 0}),
                             part("Device:R", "R3", {25.4, 0})};
             addNet(p, "A", {{"R1", "1"}, {"R2", "2"}});
             addNet(p, "B", {{"R2", "1"}, {"R3", "2"}});
             addNet(p, "C", {{"R3", "1"}, {"R1", "2"}});
         },
         {}},
        {"a ground port standing on another net's wire",
         [&](Project& p) {
             p.components = {part("Device:R", "R1", {0, 0}), part("Device:R", "R2", {1016, 0}),
                             part("Device:GND", "#PWR1", {508, 0}, 0, "gnd")};
             addNet(p, "A", {{"R1", "1"}, {"R2", "1"}},
                    {{pinPoint(p, "R1", "1"), QPointF(0, 0), QPointF(1016, 0), pinPoint(p, "R2", "1")}});
             addNet(p, "GND", {{"#PWR1", "1"}});
         },
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Project project;
        c.build(project);
        const Written w = exportSheet(project, &library);
        ASSERT_TRUE(w.ok) << w.error.toStdString();
        EXPECT_TRUE(altiumSheetJoinsAs(w.records, project));
        if (!c.labels.isEmpty()) {
            EXPECT_EQ(texts(w.records, "25"), c.labels);
        }
    }
}

// Two ground ports on nets the model keeps apart cannot both say "GND"; the second takes a name
// of its own, visibly.
// Parts that share a reference (not annotated yet, or copied) are two parts: each pin stays on
// its own net, none is drawn in parallel with the other part.
TEST_F(AltiumConnections, PartsSharingAReferenceKeepTheirOwnNets)
{
    Project p;
    p.components = {part("Device:R", "R?", {0, 0}), part("Device:R", "R?", {1016, 0})};
    const QStringList names = {"A", "B", "C", "D"};
    for (int c = 0; c < 2; ++c) {
        for (int k = 0; k < 2; ++k) {
            ComponentPin& pin = p.components[c].pins[k];
            pin.net = names.at(2 * c + k);
            Net net;
            net.name = pin.net;
            net.userNamed = true;
            net.showLabel = true;
            net.pins = {{QStringLiteral("R?"), pin.number}};
            net.segments = {{pin.wireXy, pin.wireXy + QPointF(0, k == 0 ? -127 : 127)}};
            net.labelPos = net.segments.first().last();
            p.nets.append(net);
        }
    }
    const Written w = exportSheet(p, &library);
    ASSERT_TRUE(w.ok) << w.error.toStdString();
    const AltiumSheetNets nets = readAltiumSheetNets(w.records, {}, true);
    EXPECT_TRUE(nets.problems.isEmpty()) << nets.problems.join("; ").toStdString();
    const Partition alone = {{"#0/1"}, {"#0/2"}, {"#1/1"}, {"#1/2"}};
    EXPECT_EQ(nets.strict, alone) << partitionDifference(alone, nets.strict).toStdString();
    EXPECT_EQ(nets.loose, alone) << partitionDifference(alone, nets.loose).toStdString();
    EXPECT_EQ(nets.names.value("#0/1"), QStringList{"A"});
    EXPECT_EQ(nets.names.value("#1/1"), QStringList{"C"});
    EXPECT_EQ(nets.names.value("#1/2"), QStringList{"D"});
}

TEST_F(AltiumConnections, PortsOfOneNameOnTwoNetsAreRenamed)
{
    Project p;
    p.components = {part("Device:R", "R1", {0, 0}), part("Device:R", "R2", {508, 0}),
                    part("Device:GND", "#PWR1", {0, 254}, 0, "gnd"), part("Device:GND", "#PWR2", {508, 254}, 0, "gnd")};
    addNet(p, "AGND", {{"R1", "2"}, {"#PWR1", "1"}}, {{pinPoint(p, "R1", "2"), pinPoint(p, "#PWR1", "1")}});
    addNet(p, "N$2", {{"R2", "2"}, {"#PWR2", "1"}}, {{pinPoint(p, "R2", "2"), pinPoint(p, "#PWR2", "1")}});
    const Written w = exportSheet(p, &library);
    ASSERT_TRUE(w.ok) << w.error.toStdString();
    EXPECT_EQ(texts(w.records, "17"), (QStringList{"GND", "GND_2"}));
    EXPECT_TRUE(altiumSheetJoinsAs(w.records, p));
}

// Texts that would break a record: a "|" starts a field of its own (here one that reparents a
// pin or adds a record), line breaks and control characters end a line, and what Latin-1 lacks
// would turn into "?". Each is written so that it reads back as itself, or with "|" and line
// breaks shown as Altium can hold them; no record gains a field and none is added.
TEST_F(AltiumConnections, HostileNamesReadBackAsWritten)
{
    const auto shown = [](QString t) {
        return t.replace(QLatin1String("\r\n"), QStringLiteral("\u00B6"))
            .replace(QLatin1Char('\n'), QChar(0x00B6))
            .replace(QLatin1Char('|'), QChar(0x00A6))
            .replace(QLatin1Char('\t'), QChar(QChar::ReplacementCharacter));
    };
    const QStringList refs = {"R1|OwnerIndex=99", "R2=3", "Ω1", "R\r\n4", "漢5"};
    const QStringList values = {"10k|RECORD=2", "a=b", "4µ7", "x\ny", "\t1"};
    const QStringList nets = {"SIG|RECORD=2", "A=B", "Ωnet", "line\nbreak", "Ü"};
    Project p;
    for (int i = 0; i < refs.size(); ++i) {
        Component c = part("Device:R", "X", {508.0 * i, 0});
        c.refdes = refs.at(i);
        c.value = values.at(i);
        c.cls = QStringLiteral("res|RECORD=9");
        p.components.append(c);
    }
    Component unbound;
    unbound.refdes = QStringLiteral("U1");
    unbound.symbolRef = QStringLiteral("My|Lib:Part");
    unbound.cls = QStringLiteral("ic");
    unbound.xy = QPointF(0, 762);
    for (const char* number : {"1|OwnerIndex=3", "Ω2"}) {
        ComponentPin pin;
        pin.number = QString::fromUtf8(number);
        pin.wireXy = QPointF(unbound.pins.size() * 254.0, 762);
        unbound.pins.append(pin);
    }
    p.components.append(unbound);
    for (int i = 0; i < nets.size(); ++i)
        addNet(p, nets.at(i), {{refs.at(i), "1"}, {refs.value(i + 1, QStringLiteral("U1")), "2"}});
    addNet(p, "Ωpin", {{"U1", "1|OwnerIndex=3"}});
    const Written w = exportSheet(p, &library);
    ASSERT_TRUE(w.ok) << w.error.toStdString();
    EXPECT_TRUE(altiumSheetJoinsAs(w.records, p));

    const QList<AltiumRecord> components = ofType(w.records, "1");
    ASSERT_EQ(components.size(), refs.size() + 1);
    for (int i = 0; i < refs.size(); ++i) {
        EXPECT_EQ(components.at(i).value(QStringLiteral("DESIGNATOR")), shown(refs.at(i)));
        EXPECT_EQ(components.at(i).value(QStringLiteral("COMPONENTVALUE")), shown(values.at(i)));
        EXPECT_EQ(components.at(i).value(QStringLiteral("COMPONENTDESCRIPTION")), QStringLiteral("res\u00A6RECORD=9"));
    }
    EXPECT_EQ(components.last().value(QStringLiteral("LIBREFERENCE")), QStringLiteral("My_Lib_Part"));
    QStringList pinNumbers;
    for (const AltiumRecord& pin : ofType(w.records, "2")) {
        EXPECT_NE(pin.value(QStringLiteral("OWNERINDEX")), QStringLiteral("3")) << "no pin changed its owner";
        pinNumbers << pin.value(QStringLiteral("DESIGNATOR"));
    }
    EXPECT_EQ(pinNumbers.size(), 2 * refs.size() + 2) << "no record was added";
    EXPECT_TRUE(pinNumbers.contains(QStringLiteral("1\u00A6OwnerIndex=3")));
    EXPECT_TRUE(pinNumbers.contains(QStringLiteral("Ω2")));
    const QStringList labels = texts(w.records, "25");
    for (const QString& net : nets)
        EXPECT_TRUE(labels.contains(shown(net))) << net.toStdString();
    for (const AltiumRecord& r : w.records)
        EXPECT_FALSE(r.contains(QString())) << "a field without a name";

    // In the bytes: no line break inside a record; the plain field keeps Latin-1 with "?" for
    // what it lacks, and the "%UTF8%" field before it the text itself.
    EXPECT_FALSE(w.fileHeader.contains('\n'));
    EXPECT_FALSE(w.fileHeader.contains('\r'));
    EXPECT_TRUE(w.fileHeader.contains("|%UTF8%Designator=\xCE\xA9"
                                      "1|Designator=?1|"));
    QByteArray value = "|%UTF8%ComponentValue=4\xC2\xB5"
                       "7|ComponentValue=4\xB5"
                       "7";
    value.append('\0'); // the last field of its record
    EXPECT_TRUE(w.fileHeader.contains(value));
}

// The writer's own read-back: records that would join two nets, or leave one in pieces, are
// reported with the nets named.
TEST_F(AltiumConnections, ReadBackNamesTheNetsThatDiffer)
{
    Project p;
    p.components = {part("Device:R", "R1", {0, 0}), part("Device:R", "R2", {1016, 0})};
    addNet(p, "IN", {{"R1", "1"}, {"R2", "1"}});
    addNet(p, "OUT", {{"R1", "2"}, {"R2", "2"}});
    QString problem;
    const QStringList records = altiumSchematicRecords(p, &library, QStringLiteral("x.SchLib"), &problem);
    ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
    const AltiumSheetLayout layout = layoutAltiumSheet(p, &library);
    AltiumIntendedConnections intended;
    intended.pinOwners = layout.pinOwners;
    intended.ownerNames = layout.ownerNames;
    EXPECT_EQ(altiumConnectionDifference(serializeAltiumRecords(records), intended), QString());

    QStringList joined = records;
    QStringList split = records;
    for (QString& r : joined)
        r.replace(QLatin1String("|Text=OUT"), QLatin1String("|Text=in")); // letter case does not keep nets apart
    for (int i = int(split.size()) - 1; i >= 0; --i) {
        if (split.at(i).contains(QLatin1String("|Text=OUT"))) {
            split.removeAt(i);
            break;
        }
    }
    EXPECT_EQ(altiumConnectionDifference(serializeAltiumRecords(joined), intended),
              QStringLiteral("the written sheet would join net IN and net OUT"));
    EXPECT_EQ(altiumConnectionDifference(serializeAltiumRecords(split), intended),
              QStringLiteral("the written sheet would leave net OUT in pieces"));
    EXPECT_EQ(altiumConnectionDifference(QByteArray("\x10\0\0\0|RECORD", 11), intended),
              QStringLiteral("record of 16 bytes at byte 4 runs past the stream"));
    // The same stream in pieces cut between records reads alike; positions count over the whole.
    EXPECT_EQ(altiumConnectionDifference(serializeAltiumRecordPieces(joined, 64), intended),
              QStringLiteral("the written sheet would join net IN and net OUT"));
    EXPECT_EQ(altiumConnectionDifference(serializeAltiumRecordPieces(records, 64), intended), QString());
    const QByteArray first = serializeAltiumRecords({records.first()});
    EXPECT_EQ(altiumConnectionDifference(QByteArrayList{first, QByteArray("\x10\0\0\0|RECORD", 11)}, intended),
              QStringLiteral("record of 16 bytes at byte %1 runs past the stream").arg(first.size() + 4));
}

// Real files: the divider the command line is tested with, a generated sheet of 2,000 parts
// with a ground bus under every row, and every LTspice and SPICE file the tests hold, each with
// the shipped library and without one.
TEST_F(AltiumConnections, FixturesJoinAsTheModel)
{
    QList<std::pair<QString, Project>> sheets;
    {
        Project divider;
        QString error;
        ASSERT_TRUE(loadNetlistJson(
            QStringLiteral(KELVORA_SOURCE_DIR "/tests/cli/data/golden/inputs/divider.netlist.json"), divider, &error))
            << error.toStdString();
        sheets.append({QStringLiteral("divider"), divider});
        sheets.append({QStringLiteral("generated 2,000 parts"), benchsheet::makeSheet(2000)});
    }
    QStringList files;
    for (const QString& folder : {QStringLiteral(KELVORA_TEST_DATA "/spice"),
                                  QStringLiteral(KELVORA_SOURCE_DIR "/tests/cli/data/golden/inputs"),
                                  QStringLiteral(KELVORA_SOURCE_DIR "/tests/fuzz/corpus/ltspice"),
                                  QStringLiteral(KELVORA_SOURCE_DIR "/tests/fuzz/corpus/spice")}) {
        for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::Files, QDir::Name)) {
            if (ltspiceFileKind(info.filePath()) != LtspiceFileKind::None)
                files << info.filePath();
        }
    }
    ASSERT_GE(files.size(), 15);
    for (const QString& path : std::as_const(files)) {
        Project project;
        QString error;
        ASSERT_TRUE(importLtspiceFile(path, &project, &error)) << path.toStdString() << ": " << error.toStdString();
        sheets.append({QFileInfo(path).fileName(), project});
    }
    for (const auto& [name, project] : std::as_const(sheets)) {
        for (const SymbolLibrary* lib :
             {static_cast<const SymbolLibrary*>(&library), static_cast<const SymbolLibrary*>(nullptr)}) {
            SCOPED_TRACE(name.toStdString() + (lib ? " with the library" : " without a library"));
            const Written w = exportSheet(project, lib);
            ASSERT_TRUE(w.ok) << w.error.toStdString();
            EXPECT_TRUE(altiumSheetJoinsAs(w.records, project));
        }
    }
}

// What a set says of each part of several units, checked without the writer's code: every unit is
// a component record of one designator and one unique id naming its own part, of as many parts as
// the library component holds; a placed unit's pins and shapes belong to its part, and the
// library component holds every unit's pins, each in its part. `unitPins` gives each placed
// unit's pin numbers, by designator and unit. Empty when all holds, else what does not.
QStringList multiUnitProblems(const Written& set, const QMap<QString, QMap<int, QSet<QString>>>& unitPins)
{
    QStringList problems;
    QHash<int, const AltiumRecord*> componentOfIndex; // records after the header count from 0
    QMap<QString, QList<const AltiumRecord*>> recordsOf;
    for (int i = 1; i < set.records.size(); ++i) {
        const AltiumRecord& r = set.records.at(i);
        if (r.value(QStringLiteral("RECORD")) == QLatin1String("1")) {
            componentOfIndex.insert(i - 1, &r);
            recordsOf[r.value(QStringLiteral("DESIGNATOR"))].append(&r);
        }
    }
    QHash<const AltiumRecord*, QMap<int, QSet<QString>>> placedPins; // by owner, part -> pins
    for (const AltiumRecord& r : set.records) {
        if (!r.contains(QStringLiteral("OWNERINDEX")))
            continue;
        const AltiumRecord* owner = componentOfIndex.value(r.value(QStringLiteral("OWNERINDEX")).toInt());
        if (!owner || r.value(QStringLiteral("OWNERPARTID")) == QLatin1String("-1"))
            continue;
        const int part = r.value(QStringLiteral("OWNERPARTID")).toInt();
        if (part != owner->value(QStringLiteral("CURRENTPARTID")).toInt())
            problems << QStringLiteral("%1: a record %2 of part %3 on part %4")
                            .arg(owner->value(QStringLiteral("DESIGNATOR")), r.value(QStringLiteral("RECORD")))
                            .arg(part)
                            .arg(owner->value(QStringLiteral("CURRENTPARTID")));
        if (r.value(QStringLiteral("RECORD")) == QLatin1String("2"))
            placedPins[owner][part].insert(r.value(QStringLiteral("DESIGNATOR")));
    }
    for (auto it = unitPins.cbegin(); it != unitPins.cend(); ++it) {
        const QString& designator = it.key();
        const QList<const AltiumRecord*> records = recordsOf.value(designator);
        if (records.size() != it.value().size()) {
            problems << QStringLiteral("%1: %2 component records for %3 units")
                            .arg(designator)
                            .arg(records.size())
                            .arg(it.value().size());
            continue;
        }
        QMap<int, QSet<QString>> placed;
        QSet<QString> uniqueIds, partCounts, libReferences;
        for (const AltiumRecord* r : records) {
            uniqueIds.insert(r->value(QStringLiteral("UNIQUEID")));
            partCounts.insert(r->value(QStringLiteral("PARTCOUNT")));
            libReferences.insert(r->value(QStringLiteral("LIBREFERENCE")));
            const int part = r->value(QStringLiteral("CURRENTPARTID")).toInt();
            placed.insert(part, placedPins.value(r).value(part));
        }
        if (uniqueIds.size() != 1 || partCounts.size() != 1 || libReferences.size() != 1) {
            problems << QStringLiteral("%1: unique ids %2, part counts %3, library references %4")
                            .arg(designator, QStringList(uniqueIds.values()).join(','),
                                 QStringList(partCounts.values()).join(','),
                                 QStringList(libReferences.values()).join(','));
            continue;
        }
        if (placed != it.value())
            problems << QStringLiteral("%1: the placed parts and their pins differ from the units").arg(designator);
        const QList<AltiumRecord> lib = set.libraryComponents.value(*libReferences.cbegin());
        if (lib.isEmpty()) {
            problems << QStringLiteral("%1: no library component %2").arg(designator, *libReferences.cbegin());
            continue;
        }
        const int partCount = partCounts.cbegin()->toInt();
        if (lib.first().value(QStringLiteral("PARTCOUNT")).toInt() != partCount || partCount <= it.value().lastKey())
            problems << QStringLiteral("%1: part count %2 on the sheet, %3 in the library, units up to %4")
                            .arg(designator)
                            .arg(partCount)
                            .arg(lib.first().value(QStringLiteral("PARTCOUNT")))
                            .arg(it.value().lastKey());
        QMap<int, QSet<QString>> libraryPins;
        for (const AltiumRecord& r : lib) {
            if (r.value(QStringLiteral("RECORD")) == QLatin1String("2"))
                libraryPins[r.value(QStringLiteral("OWNERPARTID")).toInt()].insert(
                    r.value(QStringLiteral("DESIGNATOR")));
        }
        for (auto unit = it.value().cbegin(); unit != it.value().cend(); ++unit) {
            if (libraryPins.value(unit.key()) != unit.value())
                problems << QStringLiteral("%1: the library's part %2 holds pins %3, the unit %4")
                                .arg(designator)
                                .arg(unit.key())
                                .arg(QStringList(libraryPins.value(unit.key()).values()).join(','),
                                     QStringList(unit.value().values()).join(','));
        }
    }
    return problems;
}

// The pin numbers of each unit of every part placed in several units, by designator and unit.
QMap<QString, QMap<int, QSet<QString>>> multiUnitPins(const Project& project)
{
    QMap<QString, QMap<int, QSet<QString>>> units;
    for (const Component& c : project.components) {
        if (isPowerComponent(c) || isFlagClass(c.cls))
            continue;
        for (const ComponentPin& pin : c.pins)
            units[c.refdes][c.unit].insert(pin.number);
        units[c.refdes][c.unit];
    }
    units.removeIf([](const auto& it) { return it.value().size() < 2; });
    return units;
}

// A 4-unit resistor array placed unit by unit, with a net named with KiCad's escape of "/".
TEST_F(AltiumConnections, UnitsOfOnePartAreThePartsOfOneComponent)
{
    QByteArray units;
    for (int u = 1; u <= 4; ++u) {
        const QByteArray top = QByteArray::number(u);
        const QByteArray bottom = QByteArray::number(9 - u);
        units += "   (symbol \"R_Array4_" + top +
            "_1\" (rectangle (start -1.016 2.54) (end 1.016 -2.54))\n"
            "    (pin passive line (at 0 3.81 270) (length 1.27) (name \"R" +
            top + ".1\") (number \"" + top + "\"))\n    (pin passive line (at 0 -3.81 90) (length 1.27) (name \"R" +
            top + ".2\") (number \"" + bottom + "\")))\n";
    }
    QByteArray placed;
    for (int u = 1; u <= 4; ++u) {
        const QByteArray x = QByteArray::number(100 + 20 * u);
        placed += " (symbol (lib_id \"Test:R_Array4\") (at " + x + " 100 0) (unit " + QByteArray::number(u) +
            ")\n  (property \"Reference\" \"RN1\" (at " + x + " 95 0)) (property \"Value\" \"4x10k\" (at " + x +
            " 105 0)))\n";
    }
    const QByteArray file = "(kicad_sch (version 20231120) (generator \"test\") (paper \"A4\")\n"
                            " (lib_symbols (symbol \"Test:R_Array4\" (property \"Reference\" \"RN\" (at 0 0 0))\n" +
        units + "  ))\n" + placed +
        " (label \"D_N{slash}SWDIO\" (at 120 96.19 0))\n (label \"D_N{slash}SWDIO\" (at 140 96.19 0))\n)\n";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("array.kicad_sch"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(file);
    f.close();
    SymbolLibrary embedded;
    Project project;
    QString message;
    ASSERT_TRUE(KicadSchImporter::importSchematic(path, &project, &message, &embedded)) << message.toStdString();
    const QMap<QString, QMap<int, QSet<QString>>> unitPins = multiUnitPins(project);
    ASSERT_EQ(unitPins.value(QStringLiteral("RN1")).size(), 4);

    const Written set = exportSheet(project, &embedded);
    ASSERT_TRUE(set.ok) << set.error.toStdString();
    EXPECT_EQ(multiUnitProblems(set, unitPins), QStringList());
    EXPECT_TRUE(altiumSheetJoinsAs(set.records, project));
    // Four parts: "PartCount" is one past the last, on the sheet, in the library and its header.
    QStringList parts;
    for (const AltiumRecord& r : ofType(set.records, "1"))
        parts << r.value(QStringLiteral("CURRENTPARTID")) + QLatin1Char('/') + r.value(QStringLiteral("PARTCOUNT"));
    parts.sort();
    EXPECT_EQ(parts, QStringList({"1/5", "2/5", "3/5", "4/5"}));
    ASSERT_EQ(set.libraryHeader.size(), 1);
    EXPECT_EQ(set.libraryHeader.first().value(QStringLiteral("PARTCOUNT0")), QStringLiteral("5"));
    // The net is named as KiCad shows it, and no record holds KiCad's escape.
    EXPECT_TRUE(texts(set.records, "25").contains(QStringLiteral("D_N/SWDIO")))
        << texts(set.records, "25").join(' ').toStdString();
    for (const AltiumRecord& r : set.records) {
        for (const QString& value : r)
            EXPECT_FALSE(value.contains(QLatin1String("{slash}"))) << value.toStdString();
    }
}

// Schematics people have: every installed KiCad demo, read by the KiCad reader with the symbols
// it embeds, is written so that Altium joins its pins as the model does.
TEST_F(AltiumConnections, KicadDemosJoinAsTheModel)
{
    const QString demos = kicadDemosFolder();
    if (demos.isEmpty())
        GTEST_SKIP() << "KiCad demos not installed (/usr/share/kicad/demos)";
    QDirIterator it(demos, {QStringLiteral("*.kicad_sch")}, QDir::Files, QDirIterator::Subdirectories);
    int written = 0;
    int compared = 0;
    qsizetype multiUnit = 0;
    while (it.hasNext()) {
        const QString path = it.next();
        SymbolLibrary embedded;
        Project project;
        QString message;
        if (!KicadSchImporter::importSchematic(path, &project, &message, &embedded))
            continue; // a root of sheet symbols only
        SCOPED_TRACE(path.toStdString());
        const Written w = exportSheet(project, &embedded);
        ASSERT_TRUE(w.ok) << w.error.toStdString();
        ++written;
        // A part placed in several units is one component of as many parts, whose library
        // component holds every unit's pins.
        if (const QMap<QString, QMap<int, QSet<QString>>> units = multiUnitPins(project); !units.isEmpty()) {
            EXPECT_EQ(multiUnitProblems(w, units), QStringList());
            multiUnit += units.size();
        }
        // Units of one part read as parts of one reference with the same pin numbers: there a
        // pin's designator does not say which unit it is on, in the model's pin lists as in the
        // file, so only the sheets without such pins are compared pin by pin.
        QSet<QString> keys;
        bool unique = true;
        for (const Component& c : std::as_const(project.components)) {
            for (const ComponentPin& pin : c.pins) {
                const QString key = c.refdes + QLatin1Char('/') + pin.number;
                unique = unique && !keys.contains(key);
                keys.insert(key);
            }
        }
        if (!unique)
            continue;
        EXPECT_TRUE(altiumSheetJoinsAs(w.records, project));
        ++compared;
    }
    EXPECT_GE(written, 20);
    EXPECT_GE(compared, 10);
    EXPECT_GE(multiUnit, 5) << "parts placed in several units";
}

} // namespace
