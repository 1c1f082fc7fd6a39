// The Altium schematic writer: the three files, the records of the document, placement and
// orientation, power ports and net labels, and above all that the pins and wires written
// connect exactly as the model does (checked on the records as Altium joins them).
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "helpers_altium.h"
#include "helpers_formats.h"
#include "io/altiumschexporter.h"
#include "io/altiumschlib.h"
#include "io/ltspiceascimporter.h"
#include "model/project.h"
#include "symbols/symbolfit.h"
#include "symbols/symbollibrary.h"

#include <QtMath>

#include <cmath>

namespace {

struct Exported
{
    bool ok = false;
    QString error;
    QList<AltiumRecord> records;                  // the document's "FileHeader" stream
    QMap<QString, QList<AltiumRecord>> libraries; // by stream path of the library
    QString docPath, libPath, projectPath;
};

QList<AltiumRecord> readRecords(const QByteArray& stream)
{
    QString error;
    const QList<AltiumRecord> records = parseAltiumStream(stream, &error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    return records;
}

// Exports, then reads both compound files back with the tests' own reader, checking their
// directory trees, and with olefile when it is installed.
Exported exportAndRead(const Project& project, const SymbolLibrary* library, const QString& dir,
                       const QString& base = QStringLiteral("sheet"))
{
    Exported out;
    AltiumSchExporter exporter{&project, library, dir, base};
    out.ok = exporter.exportTo(&out.error);
    const QString name = base.isEmpty() ? QStringLiteral("schematic") : base;
    out.docPath = QDir(dir).filePath(name + QStringLiteral(".SchDoc"));
    out.libPath = QDir(dir).filePath(name + QStringLiteral(".SchLib"));
    out.projectPath = QDir(dir).filePath(name + QStringLiteral(".PrjPcb"));
    if (!out.ok)
        return out;
    for (const QString& path : {out.docPath, out.libPath}) {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        const QByteArray bytes = f.readAll();
        CfbFile file;
        QString error;
        EXPECT_TRUE(readCfb(bytes, &file, &error)) << path.toStdString() << ": " << error.toStdString();
        EXPECT_EQ(cfbTreeProblems(file), QString()) << path.toStdString();
        const OleListing ole = readWithOlefile(path);
        if (ole.available) {
            EXPECT_TRUE(ole.opened) << path.toStdString() << ": " << ole.output.toStdString();
            EXPECT_EQ(ole.digests.keys(), file.streams.keys());
            for (auto it = file.streams.cbegin(); it != file.streams.cend(); ++it)
                EXPECT_EQ(ole.digests.value(it.key()), sha256(it.value())) << it.key().toStdString();
        }
        if (path == out.docPath) {
            EXPECT_EQ(file.streams.keys(), (QStringList{"Additional", "FileHeader", "Storage"}));
            out.records = readRecords(file.streams.value(QStringLiteral("FileHeader")));
        } else {
            for (auto it = file.streams.cbegin(); it != file.streams.cend(); ++it)
                out.libraries.insert(it.key(), readRecords(it.value()));
        }
    }
    return out;
}

QList<AltiumRecord> ofType(const QList<AltiumRecord>& records, int type)
{
    QList<AltiumRecord> out;
    for (const AltiumRecord& r : records) {
        if (r.value(QStringLiteral("RECORD")).toInt() == type && r.contains(QStringLiteral("RECORD")))
            out.append(r);
    }
    return out;
}

Component component(const QString& ref, const QString& libId, QPointF xy, int rotation = 0, bool mirrored = false,
                    const QString& cls = QStringLiteral("resistor"))
{
    Component c;
    c.refdes = ref;
    c.symbolRef = libId;
    c.cls = cls;
    c.xy = xy;
    c.rotation = rotation;
    c.mirrored = mirrored;
    return c;
}

class AltiumExport : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(loadShippedLibrary(m_library)); }
    QString dir() const { return m_dir.path(); }
    SymbolLibrary m_library;
    QTemporaryDir m_dir;
};

TEST_F(AltiumExport, EmptyProjectWritesHeaderSheetEmptyLibraryAndProject)
{
    Project project;
    const Exported e = exportAndRead(project, nullptr, dir(), QString());
    ASSERT_TRUE(e.ok) << e.error.toStdString();
    ASSERT_EQ(e.records.size(), 2);
    EXPECT_EQ(e.records.at(0).value(QStringLiteral("HEADER")),
              QStringLiteral("Protel for Windows - Schematic Capture Binary File Version 5.0"));
    EXPECT_EQ(e.records.at(0).value(QStringLiteral("WEIGHT")), QStringLiteral("1"));
    EXPECT_EQ(e.records.at(1).value(QStringLiteral("RECORD")), QStringLiteral("31"));
    EXPECT_EQ(e.records.at(1).value(QStringLiteral("CUSTOMX")), QStringLiteral("1550"));
    EXPECT_EQ(e.libraries.keys(), (QStringList{"FileHeader", "Storage"}));
    EXPECT_EQ(e.libraries.value(QStringLiteral("FileHeader")).at(0).value(QStringLiteral("COMPCOUNT")),
              QStringLiteral("0"));
    QFile prj(e.projectPath);
    ASSERT_TRUE(prj.open(QIODevice::ReadOnly | QIODevice::Text));
    EXPECT_EQ(QString::fromUtf8(prj.readAll()),
              QStringLiteral("[Design]\nVersion=1.0\n\n[Document1]\nDocumentPath=schematic.SchDoc\nDocumentKind=SCH\n\n"
                             "[Document2]\nDocumentPath=schematic.SchLib\nDocumentKind=SCHLIB\n"));
}

