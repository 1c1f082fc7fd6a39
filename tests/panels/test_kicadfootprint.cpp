/*
 * Checks the two ways a .kicad_mod file is read, and the text helpers beside them. readKicadMod
 * parses the whole file into a record of pads and graphics, and on failure gives a message and an
 * empty record. readFootprintSummary only searches the head of the file for its description and
 * tags, so it works on files that do not parse. The fixture writes each text to a file of its own
 * in a temporary folder, so the reading tests go through real files. The two tables at the end
 * test plain string functions and need no fixture.
 */
#include "panels/kicadfootprint.h"

#include "helpers_library.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstring>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

class KicadFootprintTest : public ::testing::Test
{
protected:
    // The counter gives every text a new file name, so a test can write several without
    // overwriting one. EXPECT_TRUE is used because the fatal ASSERT_TRUE cannot stand in a
    // function that returns a value.
    QString write(const QByteArray& text)
    {
        const QString path = dir.filePath(QStringLiteral("f%1.kicad_mod").arg(++count));
        EXPECT_TRUE(writeTextFile(path, text));
        return path;
    }

    // For texts that should parse. A failure is reported with the reader's message, but the test
    // goes on with the record as it is, hence the size checks before elements are used.
    KicadFootprint read(const QByteArray& text)
    {
        KicadFootprint footprint;
        QString error;
        EXPECT_TRUE(readKicadMod(write(text), footprint, &error)) << error.toStdString();
        return footprint;
    }

    QTemporaryDir dir;
    int count = 0;
};

TEST_F(KicadFootprintTest, ReadsNamesPadsAndGraphics)
{
    const KicadFootprint f = read(R"((footprint "R_0603" (version 20211014)
  (descr "Resistor SMD 0603, https://example.com/r.pdf")
  (tags "resistor")
  (fp_text reference "REF**" (at 0 -1.4) (layer "F.SilkS"))
  (fp_line (start -0.8 0.4) (end 0.8 0.4) (layer "F.Fab") (width 0.1))
  (pad "1" smd roundrect (at -0.8 0 90) (size 0.8 0.95) (layers "F.Cu") (roundrect_rratio 0.2) (pinfunction "A"))
  (pad "2" smd roundrect (at 0.8 0) (size 0.8 0.95) (layers "F.Cu"))
  (model "R.wrl")
))");
    EXPECT_EQ(f.name, "R_0603");
    EXPECT_EQ(f.description, "Resistor SMD 0603, https://example.com/r.pdf");
    EXPECT_EQ(f.tags, "resistor");
    ASSERT_EQ(f.pads.size(), 2);
    const FootprintPad& p = f.pads[0];
    EXPECT_EQ(p.number, "1");
    EXPECT_EQ(p.type, "smd");
    EXPECT_EQ(p.shape, "roundrect");
    EXPECT_EQ(p.pinFunction, "A");
    EXPECT_DOUBLE_EQ(p.x, -0.8);
    EXPECT_DOUBLE_EQ(p.rotation, 90);
    EXPECT_DOUBLE_EQ(p.width, 0.8);
    EXPECT_DOUBLE_EQ(p.height, 0.95);
    EXPECT_DOUBLE_EQ(p.roundrectRatio, 0.2);
    // Without a roundrect_rratio the ratio is 0.25, and without a third number in "at" the
    // rotation is 0.
    EXPECT_DOUBLE_EQ(f.pads[1].roundrectRatio, 0.25);
    EXPECT_DOUBLE_EQ(f.pads[1].rotation, 0);
    // Texts and models are not drawn.
    ASSERT_EQ(f.graphics.size(), 1);
    EXPECT_EQ(f.graphics[0].layer, "F.Fab");
    EXPECT_EQ(f.graphics[0].end, QPointF(0.8, 0.4));
}

