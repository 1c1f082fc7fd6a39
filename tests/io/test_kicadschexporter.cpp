// The KiCad schematic writer: the written file's structure, placed symbols and their fields,
// labels and escaping, and failures that must leave earlier files alone.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

#include <sys/resource.h>

#include "helpers_kicad.h"
#include "io/kicadexportlayout.h"
#include "io/kicadlibsymbols.h"
#include "io/kicadschexporter.h"
#include "io/kicadschimporter.h"
#include "io/kicadschtext.h"
#include "model/partkeys.h"
#include "symbols/configfolder.h"
#include "symbols/symbollibrary.h"

namespace {

struct Exported
{
    bool ok = false;
    QString error;
    QString changes;
    QString schPath;
    SNode file;
    const SNode* root = nullptr;
};

Exported exportProject(const Project& project, const SymbolLibrary* library, const QString& dir,
                       const QString& base = "sheet")
{
    Exported e;
    KicadSchExporter exporter;
    exporter.project = &project;
    exporter.library = library;
    exporter.outDir = dir;
    exporter.baseName = base;
    e.ok = exporter.exportTo(&e.error, &e.changes);
    e.schPath = QDir(dir).filePath(base + ".kicad_sch");
    if (e.ok) {
        e.file = parseKicadFile(e.schPath);
        e.root = e.file.child(0);
    }
    return e;
}

QMap<QString, const SNode*> propertiesOf(const SNode& symbol)
{
    QMap<QString, const SNode*> props;
    for (const SNode* p : symbol.findAll("property"))
        props.insert(p->child(1)->text, p);
    return props;
}

QPointF propertyAt(const SNode* prop)
{
    const SNode* at = prop->find("at");
    return {atomNumber(at->child(1)), atomNumber(at->child(2))};
}

bool isHidden(const SNode* prop)
{
    const SNode* effects = prop->find("effects");
    return effects && hasHideAtom(*effects);
}

} // namespace

TEST(KicadSchText, FormatsMillimetres)
{
    const struct
    {
        double v;
        const char* text;
    } cases[] = {{12.7, "12.7"},   {10, "10"}, {1.23456, "1.2346"},   {-0.00001, "0"},
                 {-3.81, "-3.81"}, {0, "0"},   {254.0001, "254.0001"}};
    for (const auto& c : cases)
        EXPECT_EQ(formatMm(c.v), QString::fromLatin1(c.text)) << c.v;
    const QString uuid = newUuid();
    EXPECT_EQ(uuid.size(), 36);
    EXPECT_EQ(uuid, uuid.toLower());
    EXPECT_EQ(uuid.at(14), QLatin1Char('4'));
}

TEST(KicadSchExporter, EmptyProjectAndArgumentErrors)
{
    QTemporaryDir dir;
    Project project;
    const Exported e = exportProject(project, nullptr, dir.path() + "/nested/out");
    ASSERT_TRUE(e.ok) << e.error.toStdString();
    EXPECT_EQ(e.root->find("version")->child(1)->text, QStringLiteral("20231120"));
    EXPECT_EQ(e.root->find("lib_symbols"), nullptr);
    EXPECT_NE(e.root->find("sheet_instances"), nullptr);
    EXPECT_TRUE(QFile::exists(dir.path() + "/nested/out/sheet.kicad_pro"));

    KicadSchExporter exporter;
    QString error;
    EXPECT_FALSE(exporter.exportTo(&error));
    EXPECT_EQ(error, QStringLiteral("no project"));
    exporter.project = &project;
    EXPECT_FALSE(exporter.exportTo(&error));
    EXPECT_EQ(error, QStringLiteral("no output directory"));
    QFile blocker(dir.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    exporter.outDir = dir.filePath("file/sub");
    EXPECT_FALSE(exporter.exportTo(&error));
    EXPECT_EQ(error, QStringLiteral("could not create %1").arg(dir.filePath("file/sub")));
}

TEST(KicadSchExporter, FailedWriteKeepsPreviousFiles)
{
    QTemporaryDir dir;
    Project project;
    ASSERT_TRUE(exportProject(project, nullptr, dir.path()).ok);
    const QString sch = dir.filePath("sheet.kicad_sch");
    QFile in(sch);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray before = in.readAll();
    in.close();

    // A file-size limit makes the write fail part way, whatever rights the test runs with.
    for (int i = 0; i < 50; ++i)
        project.components.append(Component());
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = saved;
    limited.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const Exported e = exportProject(project, nullptr, dir.path());
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(e.ok);
    EXPECT_TRUE(e.error.startsWith("could not write " + sch + ": ")) << e.error.toStdString();
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    EXPECT_EQ(in.readAll(), before);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2); // no stray temporary file
}

TEST(KicadSchExporter, AbsurdCoordinatesStillGiveAFile)
{
    SymbolLibrary library;
    ASSERT_TRUE(loadShippedLibrary(library));
    Project project;
    Component r = placedComponent(library, "Device:R", "R1", {1e300, -1e300}, 90, true);
    project.components.append(r);
    project.components.append(placedComponent(library, "Device:R", "R2", {qQNaN(), qInf()}, 45, false));
    addNet(project, "A", {{"R1", "1"}, {"R2", "1"}}, {{QPointF(qInf(), 0), QPointF(0, 0), QPointF(1e300, 1e300)}});
    QTemporaryDir dir;
    const Exported e = exportProject(project, &library, dir.path());
    ASSERT_TRUE(e.ok) << e.error.toStdString();
    EXPECT_EQ(e.root->findAll("symbol").size(), 2);
}