TEST_F(AltiumExport, ComponentRecordAndItsChildren)
{
    Project project;
    Component r = placedComponent(m_library, QStringLiteral("Device:R"), QStringLiteral("R1"), {0, 0}, 0, false,
                                  QStringLiteral("resistor"));
    r.value = QStringLiteral("10k");
    project.components.append(r);
    const Exported e = exportAndRead(project, &m_library, dir());
    ASSERT_TRUE(e.ok) << e.error.toStdString();
    // Header, sheet, component, its body (one rectangle), its two pins and its designator.
    ASSERT_EQ(e.records.size(), 7);
    EXPECT_EQ(e.records.at(0).value(QStringLiteral("WEIGHT")), QStringLiteral("6"));
    const AltiumRecord& c = e.records.at(2);
    const QMap<QString, QString> expected = {
        {"RECORD", "1"},
        {"LIBREFERENCE", "Device_R"},
        {"COMPONENTDESCRIPTION", "resistor"},
        {"PARTCOUNT", "2"},
        {"DISPLAYMODECOUNT", "1"},
        {"INDEXINSHEET", "2"},
        {"OWNERPARTID", "-1"},
        {"LOCATION.X", "780"},
        {"LOCATION.Y", "560"},
        {"ORIENTATION", "0"},
        {"CURRENTPARTID", "1"},
        {"LIBRARYPATH", "*"},
        {"SOURCELIBRARYNAME", "sheet.SchLib"},
        {"SHEETPARTFILENAME", "*"},
        {"TARGETFILENAME", "*"},
        {"UNIQUEID", "R1"},
        {"AREACOLOR", "11599871"},
        {"COLOR", "128"},
        {"PARTIDLOCKED", "T"},
        {"DESIGNITEMID", "Device_R"},
        {"ALLPINCOUNT", "2"},
        {"DESIGNATOR", "R1"},
        {"COMPONENTVALUE", "10k"},
    };
    EXPECT_EQ(c, expected);
    const AltiumRecord& body = e.records.at(3);
    EXPECT_EQ(body.value(QStringLiteral("RECORD")), QStringLiteral("14"));
    EXPECT_EQ(body.value(QStringLiteral("OWNERINDEX")), QStringLiteral("1"));
    EXPECT_EQ(body.value(QStringLiteral("OWNERPARTID")), QStringLiteral("1"));
    EXPECT_EQ(body.value(QStringLiteral("OWNERPARTDISPLAYMODE")), QStringLiteral("0"));
    // Pin 1 of Device:R connects 3.81 mm (15 units) above the origin, at 570 once snapped; its
    // line runs 5 units down into the body.
    const AltiumRecord& pin1 = e.records.at(4);
    EXPECT_EQ(pin1.value(QStringLiteral("OWNERINDEX")), QStringLiteral("1"));
    EXPECT_EQ(pin1.value(QStringLiteral("DESIGNATOR")), QStringLiteral("1"));
    EXPECT_EQ(pin1.value(QStringLiteral("LOCATION.X")), QStringLiteral("780"));
    EXPECT_EQ(pin1.value(QStringLiteral("LOCATION.Y")), QStringLiteral("565"));
    EXPECT_EQ(pin1.value(QStringLiteral("PINLENGTH")), QStringLiteral("5"));
    EXPECT_EQ(pin1.value(QStringLiteral("PINCONGLOMERATE")).toInt() & 3, 1) << "pointing up";
    EXPECT_EQ(pin1.value(QStringLiteral("PINCONGLOMERATE")).toInt() & 24, 24) << "name and number shown";
    EXPECT_FALSE(pin1.contains(QStringLiteral("NAME"))) << "a \"~\" name is not written";
    const AltiumRecord& designator = e.records.at(6);
    EXPECT_EQ(designator.value(QStringLiteral("RECORD")), QStringLiteral("34"));
    EXPECT_EQ(designator.value(QStringLiteral("OWNERINDEX")), QStringLiteral("1"));
    EXPECT_EQ(designator.value(QStringLiteral("TEXT")), QStringLiteral("R1"));
}

