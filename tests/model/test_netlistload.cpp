/*
 * Checks how netlist files and the BOM and image files beside them are read into a Project. Two
 * fixtures are loaded, saved and loaded again to show that the text and the project settle: one is
 * already in the saved layout, the other must first be normalised. Table tests then feed in
 * malformed or ill-typed JSON and separate what is refused with an error from what quietly takes a
 * default. Smaller tests call the component and net readers directly for the rules on values,
 * rotation and wires. The last ones cover sidecar lookup and the warnings that go with a
 * successful load.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <climits>

#include "helpers_files.h"
#include "helpers_qtprint.h"
#include "model/bomcsv.h"
#include "model/documentbudget.h"
#include "model/netlistjson.h"
#include "model/netlistload.h"
#include "model/project.h"

namespace {

const QString dataDir = QStringLiteral(KELVORA_TEST_DATA);

// Copies data files into `dir` under the same names.
void copyData(const QTemporaryDir& dir, const QStringList& names)
{
    // A failed ASSERT returns from this helper alone, not from the test that called it. The test
    // then goes on, and a missing fixture shows up a second time as a failed load.
    for (const QString& name : names)
        ASSERT_TRUE(QFile::copy(dataDir + QLatin1Char('/') + name, dir.filePath(name))) << name.toStdString();
}

// The picture is made on the spot and its content does not matter. It has to be a real PNG,
// though, because a file that cannot be decoded leaves the project without an image path.
void writePng(const QString& path)
{
    QImage img(6, 4, QImage::Format_RGB32);
    img.fill(Qt::darkCyan);
    ASSERT_TRUE(img.save(path, "PNG"));
}

// Loads one component object from JSON text.
Component componentFrom(const char* json)
{
    // Text that does not parse turns into an empty object and not into an error. A typo in a case
    // therefore shows up as a component full of defaults.
    Component c;
    readComponentJson(QJsonDocument::fromJson(json).object(), c);
    return c;
}

QStringList netNames(const Project& p)
{
    QStringList names;
    for (const Net& n : p.nets)
        names.append(n.name);
    return names;
}

} // namespace

// Every field of the file, written in the exact layout: load, save in place, compare bytes, load
// again and compare the projects.
TEST(NetlistLoad, FullFixtureRoundTripsByteForByte)
{
    QTemporaryDir dir;
    copyData(dir, {QStringLiteral("full.netlist.json"), QStringLiteral("full.bom.csv")});
    writePng(dir.filePath(QStringLiteral("full.png")));
    const QString path = dir.filePath(QStringLiteral("full.netlist.json"));

    Project first;
    QString error;
    ASSERT_TRUE(loadNetlistJson(path, first, &error)) << error.toStdString();
    EXPECT_EQ(first.components.size(), 4);
    EXPECT_EQ(first.nets.size(), 4);
    EXPECT_FALSE(first.image.isNull());
    EXPECT_EQ(first.imagePath, dir.filePath(QStringLiteral("full.png")));
    EXPECT_EQ(first.bomCsvPath, dir.filePath(QStringLiteral("full.bom.csv")));
    EXPECT_EQ(first.netlistPath, path);
    EXPECT_EQ(first.pageSize, QStringLiteral("A3"));
    EXPECT_EQ(first.nextAnonNetId, 5);
    EXPECT_EQ(first.components[0].pins[0].x, 1.27);
    EXPECT_EQ(first.components[0].voltage, QString::fromUtf8("\u00b115 V"));
    EXPECT_FALSE(first.components[2].showRefdes); // power class, visibility not stored
    EXPECT_TRUE(first.components[3].valueNull);
    EXPECT_FALSE(first.dirty);
    // What a KiCad sheet brought: uuids, no-connect markers, a label's own text.
    EXPECT_EQ(first.uuid, QStringLiteral("0b7c25a8-3f0e-4b8e-9c39-3b6f7d1d2e01"));
    EXPECT_EQ(first.components[0].uuid, QStringLiteral("5e1f0000-0000-4000-8000-000000000011"));
    EXPECT_TRUE(first.components[1].pins[1].noConnect);
    EXPECT_EQ(first.nets[0].noConnects, (QList<QPointF>{QPointF(762, 254)}));
    EXPECT_EQ(first.nets[0].moreLabels.last().text, QStringLiteral("SIG_ALT"));

    // The save overwrites the file that was just loaded, so the result is compared with the
    // originals in the data folder and not with the copies.
    ASSERT_TRUE(first.saveNetlistJson(path, bomCsvPathFor(path), &error)) << error.toStdString();
    EXPECT_EQ(readFileBytes(path), readFileBytes(dataDir + QStringLiteral("/full.netlist.json")));
    EXPECT_EQ(readFileBytes(dir.filePath(QStringLiteral("full.bom.csv"))),
              readFileBytes(dataDir + QStringLiteral("/full.bom.csv")));

    Project second;
    ASSERT_TRUE(loadNetlistJson(path, second, &error)) << error.toStdString();
    // The single lists are compared before the whole project so that a failure names the part that
    // differs; the last comparison then covers the remaining fields.
    EXPECT_EQ(second.components, first.components);
    EXPECT_EQ(second.nets, first.nets);
    EXPECT_EQ(second.bomMeta, first.bomMeta);
    EXPECT_TRUE(second == first);
}

// A file as the image pipeline leaves it: no rotations, diagonal wires, "|" voltages, a BOM
// sidecar and a named backdrop. The loaded form is written in the exact layout and is stable.
TEST(NetlistLoad, PipelineFixtureNormalisesAndStabilises)
{
    QTemporaryDir dir;
    copyData(dir, {QStringLiteral("pipeline.netlist.json"), QStringLiteral("pipeline.bom.csv")});
    writePng(dir.filePath(QStringLiteral("photo.png")));
    const QString path = dir.filePath(QStringLiteral("pipeline.netlist.json"));

    Project p;
    QString error;
    ASSERT_TRUE(loadNetlistJson(path, p, &error)) << error.toStdString();
    EXPECT_EQ(p.imagePath, dir.filePath(QStringLiteral("photo.png")));
    EXPECT_EQ(p.bomCsvPath, dir.filePath(QStringLiteral("pipeline.bom.csv")));
    ASSERT_EQ(p.components.size(), 4);
    const Component& r1 = p.components[0];
    EXPECT_EQ(r1.value, QStringLiteral("10k"));
    EXPECT_EQ(r1.voltage, QStringLiteral("25V"));
    // QRectF takes a position and a size while the file stores corners, so this rectangle reaches
    // from (100, 60) to (140, 70).
    EXPECT_EQ(r1.rawBbox, QRectF(100, 60, 40, 10));
    EXPECT_EQ(r1.ocrCandidates, (QStringList{"10k", "R1"}));
    // The file holds no rotation, so it is worked out from the class and the edges its pins sit
    // on. A resistor with pin 1 on the left is taken as turned by 90 degrees.
    EXPECT_EQ(r1.rotation, 90);
    EXPECT_EQ(r1.pins[0].number, QStringLiteral("1"));
    EXPECT_EQ(r1.pins[0].edge, PinEdge::Left);
    EXPECT_EQ(p.components[1].rotation, 270); // LED, anode on the left
    EXPECT_EQ(p.components[2].rotation, 0);   // nmos, gate on the right
    EXPECT_TRUE(p.components[2].mirrored);
    EXPECT_EQ(netNames(p), (QStringList{"VIN", "Net-(D1-A)", "Net-(D1-K)", "VOUT", "GND", ""}));
    EXPECT_EQ(r1.pins[0].net, QStringLiteral("VIN"));
    EXPECT_EQ(p.components[3].pins[0].net, QStringLiteral("GND"));
    EXPECT_TRUE(p.nets[3].userNamed);
    EXPECT_TRUE(p.nets[5].userNamed); // the empty name is not automatic
    EXPECT_FALSE(p.nets[0].userNamed);
    // Slanted wires get a corner, with the longer leg first. From (100, 65) to (80, 40) is 20
    // across and 25 up or down, so the corner is at (100, 40). From (140, 65) to (190, 100) is 50
    // across and 35 up or down, so it is at (190, 65). A sideways step of 0.3, as in the third
    // net, is left without a corner.
    EXPECT_EQ(p.nets[0].segments, (QList<QList<QPointF>>{{{100, 65}, {100, 40}, {80, 40}}}));
    EXPECT_EQ(p.nets[1].segments, (QList<QList<QPointF>>{{{140, 65}, {190, 65}, {190, 100}}}));
    EXPECT_EQ(p.nets[2].segments, (QList<QList<QPointF>>{{{210, 100}, {210.3, 120}}}));
    EXPECT_EQ(p.nets[4].segments, (QList<QList<QPointF>>{{{300, 130}, {300, 150}}}));
    EXPECT_EQ(p.nets[4].pins.size(), 2);
    EXPECT_EQ(p.nextAnonNetId, 10);
    EXPECT_EQ(p.pageSize, QStringLiteral("A3"));
    const BomMeta meta = p.bomMeta.value(QStringLiteral("resistor|10k"));
    EXPECT_EQ(meta.footprint, QStringLiteral("R_0603")); // the file over the sidecar
    EXPECT_EQ(meta.notes, QStringLiteral("from image"));
    EXPECT_EQ(meta.mpn, QStringLiteral("RC0402")); // kept from the sidecar
    // The sidecar and the document describe the same part, so their data meet under one key
    // instead of making two entries.
    EXPECT_EQ(p.bomMeta.size(), 1);
    ASSERT_EQ(p.textAnnotations.size(), 1);
    EXPECT_EQ(p.textAnnotations[0].sizeMm, 2.54);

    const QString out = dir.filePath(QStringLiteral("out.netlist.json"));
    ASSERT_TRUE(p.saveNetlistJson(out, QString(), &error)) << error.toStdString();
    const QByteArray bytes = readFileBytes(out);
    EXPECT_EQ(bytes, readFileBytes(dataDir + QStringLiteral("/pipeline.expected.json")));

    // The reload keeps the net names. Names that came from power symbols and labels are not
    // automatic, so the reload marks them user-named; from then on the file is a fixed point.
    Project again;
    ASSERT_TRUE(loadNetlistJson(out, again, &error));
    EXPECT_EQ(netNames(again), netNames(p));
    EXPECT_TRUE(again.nets[0].userNamed);
    EXPECT_TRUE(again.nets[4].userNamed);
    ASSERT_TRUE(again.saveNetlistJson(out, QString(), &error));
    // The fixed point is measured from this second save. The first one cannot serve, because the
    // reload marked more nets as user-named and those flags are written to the file.
    const QByteArray settled = readFileBytes(out);
    Project third;
    ASSERT_TRUE(loadNetlistJson(out, third, &error));
    EXPECT_TRUE(third == again);
    ASSERT_TRUE(third.saveNetlistJson(out, QString(), &error));
    EXPECT_EQ(readFileBytes(out), settled);
}

TEST(NetlistLoad, MalformedDocuments)
{
    QTemporaryDir dir;
    // Each error is the start of the expected message, with %1 for the path, so the parser's own
    // wording after it is free to vary. A top-level array is valid JSON but not an object, hence
    // the odd "no error occurred" behind a parse error. The binary case passes its length because
    // the text starts with a NUL, which would otherwise end it at once.
    const struct Case
    {
        const char* label;
        QByteArray bytes;
        const char* error; // nullptr: the load succeeds
    } cases[] = {
        {"empty file", "", "JSON parse error in '%1': "},
        {"truncated", "{\"components\": [{\"refdes\": \"R1\"", "JSON parse error in '%1': "},
        {"top-level array", "[1, 2]", "JSON parse error in '%1': no error occurred"},
        {"top-level text", "\"netlist\"", "JSON parse error in '%1': "},
        {"not UTF-8", "{\"components\": [{\"refdes\": \"R\xff\xfe\"}]}", "JSON parse error in '%1': "},
        {"number too big for a double", "{\"project_state\": {\"next_anon_net_id\": 1e400}}",
         "JSON parse error in '%1': "},
        {"nested too deeply", QByteArray(100000, '['), "JSON parse error in '%1': "},
        {"binary junk", QByteArray("\x00\x01\x02{}", 5), "JSON parse error in '%1': "},
        {"wrong top-level types",
         "{\"components\": {}, \"nets\": \"x\", \"bom_meta\": [], \"project_state\": [],"
         " \"text_annotations\": {\"x\": 1}, \"image\": 5}",
         nullptr},
        {"wrong member types",
         "{\"components\": [1, null, \"x\", [], {\"refdes\": 5, \"class\": [], \"refval\": {},"
         " \"conf\": \"high\", \"det_index\": 1e20, \"layout\": \"flat\", \"anchors\": 3,"
         " \"label_visibility\": [], \"label_layout\": null, \"pins\": {\"number\": 1},"
         " \"raw_bbox\": \"wide\", \"ocr_candidates\": \"R1\"}],"
         " \"nets\": [7, {\"name\": 1, \"pins\": [[1], \"R1\", [\"R1\", {}]],"
         " \"segments\": [\"x\", [[\"a\", \"b\"], [1, 2, 3]], {\"points\": 5}]}],"
         " \"bom_meta\": {\"k\": 5, \"m\": {\"mpn\": 7, \"price_snapshot\": [1, {\"breaks\": [2]}]}},"
         " \"project_state\": {\"next_anon_net_id\": \"9\", \"page_size\": 3}}",
         nullptr},
        {"huge but finite counts and angles",
         "{\"components\": [{\"refdes\": \"R1\", \"det_index\": 3000000000, \"conf\": 1e308,"
         " \"layout\": {\"xy\": [10, -20], \"rotation\": -1e300, \"unit\": 1e300},"
         " \"pins\": [{\"number\": 1e300, \"x\": 5, \"y\": -5e-324}]}],"
         " \"project_state\": {\"next_anon_net_id\": 2147483647},"
         " \"nets\": [{\"name\": \"N$2147483647\"}, {\"name\": \"Net-(gone)\"}]}",
         nullptr},
        // Positions and sizes are refused, naming the element, instead of reaching the canvas.
        {"position out of range", "{\"components\": [{\"refdes\": \"R1\", \"layout\": {\"xy\": [1e308, -1e308]}}]}",
         "Number out of range in '%1': component \"R1\" layout xy x: 1e+308 is out of range"},
        {"pin position out of range",
         "{\"components\": [{\"refdes\": \"R1\", \"pins\": [{\"number\": \"2\", \"x\": 1.7e308}]}]}",
         "Number out of range in '%1': component \"R1\" pin \"2\" x: 1.7e+308 is out of range"},
        {"wire point out of range", "{\"nets\": [{\"name\": \"VCC\", \"segments\": [[[0, 0], [-2e7, 0]]]}]}",
         "Number out of range in '%1': net \"VCC\" segment point x: -2e+07 is out of range"},
        {"negative text size", "{\"text_annotations\": [{\"text\": \"t\", \"x\": 1, \"y\": 2, \"size_mm\": -3}]}",
         "Number out of range in '%1': text annotation size_mm: -3 is negative"},
        {"no-connect marker out of range", "{\"nets\": [{\"name\": \"NC\", \"no_connects\": [[3, 1e300]]}]}",
         "Number out of range in '%1': net \"NC\" no_connects y: 1e+300 is out of range"},
        // A text past its bound and a number past its own: the number is named.
        {"long text and a number out of range",
         "{\"components\": [{\"refdes\": \"R1\", \"value\": \"" + QByteArray(100001, 'x') +
             "\"}, {\"refdes\": \"R2\", \"layout\": {\"xy\": [0, 3e7]}}]}",
         "Number out of range in '%1': component \"R2\" layout xy y: 3e+07 is out of range"},
        {"long text", "{\"nets\": [{\"name\": \"N1\", \"pins\": [[\"R1\", \"" + QByteArray(100001, '7') + "\"]]}]}",
         "Text too long in '%1': net \"N1\" pin number: 100001 characters long"},
    };
    for (const Case& tc : cases) {
        const QString path = dir.filePath(QStringLiteral("case.json"));
        ASSERT_TRUE(writeFileBytes(path, tc.bytes));
        Project p;
        // The extra component and the dirty flag are leftovers that the load must remove. In the
        // failing cases the project is compared with a new one, so neither a leftover nor a
        // half-read document may remain.
        p.components.append(Component()); // a load always starts from a cleared project
        p.dirty = true;
        QString error;
        const bool ok = loadNetlistJson(path, p, &error);
        if (tc.error) {
            EXPECT_FALSE(ok) << tc.label;
            EXPECT_TRUE(error.startsWith(QString::fromUtf8(tc.error).arg(path)))
                << tc.label << ": " << error.toStdString();
            EXPECT_TRUE(p == Project()) << tc.label;
            continue;
        }
        ASSERT_TRUE(ok) << tc.label << ": " << error.toStdString();
        EXPECT_FALSE(p.dirty) << tc.label;
        // Whatever was read must save again.
        EXPECT_TRUE(p.saveNetlistJson(dir.filePath(QStringLiteral("resaved.json")), QString(), &error)) << tc.label;
    }

    // A file that cannot be opened has its own message, but like the parse errors it leaves an
    // empty project.
    Project p;
    QString error;
    const QString missing = dir.filePath(QStringLiteral("missing.json"));
    EXPECT_FALSE(loadNetlistJson(missing, p, &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Cannot open '%1': ").arg(missing)));
    EXPECT_TRUE(p == Project());
}

TEST(NetlistLoad, WrongTypesTakeDefaults)
{
    // One component with nearly each field of the wrong type or out of range. Whole-number fields
    // do not round: det_index 2.5 gives -1 and a rotation of 90.5 gives 0. Words are trimmed and
    // matched without regard to case, so " FREE " is accepted, while an unknown word such as
    // "sideways" falls back to Top.
    const Component c =
        componentFrom("{\"refdes\": 5, \"refval\": 100, \"conf\": \"high\", \"det_index\": 2.5, \"unit\": 0,"
                      " \"layout\": {\"rotation\": 90.5, \"unit\": -2, \"body_style\": 0, \"mirrored\": \"yes\"},"
                      " \"raw_bbox\": [1, 2, 3], \"anchors\": {\"refdes\": \" FREE \", \"value\": \"sideways\"},"
                      " \"pins\": [{\"number\": 7, \"edge\": \" LEFT \"}, {\"number\": 2.5, \"edge\": null},"
                      " {\"number\": true}, {\"number\": null}, 3, {\"number\": [1]}]}");
    EXPECT_EQ(c.refdes, QString());
    EXPECT_EQ(c.value, QString());
    // A refval of the wrong type gives an empty value, yet it does not count as null. That state
    // is kept for a refval that is null or missing, as the checks further down show.
    EXPECT_FALSE(c.valueNull);
    EXPECT_EQ(c.conf, 0.0);
    EXPECT_EQ(c.detIndex, -1);
    EXPECT_EQ(c.rotation, 0); // "rotation" present: no inference
    EXPECT_EQ(c.unit, 1);
    EXPECT_EQ(c.bodyStyle, 1);
    EXPECT_FALSE(c.mirrored);
    EXPECT_TRUE(c.rawBbox.isNull());
    EXPECT_EQ(c.refdesAnchor, TextAnchor::Free);
    EXPECT_EQ(c.valueAnchor, TextAnchor::Top);
    EXPECT_EQ(c.labelSide, TextAnchor::Free); // follows the reference anchor when not stored
    // The list has six entries, but the bare 3 is not an object and is skipped, which leaves five
    // pins. Numbers and booleans become text, so 7 gives "7" and true gives "true"; null and the
    // array give an empty number, and the pin itself is kept.
    ASSERT_EQ(c.pins.size(), 5);
    const QStringList numbers{"7", "2.5", "true", "", ""};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(c.pins[i].number, numbers[i]);
    EXPECT_EQ(c.pins[0].edge, PinEdge::Left);
    EXPECT_EQ(c.pins[1].edge, PinEdge::None);
    EXPECT_FALSE(c.pins[0].hasDetectedWireXy);

    EXPECT_TRUE(componentFrom("{\"refval\": null}").valueNull);
    EXPECT_TRUE(componentFrom("{}").valueNull);
    const Component blank = componentFrom("{\"refval\": \"\"}");
    EXPECT_FALSE(blank.valueNull);
    EXPECT_EQ(blank.value, QString());
    EXPECT_EQ(componentFrom("{\"layout\": {\"unit\": 3, \"body_style\": 2}}").bodyStyle, 2);
    // The corners come in the wrong order and are sorted: x runs from 10 to 30 and y from 20 to
    // 40, which gives a box at (10, 20) that is 20 wide and 20 high. With fewer than four numbers,
    // as above, there is no box.
    EXPECT_EQ(componentFrom("{\"raw_bbox\": [30, 40, 10, 20]}").rawBbox, QRectF(10, 20, 20, 20));
}

TEST(NetlistLoad, ValueVoltageLabelsAndRotationRules)
{
    Component c = componentFrom("{\"refval\": \"10k|25V\"}");
    EXPECT_EQ(c.value, QStringLiteral("10k"));
    EXPECT_EQ(c.voltage, QStringLiteral("25V"));
    // The text is cut at the first bar and both sides are trimmed. Further bars in the voltage
    // become spaces, so "50 V|X7R" turns into "50 V X7R". A stored voltage of blanks counts as
    // missing and does not prevent the split.
    c = componentFrom("{\"refval\": \"100n | 50 V|X7R\", \"voltage\": \"  \"}");
    EXPECT_EQ(c.value, QStringLiteral("100n"));
    EXPECT_EQ(c.voltage, QStringLiteral("50 V X7R"));
    // A voltage that is really present wins, and the value then stays whole with its bar, since
    // cutting it would lose the "25V".
    c = componentFrom("{\"refval\": \"10k|25V\", \"voltage\": \"50V\"}");
    EXPECT_EQ(c.value, QStringLiteral("10k|25V"));
    EXPECT_EQ(c.voltage, QStringLiteral("50V"));

    // The class hides the reference by default, but the flag stays false because the file said
    // nothing about it. The writer stores only settings whose flag is set, so a class default does
    // not turn into a stored choice when the file is saved.
    c = componentFrom("{\"class\": \"pwr\", \"label_visibility\": {\"show_value\": false}}");
    EXPECT_FALSE(c.showRefdes);
    EXPECT_FALSE(c.showRefdesSet);
    EXPECT_FALSE(c.showValue);
    EXPECT_TRUE(c.showValueSet);
    c = componentFrom("{\"class\": \"gnd\", \"label_visibility\": {\"show_refdes\": \"no\"}}");
    EXPECT_FALSE(c.showRefdes); // ill-typed: keeps the class default
    EXPECT_TRUE(c.showRefdesSet);
    // Once label_layout is present the side no longer follows the reference anchor: an ill-typed
    // side becomes Top although the anchor is Bottom, and the missing distance becomes 1. Without
    // label_layout, as in the next case, the side is taken from the anchor.
    c = componentFrom("{\"anchors\": {\"refdes\": \"bottom\"}, \"label_layout\": {\"side\": 1}}");
    EXPECT_EQ(c.labelSide, TextAnchor::Top);
    EXPECT_EQ(c.labelDistanceMm, 1.0);
    EXPECT_TRUE(c.labelLayoutSet);
    c = componentFrom("{\"anchors\": {\"refdes\": \"bottom\"}}");
    EXPECT_EQ(c.labelSide, TextAnchor::Bottom);
    EXPECT_FALSE(c.labelLayoutSet);

    // The same two pins serve three cases. Without a layout they imply a rotation of 90. A stored
    // rotation wins even when it is 0, and a layout that holds nothing but "mirrored" also stops
    // the guess, so the rotation stays 0.
    const char* pins = "\"pins\": [{\"number\": \"1\", \"edge\": \"left\"},"
                       " {\"number\": \"2\", \"edge\": \"right\"}]";
    EXPECT_EQ(componentFrom(QByteArray("{\"class\": \"resistor\", ") + pins + "}").rotation, 90);
    EXPECT_EQ(
        componentFrom(QByteArray("{\"class\": \"resistor\", \"layout\": {\"rotation\": 0}, ") + pins + "}").rotation,
        0);
    c = componentFrom(QByteArray("{\"class\": \"resistor\", \"layout\": {\"mirrored\": true}, ") + pins + "}");
    EXPECT_EQ(c.rotation, 0);
    EXPECT_TRUE(c.mirrored);
}

TEST(NetlistLoad, SegmentsAndPoints)
{
    // From (0, 0) to (4, 10) the vertical leg is longer, so the corner is at (0, 10). Offsets of
    // 0.3 or less in these cases get no corner. Repeated points are merged, and a wire left with
    // fewer than two points is dropped. In the last case the unreadable y of the second point
    // becomes 0, while the third, with one number, is skipped.
    const struct
    {
        const char* json;
        QList<QList<QPointF>> segments;
    } cases[] = {
        {"[[[0,0],[10,10]]]", {{{0, 0}, {10, 0}, {10, 10}}}},
        {"[[[0,0],[4,10]]]", {{{0, 0}, {0, 10}, {4, 10}}}},
        {"[[[0,0],[0.3,10]]]", {{{0, 0}, {0.3, 10}}}},
        {"[[[0,0],[0,0]]]", {}},
        {"[[[5,5]]]", {}},
        {"[[[0,0],[10,0],[10,0]]]", {{{0, 0}, {10, 0}}}},
        {"[{\"points\": [[0,0],[0,10]]}]", {{{0, 0}, {0, 10}}}},
        {"[[[0,0],[10,-10]]]", {{{0, 0}, {10, 0}, {10, -10}}}}, // a tie runs horizontal first
        {"[[[1e-13,0],[0,5]]]", {{{1e-13, 0}, {0, 5}}}},
        {"[[[0,0],[1,\"x\"],[7]]]", {{{0, 0}, {1, 0}}}},
    };
    for (const auto& tc : cases) {
        Net n;
        const QByteArray doc = QByteArray("{\"segments\": ") + tc.json + "}";
        readNetJson(QJsonDocument::fromJson(doc).object(), n);
        EXPECT_EQ(n.segments, tc.segments) << tc.json;
    }
    Net n;
    // A label position needs two numbers, so [5] gives the default point. A pin needs a reference
    // and a number: the 2 is turned into text, the extra 9 is ignored, and the entry holding just
    // "x" is dropped.
    readNetJson(QJsonDocument::fromJson("{\"label_pos\": [5], \"pins\": [[\"R1\", 2, 9], [\"x\"]]}").object(), n);
    EXPECT_EQ(n.labelPos, QPointF());
    EXPECT_EQ(n.pins, (QList<QPair<QString, QString>>{{"R1", "2"}}));
}

TEST(NetlistLoad, ProjectStateNamesBomKeysAndSidecars)
{
    QTemporaryDir dir;
    // The ending is in capitals on purpose. It must still be removed as a whole, so that the
    // sidecars are looked up as board.bom.csv and board.png.
    const QString path = dir.filePath(QStringLiteral("board.NETLIST.json"));
    const QByteArray doc =
        "{\"nets\": [{\"name\": \"GND\"}, {\"name\": \"\"}, {\"name\": \"N$12\"},"
        " {\"name\": \"N$x\"}, {\"name\": \"n$50\"}, {\"name\": \"Net-(R1-2)\", \"pins\": [[\"R1\", \"2\"]]}],"
        " \"project_state\": {\"next_anon_net_id\": 3, \"page_size\": \"a3\"},"
        " \"bom_meta\": {\"capacitor| 100n |50V\": {\"notes\": \"n\"},"
        " \"resistor|1k\": {\"notes\": \"only notes\", \"price_snapshot\": []}}}";
    ASSERT_TRUE(writeFileBytes(path, doc));
    ASSERT_TRUE(writeFileBytes(dir.filePath(QStringLiteral("board.bom.csv")),
                               "refdes_group,class,refval,qty,footprint,mpn,notes\n"
                               "R1,resistor,1k,1,R_0603,,\n"));
    writePng(dir.filePath(QStringLiteral("board.png")));

    Project p;
    QString error;
    ASSERT_TRUE(loadNetlistJson(path, p, &error)) << error.toStdString();
    // The stored counter is 3, but N$12 is already taken, so the next free number is 13. N$x holds
    // no number, and n$50 does not count because the prefix is matched with its case.
    EXPECT_EQ(p.nextAnonNetId, 13);
    // Page sizes are trimmed but compared with their case, so "a3" falls back to A4 here while "
    // A3 " is accepted further down.
    EXPECT_EQ(p.pageSize, QStringLiteral("A4"));
    EXPECT_EQ(netNames(p), (QStringList{"GND", "", "N$12", "N$x", "n$50", "Net-(R1-2)"}));
    // Nets with an automatic form of name, N$ or Net-(, are not marked as user-named; the others
    // are, even the empty name. N$x counts as automatic although it has no number, and n$50 does
    // not.
    const QList<bool> userNamed{true, true, false, false, true, false};
    for (int i = 0; i < userNamed.size(); ++i)
        EXPECT_EQ(p.nets[i].userNamed, userNamed[i]) << i;
    // Keys are reduced to class and value with the blanks trimmed, so the third part of
    // "capacitor| 100n |50V" is dropped. A key left as it was could not be matched with the
    // component's value.
    EXPECT_EQ(p.bomMeta.keys(), (QStringList{"capacitor|100n", "resistor|1k"}));
    // The two sources are merged field by field: the footprint comes from the sidecar and the
    // notes from the document, whose entry says nothing about a footprint.
    EXPECT_EQ(p.bomMeta.value(QStringLiteral("resistor|1k")).footprint, QStringLiteral("R_0603"));
    EXPECT_EQ(p.bomMeta.value(QStringLiteral("resistor|1k")).notes, QStringLiteral("only notes"));
    EXPECT_EQ(p.imagePath, dir.filePath(QStringLiteral("board.png")));
    EXPECT_EQ(p.bomCsvPath, dir.filePath(QStringLiteral("board.bom.csv")));

    // A stored counter of 0 is ignored; a named backdrop that is missing falls back to the stem.
    ASSERT_TRUE(writeFileBytes(path,
                               "{\"image\": \"gone.png\", \"project_state\":"
                               " {\"next_anon_net_id\": 0, \"page_size\": \" A3 \"}}"));
    ASSERT_TRUE(loadNetlistJson(path, p, &error));
    EXPECT_EQ(p.nextAnonNetId, 1);
    EXPECT_EQ(p.pageSize, QStringLiteral("A3"));
    EXPECT_EQ(p.imagePath, dir.filePath(QStringLiteral("board.png")));

    // Only regular files are taken as sidecars: a folder named like one is passed over.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.png")));
    ASSERT_TRUE(writeFileBytes(path, "{\"image\": \"folder.png\"}"));
    EXPECT_EQ(existingImageSidecarPath(path, QStringLiteral("folder.png"), dir.path()),
              dir.filePath(QStringLiteral("board.png")));
    // With the picture gone, only the folder still has a .png name. The lookup must return an
    // empty path and not the folder.
    QFile::remove(dir.filePath(QStringLiteral("board.png")));
    EXPECT_EQ(existingImageSidecarPath(path, QString(), dir.path()), QString());
    EXPECT_EQ(existingBomSidecarPath(dir.filePath(QStringLiteral("other.json")), dir.path()), QString());

    // An unreadable backdrop is no error.
    ASSERT_TRUE(writeFileBytes(dir.filePath(QStringLiteral("board.png")), "not a png"));
    ASSERT_TRUE(loadNetlistJson(path, p, &error));
    EXPECT_TRUE(p.image.isNull());
    EXPECT_TRUE(p.imagePath.isEmpty());
}

// Control characters leave every name, reference and value the document and its BOM sidecar
// bring, with one warning; a sidecar that cannot be read leaves its data out and says why.
TEST(NetlistLoad, ControlCharactersAndUnreadableSidecarsAreWarnings)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("board.netlist.json"));
    // The doubled backslashes leave the escapes for the JSON parser, so the control characters
    // appear only after parsing. In the reference that is R, NUL, 1, NUL, which must come out as
    // "R1". The line break in the annotation is the one control character that has to stay.
    ASSERT_TRUE(
        writeFileBytes(path,
                       "{\"components\": [{\"refdes\": \"R\\u00001\\u0000\", \"class\": \"resistor\","
                       " \"refval\": \"10k\\u007f\", \"pins\": [{\"number\": \"1\\u001b\", \"net\": \"V\\u0085CC\"}]}],"
                       " \"nets\": [{\"name\": \"V\\u0085CC\", \"pins\": [[\"R\\u00001\\u0000\", \"1\\u001b\"]]}],"
                       " \"text_annotations\": [{\"text\": \"two\\nlines\\u0007\", \"x\": 0, \"y\": 0}],"
                       " \"bom_meta\": {\"resistor|10k\\u007f\": {\"mpn\": \"RC\\u00010603\"}}}"));
    const QString sidecar = dir.filePath(QStringLiteral("board.bom.csv"));
    // The literal is split after \x02 because a hex escape takes in all hex digits that follow,
    // and would otherwise swallow the 0603 of the footprint.
    ASSERT_TRUE(writeFileBytes(sidecar,
                               "Reference,Value,Footprint,MPN,Description,Datasheet,Qty\nR1,10k,R_\x02"
                               "0603,,,,1\n"));

    Project p;
    QString error;
    QString warning;
    ASSERT_TRUE(loadNetlistJson(path, p, &error, &warning)) << error.toStdString();
    ASSERT_EQ(p.components.size(), 1);
    const Component& r1 = p.components.at(0);
    EXPECT_EQ(r1.refdes, QStringLiteral("R1"));
    EXPECT_EQ(r1.value, QStringLiteral("10k"));
    EXPECT_EQ(r1.pins.at(0).number, QStringLiteral("1"));
    EXPECT_EQ(r1.pins.at(0).net, QStringLiteral("VCC"));
    ASSERT_EQ(p.nets.size(), 1);
    EXPECT_EQ(p.nets.at(0).name, QStringLiteral("VCC"));
    // References and pin numbers inside the net are cleaned in the same way as those of the
    // component. If just one side were cleaned, the net would no longer find its pin.
    EXPECT_EQ(p.nets.at(0).pins, (QList<QPair<QString, QString>>{{"R1", "1"}}));
    EXPECT_EQ(p.textAnnotations.at(0).text, QStringLiteral("two\nlines"));
    const BomMeta meta = p.bomMeta.value(QStringLiteral("resistor|10k"));
    EXPECT_EQ(meta.mpn, QStringLiteral("RC0603"));
    EXPECT_EQ(meta.footprint, QStringLiteral("R_0603")); // the sidecar found R1 by its cleaned reference
    // One line break means two lines: the sidecar and the document each report their own count,
    // however many texts were changed in each.
    EXPECT_EQ(warning.count(QLatin1Char('\n')), 1) << warning.toStdString();
    EXPECT_TRUE(warning.contains(QStringLiteral("Control characters were removed from 1 text: footprint \"R_0603\".")))
        << warning.toStdString();
    EXPECT_TRUE(warning.contains(
        QStringLiteral("Control characters were removed from 9 texts: net name \"VCC\", reference \"R1\"")))
        << warning.toStdString();

    // A sidecar past the BOM size limit (sparse: no disk space used).
    {
        // The inner scope closes the file before the load looks at it. One byte over the limit is
        // enough to have it refused.
        QFile f(sidecar);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_TRUE(f.resize(kMaxBomCsvBytes + 1));
    }
    // The document itself is unchanged and still holds control characters, so the check is on the
    // start of the message: the BOM problem has to come first. An unreadable sidecar also leaves
    // bomCsvPath empty, although the file exists.
    warning.clear();
    ASSERT_TRUE(loadNetlistJson(path, p, &error, &warning)) << error.toStdString();
    EXPECT_EQ(p.components.size(), 1);
    EXPECT_TRUE(p.bomCsvPath.isEmpty());
    EXPECT_TRUE(warning.startsWith(QStringLiteral("The BOM beside the netlist could not be read: Cannot open BOM '%1': "
                                                  "larger than 64 MiB, the most one BOM file may hold. The netlist was "
                                                  "loaded without its BOM data.")
                                       .arg(sidecar)))
        << warning.toStdString();

    // The same BOM as an archive's entry.
    warning.clear();
    // Here the BOM comes as bytes in memory and its name serves to label the message. The size
    // limit must hold on this path too, and again the netlist loads with a warning and not an
    // error.
    Project q;
    DocumentBudget budget;
    ASSERT_TRUE(loadNetlistJsonBytes(readFileBytes(path), QByteArray(kMaxBomCsvBytes + 1, 'x'),
                                     QStringLiteral("schematics/s.netlist.json"), q, budget, &error, &warning,
                                     QStringLiteral("schematics/s.bom.csv")));
    EXPECT_TRUE(warning.contains(QStringLiteral("Cannot open BOM 'schematics/s.bom.csv': larger than 64 MiB")))
        << warning.toStdString();
}