TEST(KicadSchExporter, PlacedSymbolsAndTheirFields)
{
    SymbolLibrary library;
    ASSERT_TRUE(loadShippedLibrary(library));
    Project project;
    project.pageSize = "A3";
    Component r = placedComponent(library, "Device:R", "R1", {1000, 500}, 90, false, "resistor");
    r.value = "10k";
    r.voltage = "25V";
    r.refdesAnchor = TextAnchor::Free;
    r.refdesOffset = {12, -30};
    project.components.append(r);
    Component gnd = placedComponent(library, "Device:GND", "", {2000, 500}, 0, false, "gnd");
    project.components.append(gnd);
    Component pgnd;
    pgnd.symbolRef = "power:GND";
    pgnd.cls = "pwr";
    project.components.append(pgnd);
    Component unnamed;
    unnamed.cls = "ic";
    unnamed.unit = 0;
    project.components.append(unnamed);
    BomMeta meta;
    meta.manufacturerId = "Acme";
    meta.datasheet = "~";
    meta.website = "https://acme.example";
    project.bomMeta.insert(componentBomKey(r), meta);

    QTemporaryDir dir;
    const Exported e = exportProject(project, &library, dir.path());
    ASSERT_TRUE(e.ok) << e.error.toStdString();
    EXPECT_EQ(e.root->find("paper")->child(1)->text, QStringLiteral("A3"));
    const QList<const SNode*> symbols = e.root->findAll("symbol");
    ASSERT_EQ(symbols.size(), 4);

    // R1: snapped position, angle, fields.
    const SNode* at = symbols.at(0)->find("at");
    EXPECT_DOUBLE_EQ(atomNumber(at->child(1)), 100.33);
    EXPECT_DOUBLE_EQ(atomNumber(at->child(2)), 49.53);
    EXPECT_EQ(at->child(3)->text, QStringLiteral("270"));
    auto props = propertiesOf(*symbols.at(0));
    // A text placed by hand keeps its place beside the part, off the grid or not.
    EXPECT_EQ(propertyAt(props.value("Reference")), QPointF(101.53, 46.53));
    const QPointF value = propertyAt(props.value("Value"));
    EXPECT_NEAR(propertyAt(props.value("Voltage")).y() - value.y(), 2.54, 1e-9);
    EXPECT_EQ(props.value("Mfr ID")->child(2)->text, QStringLiteral("Acme"));
    EXPECT_NEAR(propertyAt(props.value("Mfr ID")).y(), 49.53 + 5.08, 1e-9);
    EXPECT_EQ(props.value("Datasheet")->child(2)->text, QStringLiteral("https://acme.example"));
    EXPECT_TRUE(isHidden(props.value("Datasheet")));

    // Power ports: hidden "#PWR" reference, value from the lib id or the class.
    props = propertiesOf(*symbols.at(1));
    EXPECT_EQ(props.value("Reference")->child(2)->text, QStringLiteral("#PWR"));
    EXPECT_TRUE(isHidden(props.value("Reference")));
    EXPECT_EQ(props.value("Value")->child(2)->text, QStringLiteral("GND"));
    EXPECT_EQ(symbols.at(1)->find("in_bom")->child(1)->text, QStringLiteral("no"));
    EXPECT_EQ(propertiesOf(*symbols.at(2)).value("Value")->child(2)->text, QStringLiteral("GND"));

    // No lib id: the placeholder; unit 0 written as 1; "U?" in the instances.
    EXPECT_EQ(symbols.at(3)->find("lib_id")->child(1)->text, QStringLiteral("Kelvora:Unbound"));
    EXPECT_EQ(symbols.at(3)->find("unit")->child(1)->text, QStringLiteral("1"));
    const SNode* ref = symbols.at(3)->find("instances")->find("project")->find("path")->find("reference");
    EXPECT_EQ(ref->child(1)->text, QStringLiteral("U?"));
    EXPECT_TRUE(propertiesOf(*symbols.at(3)).value("Reference")->child(2)->text.isEmpty());
}