// Altium draws a placed part from the document's own records: each one carries the shapes of
// its library entry, turned and mirrored with it and moved to where it stands.
TEST_F(AltiumExport, PlacedPartsCarryTheirLibraryBodies)
{
    Project project;
    const QStringList ids = {"Device:R", "Device:Q_NPN_BCE", "Device:Opamp", "Device:D"};
    for (int k = 0; k < 8; ++k)
        project.components.append(placedComponent(m_library, ids.at(k % 4), QStringLiteral("U%1").arg(k),
                                                  QPointF(300.0 * k, 100.0 * (k % 3)), 90 * (k % 4), k >= 4));
    project.components.append(component(QStringLiteral("X1"), QString(), {0, 900}, 90, false, QStringLiteral("ic")));
    const Exported e = exportAndRead(project, &m_library, dir());
    ASSERT_TRUE(e.ok) << e.error.toStdString();

    // A library point (10-mil units, Y up) where Altium puts it: turned counter-clockwise by
    // quarter turns, then mirrored left to right, then moved.
    const auto placed = [](QPoint p, const AltiumRecord& part) {
        for (int i = 0; i < part.value(QStringLiteral("ORIENTATION")).toInt(); ++i)
            p = QPoint(-p.y(), p.x());
        if (part.value(QStringLiteral("ISMIRRORED")) == QLatin1String("T"))
            p.setX(-p.x());
        return p +
            QPoint(part.value(QStringLiteral("LOCATION.X")).toInt(), part.value(QStringLiteral("LOCATION.Y")).toInt());
    };
    const auto at = [](const AltiumRecord& r, const QString& x, const QString& y) {
        return QPoint(r.value(x).toInt(), r.value(y).toInt());
    };
    int parts = 0;
    for (int i = 1; i < e.records.size(); ++i) {
        const AltiumRecord& part = e.records.at(i);
        if (part.value(QStringLiteral("RECORD")) != QLatin1String("1"))
            continue;
        ++parts;
        const QString libRef = part.value(QStringLiteral("LIBREFERENCE"));
        QList<AltiumRecord> libBody;
        for (const AltiumRecord& r : e.libraries.value(libRef + QStringLiteral("/Data"))) {
            const QString type = r.value(QStringLiteral("RECORD"));
            if (type == QLatin1String("6") || type == QLatin1String("11") || type == QLatin1String("14"))
                libBody.append(r);
        }
        ASSERT_FALSE(libBody.isEmpty()) << libRef.toStdString();
        QList<AltiumRecord> body;
        for (const AltiumRecord& r : e.records) {
            if (r.value(QStringLiteral("OWNERINDEX")).toInt() == i - 1 && r.contains(QStringLiteral("OWNERINDEX")) &&
                r.value(QStringLiteral("RECORD")) != QLatin1String("2") &&
                r.value(QStringLiteral("RECORD")) != QLatin1String("34"))
                body.append(r);
        }
        ASSERT_EQ(body.size(), libBody.size()) << libRef.toStdString();
        for (int k = 0; k < body.size(); ++k) {
            const AltiumRecord& d = body.at(k);
            const AltiumRecord& l = libBody.at(k);
            const std::string what = libRef.toStdString() + " shape " + std::to_string(k);
            ASSERT_EQ(d.value(QStringLiteral("RECORD")), l.value(QStringLiteral("RECORD"))) << what;
            EXPECT_EQ(d.value(QStringLiteral("OWNERPARTID")), QStringLiteral("1")) << what;
            EXPECT_EQ(d.value(QStringLiteral("OWNERPARTDISPLAYMODE")), QStringLiteral("0")) << what;
            const QString type = d.value(QStringLiteral("RECORD"));
            if (type == QLatin1String("6")) {
                ASSERT_EQ(d.value(QStringLiteral("LOCATIONCOUNT")), l.value(QStringLiteral("LOCATIONCOUNT"))) << what;
                for (int v = 1; v <= d.value(QStringLiteral("LOCATIONCOUNT")).toInt(); ++v) {
                    const QString x = QStringLiteral("X%1").arg(v);
                    const QString y = QStringLiteral("Y%1").arg(v);
                    EXPECT_EQ(at(d, x, y), placed(at(l, x, y), part)) << what << " point " << v;
                }
            } else if (type == QLatin1String("11")) {
                EXPECT_EQ(at(d, "LOCATION.X", "LOCATION.Y"), placed(at(l, "LOCATION.X", "LOCATION.Y"), part)) << what;
                EXPECT_EQ(d.value(QStringLiteral("RADIUS")), l.value(QStringLiteral("RADIUS"))) << what;
            } else {
                const QPoint a = placed(at(l, "LOCATION.X", "LOCATION.Y"), part);
                const QPoint b = placed(at(l, "CORNER.X", "CORNER.Y"), part);
                EXPECT_EQ(at(d, "LOCATION.X", "LOCATION.Y"), QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())))
                    << what;
                EXPECT_EQ(at(d, "CORNER.X", "CORNER.Y"), QPoint(std::max(a.x(), b.x()), std::max(a.y(), b.y())))
                    << what;
                EXPECT_EQ(d.value(QStringLiteral("ISSOLID")), l.value(QStringLiteral("ISSOLID"))) << what;
            }
        }
    }
    EXPECT_EQ(parts, 9);
}

