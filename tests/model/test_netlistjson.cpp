/*
 * Checks how a Project becomes netlist text and how that text reaches the disk. Most tests call a
 * writer for one component, pin, net or BOM entry and look at the returned JSON object, where a
 * key that is left out matters as much as one that is present. Whole documents go through two
 * paths, the JSON tree handed to serializeNetlistJson and the direct netlistJsonBytes, and the two
 * must agree byte for byte. The last test saves real files in a temporary folder and checks which
 * of them survive a failed save.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QJsonDocument>
#include <QTemporaryDir>

#include "helpers_files.h"
#include "helpers_qtprint.h"
#include "model/bomcsv.h"
#include "model/netlistjson.h"
#include "model/netlistload.h"
#include "model/project.h"

namespace {

// QJsonDocument holds an array or an object, not a bare value, so the value is wrapped in a
// one-element array. That is why the expected texts in the tests carry brackets, as in "[12.7]".
QByteArray compact(const QJsonValue& v)
{
    return QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
}

// Goes through the finished text and parses it again instead of looking at the JSON tree, so a
// check made on the result covers what a reader of the saved file would get.
QJsonObject saveAndParse(const Project& p)
{
    return QJsonDocument::fromJson(serializeNetlistJson(netlistDocumentJson(p))).object();
}

Component resistor()
{
    Component c;
    c.refdes = QStringLiteral("R1");
    c.cls = QStringLiteral("resistor");
    return c;
}

} // namespace

TEST(NetlistJsonWriter, EmptyProjectLayout)
{
    const Project p;
    EXPECT_EQ(serializeNetlistJson(netlistDocumentJson(p)),
              QByteArray("{\n"
                         "    \"components\": [\n"
                         "    ],\n"
                         "    \"nets\": [\n"
                         "    ],\n"
                         "    \"project_state\": {\n"
                         "        \"next_anon_net_id\": 1,\n"
                         "        \"page_size\": \"A4\"\n"
                         "    }\n"
                         "}\n"));
    // A cleared page size is not written as an empty string: the writer puts A4 in its place, the
    // same as for a new project.
    Project blankPage;
    blankPage.pageSize.clear();
    EXPECT_EQ(saveAndParse(blankPage)["project_state"].toObject()["page_size"].toString(), QStringLiteral("A4"));
}

TEST(NetlistJsonWriter, NumberForms)
{
    // Each value is written both ways. 12.66 becomes 12.7 as a scene coordinate but stays 12.66 as
    // an exact number. Halves round away from zero, so 12.25 gives 12.3 and -12.25 gives -12.3.
    // -0.04 rounds to zero and must print as 0, without a minus sign.
    const struct
    {
        double value;
        const char* rounded; // scene coordinate, one decimal
        const char* exact;   // pin millimetres and other doubles
    } cases[] = {
        {12.7, "[12.7]", "[12.7]"},   {12.66, "[12.7]", "[12.66]"},    {12.04, "[12]", "[12.04]"},
        {-0.04, "[0]", "[-0.04]"},    {0.05, "[0.1]", "[0.05]"},       {100.0, "[100]", "[100]"},
        {12.25, "[12.3]", "[12.25]"}, {-12.25, "[-12.3]", "[-12.25]"}, {1.27, "[1.3]", "[1.27]"},
        {-0.0, "[0]", "[0]"},         {1e300, "[1e+300]", "[1e+300]"}, {0.1 + 0.2, "[0.3]", "[0.30000000000000004]"},
    };
    for (const auto& tc : cases) {
        EXPECT_EQ(compact(roundedCoordinateJson(tc.value)), QByteArray(tc.rounded)) << tc.value;
        EXPECT_EQ(compact(exactNumberJson(tc.value)), QByteArray(tc.exact)) << tc.value;
    }
    // JSON has no infinities: such a value is written as null rather than breaking the file.
    EXPECT_EQ(compact(roundedCoordinateJson(qInf())), QByteArray("[null]"));
}

TEST(NetlistJsonWriter, ComponentKeysFollowTheirFlags)
{
    Component c = resistor();
    c.symbolRef = QStringLiteral("   ");
    // The null flag and a text are set together on purpose. The text wins and "10k" is written;
    // null appears only when the flag is set and the value is empty, as the end of this test
    // shows.
    c.valueNull = true;
    c.value = QStringLiteral("10k");
    c.unit = 2;
    // An offset is stored only for a label whose anchor is Free. The reference is Free, so its
    // offset is written, rounded from -12.66 to -12.7; the value keeps its default anchor, so its
    // offset of (5, 5) is dropped.
    c.refdesAnchor = TextAnchor::Free;
    c.refdesOffset = QPointF(-12.66, 3);
    c.valueOffset = QPointF(5, 5);
    c.showRefdesSet = true;
    c.showRefdes = false;
    QJsonObject o = writeComponentJson(c);
    EXPECT_FALSE(o.contains(QLatin1String("symbol_ref")));
    EXPECT_EQ(o["refval"].toString(), QStringLiteral("10k"));
    EXPECT_EQ(o["layout"].toObject()["unit"].toInt(), 2);
    EXPECT_FALSE(o["layout"].toObject().contains(QLatin1String("body_style")));
    EXPECT_EQ(o["anchors"].toObject()["refdes_offset"].toArray(), (QJsonArray{-12.7, 3}));
    EXPECT_FALSE(o["anchors"].toObject().contains(QLatin1String("value_offset")));
    EXPECT_EQ(o["label_visibility"].toObject(), (QJsonObject{{"show_refdes", false}}));
    EXPECT_FALSE(o.contains(QLatin1String("label_layout")));
    EXPECT_EQ(o["raw_bbox"].toArray(), (QJsonArray{0, 0, 0, 0}));
    EXPECT_EQ(o["raw_orientation"].toString(), QStringLiteral("unknown"));
    EXPECT_EQ(o["layout"].toObject()["orientation"].toString(), QStringLiteral("horizontal"));
    for (const char* key :
         {"device_name", "own_mpn", "voltage", "fetch_status", "mouser_url_override", "ocr_candidates"})
        EXPECT_FALSE(o.contains(QLatin1String(key))) << key;

    // A symbol reference of blanks alone counts as absent and was left out above. One with any
    // text is written as it stands, outer spaces included.
    c.symbolRef = QStringLiteral(" Device:R ");
    c.value.clear();
    c.valueNull = false;
    c.labelLayoutSet = true;
    c.labelSide = TextAnchor::Bottom;
    c.labelDistanceMm = 0.75;
    // The file holds two corners, not a width and a height, and rounding comes after the addition:
    // the right edge is 10.04 + 30 = 40.04, written as 40, and the bottom is 20 + 40.06 = 60.06,
    // written as 60.1.
    c.rawBbox = QRectF(10.04, 20, 30, 40.06);
    o = writeComponentJson(c);
    EXPECT_EQ(o["symbol_ref"].toString(), QStringLiteral(" Device:R "));
    EXPECT_TRUE(o["refval"].isString());
    EXPECT_EQ(o["refval"].toString(), QString());
    EXPECT_EQ(o["label_layout"].toObject(), (QJsonObject{{"side", "bottom"}, {"distance_mm", 0.75}}));
    EXPECT_EQ(o["raw_bbox"].toArray(), (QJsonArray{10, 20, 40, 60.1}));

    c.valueNull = true;
    EXPECT_TRUE(writeComponentJson(c)["refval"].isNull());
}

TEST(NetlistJsonWriter, PinsNetsAndBomEntries)
{
    ComponentPin pin;
    pin.number = QStringLiteral("7");
    pin.x = 1.27;
    pin.y = -3.81;
    QJsonObject po = writePinJson(pin);
    EXPECT_TRUE(po["edge"].isNull());
    EXPECT_TRUE(po["net"].isNull());
    EXPECT_TRUE(po["number"].isString());
    EXPECT_FALSE(po.contains(QLatin1String("detected_wire_xy")));
    EXPECT_FALSE(po.contains(QLatin1String("name")));
    EXPECT_EQ(compact(po["x"]), QByteArray("[1.27]")); // pins on the 1.27 mm grid stay exact
    EXPECT_EQ(compact(po["y"]), QByteArray("[-3.81]"));
    pin.edge = PinEdge::Bottom;
    // The flag decides whether the position is written, not the position itself. It was never set
    // here, so (0, 0) must appear as a real point.
    pin.hasDetectedWireXy = true;
    po = writePinJson(pin);
    EXPECT_EQ(po["edge"].toString(), QStringLiteral("bottom"));
    EXPECT_EQ(po["detected_wire_xy"].toArray(), (QJsonArray{0, 0}));
    // A number outside the enumeration must end up as null, just like a pin without an edge, and
    // not as some made-up name.
    pin.edge = static_cast<PinEdge>(42);
    EXPECT_TRUE(writePinJson(pin)["edge"].isNull());

    Net net;
    net.name = QStringLiteral("SDA");
    // Both label settings are filled in while showLabel is still false, so neither may reach the
    // file. QJsonObject returns its keys sorted, which is why the expected lists are alphabetical
    // and not in the order of the fields.
    net.labelGlobal = true;
    net.labelPos = QPointF(10, 0);
    EXPECT_EQ(writeNetJson(net).keys(), (QStringList{"name", "pins", "segments"}));
    net.showLabel = true;
    net.labelGlobal = false;
    net.labelPos = QPointF();
    EXPECT_EQ(writeNetJson(net).keys(), (QStringList{"name", "pins", "segments", "show_label"}));
    // One coordinate other than zero is enough for label_pos to be stored; the position (0, 0)
    // just above was left out.
    net.labelPos = QPointF(0, -0.5);
    net.labelGlobal = true;
    net.userNamed = true;
    EXPECT_EQ(writeNetJson(net).keys(),
              (QStringList{"label_global", "label_pos", "name", "pins", "segments", "show_label", "user_named"}));

    BomMeta meta;
    EXPECT_TRUE(writeBomMetaJson(meta).isEmpty());
    // A single default snapshot already makes the entry non-empty. Inside a snapshot nothing is
    // left out: all six keys are written even when their values are blank.
    meta.priceSnapshots = {PriceSnapshot()};
    const QJsonObject mo = writeBomMetaJson(meta);
    EXPECT_EQ(mo.keys(), QStringList{"price_snapshot"});
    EXPECT_EQ(mo["price_snapshot"].toArray().first().toObject().keys(),
              (QStringList{"breaks", "currency", "price", "source", "stock", "url"}));

    Project p;
    // An entry with nothing in it is skipped, and when no entry remains the whole bom_meta key
    // goes too. Adding a filled entry later brings back that one alone.
    p.bomMeta.insert(QStringLiteral("empty"), BomMeta());
    EXPECT_FALSE(saveAndParse(p).contains(QLatin1String("bom_meta")));
    p.bomMeta.insert(QStringLiteral("snap"), meta);
    EXPECT_EQ(saveAndParse(p)["bom_meta"].toObject().keys(), QStringList{"snap"});
}

// The file is written directly for speed; it must match Qt's rendering of the JSON values.
TEST(NetlistJsonWriter, DirectWriterMatchesJsonValues)
{
    Project p;
    QString error;
    ASSERT_TRUE(loadNetlistJson(QStringLiteral(KELVORA_TEST_DATA "/full.netlist.json"), p, &error));
    EXPECT_EQ(netlistJsonBytes(p), serializeNetlistJson(netlistDocumentJson(p)));

    QString odd;
    // Covers each ASCII character but NUL, among them the quote, the backslash and the control
    // characters that JSON must escape. The next step adds characters of two and three UTF-8
    // bytes, one that needs a surrogate pair, and a byte order mark.
    for (char16_t u = 1; u < 0x80; ++u)
        odd.append(QChar(u));
    odd += QString::fromUtf8("\u00e9\u20ac\U0001F600") + QChar(0xFEFF);
    Component c = resistor();
    c.refdes = odd;
    c.pins.append(ComponentPin());
    c.pins[0].net = odd;
    c.conf = 1e-7;
    c.pins[0].x = 1.0 + 1e-12; // within 1e-9 of an integer, yet not one
    c.pins[0].y = -5e-10;
    c.xy = QPointF(-1e17, 123456789.05);
    c.labelLayoutSet = true;
    c.labelDistanceMm = 1e21;
    p.components.append(c);
    BomMeta meta;
    meta.notes = odd;
    p.bomMeta.insert(odd, meta);
    TextAnnotation t;
    t.x = qQNaN();
    t.text = odd;
    p.textAnnotations.append(t);
    p.nets.append(Net());
    EXPECT_EQ(netlistJsonBytes(p), serializeNetlistJson(netlistDocumentJson(p)));
    EXPECT_EQ(netlistJsonBytes(Project()), serializeNetlistJson(netlistDocumentJson(Project())));
}

TEST(NetlistJsonWriter, SaveFailuresLeaveFilesAlone)
{
    QTemporaryDir dir;
    Project p;
    p.components = {resistor()};
    QString error = QStringLiteral("untouched");

    EXPECT_FALSE(p.saveNetlistJson(QString(), QStringLiteral("x.csv"), &error));
    EXPECT_EQ(error, QStringLiteral("Save path is empty"));

    // An ordinary file is used as if it were a folder. Opening a path below it fails whatever
    // rights the user running the tests has, which a write-protected folder would not ensure.
    const QString blocked = dir.filePath(QStringLiteral("file"));
    ASSERT_TRUE(writeFileBytes(blocked, "x"));
    const QString inside = blocked + QStringLiteral("/a.json");
    EXPECT_FALSE(p.saveNetlistJson(inside, QString(), &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Cannot open '%1' for write: ").arg(inside))) << error.toStdString();

    // A save that cannot be completed keeps the previous netlist byte for byte.
    const QString path = dir.filePath(QStringLiteral("board.json"));
    ASSERT_TRUE(writeFileBytes(path, "previous"));
    bool saved = true;
    {
        // The netlist of even one resistor is longer than 100 bytes, so the write stops part way.
        // The inner scope ends the limit before the saves further down, which have to succeed on
        // the same path.
        FileSizeLimit limit(100);
        saved = p.saveNetlistJson(path, QString(), &error);
    }
    EXPECT_FALSE(saved);
    EXPECT_TRUE(error.startsWith(QStringLiteral("Short write to '%1': ").arg(path))) << error.toStdString();
    EXPECT_EQ(readFileBytes(path), QByteArray("previous"));
    // The two files are the blocking file and the old netlist, so the failed save has left no
    // partial or temporary file behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);

    // Success leaves the error alone; an empty BOM path writes the netlist only.
    error = QStringLiteral("untouched");
    ASSERT_TRUE(p.saveNetlistJson(path, QString(), &error));
    EXPECT_EQ(error, QStringLiteral("untouched"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);

    // A BOM that cannot be written fails the save with the BOM's message; the netlist stands.
    const QString bomInside = blocked + QStringLiteral("/a.bom.csv");
    ASSERT_TRUE(writeFileBytes(path, "previous"));
    // The netlist is written before the BOM. The call therefore returns false although the netlist
    // on disk is already the new one, and callers must not take false to mean that nothing
    // changed.
    EXPECT_FALSE(p.saveNetlistJson(path, bomInside, &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Cannot open BOM '%1'").arg(bomInside)));
    EXPECT_TRUE(readFileBytes(path).startsWith("{\n    \"components\": [\n"));

    ASSERT_TRUE(p.saveNetlistJson(path, bomCsvPathFor(path), &error));
    EXPECT_TRUE(readFileBytes(dir.filePath(QStringLiteral("board.bom.csv"))).contains("R1,"));
}