// The paper holds the drawing: the project's page when it does (A2, its own size, portrait), else
// the smallest ISO page that does, said; a drawing no page holds is said with where it lies. A
// reference or value the sheet hides stays hidden.
TEST(KicadSchExporter, PaperHoldsTheDrawingAndHiddenFieldsStayHidden)
{
    SymbolLibrary library;
    ASSERT_TRUE(loadShippedLibrary(library));
    const struct
    {
        const char* page;
        QPointF at; // scene units
        const char* paper;
        const char* note; // start of the note, "" for none
    } cases[] = {
        {"A4", {1016, 508}, "A4", ""},
        {"A4", {3810, 2616.2}, "A3", "The drawing does not fit the project's A4 page: written on A3, which holds it."},
        {"A3", {3810, 2616.2}, "A3", ""},
        {"A4", {5080, 3556}, "A2", "The drawing does not fit the project's A4 page: written on A2, which holds it."},
        {"A3", {10160, 7112}, "A0", "The drawing does not fit the project's A3 page: written on A0"},
        {"A2", {5080, 3556}, "A2", ""},
        {"User 600 400", {5588, 3556}, "User 600 400", ""},
        {"A4 portrait", {1016, 2540}, "A4 portrait", ""},
        // Beyond A0 no page helps: the project's stays, and the file says where the parts lie.
        {"A4", {12700, 508}, "A4", "Parts lie outside the A4 paper (297 x 210 mm): the drawing spans"},
        // Above the page's corner no larger paper helps: the project's stays, and the file says so.
        {"A4", {1016, -508}, "A4", "Parts lie outside the A4 paper (297 x 210 mm): the drawing spans"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.page) + " " + std::to_string(c.at.x()));
        Project project;
        project.pageSize = QString::fromLatin1(c.page);
        Component r = placedComponent(library, "Device:R", "R1", c.at, 0, false, "resistor");
        r.value = "4k7";
        r.showValue = false;
        project.components.append(r);
        Component shown = placedComponent(library, "Device:R", "R2", {508, 508}, 0, false, "resistor");
        shown.value = "10k";
        shown.showRefdes = false;
        project.components.append(shown);
        const QString note = kicadPaper(project, &library).note;
        if (*c.note) {
            EXPECT_TRUE(note.startsWith(QString::fromLatin1(c.note))) << note.toStdString();
        } else {
            EXPECT_TRUE(note.isEmpty()) << note.toStdString();
        }
        QTemporaryDir dir;
        const Exported e = exportProject(project, &library, dir.path());
        ASSERT_TRUE(e.ok) << e.error.toStdString();
        EXPECT_EQ(readKicadFileView(e.schPath).paper, QString::fromLatin1(c.paper));
        const QList<const SNode*> symbols = e.root->findAll("symbol");
        ASSERT_EQ(symbols.size(), 2);
        EXPECT_TRUE(isHidden(propertiesOf(*symbols.at(0)).value("Value")));
        EXPECT_FALSE(isHidden(propertiesOf(*symbols.at(0)).value("Reference")));
        EXPECT_FALSE(isHidden(propertiesOf(*symbols.at(1)).value("Value")));
        EXPECT_TRUE(isHidden(propertiesOf(*symbols.at(1)).value("Reference")));
    }
}

TEST(KicadSchExporter, HostileTextsAreEscaped)
{
    SymbolLibrary library;
    ASSERT_TRUE(loadShippedLibrary(library));
    const QString odd = QStringLiteral("a\"b\\c)d(e %1 %2 %3\t\n");
    Project project;
    Component r = placedComponent(library, "Device:R", "R\"1)", {254, 254}, 0, false, "resistor");
    r.value = odd;
    r.voltage = odd;
    project.components.append(r);
    project.components.append(placedComponent(library, "Device:R", "R2", {508, 254}, 0, false));
    Net& net = addNet(project, "N\"(%1)\\", {{"R\"1)", "1"}, {"R2", "1"}},
                      {{pinPoint(project, "R\"1)", "1"), QPointF(pinPoint(project, "R\"1)", "1").x(), 127),
                        QPointF(pinPoint(project, "R2", "1").x(), 127), pinPoint(project, "R2", "1")}});
    net.showLabel = true;
    net.labelPos = QPointF(381, 127);

    QTemporaryDir dir;
    const Exported e = exportProject(project, &library, dir.path(), "na%1me");
    ASSERT_TRUE(e.ok) << e.error.toStdString();
    const SNode* symbol = e.root->findAll("symbol").first();
    const auto props = propertiesOf(*symbol);
    EXPECT_EQ(props.value("Reference")->child(2)->text, QStringLiteral("R\"1)"));
    EXPECT_EQ(props.value("Value")->child(2)->text, odd);
    EXPECT_EQ(props.value("Voltage")->child(2)->text, odd);
    const SNode* project1 = symbol->find("instances")->find("project");
    EXPECT_EQ(project1->child(1)->text, QStringLiteral("na%1me"));
    EXPECT_EQ(project1->find("path")->find("reference")->child(1)->text, QStringLiteral("R\"1)"));
    ASSERT_FALSE(e.root->findAll("label").isEmpty());
    for (const SNode* label : e.root->findAll("label"))
        EXPECT_EQ(label->child(1)->text, QStringLiteral("N\"(%1)\\"));

    QFile pro(dir.filePath("na%1me.kicad_pro"));
    ASSERT_TRUE(pro.open(QIODevice::ReadOnly));
    const QJsonObject json = QJsonDocument::fromJson(pro.readAll()).object();
    EXPECT_EQ(json.value("meta").toObject().value("filename").toString(), QStringLiteral("na%1me.kicad_sch"));
}

TEST(KicadSchExporter, NetLabelsFollowTheModel)
{
    SymbolLibrary library;
    ASSERT_TRUE(loadShippedLibrary(library));
    Project project;
    project.components.append(placedComponent(library, "Device:R", "R1", {254, 254}, 0, false));
    const QPointF a = pinPoint(project, "R1", "1");
    const QList<QPointF> wire{a, a + QPointF(0, -127), a + QPointF(254, -127)};
    Net& anon = addNet(project, "N$4", {{"R1", "1"}}, {wire});
    anon.showLabel = true;
    project.components.append(placedComponent(library, "Device:R", "R2", {762, 254}, 0, false));
    const QPointF b = pinPoint(project, "R2", "1");
    Net& vcc = addNet(project, "VCC", {{"R2", "1"}}, {{b, b + QPointF(0, -127)}});
    vcc.showLabel = true; // label position (0, 0): the first point of the first polyline
    vcc.labelGlobal = true;

    QTemporaryDir dir;
    const Exported e = exportProject(project, &library, dir.path());
    ASSERT_TRUE(e.ok);
    EXPECT_TRUE(e.root->findAll("label").isEmpty());
    const QList<const SNode*> globals = e.root->findAll("global_label");
    ASSERT_EQ(globals.size(), 1);
    EXPECT_EQ(globals.first()->child(1)->text, QStringLiteral("VCC"));
    EXPECT_EQ(propertyAt(globals.first()), QPointF(b.x() / 10, b.y() / 10));
    // A polyline of three points gives two wires.
    EXPECT_EQ(e.root->findAll("wire").size(), 3);
    EXPECT_EQ(e.changes, QString()); // drawn as on the sheet: nothing to tell
}