// Altium turns counter-clockwise and mirrors after turning; the model turns clockwise and
// mirrors first. The orientation is the KiCad writer's angle for the same placement.
TEST_F(AltiumExport, OrientationFromTheModelsRotation)
{
    const struct
    {
        int rotation;
        bool mirrored;
        int orientation;
    } cases[] = {
        {0, false, 0}, {90, false, 3}, {180, false, 2}, {270, false, 1}, {-90, false, 1}, {450, false, 3},
        {0, true, 0},  {90, true, 1},  {180, true, 2},  {270, true, 3},  {-90, true, 3},
    };
    Project project;
    for (const auto& c : cases)
        project.components.append(component(QStringLiteral("U%1").arg(project.components.size()), QString(), {0, 0},
                                            c.rotation, c.mirrored, QStringLiteral("ic")));
    const Exported e = exportAndRead(project, nullptr, dir());
    ASSERT_TRUE(e.ok);
    const QList<AltiumRecord> comps = ofType(e.records, 1);
    ASSERT_EQ(comps.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(comps.at(i).value(QStringLiteral("ORIENTATION")).toInt(), cases[i].orientation)
            << cases[i].rotation << (cases[i].mirrored ? " mirrored" : "");
        EXPECT_EQ(comps.at(i).value(QStringLiteral("ISMIRRORED")) == QLatin1String("T"), cases[i].mirrored);
    }
}

// Every symbol of the shipped library in every quarter turn, mirrored and not: each placed
// pin connects where the model has that pin, and its line points the way the library pin
// points once the model has turned and mirrored it.
TEST_F(AltiumExport, PlacedPinsConnectWhereTheModelHasThemAndPointAsTheLibraryPins)
{
    Project project;
    const QStringList ids = {"Device:R",          "Device:D",     "Device:Q_NPN_BCE",
                             "Device:Q_NMOS_GSD", "Device:Opamp", "Device:R_Potentiometer"};
    for (const QString& id : ids) {
        for (int k = 0; k < 8; ++k) {
            const QPointF xy(254.0 * (project.components.size() % 8), 254.0 * (project.components.size() / 8));
            project.components.append(placedComponent(
                m_library, id, QStringLiteral("U%1").arg(project.components.size()), xy, 90 * (k % 4), k >= 4));
        }
    }
    const Exported e = exportAndRead(project, &m_library, dir());
    ASSERT_TRUE(e.ok);
    const AltiumSheetFrame frame = AltiumSheetFrame::centred(project);
    static const QPoint steps[4] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    int checked = 0;
    int ci = -1;
    for (int i = 1; i < e.records.size(); ++i) {
        const AltiumRecord& r = e.records.at(i);
        if (r.value(QStringLiteral("RECORD")) == QLatin1String("1"))
            ++ci;
        if (r.value(QStringLiteral("RECORD")) != QLatin1String("2"))
            continue;
        const Component& c = project.components.at(ci);
        const QString number = r.value(QStringLiteral("DESIGNATOR"));
        const int quarter = r.value(QStringLiteral("PINCONGLOMERATE")).toInt() & 3;
        const int length = r.value(QStringLiteral("PINLENGTH")).toInt();
        const QPoint conn =
            QPoint(r.value(QStringLiteral("LOCATION.X")).toInt(), r.value(QStringLiteral("LOCATION.Y")).toInt()) +
            steps[quarter] * length;
        const std::string what = c.symbolRef.toStdString() + " rot " + std::to_string(c.rotation) +
            (c.mirrored ? " mirrored" : "") + " pin " + number.toStdString();
        EXPECT_EQ(conn, frame.toSheet(pinPoint(project, c.refdes, number))) << what;
        const SymbolDef* symbol = m_library.find(c.symbolRef);
        const auto sp = std::find_if(symbol->pins.cbegin(), symbol->pins.cend(),
                                     [&](const SymbolPin& p) { return p.number == number; });
        ASSERT_NE(sp, symbol->pins.cend()) << what;
        // The model's direction from the connection point into the body, Y up; Altium's line
        // points the other way.
        const double a = qDegreesToRadians(double(sp->angle));
        const QPointF from = symbolPinScenePos(c.xy, c.rotation, c.mirrored, {sp->x, sp->y});
        const QPointF to = symbolPinScenePos(c.xy, c.rotation, c.mirrored, {sp->x + std::cos(a), sp->y + std::sin(a)});
        const QPointF intoBody(to.x() - from.x(), from.y() - to.y());
        const QPointF out = -QPointF(steps[quarter]);
        EXPECT_NEAR(intoBody.x(), out.x() * 10.0, 1e-6) << what;
        EXPECT_NEAR(intoBody.y(), out.y() * 10.0, 1e-6) << what;
        EXPECT_EQ(length, qRound(sp->length / 0.254)) << what;
        ++checked;
    }
    EXPECT_EQ(checked, 8 * (2 + 2 + 3 + 3 + 5 + 3));
}

