// The one-pass netlist reader against the tree reader: each document is either read the same
// way by both, or left to the tree reader.
#include <gtest/gtest.h>

#include "helpers_files.h"
#include "model/documentbudget.h"
#include "model/netlistload.h"
#include "model/netlistsaxreader.h"
#include "model/project.h"

namespace {

// KELVORA_TEST_DATA has to be a string literal, because QStringLiteral accepts nothing else. It
// carries no trailing slash for the rows to rely on: the file names added to it below bring their
// own.
const QString dataDir = QStringLiteral(KELVORA_TEST_DATA);

// Holds what one tree read yields, so that a test can set it beside another read of the same
// bytes. The error text is compared only where ok is false.
struct TreeRead
{
    bool ok = false;
    Project project;
    NetlistFileExtras extras;
    QString error;
};

TreeRead readByTree(const QByteArray& json)
{
    // The result and the budget are new for this call, so no document is read on top of an earlier
    // one or with a budget that an earlier one has already used.
    TreeRead r;
    DocumentBudget budget;
    r.ok = readNetlistTree(json, QStringLiteral("doc"), r.project, r.extras, budget, &r.error);
    return r;
}

// Wraps the inside of one component object into a whole document: "conf": 1. becomes
// {"components": [{"conf": 1.}]}. The argument is pasted in unchecked and unescaped, which lets a
// row hold broken JSON on purpose; it ends at the first zero byte, as a C string does.
QByteArray component(const char* members)
{
    // The explicit QByteArray comes first because two plain char pointers cannot be added.
    return QByteArray("{\"components\": [{") + members + "}]}";
}

// Thousands of parts whose classes, symbols and pin numbers repeat, whose values are each their
// own (more than the reader keeps shared) and some long or empty.
QByteArray repeatedTexts()
{
    QByteArray json = "{\"components\": [";
    for (int i = 0; i < 5000; ++i) {
        // Multiples of 7 take one of two long texts, chosen by parity: 0 and 14 end in "0", 7 and
        // 21 end in "1". Multiples of 11 get an empty value unless 7 divides them too, so 11 is
        // empty but 77 is long. The rest are unique, such as V1 and V2.
        const QByteArray value = i % 7 == 0
            ? QByteArray("a value longer than any the reader shares, ") + QByteArray::number(i % 2)
            : i % 11 == 0 ? QByteArray()
                          : "V" + QByteArray::number(i);
        // The comma goes before a part, not after it, so the list needs no trimming at the end.
        // Part 4 becomes R4, a resistor with value V4, pin "1" on net N4 and pin "6" without a
        // net. Since the second number is i + 2 it starts at 2 and never meets the part's own pin
        // "1".
        json += (i ? ", " : "") + QByteArray("{\"refdes\": \"R") + QByteArray::number(i) + "\", \"class\": \"" +
            (i % 3 ? "resistor" : "capacitor") + "\", \"refval\": \"" + value +
            "\", \"symbol_ref\": \"Device:R\", \"pins\": [{\"number\": \"1\", \"net\": \"N" + QByteArray::number(i) +
            "\"}, {\"number\": \"" + QByteArray::number(i + 2) + "\"}]}";
    }
    return json + "]}";
}

} // namespace