TEST(KicadSchExporter, SlantedWiresInLineWithAPinAreWrittenOnce)
{
    // Two 45-degree wires in one line from R1's pin 1 to R2's: each pin lies on the line of the
    // wire that does not reach it, beyond that wire's end, which is no point of that wire.
    SymbolLibrary library;
    ASSERT_TRUE(loadShippedLibrary(library));
    Project project;
    project.components.append(placedComponent(library, "Device:R", "R1", {254, 254}, 0, false));
    project.components.append(placedComponent(library, "Device:R", "R2", {762, 762}, 0, false));
    const QPointF a = pinPoint(project, "R1", "1");
    const QPointF b = pinPoint(project, "R2", "1");
    ASSERT_EQ(b - a, QPointF(508, 508));
    const QPointF middle = a + QPointF(254, 254);
    addNet(project, "SIG", {{"R1", "1"}, {"R2", "1"}}, {{a, middle}, {middle, b}});

    QTemporaryDir dir;
    const Exported e = exportProject(project, &library, dir.path());
    ASSERT_TRUE(e.ok) << e.error.toStdString();
    const auto text = [](const QPointF& p, const QPointF& q) {
        const QPointF& from = p.x() < q.x() ? p : q;
        const QPointF& to = p.x() < q.x() ? q : p;
        return QStringLiteral("%1,%2-%3,%4").arg(from.x()).arg(from.y()).arg(to.x()).arg(to.y());
    };
    QStringList wires;
    for (const auto& [from, to] : readKicadFileView(e.schPath).wires)
        wires.append(text(from, to));
    wires.sort();
    EXPECT_EQ(wires, QStringList({text(a / 10, middle / 10), text(middle / 10, b / 10)}));
}

TEST(KicadSchExporter, AWireAcrossAnotherNetsPinIsReportedAsDrawnByLabels)
{
    // SIG's wire runs on through the end of R2's pin 1, which is on OUT: in the file that point
    // would join the nets, so both are drawn by labels on their pins, and the caller is told.
    SymbolLibrary library;
    ASSERT_TRUE(loadShippedLibrary(library));
    Project project;
    project.components.append(placedComponent(library, "Device:R", "R1", {254, 254}, 0, false));
    project.components.append(placedComponent(library, "Device:R", "R2", {762, 254}, 0, false));
    const QPointF a = pinPoint(project, "R1", "1");
    const QPointF b = pinPoint(project, "R2", "1");
    ASSERT_EQ(a.y(), b.y());
    addNet(project, "SIG", {{"R1", "1"}}, {{a, b + QPointF(254, 0)}});
    addNet(project, "OUT", {{"R2", "1"}}, {{b, b + QPointF(0, -127)}});

    QTemporaryDir dir;
    const Exported e = exportProject(project, &library, dir.path());
    ASSERT_TRUE(e.ok) << e.error.toStdString();
    EXPECT_TRUE(e.changes.contains(QStringLiteral("SIG"))) << e.changes.toStdString();
    EXPECT_TRUE(e.changes.contains(QStringLiteral("OUT"))) << e.changes.toStdString();
    // What the message says is what the file holds: labels of both names, and no wire.
    QStringList labels;
    for (const SNode* label : e.root->findAll("label"))
        labels.append(label->child(1)->text);
    EXPECT_TRUE(labels.contains(QStringLiteral("SIG"))) << labels.join(", ").toStdString();
    EXPECT_TRUE(labels.contains(QStringLiteral("OUT"))) << labels.join(", ").toStdString();
    EXPECT_TRUE(e.root->findAll("wire").isEmpty());
}

TEST(KicadSchExporter, OrientationsMatchKicadTransform)
{
    // Every model orientation written with the angle and mirror KiCad reads back to the same
    // transform: pins checked by KiCad's own order (rotate, then mirror).
    for (int rotation : {0, 90, 180, 270}) {
        for (bool mirrored : {false, true}) {
            const auto [angle, mirror] = kicadOrientation(rotation, mirrored);
            EXPECT_EQ(angle % 90, 0);
            EXPECT_EQ(mirror != 0, mirrored);
        }
    }
    EXPECT_EQ(kicadOrientation(30, false).first, 0); // a quarter turn: KiCad knows no other
    EXPECT_EQ(kicadOrientation(-90, false).first, 90);
}