// A drawn sheet of bound, unbound and power components in several orientations, each net
// drawn as a star from its pins to a hub off the 100-mil grid: Altium's connections of the
// written records equal the model's.
TEST_F(AltiumExport, PinsAndWiresConnectAsInTheModel)
{
    Project project;
    QList<Component>& cs = project.components;
    cs.append(placedComponent(m_library, QStringLiteral("Device:R"), QStringLiteral("R1"), {100, 100}, 90, false));
    cs.append(
        placedComponent(m_library, QStringLiteral("Device:Q_NPN_BCE"), QStringLiteral("Q1"), {700, 130}, 270, true));
    cs.append(placedComponent(m_library, QStringLiteral("Device:Opamp"), QStringLiteral("U1"), {1300, 90}, 180, true));
    cs.append(placedComponent(m_library, QStringLiteral("Device:GND"), QStringLiteral("#PWR1"), {700, 1500}, 0, false,
                              QStringLiteral("gnd")));
    Component x = component(QStringLiteral("X1"), QString(), {1900, 400}, 90, true, QStringLiteral("ic"));
    for (int i = 0; i < 3; ++i) {
        ComponentPin p;
        p.number = QString::number(i + 1);
        p.wireXy = QPointF(1900 + 37 * i, 433 - 11 * i); // wherever the model had them
        x.pins.append(p);
    }
    cs.append(x);
    int hubs = 0;
    const auto star = [&](const QString& name, const QList<QPair<QString, QString>>& pins) {
        const QPointF hub(113.0 + 297.0 * hubs, 813.0 + 41.0 * (hubs % 3));
        ++hubs;
        QList<QList<QPointF>> wires;
        for (const auto& [ref, pin] : pins)
            wires.append({pinPoint(project, ref, pin), hub});
        addNet(project, name, pins, wires);
    };
    star(QStringLiteral("IN"), {{"R1", "1"}, {"Q1", "1"}});
    star(QStringLiteral("N$1"), {{"R1", "2"}, {"U1", "3"}, {"X1", "1"}});
    star(QStringLiteral("GND"), {{"Q1", "3"}, {"#PWR1", "1"}, {"X1", "2"}});
    star(QStringLiteral("OUT"), {{"U1", "1"}, {"Q1", "2"}});
    star(QStringLiteral("n$low"), {{"U1", "2"}, {"X1", "3"}});
    star(QStringLiteral("VCC"), {{"U1", "8"}});
    star(QStringLiteral("VCC"), {{"U1", "4"}});

    const Exported e = exportAndRead(project, &m_library, dir());
    ASSERT_TRUE(e.ok) << e.error.toStdString();
    EXPECT_TRUE(altiumSheetJoinsAs(e.records, project));

    const QList<AltiumRecord> labels = ofType(e.records, 25);
    QStringList labelTexts;
    for (const AltiumRecord& l : labels)
        labelTexts << l.value(QStringLiteral("TEXT"));
    // N$1 is one piece of no name of its own; the ground port names GND; the two drawings of
    // VCC are one net in two pieces.
    EXPECT_EQ(labelTexts, (QStringList{"IN", "OUT", "n$low", "VCC", "VCC"}));
    const QList<AltiumRecord> ports = ofType(e.records, 17);
    ASSERT_EQ(ports.size(), 1);
    EXPECT_EQ(ports.first().value(QStringLiteral("STYLE")), QStringLiteral("4"));
    EXPECT_EQ(ports.first().value(QStringLiteral("TEXT")), QStringLiteral("GND"));
    EXPECT_EQ(ofType(e.records, 27).size(), 14);
}

// An LTspice import end to end: its pins lie where LTspice has them, far from where the
// KiCad symbols of their lib ids put theirs; written with and without a symbol library.
TEST_F(AltiumExport, LtspiceImportKeepsItsConnections)
{
    QTemporaryDir in;
    const QString asc = writeFixture(QDir(in.path()), QStringLiteral("a.asc"),
                                     "Version 4\nSHEET 1 880 680\n"
                                     "WIRE 80 16 80 -16\nWIRE 80 -16 160 -16\nWIRE 160 -16 160 0\n"
                                     "WIRE 240 0 256 0\nWIRE 256 0 256 32\n"
                                     "WIRE 80 96 80 144\nWIRE 80 144 256 144\nWIRE 256 128 256 144\n"
                                     "WIRE 160 80 192 80\nFLAG 160 80 B\nFLAG 80 144 0\nFLAG 256 224 0\n"
                                     "WIRE 256 160 256 224\n"
                                     "SYMBOL voltage 80 0 R0\nSYMATTR InstName V1\n"
                                     "SYMBOL npn 192 32 R0\nSYMATTR InstName Q1\n"
                                     "SYMBOL res 144 -16 M90\nSYMATTR InstName R1\n"
                                     "SYMBOL diode 240 224 R180\nSYMATTR InstName D1\n");
    Project project;
    QString error;
    ASSERT_TRUE(importLtspiceAsc(asc, &project, &error)) << error.toStdString();
    ASSERT_LT(projectPartition(project).size(), project.pinCount()) << "the fixture joins some pins";
    for (const SymbolLibrary* library :
         {static_cast<const SymbolLibrary*>(nullptr), static_cast<const SymbolLibrary*>(&m_library)}) {
        QTemporaryDir out;
        const Exported e = exportAndRead(project, library, out.path());
        ASSERT_TRUE(e.ok) << e.error.toStdString();
        EXPECT_TRUE(altiumSheetJoinsAs(e.records, project)) << (library ? "with" : "without") << " library";
    }
}