TEST_F(KicadFootprintTest, PadValuesTable)
{
    struct Case
    {
        const char* pad;
        double x, y, width, height, drill;
    };
    // Missing or unusable numbers become 0 rather than failing the file: "(at 3)" leaves y at 0,
    // and x1, 2e400 (too large for a double), nan and inf all read as 0. An oval drill of 1.0 by
    // 2.5 is kept as the single value 2.5.
    const Case cases[] = {
        {R"((pad "1" thru_hole circle (at 1 2) (size 1.6 1.6) (drill 0.8)))", 1, 2, 1.6, 1.6, 0.8},
        {R"((pad "1" thru_hole oval (at 0 0) (size 2 3) (drill oval 1.0 2.5)))", 0, 0, 2, 3, 2.5},
        {R"((pad "1" thru_hole oval (at 0 0) (size 2 3) (drill oval 1.2)))", 0, 0, 2, 3, 1.2},
        // A quoted "oval" is not the keyword.
        {R"((pad "1" thru_hole oval (at 0 0) (size 2 3) (drill "oval" 1.0 2.5)))", 0, 0, 2, 3, 0},
        {R"((pad "1" thru_hole circle (drill 0.8 (offset 0.1 0))))", 0, 0, 0, 0, 0.8},
        {R"((pad "" np_thru_hole circle (at 3) (size 1)))", 3, 0, 1, 0, 0},
        {R"((pad "1" smd rect (at x1 2e400) (size nan inf)))", 0, 0, 0, 0, 0},
        // The first "at" counts.
        {R"((pad "1" smd rect (at 1 1) (at 5 5) (size 1 1)))", 1, 1, 1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pad);
        // A bare pad is no valid file, so each one is wrapped in a footprint node.
        const KicadFootprint f = read(QByteArray("(footprint \"X\" ") + c.pad + ")");
        ASSERT_EQ(f.pads.size(), 1);
        const FootprintPad& p = f.pads[0];
        EXPECT_DOUBLE_EQ(p.x, c.x);
        EXPECT_DOUBLE_EQ(p.y, c.y);
        EXPECT_DOUBLE_EQ(p.width, c.width);
        EXPECT_DOUBLE_EQ(p.height, c.height);
        EXPECT_DOUBLE_EQ(p.drill, c.drill);
    }
}

TEST_F(KicadFootprintTest, GraphicsTable)
{
    struct Case
    {
        const char* graphic;
        int kind;
        double width;
        bool filled;
        const char* layer;
    };
    // The width may sit inside a stroke node or stand directly in the graphic. With no width at
    // all it is 0.1, but an empty "(width)" gives 0. Both "solid" and "yes" fill the shape;
    // "none", "no" or no fill node leave it open. The kinds run from 0 for a line to 4 for a
    // polygon.
    const Case cases[] = {
        {R"((fp_line (start 0 0) (end 1 0) (stroke (width 0.12) (type solid)) (layer "F.SilkS")))", 0, 0.12, false,
         "F.SilkS"},
        {R"((fp_line (start 0 0) (end 1 0) (width 0.15) (layer "F.SilkS")))", 0, 0.15, false, "F.SilkS"},
        {R"((fp_line (start 0 0) (end 1 0)))", 0, 0.1, false, ""},
        {R"((fp_line (start 0 0) (end 1 0) (width)))", 0, 0, false, ""},
        {R"((fp_rect (start 0 0) (end 1 1) (fill solid) (layer "F.Cu")))", 1, 0.1, true, "F.Cu"},
        {R"((fp_circle (center 0 0) (end 1 0) (fill yes)))", 2, 0.1, true, ""},
        {R"((fp_circle (center 0 0) (end 1 0) (fill none)))", 2, 0.1, false, ""},
        {R"((fp_arc (start 1 0) (mid 0 1) (end -1 0) (fill no)))", 3, 0.1, false, ""},
        {R"((fp_poly (pts (xy 0 0) (xy 1 0) (xy 1 1)) (fill solid)))", 4, 0.1, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.graphic);
        const KicadFootprint f = read(QByteArray("(footprint \"X\" ") + c.graphic + ")");
        ASSERT_EQ(f.graphics.size(), 1);
        EXPECT_EQ(f.graphics[0].kind, c.kind);
        EXPECT_DOUBLE_EQ(f.graphics[0].width, c.width);
        EXPECT_EQ(f.graphics[0].filled, c.filled);
        EXPECT_EQ(f.graphics[0].layer, QString::fromLatin1(c.layer));
    }

    // An arc of the old form has no mid point; a polygon without points stays.
    const KicadFootprint old =
        read(R"((module "X" (fp_arc (start 0 0) (end 1 0) (angle 90)) (fp_poly (layer "F.Cu"))))");
    // The root may also be called "module". Both graphics are kept although the arc lacks its mid
    // point and the polygon has no points, so code that draws them must cope with that.
    ASSERT_EQ(old.graphics.size(), 2);
    EXPECT_EQ(old.graphics[0].mid, QPointF(0, 0));
    EXPECT_EQ(old.graphics[0].end, QPointF(1, 0));
    EXPECT_TRUE(old.graphics[1].points.isEmpty());
    EXPECT_EQ(old.graphics[1].kind, FootprintGraphic::Polygon);
    // Only xy entries become points: "(xy 3)" gets y = 0, and the arc inside pts is passed over,
    // which leaves two points.
    const KicadFootprint poly = read(R"((footprint "X" (fp_poly (pts (xy 1 2) (xy 3) (arc (start 0 0))))))");
    EXPECT_EQ(poly.graphics[0].points, (QList<QPointF>{QPointF(1, 2), QPointF(3, 0)}));
}