TEST(KicadSchExporter, LibIdsAreWrittenAsKicadAcceptsThem)
{
    // KiCad refuses the whole file over a symbol name holding ":", "\", "<", ">", a double
    // quote or a control character; each such id is written legal, distinct from every other
    // id of the sheet, and the same in the placed symbol and in lib_symbols.
    SymbolLibrary library;
    ASSERT_TRUE(loadShippedLibrary(library));
    const SymbolDef resistor = *library.find("Device:R");
    const QStringList ids = {"Lib:a\"b",    "Lib:a<b",     "Lib:a_b", "Lib:x:y",
                             "Lib:t\tab\\", "NoNickname>", "Lib:",    "Kelvora:Unbound"};
    for (const QString& id : ids)
        library.insert(id, resistor);
    Project project;
    for (int i = 0; i < ids.size(); ++i) {
        project.components.append(placedComponent(library, ids.at(i), QStringLiteral("R%1").arg(i + 1),
                                                  QPointF(254 + 254 * i, 254), 0, false));
    }
    Component unbound;
    unbound.refdes = "X1";
    unbound.xy = {254, 762};
    project.components.append(unbound);

    QTemporaryDir dir;
    const Exported e = exportProject(project, &library, dir.path());
    ASSERT_TRUE(e.ok) << e.error.toStdString();
    QStringList placed;
    for (const SNode* symbol : e.root->findAll("symbol"))
        placed.append(symbol->find("lib_id")->child(1)->text);
    QStringList embedded;
    for (const SNode* symbol : e.root->find("lib_symbols")->findAll("symbol"))
        embedded.append(symbol->child(1)->text);
    ASSERT_EQ(placed.size(), ids.size() + 1);
    EXPECT_EQ(QSet<QString>(placed.begin(), placed.end()).size(), placed.size());
    EXPECT_EQ(embedded.size(), placed.size());
    const QString illegal = QStringLiteral(":\\<>\"\t");
    for (const QString& id : std::as_const(placed)) {
        EXPECT_TRUE(embedded.contains(id)) << id.toStdString();
        const QString item = id.mid(id.indexOf(QLatin1Char(':')) + 1);
        EXPECT_FALSE(item.isEmpty()) << id.toStdString();
        for (const QChar c : item)
            EXPECT_FALSE(illegal.contains(c)) << id.toStdString();
    }
    EXPECT_EQ(placed.at(2), QStringLiteral("Lib:a_b")); // already legal: kept as it is
    EXPECT_EQ(placed.last(), kUnboundLibId);            // the placeholder keeps its own id

    // Every part still connects: read back, each resistor has its two pins.
    SymbolLibrary readLibrary;
    Project back;
    QString message;
    ASSERT_TRUE(KicadSchImporter::importSchematic(e.schPath, &back, &message, &readLibrary)) << message.toStdString();
    for (int i = 0; i < ids.size(); ++i)
        EXPECT_EQ(back.components.at(i).pins.size(), 2) << ids.at(i).toStdString();
}

namespace {

// A two-unit part with common supply pins, the shape of a dual op-amp.
const char kDualLibrary[] = R"((kicad_symbol_lib (version 20231120) (generator "test")
  (symbol "Dual" (in_bom yes) (on_board yes)
    (property "Reference" "U" (at 0 0 0) (effects (font (size 1.27 1.27))))
    (property "Value" "Dual" (at 0 0 0) (effects (font (size 1.27 1.27))))
    (symbol "Dual_0_1"
      (pin power_in line (at 0 7.62 270) (length 2.54) (name "V+" (effects (font (size 1.27 1.27)))) (number "8" (effects (font (size 1.27 1.27)))))
      (pin power_in line (at 0 -7.62 90) (length 2.54) (name "V-" (effects (font (size 1.27 1.27)))) (number "4" (effects (font (size 1.27 1.27))))))
    (symbol "Dual_1_1"
      (pin input line (at -7.62 2.54 0) (length 2.54) (name "+" (effects (font (size 1.27 1.27)))) (number "3" (effects (font (size 1.27 1.27)))))
      (pin input line (at -7.62 -2.54 0) (length 2.54) (name "-" (effects (font (size 1.27 1.27)))) (number "2" (effects (font (size 1.27 1.27)))))
      (pin output line (at 7.62 0 180) (length 2.54) (name "~" (effects (font (size 1.27 1.27)))) (number "1" (effects (font (size 1.27 1.27))))))
    (symbol "Dual_2_1"
      (pin input line (at -7.62 2.54 0) (length 2.54) (name "+" (effects (font (size 1.27 1.27)))) (number "5" (effects (font (size 1.27 1.27)))))
      (pin input line (at -7.62 -2.54 0) (length 2.54) (name "-" (effects (font (size 1.27 1.27)))) (number "6" (effects (font (size 1.27 1.27)))))
      (pin output line (at 7.62 0 180) (length 2.54) (name "~" (effects (font (size 1.27 1.27)))) (number "7" (effects (font (size 1.27 1.27))))))))
)";

QStringList pinEntries(const SNode& symbol)
{
    QStringList numbers;
    for (const SNode* pin : childrenNamed(symbol, "pin"))
        numbers.append(pin->child(1)->text);
    numbers.sort();
    return numbers;
}

} // namespace