// A wire end within 0.4 mm of a pin of its own net in the model ends on that pin, even where
// the two points would snap to different grid points; a wire of another net stays put.
TEST_F(AltiumExport, WireEndsNearAPinEndOnIt)
{
    Project project;
    Component u = component(QStringLiteral("U1"), QString(), {0, 0}, 0, false, QStringLiteral("ic"));
    ComponentPin pin;
    pin.number = QStringLiteral("1");
    u.pins.append(pin);
    project.components.append(u);
    project.components.append(component(QStringLiteral("U2"), QString(), {3000, 2000}, 0, false, QStringLiteral("ic")));
    // Find a pin point whose neighbours 3 units to the right and 3 units down snap elsewhere.
    const AltiumSheetFrame frame = AltiumSheetFrame::centred(project);
    QPointF p(100, 100);
    while (frame.toSheet(p).x() == frame.toSheet(p + QPointF(3, 0)).x())
        p.rx() += 1.0;
    while (frame.toSheet(p).y() == frame.toSheet(p + QPointF(0, 3)).y())
        p.ry() += 1.0;
    project.components[0].pins[0].wireXy = p;
    addNet(project, QStringLiteral("A"), {{"U1", "1"}}, {{p + QPointF(3, 0), p + QPointF(300, 0)}});
    addNet(project, QStringLiteral("B"), {}, {{p + QPointF(0, 3), p + QPointF(0, 300)}});
    ASSERT_EQ(AltiumSheetFrame::centred(project).toSheet(p), frame.toSheet(p)) << "the wires keep the frame";

    const Exported e = exportAndRead(project, nullptr, dir());
    ASSERT_TRUE(e.ok);
    const QList<AltiumRecord> wires = ofType(e.records, 27);
    ASSERT_EQ(wires.size(), 2);
    const QPoint a(wires.at(0).value(QStringLiteral("X1")).toInt(), wires.at(0).value(QStringLiteral("Y1")).toInt());
    const QPoint b(wires.at(1).value(QStringLiteral("X1")).toInt(), wires.at(1).value(QStringLiteral("Y1")).toInt());
    EXPECT_EQ(a, frame.toSheet(p));
    EXPECT_EQ(b, frame.toSheet(p + QPointF(0, 3)));
    EXPECT_NE(b, a);
    const QList<AltiumRecord> labels = ofType(e.records, 25);
    ASSERT_EQ(labels.size(), 2);
    EXPECT_EQ(QPoint(labels.at(0).value(QStringLiteral("LOCATION.X")).toInt(),
                     labels.at(0).value(QStringLiteral("LOCATION.Y")).toInt()),
              a)
        << "the label sits on the moved end";
}

TEST_F(AltiumExport, PlacementOnTheSheet)
{
    Project one;
    one.components.append(component(QStringLiteral("R1"), QStringLiteral("Device:R"), {0, 0}));
    EXPECT_EQ(AltiumSheetFrame::centred(one).ox, 775.0);
    EXPECT_EQ(AltiumSheetFrame::centred(one).toSheet({0, 0}), QPoint(780, 560));
    EXPECT_EQ(AltiumSheetFrame::centred(Project()).oy, 555.0);

    // The drawing's bounding box, in snapped units, is centred on the sheet.
    Project two;
    two.components.append(component(QStringLiteral("R1"), QString(), {0, 0}));
    two.components.append(component(QStringLiteral("R2"), QString(), {2540, 1270}));
    addNet(two, QStringLiteral("A"), {}, {{{-254, 0}, {-254, -254}}});
    const AltiumSheetFrame frame = AltiumSheetFrame::centred(two);
    EXPECT_EQ(frame.ox, 325.0);
    EXPECT_EQ(frame.oy, 755.0);
    EXPECT_EQ(frame.toSheet({-254, -254}), QPoint(230, 860));
    EXPECT_EQ(frame.toSheet({2540, 1270}), QPoint(1330, 260));
    // Halves round up on both sides of zero: two points a grid step apart stay apart there too.
    const AltiumSheetFrame raw{0.0, 0.0};
    EXPECT_EQ(raw.toSheet({-25.4, 25.4}), QPoint(-10, -10));
    EXPECT_EQ(raw.toSheet({0, 0}), QPoint(0, 0));
    EXPECT_EQ(raw.toSheet({-50.8, 50.8}), QPoint(-20, -20));
    // Values past any sheet are held, not overflowed.
    EXPECT_EQ(AltiumSheetFrame{}.toSheet({1e300, -1e300}), QPoint(1000000000, 1000000000));
}