// Runs both readers over the same bytes and compares the projects and the extras they fill. The
// tree's result is the yardstick, so no expected values are written out: a row is only a document
// and a label, and a new shape can be covered by adding one.
TEST(NetlistStreamingRead, ReadsWhatTheTreeReads)
{
    // Odd content here must not stop either reader; a member of the wrong type has to end up the
    // same in both. The BOM keys U+10000 and U+E000 probe ordering: by UTF-8 bytes EE comes before
    // F0, but by UTF-16 units D800 comes before E000, so a reader sorting raw bytes would part
    // from one sorting QStrings.
    const struct Case
    {
        const char* label;
        // Kept as bytes, not as a QString, because the byte-order mark, the raw UTF-8 and the
        // exact spelling of the numbers are part of what is tested.
        QByteArray json;
    } cases[] = {
        {"every field", readFileBytes(dataDir + QStringLiteral("/full.netlist.json"))},
        {"empty document with a byte-order mark and spaces", "\xEF\xBB\xBF \r\n\t{ }\n"},
        {"wrong top-level types",
         "{\"components\": {}, \"nets\": \"x\", \"bom_meta\": [], \"project_state\": [],"
         " \"text_annotations\": {\"x\": 1}, \"image\": 5}"},
        {"wrong member types",
         "{\"components\": [1, null, \"x\", [], {\"refdes\": 5, \"class\": [], \"refval\": {},"
         " \"conf\": \"high\", \"det_index\": 1e20, \"layout\": \"flat\", \"anchors\": 3,"
         " \"label_visibility\": [], \"label_layout\": null, \"pins\": {\"number\": \"1\"},"
         " \"raw_bbox\": \"wide\", \"ocr_candidates\": \"R1\"}],"
         " \"nets\": [7, {\"name\": 1, \"pins\": [[\"R1\"], \"R1\", [\"R1\", {}], [[], true, 3]],"
         " \"segments\": [\"x\", [[\"a\", \"b\"], [1, 2, 3]], {\"points\": 5}]}],"
         " \"project_state\": {\"next_anon_net_id\": \"9\", \"page_size\": 3}}"},
        {"members given with other types",
         component("\"refval\": 100, \"layout\": {\"rotation\": \"90\", \"unit\": -2, \"body_style\": 2.5,"
                   " \"mirrored\": 1, \"xy\": [1]}, \"anchors\": {\"refdes\": \" FREE \", \"value\": [],"
                   " \"refdes_offset\": 4, \"value_offset\": [1, \"x\", 3]}, \"raw_bbox\": [30, 40, 10, [], 9],"
                   " \"ocr_candidates\": [\" R1 \", \"\", 3, [\"R2\"], \"C1\"], \"pins\": [{\"number\": true,"
                   " \"edge\": \" LEFT \", \"detected_wire_xy\": null, \"wire_xy\": {\"x\": 1}}, 3,"
                   " {\"number\": null, \"edge\": 2, \"x\": \"1\", \"auto_routed\": 1}, {\"number\": [1]}]")},
        {"carried fields and title blocks of odd shapes",
         "{\"components\": [{\"extra_fields\": [[\"A\", \"1\"], [\"B\"], \"C\", [3, {}], [\"D\", \"4\", \"x\"]],"
         " \"mpn_field\": 7, \"dnp\": \"yes\", \"field_texts\": {\"refdes\": 3, \"value\": {\"angle\": \"90\","
         " \"height_mm\": 2, \"justify\": [\"left\"]}, \"other\": {\"angle\": 90}}},"
         " {\"extra_fields\": {}, \"dnp\": true, \"field_texts\": {\"value\": {\"angle\": 270.0, \"width_mm\": 0.5,"
         " \"justify\": \"right\"}}}],"
         " \"project_state\": {\"title_block\": {\"title\": 1, \"rev\": \"C\", \"comments\": [\"a\", 2, [\"b\"],"
         " \"c\", \"d\", \"e\", \"f\", \"g\", \"h\", \"i\", \"j\"]}}}"},
        {"cleared, blank and missing values",
         "{\"components\": [{\"refval\": null}, {}, {\"refval\": \"\"},"
         " {\"refval\": \"10k|25V\", \"voltage\": \" \"}]}"},
        {"labels, visibility and the rotation the pins give",
         "{\"components\": [{\"class\": \"pwr\", \"label_visibility\": {\"show_value\": false}},"
         " {\"class\": \"gnd\", \"label_visibility\": {\"show_refdes\": \"no\"}},"
         " {\"anchors\": {\"refdes\": \"bottom\"}, \"label_layout\": {\"side\": 1}},"
         " {\"anchors\": {\"refdes\": \"bottom\"}, \"label_layout\": {\"side\": \"left\", \"distance_mm\": 2.5}},"
         " {\"anchors\": {\"refdes\": \"right\"}},"
         " {\"class\": \"resistor\", \"pins\": [{\"number\": \"1\", \"edge\": \"left\"},"
         " {\"number\": \"2\", \"edge\": \"right\"}]},"
         " {\"class\": \"resistor\", \"layout\": {\"rotation\": null}, \"pins\": [{\"number\": \"1\","
         " \"edge\": \"left\"}, {\"number\": \"2\", \"edge\": \"right\"}]},"
         " {\"class\": \"diode\", \"layout\": {\"mirrored\": true}, \"raw_bbox\": [0, 0, 10, 40]}]}"},
        {"segments and points",
         "{\"nets\": [{\"name\": \"A\", \"label_pos\": [5], \"show_label\": true, \"label_global\": true,"
         " \"user_named\": true, \"segments\": [[[0,0],[10,10]], [[0,0],[4,10]], [[0,0],[0,0]], [[5,5]],"
         " [[0,0],[10,0],[10,0]], {\"points\": [[0,0],[0,10]], \"width\": 3}, [[0,0],[1,\"x\"],[7],{}],"
         " [[1e-13,0],[0,5]]]}, {\"name\": \"N$7\", \"segments\": []}]}"},
        {"uuids, no-connect markers and label texts of odd shapes",
         "{\"components\": [{\"uuid\": 5, \"pins\": [{\"no_connect\": \"yes\"}, {\"no_connect\": true}]},"
         " {\"uuid\": \"5e1f0000-0000-4000-8000-000000000011\"}],"
         " \"nets\": [{\"name\": \"A\", \"no_connects\": [[1, 2], 3, [4], {\"x\": 1}, [5, 6, 7]],"
         " \"show_label\": true, \"more_labels\": [{\"pos\": [1, 2], \"text\": \"B\"}, {\"text\": 7}]},"
         " {\"name\": \"B\", \"no_connects\": {}}],"
         " \"project_state\": {\"sheet_uuid\": \"0B7C25A8-3F0E-4B8E-9C39-3B6F7D1D2E01\"}}"},
        {"numbers in every form",
         "{\"components\": [{\"conf\": -0.0, \"det_index\": 1.0, \"layout\": {\"xy\": [1E2, -0],"
         " \"rotation\": 2.7e2, \"unit\": 18446744073709551615}, \"pins\": [{\"x\": 1.27, \"y\": -2.54e-1,"
         " \"wire_xy\": [123456789012345678901234567890, 9223372036854775808]}]}],"
         " \"project_state\": {\"next_anon_net_id\": 2147483647, \"page_size\": \" A3 \"},"
         " \"text_annotations\": [{\"x\": 1.5, \"y\": 2, \"text\": \"t\", \"rotation\": 90.0, \"size_mm\": 3},"
         " 5, {\"size_mm\": \"big\"}]}"},
        {"texts with escapes and every plane",
         "{\"components\": [{\"refdes\": \"R\\u00e91\\t\\\"\\/\\\\\", \"class\": \"\xCE\xA9 \\ud83d\\ude00\","
         " \"refval\": \"\\u0000x\", \"own_mpn\": \"\xEF\xBF\xBE\"}]}"},
        {"members nobody reads, nested deep",
         "{\"version\": {\"a\": [[[[[[{\"b\": [1, 2, {\"c\": null}]}]]]]]]}, \"components\": [{\"extra\":"
         " {\"pins\": [1]}, \"refdes\": \"R1\", \"pins\": [{\"number\": \"1\", \"meta\": [[[]]]}]}],"
         " \"nets\": [{\"name\": \"N\", \"pins\": [[\"R1\", \"1\", \"extra\"]], \"segments\": [], \"more\": {}}]}"},
        {"BOM entries by key, merged where their keys meet",
         "{\"bom_meta\": {\"resistor|10k|25V\": {\"mpn\": \"B\", \"notes\": \"from the longer key\"},"
         " \"resistor|10k\": {\"mpn\": \"A\", \"footprint\": 7, \"price_snapshot\": [1, [2], {\"source\": \"S\","
         " \"price\": 0.5, \"currency\": \"EUR\", \"stock\": 1e3, \"url\": \"u\", \"breaks\": [{\"q\": 10,"
         " \"p\": 0.25}, 3, {\"q\": 2.5}]}, {\"breaks\": \"none\"}]}, \"\xF0\x90\x80\x80\": {\"mpn\": \"4\"},"
         " \"\xEE\x80\x80\": {\"mpn\": \"3\"}, \"\xCE\xA9\": {\"mpn\": \"2\"}, \"Z\": {}, \"a\": 5, \"\": "
         "{\"website\": null}}}"},
        {"texts that thousands of parts repeat, and more distinct ones than are shared", repeatedTexts()},
    };
    for (const Case& tc : cases) {
        // The tree has to accept the document first, since agreeing with a failed read would prove
        // nothing. ASSERT leaves the whole test, so the rows after a refused document do not run.
        const TreeRead tree = readByTree(tc.json);
        ASSERT_TRUE(tree.ok) << tc.label << ": " << tree.error.toStdString();
        Project project;
        NetlistFileExtras extras;
        DocumentBudget budget;
        // Unsure counts as a failure here, even though a load can still fall back on the tree:
        // these documents are ones the streaming reader must finish by itself.
        ASSERT_EQ(readNetlistStreaming(tc.json, project, extras, budget), StreamedRead::Read) << tc.label;
        EXPECT_TRUE(project == tree.project) << tc.label;
        EXPECT_TRUE(extras == tree.extras) << tc.label;
        // Exact numbers too: the fuzzy comparison of points would let a rounding through.
        for (qsizetype i = 0; i < project.components.size() && i < tree.project.components.size(); ++i) {
            // EXPECT does not stop the test, so the lists may still differ in length at this
            // point. Bounding the loop by both sizes keeps a mismatch reported above from turning
            // into an index past the end.
            const Component& a = project.components.at(i);
            const Component& b = tree.project.components.at(i);
            // EXPECT_EQ compares with plain ==, so a difference in the last bit fails, while -0.0
            // and 0 still count as equal.
            EXPECT_EQ(a.xy.x(), b.xy.x()) << tc.label;
            EXPECT_EQ(a.xy.y(), b.xy.y()) << tc.label;
            EXPECT_EQ(a.conf, b.conf) << tc.label;
            for (qsizetype k = 0; k < a.pins.size() && k < b.pins.size(); ++k) {
                EXPECT_EQ(a.pins.at(k).x, b.pins.at(k).x) << tc.label;
                // One row gives 123456789012345678901234567890 as this coordinate, more digits
                // than a double can hold, so both readers have to round it to the same neighbour.
                EXPECT_EQ(a.pins.at(k).wireXy.x(), b.pins.at(k).wireXy.x()) << tc.label;
            }
        }
    }
}