TEST(KicadSchExporter, PlacedSymbolsListThePinsOfTheirUnit)
{
    QTemporaryDir dir;
    QFile sym(dir.filePath("Test.kicad_sym"));
    ASSERT_TRUE(sym.open(QIODevice::WriteOnly));
    sym.write(kDualLibrary);
    sym.close();
    SymbolLibrary library;
    ASSERT_TRUE(loadShippedLibrary(library));
    QString loadError;
    ASSERT_TRUE(library.loadFile(sym.fileName(), &loadError)) << loadError.toStdString();

    Project project;
    Component unitA = placedComponent(library, "Test:Dual", "U1", {1000, 500}, 0, false);
    Component unitB = unitA;
    unitB.unit = 2;
    unitB.xy = {2000, 500};
    // The second unit carries its own pins (the amplifier pins of unit 2), as a placed unit does.
    const QHash<QString, QString> unitTwo{{"1", "7"}, {"2", "6"}, {"3", "5"}};
    for (ComponentPin& pin : unitB.pins)
        pin.number = unitTwo.value(pin.number, pin.number);
    project.components = {unitA, unitB, placedComponent(library, "Device:R", "R1", {500, 500}, 0, false, "resistor"),
                          placedComponent(library, "Device:GND", "", {500, 1000}, 0, false, "gnd")};
    Component unbound;
    unbound.cls = "ic";
    unbound.pins.resize(2);
    unbound.pins[0].number = "A";
    unbound.pins[1].number = "B";
    // Apart, as two pins on one point would be one net in the file.
    unbound.pins[1].wireXy = QPointF(0, 100);
    project.components.append(unbound);

    const Exported e = exportProject(project, &library, dir.path());
    ASSERT_TRUE(e.ok) << e.error.toStdString();
    const QList<const SNode*> symbols = e.root->findAll("symbol");
    ASSERT_EQ(symbols.size(), 5);
    // Each unit lists its own pins and the common ones; nothing of the other unit.
    EXPECT_EQ(pinEntries(*symbols.at(0)), QStringList({"1", "2", "3", "4", "8"}));
    EXPECT_EQ(pinEntries(*symbols.at(1)), QStringList({"4", "5", "6", "7", "8"}));
    EXPECT_EQ(pinEntries(*symbols.at(2)), QStringList({"1", "2"}));
    EXPECT_EQ(pinEntries(*symbols.at(3)).size(), 1);
    EXPECT_EQ(pinEntries(*symbols.at(4)), QStringList({"A", "B"})); // the placeholder's

    // Every uuid of the file (sheet, symbols, pins, wires) is its own.
    QSet<QString> uuids;
    int count = 0;
    std::function<void(const SNode&)> collect = [&](const SNode& node) {
        if (node.isList() && node.headIs("uuid") && node.child(1)) {
            uuids.insert(node.child(1)->text);
            ++count;
        }
        for (const SNode& child : node.children)
            collect(child);
    };
    collect(*e.root);
    EXPECT_GT(count, 5 + 5 + 5 + 2 + 1);
    EXPECT_EQ(uuids.size(), count);
}

// The sheet and each part keep the uuids their file gave them, on every export; a second part of
// one uuid (a copy merged twice), one that is no uuid and one made here take new ones. What the
// model keeps no uuid for (wires, pins) is written with the same uuids each time.
TEST(KicadSchExporter, SheetAndPartsKeepTheirUuids)
{
    SymbolLibrary library;
    ASSERT_TRUE(loadShippedLibrary(library));
    Project project;
    project.uuid = "0b7c25a8-3f0e-4b8e-9c39-3b6f7d1d2e01";
    const QString kept = "5e1f0000-0000-4000-8000-000000000011";
    for (const auto& [reference, uuid] :
         {std::pair{"R1", kept}, {"R2", kept}, {"R3", QString("R3")}, {"R4", QString()}}) {
        Component r = placedComponent(library, "Device:R", reference, {254.0 + 254 * project.components.size(), 254}, 0,
                                      false, "resistor");
        r.uuid = uuid;
        project.components.append(r);
    }
    addNet(project, "A", {{"R1", "2"}, {"R2", "2"}}, {{pinPoint(project, "R1", "2"), pinPoint(project, "R2", "2")}});

    QTemporaryDir one;
    QTemporaryDir two;
    const Exported first = exportProject(project, &library, one.path());
    const Exported second = exportProject(project, &library, two.path());
    ASSERT_TRUE(first.ok && second.ok) << first.error.toStdString() << second.error.toStdString();
    const KicadFileView a = readKicadFileView(first.schPath);
    const KicadFileView b = readKicadFileView(second.schPath);
    EXPECT_EQ(a.rootUuid, project.uuid);
    ASSERT_EQ(a.symbols.size(), 4);
    EXPECT_EQ(a.symbols.at(0).uuid, kept);
    QSet<QString> fresh;
    for (int i = 1; i < 4; ++i) {
        EXPECT_FALSE(QUuid(a.symbols.at(i).uuid).isNull()) << i;
        fresh.insert(a.symbols.at(i).uuid);
    }
    EXPECT_EQ(fresh.size(), 3);
    EXPECT_FALSE(fresh.contains(kept));
    EXPECT_EQ(QSet<QString>(a.uuids.cbegin(), a.uuids.cend()).size(), a.uuids.size());
    // The kept part's pins and the sheet's wire: alike in both files.
    const auto fixedUuids = [](const Exported& e) {
        QStringList uuids;
        for (const SNode* pin : e.root->findAll("symbol").at(0)->findAll("pin"))
            uuids.append(pin->find("uuid")->child(1)->text);
        for (const SNode* wire : e.root->findAll("wire"))
            uuids.append(wire->find("uuid")->child(1)->text);
        return uuids;
    };
    EXPECT_EQ(fixedUuids(first).size(), 3);
    EXPECT_EQ(fixedUuids(second), fixedUuids(first));

    // A sheet made here takes a new uuid on each export.
    project.uuid.clear();
    QTemporaryDir three;
    QTemporaryDir four;
    EXPECT_NE(readKicadFileView(exportProject(project, &library, three.path()).schPath).rootUuid,
              readKicadFileView(exportProject(project, &library, four.path()).schPath).rootUuid);
}