TEST_F(KicadFootprintTest, BadFilesFailWithAMessageAndAnEmptyRecord)
{
    struct Case
    {
        QByteArray text;
        const char* error;
    };
    // An empty file and a file of another kind give the same message, as neither has a footprint
    // at its root. The others are cut short or have one bracket too many.
    const Case cases[] = {
        {"(kicad_symbol_lib (symbol \"R\"))", "no (footprint ...) node"},
        {"", "no (footprint ...) node"},
        {"(footprint \"X\" (pad \"1\" smd rect", "unexpected EOF inside list"},
        {"(footprint \"X\"))", "unmatched ')'"},
        {"(footprint \"X", "unterminated string"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        KicadFootprint f;
        // A leftover name shows whether a failed read really resets the record it was given.
        f.name = QStringLiteral("stale");
        QString error;
        EXPECT_FALSE(readKicadMod(write(c.text), f, &error));
        // Only the start is compared, so the message may go on with further detail.
        EXPECT_TRUE(error.startsWith(QLatin1StringView(c.error))) << error.toStdString();
        EXPECT_TRUE(f.name.isEmpty());
    }

    // Not a file: a folder, a missing path and a FIFO (which must not block the reader).
    const QString fifo = dir.filePath("fifo.kicad_mod");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const QString& path : {dir.path(), dir.filePath("missing.kicad_mod"), fifo}) {
        KicadFootprint f;
        QString error;
        EXPECT_FALSE(readKicadMod(path, f, &error));
        EXPECT_TRUE(error.startsWith(QStringLiteral("cannot open ") + path)) << error.toStdString();
        // On failure the summary leaves its outputs alone, whereas readKicadMod empties its
        // record. The null pointer means that the tags are not wanted.
        QString description = QStringLiteral("untouched");
        EXPECT_FALSE(readFootprintSummary(path, &description, nullptr));
        EXPECT_EQ(description, "untouched");
    }
}