TEST_F(AltiumExport, PowerPorts)
{
    const struct
    {
        const char* cls;
        const char* libId;
        const char* value;
        const char* style;
        const char* orientation;
        const char* text;
    } cases[] = {
        {"GND", "", "", "4", "3", "GND"},
        {"Gnd", "power:GND", "", "4", "3", "GND"},
        {"pwr", "power:+5V", "", "2", "1", "+5V"},
        {"power", "", "", "2", "1", "POWER"},
        {"ic", "power:VCC:extra", "", "2", "1", "VCC"},
        {"pwr", "power:+5V", "5V_MAIN", "2", "1", "5V_MAIN"},
        {"ground", "Device:GND", "", "4", "3", "GND"},
    };
    Project project;
    for (const auto& c : cases) {
        Component p = component(QStringLiteral("#PWR%1").arg(project.components.size()), QString::fromLatin1(c.libId),
                                {0, 0}, 90, true, QString::fromLatin1(c.cls));
        p.value = QString::fromLatin1(c.value);
        project.components.append(p);
    }
    const Exported e = exportAndRead(project, nullptr, dir());
    ASSERT_TRUE(e.ok);
    const QList<AltiumRecord> ports = ofType(e.records, 17);
    ASSERT_EQ(ports.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(ports.at(i).value(QStringLiteral("STYLE")), QString::fromLatin1(cases[i].style)) << i;
        EXPECT_EQ(ports.at(i).value(QStringLiteral("ORIENTATION")), QString::fromLatin1(cases[i].orientation)) << i;
        EXPECT_EQ(ports.at(i).value(QStringLiteral("TEXT")), QString::fromLatin1(cases[i].text)) << i;
    }
    EXPECT_EQ(e.libraries.value(QStringLiteral("FileHeader")).at(0).value(QStringLiteral("COMPCOUNT")),
              QStringLiteral("0"));
}

// Each export names its library after its own base name, so two exports into one folder keep
// both libraries.
TEST_F(AltiumExport, TwoExportsIntoOneFolderKeepTheirLibraries)
{
    Project a;
    a.components.append(component(QStringLiteral("R1"), QStringLiteral("Device:R"), {0, 0}));
    Project b;
    b.components.append(component(QStringLiteral("C1"), QStringLiteral("Device:C"), {0, 0}));
    ASSERT_TRUE(exportAndRead(a, &m_library, dir(), QStringLiteral("a")).ok);
    const Exported eb = exportAndRead(b, &m_library, dir(), QStringLiteral("b"));
    ASSERT_TRUE(eb.ok);
    EXPECT_TRUE(eb.libraries.contains(QStringLiteral("Device_C/Data")));
    EXPECT_EQ(ofType(eb.records, 1).first().value(QStringLiteral("SOURCELIBRARYNAME")), QStringLiteral("b.SchLib"));
    const Exported again = exportAndRead(a, &m_library, dir(), QStringLiteral("a"));
    EXPECT_TRUE(again.libraries.contains(QStringLiteral("Device_R/Data")));
    EXPECT_TRUE(QFileInfo::exists(QDir(dir()).filePath(QStringLiteral("b.SchLib"))));
}