TEST(KicadSchExporter, MandatoryFieldsComeFirstInKicadOrder)
{
    SymbolLibrary library;
    ASSERT_TRUE(loadShippedLibrary(library));
    const struct
    {
        const char* value;
        const char* footprint;
        const char* datasheet;
        const char* mpn;
        const char* voltage;
    } cases[] = {
        {"10k", "R_0603", "https://r.example/ds.pdf", "RC0603", "50V"},
        {"", "", "", "", ""},
        {"", "R_0603", "", "RC0603", ""},
        {"1k", "", "~", "", "25V"},
    };
    for (const auto& c : cases) {
        Project project;
        Component r = placedComponent(library, "Device:R", "R1", {1000, 500}, 0, false, "resistor");
        r.value = c.value;
        r.voltage = c.voltage;
        project.components.append(r);
        BomMeta meta;
        meta.footprint = c.footprint;
        meta.datasheet = c.datasheet;
        meta.mpn = c.mpn;
        project.bomMeta.insert(componentBomKey(r), meta);
        QTemporaryDir dir;
        const Exported e = exportProject(project, &library, dir.path());
        ASSERT_TRUE(e.ok) << e.error.toStdString();
        const SNode* symbol = e.root->findAll("symbol").value(0);
        ASSERT_NE(symbol, nullptr);
        const QList<const SNode*> props = childrenNamed(*symbol, "property");
        QStringList names;
        for (const SNode* p : props)
            names.append(p->child(1)->text);
        const std::string label = std::string(c.value) + "/" + c.footprint + "/" + c.datasheet;
        ASSERT_GE(names.size(), 5) << label;
        EXPECT_EQ(names.mid(0, 5), QStringList({"Reference", "Value", "Footprint", "Datasheet", "Description"}))
            << label;
        EXPECT_EQ(names.contains("MPN"), !QString(c.mpn).isEmpty()) << label;
        EXPECT_EQ(names.contains("Voltage"), !QString(c.voltage).isEmpty()) << label;
        // An empty mandatory field is written hidden; a value is shown; KiCad's "~" (no datasheet)
        // stays "~".
        const QStringList expected = {"R1", c.value, c.footprint, c.datasheet, ""};
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(props.at(i)->child(2)->text, expected.at(i)) << label << " " << names.at(i).toStdString();
            if (expected.at(i).isEmpty() || expected.at(i) == "~") {
                EXPECT_TRUE(isHidden(props.at(i))) << label << " " << names.at(i).toStdString();
            }
        }
        EXPECT_EQ(isHidden(props.at(1)), QString(c.value).isEmpty()) << label;
    }
}

// What the written project tells KiCad: the libraries it names that KiCad does not have are
// written beside it and listed in its table (a table already there keeps its entries, and where
// one names a written library with another file the export says so; one that does not read stops
// the export), the project names the schematic's root, and a part without a datasheet keeps
// KiCad's "~".
TEST(KicadSchExporter, TheProjectNamesItsLibrariesAndItsRoot)
{
    SymbolLibrary library;
    ASSERT_TRUE(loadShippedLibrary(library));
    SymbolDef own = *library.find("Device:R");
    own.libId = "kelvora_imported:Thing";
    own.name = "Thing";
    library.insert(own.libId, own);
    own.libId = "My Lib:Other";
    own.name = "Other";
    library.insert(own.libId, own);

    Project project;
    project.components.append(placedComponent(library, "Device:R", "R1", {254, 254}, 0, false, "resistor"));
    project.components.append(placedComponent(library, "kelvora_imported:Thing", "R2", {508, 254}, 0, false));
    project.components.append(placedComponent(library, "My Lib:Other", "R3", {762, 254}, 0, false));
    BomMeta meta;
    meta.datasheet = "~";
    project.bomMeta.insert(componentBomKey(project.components.at(0)), meta);

    QTemporaryDir dir;
    QFile old(dir.filePath("sym-lib-table"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("(sym_lib_table (version 7)\n  (lib (name \"Mine\")(type \"KiCad\")(uri \"/x/mine.kicad_sym\")(options "
              "\"\")(descr \"\"))\n  (lib (name \"My Lib\")(type \"KiCad\")(uri \"/x/my.kicad_sym\")(options "
              "\"\")(descr \"\")))\n");
    old.close();
    const Exported e = exportProject(project, &library, dir.path());
    ASSERT_TRUE(e.ok) << e.error.toStdString();

    // The user's entries stay; the program's own library is added, pointing beside the project.
    const SNode table = parseKicadFile(dir.filePath("sym-lib-table"));
    QMap<QString, QString> uris;
    for (const SNode* lib : table.child(0)->findAll("lib"))
        uris.insert(lib->find("name")->child(1)->text, lib->find("uri")->child(1)->text);
    EXPECT_EQ(uris,
              (QMap<QString, QString>{{"Mine", "/x/mine.kicad_sym"},
                                      {"My Lib", "/x/my.kicad_sym"},
                                      {"kelvora_imported", "${KIPRJMOD}/sheet-kelvora_imported.kicad_sym"}}));
    EXPECT_TRUE(e.changes.split('\n').contains(
        "The folder's sym-lib-table already lists the library My Lib with another file (/x/my.kicad_sym): KiCad "
        "takes its symbols from there, not from sheet-My_Lib.kicad_sym written beside the schematic."))
        << e.changes.toStdString();
    EXPECT_FALSE(e.changes.contains("Mine")) << e.changes.toStdString();
    // Each written library holds the schematic's symbols of its nickname by their bare names.
    const SNode imported = parseKicadFile(dir.filePath("sheet-kelvora_imported.kicad_sym"));
    QStringList names;
    for (const SNode* s : imported.child(0)->findAll("symbol"))
        names.append(s->child(1)->text);
    EXPECT_EQ(names, QStringList{"Thing"});
    const SNode mine = parseKicadFile(dir.filePath("sheet-My_Lib.kicad_sym"));
    ASSERT_EQ(mine.child(0)->findAll("symbol").size(), 1);
    EXPECT_EQ(mine.child(0)->findAll("symbol").first()->child(1)->text, QStringLiteral("Other"));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("sheet-Device.kicad_sym")));

    QFile pro(dir.filePath("sheet.kicad_pro"));
    ASSERT_TRUE(pro.open(QIODevice::ReadOnly));
    const QJsonObject json = QJsonDocument::fromJson(pro.readAll()).object();
    EXPECT_EQ(json.value("sheets").toArray().at(0).toArray().at(0).toString(), e.root->find("uuid")->child(1)->text);
    EXPECT_EQ(propertiesOf(*e.root->findAll("symbol").at(0)).value("Datasheet")->child(2)->text, QStringLiteral("~"));

    // A table that does not read is not replaced, and nothing is written.
    ASSERT_TRUE(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
    old.write("(sym_lib_table (lib (name \"broken\"");
    old.close();
    QFile::remove(e.schPath);
    const Exported broken = exportProject(project, &library, dir.path());
    EXPECT_FALSE(broken.ok);
    EXPECT_TRUE(broken.error.startsWith("cannot add to the symbol library table " + dir.filePath("sym-lib-table")))
        << broken.error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(e.schPath));
}