TEST_F(KicadFootprintTest, SummaryScanNeedsNoParse)
{
    // The rest of the file would not parse.
    const QString path = write(R"((footprint "X" (descr "Say \"hi\"\n now") (tags "a b") (pad "1" ((()");
    QString description;
    QString tags;
    ASSERT_TRUE(readFootprintSummary(path, &description, &tags));
    // A backslash is dropped and the character after it kept as it is. In the raw string \n is two
    // characters, so it ends up as the letter n, not as a line break.
    EXPECT_EQ(description, "Say \"hi\"n now");
    EXPECT_EQ(tags, "a b");
}

TEST_F(KicadFootprintTest, SummaryScanReadsOnlyTheFilesHead)
{
    // A sparse file of 3 GiB: read whole, it would take the GUI thread and gigabytes of memory.
    const QString huge = write(R"((footprint "Big" (descr "A huge logo") (tags "logo"))");
    {
        // The inner block closes the file before it is read. The size is built as qint64 because 3
        // << 30 does not fit a 32-bit int.
        QFile file(huge);
        ASSERT_TRUE(file.resize(qint64(3) << 30));
    }
    QString description;
    QString tags;
    ASSERT_TRUE(readFootprintSummary(huge, &description, &tags));
    EXPECT_EQ(description, "A huge logo");
    EXPECT_EQ(tags, "logo");

    // Fields past the head are not looked for; a character cut at its end is not half decoded.
    QByteArray late = "(footprint \"Late\" (tags \"";
    // Fills the head up to its last byte. The two-byte character that follows is then split: its
    // first byte falls inside the window, its second outside.
    late.append(QByteArray(kFootprintSummaryWindow - late.size() - 1, 'a'));
    late.append("\xc3\xa9\") (descr \"after the head\"))");
    const QString latePath = write(late);
    // The same strings are used again, so the description from the first file must be cleared when
    // this head has none.
    ASSERT_TRUE(readFootprintSummary(latePath, &description, &tags));
    EXPECT_TRUE(description.isEmpty());
    // What remains is the window less the opening text and the one cut byte. The tags have no
    // closing quote within the head, and the part that was read is still returned.
    EXPECT_EQ(tags.size(), kFootprintSummaryWindow - qsizetype(std::strlen("(footprint \"Late\" (tags \"")) - 1);
    EXPECT_FALSE(tags.contains(QChar::ReplacementCharacter));
}

TEST(QuotedFieldValue, Table)
{
    struct Case
    {
        const char* text;
        const char* value;
    };
    // The field name must match as a whole word and be followed by blanks and a quote; otherwise
    // the search moves on to the next place, as from descrx to descr. A value without a closing
    // quote runs to the end of the text, and a lone backslash there is kept. A missing field gives
    // an empty string.
    const Case cases[] = {
        {R"((descr "plain"))", "plain"},
        {R"((descrx "no") (descr "yes"))", "yes"},
        {R"((descr no-quote) (descr "second"))", "second"},
        {"(descr\n\t  \"after blanks\")", "after blanks"},
        {R"((descr"no blank"))", ""},
        {R"((descr "unclosed)", "unclosed"},
        {R"((descr "ends in \)", "ends in \\"},
        {R"((tags "x"))", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(quotedFieldValue(QString::fromUtf8(c.text), QStringLiteral("descr")), QString::fromUtf8(c.value))
            << c.text;
}

TEST(FootprintDocumentationUrl, Table)
{
    struct Case
    {
        const char* text;
        const char* url;
    };
    // The first http or https address wins, in lower case only, and a quote ends it. Closing
    // brackets and punctuation at its end are cut off, so the "),;." of the second row goes while
    // the dots inside the address stay. Other schemes give an empty result.
    const Case cases[] = {
        {"see https://www.ti.com/lit/ds/x.pdf.", "https://www.ti.com/lit/ds/x.pdf"},
        {"(http://a.b/c),;.", "http://a.b/c"},
        {"first http://one.example then https://two.example", "http://one.example"},
        {"'https://q.example/x' \"https://r.example\"", "https://q.example/x"},
        {"ftp://files.example/x HTTPS://caps.example", ""},
        {"no address", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(footprintDocumentationUrl(QString::fromUtf8(c.text)), QString::fromUtf8(c.url)) << c.text;
}

} // namespace