// Snapping to 100 mil must not join what the model keeps apart: where it would (an end of one
// net on an end or a wire of another, 1.27 mm apart in the model), the joining wires are left
// out and labels join their nets; two pins of different nets 1.27 mm apart are kept apart on a
// 50 mil grid. Only pins of different nets on one point of the model cannot be kept apart, and
// that sheet is refused with both named and nothing written.
TEST_F(AltiumExport, SnappingThatWouldJoinNetsIsSolvedWithLabels)
{
    Project frameOnly;
    frameOnly.components = {component(QStringLiteral("U1"), QString(), {0, 0}, 0, false, QStringLiteral("ic")),
                            component(QStringLiteral("U2"), QString(), {3000, 2000}, 0, false, QStringLiteral("ic"))};
    const AltiumSheetFrame frame = AltiumSheetFrame::centred(frameOnly);
    // A point whose neighbours 1.27 mm to the right and 1.27 mm down snap onto it.
    QPointF p(500, 500);
    while (frame.toSheet(p).x() != frame.toSheet(p + QPointF(12.7, 0)).x())
        p.rx() += 1.0;
    while (frame.toSheet(p).y() != frame.toSheet(p + QPointF(0, 12.7)).y())
        p.ry() += 1.0;
    const auto pin = [](const QString& number, QPointF at) {
        ComponentPin out;
        out.number = number;
        out.wireXy = at;
        return out;
    };

    const struct
    {
        const char* what;
        double gap;          // scene units between the two drawings
        int kind;            // 0 two wired nets side by side, 1 a pin on no net beside a wire, 2 two pins
        const char* refused; // empty: exports
    } cases[] = {
        {"parallel wires", 12.7, 0, ""},
        {"an unconnected pin on a wire", 12.7, 1, ""},
        {"two pins 1.27 mm apart, on one point of the 100 mil grid", 12.7, 2, ""},
        {"two pins on one point", 0, 2, "net A and net B would join at "},
        {"parallel wires a grid step apart", 25.4, 0, ""},
        {"a pin a grid step from a wire", 25.4, 1, ""},
        {"two pins a grid step apart", 25.4, 2, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Project project = frameOnly;
        Component& u1 = project.components[0];
        Component& u2 = project.components[1];
        if (c.kind == 0) {
            // Net A: U1.1 and U2.1 by a wire down from p; net B from pins 2.54 mm to the right,
            // drawn down beside it.
            const QPointF b(254, 0);
            const QPointF side(c.gap, 0);
            const QPointF down(0, 300);
            u1.pins = {pin("1", p), pin("2", p + b)};
            u2.pins = {pin("1", p + down), pin("2", p + b + down)};
            addNet(project, QStringLiteral("A"), {{"U1", "1"}, {"U2", "1"}}, {{p, p + down}});
            addNet(project, QStringLiteral("B"), {{"U1", "2"}, {"U2", "2"}},
                   {{p + b, p + side + QPointF(0, 20), p + side + QPointF(0, 280), p + b + down}});
        } else if (c.kind == 1) {
            u1.pins = {pin("1", p), pin("2", p + QPointF(c.gap, 150))};
            u2.pins = {pin("1", p + QPointF(0, 300))};
            addNet(project, QStringLiteral("A"), {{"U1", "1"}, {"U2", "1"}}, {{p, p + QPointF(0, 300)}});
        } else {
            u1.pins = {pin("1", p)};
            u2.pins = {pin("1", p + QPointF(c.gap, 0))};
            addNet(project, QStringLiteral("A"), {{"U1", "1"}});
            addNet(project, QStringLiteral("B"), {{"U2", "1"}});
        }
        ASSERT_EQ(AltiumSheetFrame::centred(project).toSheet(p), frame.toSheet(p)) << "the drawing keeps the frame";

        QTemporaryDir out;
        QString problem;
        altiumSchematicRecords(project, nullptr, QStringLiteral("x.SchLib"), &problem);
        const Exported e = exportAndRead(project, nullptr, out.path());
        if (*c.refused) {
            EXPECT_FALSE(e.ok);
            EXPECT_TRUE(e.error.startsWith(QString::fromLatin1(c.refused))) << e.error.toStdString();
            EXPECT_TRUE(e.error.endsWith(QStringLiteral(" mil on Altium's 100 mil grid"))) << e.error.toStdString();
            EXPECT_EQ(problem, e.error);
            EXPECT_TRUE(QDir(out.path()).isEmpty()) << "nothing is written";
            continue;
        }
        ASSERT_TRUE(e.ok) << e.error.toStdString();
        EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
        EXPECT_TRUE(altiumSheetJoinsAs(e.records, project));
    }
}

TEST_F(AltiumExport, FailuresAreReported)
{
    Project project;
    project.components.append(component(QStringLiteral("R1"), QStringLiteral("Device:R"), {0, 0}));
    QString error;
    EXPECT_FALSE((AltiumSchExporter{nullptr, nullptr, dir(), QStringLiteral("x")}.exportTo(&error)));
    EXPECT_EQ(error, QStringLiteral("no project"));
    EXPECT_FALSE((AltiumSchExporter{&project, nullptr, QString(), QStringLiteral("x")}.exportTo(&error)));
    EXPECT_EQ(error, QStringLiteral("no output directory"));

    const QString file = writeFixture(QDir(dir()), QStringLiteral("plain"), "x");
    const QString under = file + QStringLiteral("/sub");
    EXPECT_FALSE((AltiumSchExporter{&project, nullptr, under, QStringLiteral("x")}.exportTo(&error)));
    EXPECT_EQ(error, QStringLiteral("could not create ") + under);

    // A folder where a file belongs, for each file of the set in turn: the export names it and
    // writes none of the others, never a mixed set.
    for (const char* blocked : {"d1.SchDoc", "d2.SchLib", "d3.PrjPcb"}) {
        QDir(dir()).mkdir(QString::fromLatin1(blocked));
        const QString base = QString::fromLatin1(blocked).section(QLatin1Char('.'), 0, 0);
        const QString blockedPath = QDir(dir()).filePath(QString::fromLatin1(blocked));
        EXPECT_FALSE((AltiumSchExporter{&project, nullptr, dir(), base}.exportTo(&error))) << blocked;
        EXPECT_TRUE(error.startsWith(QStringLiteral("could not write ") + blockedPath + QStringLiteral(": ")))
            << error.toStdString();
        for (const char* suffix : {".SchDoc", ".SchLib", ".PrjPcb"})
            EXPECT_FALSE(QFileInfo(QDir(dir()).filePath(base + QLatin1String(suffix))).isFile()) << blocked << suffix;
    }
}

} // namespace