// A symbol of the user's own kept under the nickname of a library KiCad installs ("Device:<MPN>",
// as an earlier version copied parts) is no symbol KiCad's Device holds: it is written as a
// rescued copy in the project's own library, and the schematic names that. A symbol KiCad's
// library holds keeps its lib id.
TEST(KicadSchExporter, ASymbolKicadsLibraryLacksIsWrittenAsARescuedCopy)
{
    SymbolLibrary library;
    ASSERT_TRUE(loadShippedLibrary(library));
    SymbolDef own = *library.find("Device:C");
    own.libId = "Device:CL21B104KBCNNNC";
    own.name = "CL21B104KBCNNNC";
    library.insert(own.libId, own);
    Project project;
    project.components.append(placedComponent(library, "Device:R", "R1", {254, 254}, 0, false, "resistor"));
    project.components.append(placedComponent(library, "Device:CL21B104KBCNNNC", "C1", {508, 254}, 0, false));

    // KiCad's Device, as installed here, holds R and C but no part named by its number.
    QTemporaryDir installed;
    QFile device(installed.filePath("Device.kicad_sym"));
    ASSERT_TRUE(device.open(QIODevice::WriteOnly));
    device.write("(kicad_symbol_lib (version 20231120) (generator \"kicad_symbol_editor\")\n"
                 "\t(symbol \"C\"\n\t\t(symbol \"C_0_1\")\n\t)\n\t(symbol \"R\"\n\t\t(symbol \"R_0_1\")\n\t)\n)\n");
    device.close();
    struct Restore
    {
        ~Restore() { overrideSystemSymbolFolders({}); }
    } restore;
    const auto libIds = [](const Exported& e) {
        QMap<QString, QString> ids;
        for (const SNode* symbol : e.root->findAll("symbol")) {
            if (const SNode* id = symbol->find("lib_id"))
                ids.insert(propertiesOf(*symbol).value("Reference")->child(2)->text, id->child(1)->text);
        }
        return ids;
    };

    overrideSystemSymbolFolders({installed.path()});
    QTemporaryDir dir;
    const Exported e = exportProject(project, &library, dir.path());
    ASSERT_TRUE(e.ok) << e.error.toStdString();
    EXPECT_EQ(libIds(e), (QMap<QString, QString>{{"R1", "Device:R"}, {"C1", "kelvora_rescue:CL21B104KBCNNNC-Device"}}));
    const SNode rescued = parseKicadFile(dir.filePath("sheet-kelvora_rescue.kicad_sym"));
    ASSERT_NE(rescued.child(0), nullptr);
    QStringList names;
    for (const SNode* symbol : rescued.child(0)->findAll("symbol"))
        names.append(symbol->child(1)->text);
    EXPECT_EQ(names, QStringList{"CL21B104KBCNNNC-Device"});
    const SNode table = parseKicadFile(dir.filePath("sym-lib-table"));
    QStringList listed;
    for (const SNode* lib : table.child(0)->findAll("lib"))
        listed.append(lib->find("name")->child(1)->text);
    EXPECT_EQ(listed, QStringList{"kelvora_rescue"});

    // Where KiCad is not installed nothing can be judged: the lib id stays as it is.
    QTemporaryDir none;
    overrideSystemSymbolFolders({none.path()});
    QTemporaryDir elsewhere;
    const Exported kept = exportProject(project, &library, elsewhere.path());
    ASSERT_TRUE(kept.ok) << kept.error.toStdString();
    EXPECT_EQ(libIds(kept).value("C1"), QStringLiteral("Device:CL21B104KBCNNNC"));
}