// Covers documents the streaming reader must hand back, and checks that the load then ends as the
// tree does. The rows do not say whether the tree accepts them; the test takes its answer as it
// comes and expects the load to match.
TEST(NetlistStreamingRead, LeavesToTheTreeWhatItCannotBeSureOf)
{
    // The borders lie close to what the table above accepts. A pin number of true, null or [1] is
    // read there, but 1e2 or 2 is left to the tree. A few nested lists are skipped there, but 200
    // are too deep here. Among the numbers, 1e-400 is too small for a double, 4.9e-324 is its
    // smallest subnormal and 1e400 is beyond its range.
    const struct Case
    {
        const char* label;
        QByteArray json;
    } cases[] = {
        {"a member given twice", component("\"refdes\": \"R1\", \"refdes\": \"R2\"")},
        {"a layout given twice", component("\"layout\": {\"rotation\": 90}, \"layout\": {}")},
        {"a BOM key given twice", "{\"bom_meta\": {\"k\": {\"mpn\": \"A\"}, \"k\": 5}}"},
        {"a root member given twice", "{\"nets\": [], \"nets\": [{\"name\": \"A\"}]}"},
        {"a pin number written as a number", component("\"pins\": [{\"number\": 1e2}]")},
        {"a net's pin number written as a number", "{\"nets\": [{\"pins\": [[\"R1\", 2]]}]}"},
        {"an image-pipeline file with a pin numbered by a number",
         readFileBytes(dataDir + QStringLiteral("/pipeline.netlist.json"))},
        {"a number that underflows", component("\"conf\": 1e-400")},
        {"a subnormal number", component("\"conf\": 4.9e-324")},
        {"a number too large", component("\"conf\": 1e400")},
        {"a tab inside a text", component("\"refdes\": \"R\t1\"")},
        {"a lone surrogate", component("\"refdes\": \"\\ud800\"")},
        {"a number ending in a point", component("\"conf\": 1.")},
        {"an escape JSON does not have", component("\"refdes\": \"\\x\"")},
        {"a document that is an array", "[1, 2]"},
        {"a document that is a text", "\"netlist\""},
        {"nesting deeper than any netlist", "{\"x\": " + QByteArray(200, '[') + QByteArray(200, ']') + "}"},
        {"cut short", "{\"components\": [{\"refdes\": \"R1\""},
        {"garbage after the document", "{} x"},
        {"nothing", ""},
        {"not UTF-8", component("\"refdes\": \"R\xff\"")},
    };
    for (const Case& tc : cases) {
        Project project;
        NetlistFileExtras extras;
        DocumentBudget budget;
        // Only the verdict is checked. Whatever an unsure read has left in this project and these
        // extras is not looked at again, and the load below gets a project of its own.
        EXPECT_EQ(readNetlistStreaming(tc.json, project, extras, budget), StreamedRead::Unsure) << tc.label;

        // The load then reads exactly what the tree reads, or fails with its message.
        const TreeRead tree = readByTree(tc.json);
        Project loaded;
        QString error;
        // A separate budget lets the load start from the same state as the tree read it is
        // compared with.
        DocumentBudget loadBudget;
        // The name "doc" has to match the one in readByTree, because the error messages are
        // compared as whole texts and would differ if they mention it.
        const bool ok = loadNetlistJsonBytes(tc.json, QByteArray(), QStringLiteral("doc"), loaded, loadBudget, &error);
        EXPECT_EQ(ok, tree.ok) << tc.label;
        // A refused document has to give the tree's own message, so falling back must not replace
        // it with one about streaming. An accepted one is compared by its number of components.
        if (!tree.ok)
            EXPECT_EQ(error, tree.error) << tc.label;
        else
            EXPECT_EQ(loaded.components.size(), tree.project.components.size()) << tc.label;
    }
}
