// The SPICE netlist reader on netlists as LTspice writes them: cards of every kind with their
// nodes, models and parameters, continuation lines, subcircuit bodies, the generated layout,
// and input that must fail cleanly.
#include <QDir>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "helpers_formats.h"
#include "io/spicenetimporter.h"
#include "model/gridsnap.h"
#include "model/project.h"

namespace {

// GoogleTest builds a new fixture object for each test, so each test gets a folder of its own,
// which QTemporaryDir deletes with the object.
class SpiceNet : public ::testing::Test
{
protected:
    // Every call uses the same file name, so within one test a second call replaces the first
    // text. Import a text before writing the next one.
    QString write(const QByteArray& bytes) { return writeFixture(QDir(m_dir.path()), QStringLiteral("t.net"), bytes); }

    // Imports the text; fails the test when it does not import.
    Project read(const QByteArray& text)
    {
        // EXPECT is used because the ASSERT macros return without a value and do not compile in a
        // function that returns a Project. After a failed import the caller still gets a project,
        // perhaps an empty one, so tests check the component count before they index into it.
        Project project;
        QString error;
        EXPECT_TRUE(importLtspiceNet(write(text), &project, &error)) << error.toStdString();
        return project;
    }

    QTemporaryDir m_dir;
};

// "reference.pin name" keys grouped by net, checked against the nets' pin lists.
Partition namePartition(const Project& project)
{
    // Keys use the pin's name while the net's list is checked by the pin's number: Q1's base is
    // keyed "Q1.B" and looked up as the pair Q1 and "1". Two pins of one component with the same
    // name would fall onto one key, and the later one would win.
    QMap<QString, QString> keyToNet;
    for (const Component& c : project.components) {
        for (const ComponentPin& pin : c.pins) {
            keyToNet.insert(c.refdes + QLatin1Char('.') + pin.name, pin.net);
            const int n = project.indexOfNet(pin.net);
            EXPECT_GE(n, 0);
            // An unknown net gives a negative index, which must not reach at(); the expectation
            // above has already recorded the failure.
            if (n >= 0) {
                EXPECT_TRUE(project.nets.at(n).pins.contains(qMakePair(c.refdes, pin.number)));
            }
        }
    }
    return partitionFromNets(keyToNet);
}

TEST_F(SpiceNet, LtspiceNetlistImportsWithItsConnections)
{
    // M2 leaves out its fourth node: with l=2u set aside, "OUT G 0 NMOS" is three nodes and a
    // model, so M2 gets no B pin below. D1 is joined across the comment line into "D1 OUT VCC
    // 1N4148". The inner .ends closes only the nested body; if it also closed opamp, E1 would turn
    // up as a component.
    const Project project = read("* C:\\Users\\me\\Documents\\LTspice\\amp.asc\r\n"
                                 "V1 IN 0 SINE(0 1 1k)\r\n"
                                 "R1 IN N001 10k\r\n"
                                 "C1 N001 0 100n\r\n"
                                 "Q1 OUT N001 0 0 2N3904\r\n"
                                 "M1 OUT G 0 0 NMOS L=1u W=10u\r\n"
                                 "M2 OUT G 0 NMOS l=2u\r\n"
                                 "XU1 N001 OUT VCC opamp Aol=100K GBW=10Meg\r\n"
                                 "D1 OUT\r\n"
                                 "* a comment between a card and its continuation\r\n"
                                 "+ VCC 1N4148\r\n"
                                 ".model NMOS NMOS\r\n"
                                 ".subckt opamp 1 2 3\r\n"
                                 "R1 1 2 1Meg\r\n"
                                 ".subckt inner a b\r\n"
                                 "C9 a b 1p\r\n"
                                 ".ends inner\r\n"
                                 "E1 3 0 1 2 100K\r\n"
                                 ".ends opamp\r\n"
                                 ".tran 1m\r\n"
                                 ".backanno\r\n"
                                 ".end\r\n");
    QStringList refs;
    for (const Component& c : project.components)
        refs << c.refdes;
    // Components keep the order of their cards. R1 appears once and C9 and E1 are absent, because
    // cards inside subcircuit bodies are not imported as parts.
    EXPECT_EQ(refs, (QStringList{"V1", "R1", "C1", "Q1", "M1", "M2", "XU1", "D1"}));
    // Node 0 is imported as GND. Q1 has a fourth node, and that pin carries its number as its
    // name, hence "Q1.4".
    const Partition expected = partitionFromNets({
        {"V1.+", "IN"},  {"R1.1", "IN"},  {"R1.2", "N001"}, {"C1.1", "N001"}, {"Q1.B", "N001"}, {"XU1.1", "N001"},
        {"V1.-", "GND"}, {"C1.2", "GND"}, {"Q1.E", "GND"},  {"Q1.4", "GND"},  {"M1.S", "GND"},  {"M1.B", "GND"},
        {"M2.S", "GND"}, {"Q1.C", "OUT"}, {"M1.D", "OUT"},  {"M2.D", "OUT"},  {"XU1.2", "OUT"}, {"D1.A", "OUT"},
        {"M1.G", "G"},   {"M2.G", "G"},   {"XU1.3", "VCC"}, {"D1.K", "VCC"},
    });
    EXPECT_EQ(namePartition(project), expected) << partitionDifference(expected, namePartition(project)).toStdString();
    // The value is the rest of the card after the nodes, spaces included, so a source function or
    // a parameter list stays whole.
    EXPECT_EQ(project.components.at(0).value, QStringLiteral("SINE(0 1 1k)"));
    EXPECT_EQ(project.components.at(5).value, QStringLiteral("NMOS l=2u"));
    EXPECT_EQ(project.components.at(6).value, QStringLiteral("opamp Aol=100K GBW=10Meg"));
    EXPECT_EQ(project.components.at(7).value, QStringLiteral("1N4148"));
    EXPECT_TRUE(project.dirty);
}

// One card per row: its nodes as "number:name=node" and its value, or the warning it gives.
TEST_F(SpiceNet, CardsOfEveryKind)
{
    // Some rows have equal token counts and differ only in what the last token is. "c b e s QN"
    // ends in a name, so s is a fourth node; "c b e QN 2" ends in a number, so QN is the model and
    // the value is "QN 2". In the same way "D G S NMOS" must give three nodes and a model, whether
    // or not parameters follow.
    const struct
    {
        const char* card;
        const char* cls;
        const char* libId;
        // Pins are listed in card order, not by number: a diode's anode comes first although it is
        // pin 2. These literals become QStrings as UTF-8, so the bytes c2 a0 form one non-breaking
        // space; the columns read with fromLatin1 hold plain ASCII.
        QStringList pins;
        const char* value;
    } cases[] = {
        {"R1 N001 0 10k", "resistor", "Device:R", {"1:1=N001", "2:2=GND"}, "10k"},
        {"r1 a b 1k", "resistor", "Device:R", {"1:1=a", "2:2=b"}, "1k"},
        {"C1 a b 1u Rser=1", "capacitor", "Device:C", {"1:1=a", "2:2=b"}, "1u Rser=1"},
        {"L1 a b 1m", "inductor", "Device:L", {"1:1=a", "2:2=b"}, "1m"},
        {"D1 a k 1N4148", "diode", "Device:D", {"2:A=a", "1:K=k"}, "1N4148"},
        {"Q1 c b e QN", "transistor", "Device:Q_NPN_BCE", {"2:C=c", "1:B=b", "3:E=e"}, "QN"},
        {"Q1 c b e s QN", "transistor", "Device:Q_NPN_BCE", {"2:C=c", "1:B=b", "3:E=e", "4:4=s"}, "QN"},
        {"Q1 c b e QN 2", "transistor", "Device:Q_NPN_BCE", {"2:C=c", "1:B=b", "3:E=e"}, "QN 2"},
        {"Q1 c b e QN area=2", "transistor", "Device:Q_NPN_BCE", {"2:C=c", "1:B=b", "3:E=e"}, "QN area=2"},
        {"M1 D G S B NMOS L=1u", "transistor", "Device:Q_NMOS_GSD", {"3:D=D", "1:G=G", "2:S=S", "4:B=B"}, "NMOS L=1u"},
        {"M1 D G S NMOS", "transistor", "Device:Q_NMOS_GSD", {"3:D=D", "1:G=G", "2:S=S"}, "NMOS"},
        {"M1 D G S NMOS L=1u", "transistor", "Device:Q_NMOS_GSD", {"3:D=D", "1:G=G", "2:S=S"}, "NMOS L=1u"},
        {"M1 D G S IRF530", "transistor", "Device:Q_NMOS_GSD", {"3:D=D", "1:G=G", "2:S=S"}, "IRF530"},
        {"V1 a 0 PULSE(0 5 0 1n 1n 5m 10m)", "source", "", {"1:+=a", "2:-=GND"}, "PULSE(0 5 0 1n 1n 5m 10m)"},
        {"I1 a b 1m", "source", "", {"1:+=a", "2:-=b"}, "1m"},
        {"XU1 IN OUT VCC opamp", "ic", "", {"1:1=IN", "2:2=OUT", "3:3=VCC"}, "opamp"},
        {"XU1 a b opamp params: g=2", "ic", "", {"1:1=a", "2:2=b"}, "opamp params: g=2"},
        {"E1 out 0 in 0 100", "ic", "", {"1:1=out", "2:2=GND", "3:3=in", "4:4=GND"}, "100"},
        {"K1 L1 L2 1", "ic", "", {"1:1=L1", "2:2=L2"}, "1"},
        // Tabs, vertical tabs and form feeds separate tokens; a non-breaking space is part of one.
        {"R1 a\tb\v\f1k", "resistor", "Device:R", {"1:1=a", "2:2=b"}, "1k"},
        {"R1 in\xc2\xa0x b 1k", "resistor", "Device:R", {"1:1=in\xc2\xa0x", "2:2=b"}, "1k"},
    };
    for (const auto& c : cases) {
        // The line break is needed: a card that ends the file without one is refused as truncated.
        const Project project = read(QByteArray(c.card) + "\n");
        // Stops the test here, since first() on an empty list is invalid.
        ASSERT_EQ(project.components.size(), 1) << c.card;
        const Component& comp = project.components.first();
        // The reference is the text before the first space and keeps its case, so r1 stays r1. The
        // row with tabs still has a space after R1 for this to work.
        EXPECT_EQ(comp.refdes, QString::fromLatin1(c.card).section(QLatin1Char(' '), 0, 0)) << c.card;
        EXPECT_EQ(comp.cls, QString::fromLatin1(c.cls)) << c.card;
        EXPECT_EQ(comp.symbolRef, QString::fromLatin1(c.libId)) << c.card;
        EXPECT_EQ(comp.value, QString::fromLatin1(c.value)) << c.card;
        QStringList pins;
        for (const ComponentPin& p : comp.pins)
            pins << p.number + QLatin1Char(':') + p.name + QLatin1Char('=') + p.net;
        // Comparing whole lists also catches a missing, extra or reordered pin, such as a fourth
        // pin made from a model name.
        EXPECT_EQ(pins, c.pins) << c.card;
    }
}

TEST_F(SpiceNet, CardsWithTooFewTokensAreSkippedWithAWarning)
{
    // Must exist before the import runs, or the warnings would be logged without being caught.
    LogCatcher log;
    // Bad cards do not fail the import; r2 alone is kept. "R1 a b" is refused although two tokens
    // follow the name, since one of them has to be the value. In the XU2 card "params:" and what
    // follows do not count as nodes. The last line starts with + and must yield neither a
    // component nor a warning of its own.
    const Project project = read("Q1 C B E\nR1 a b\nX1 a\nB1 x\nXU2 a params: g=1\nr2 a b 1\n+ lone continuation\n");
    ASSERT_EQ(project.components.size(), 1);
    EXPECT_EQ(project.components.first().refdes, QStringLiteral("r2"));
    // Lines are counted from 1. The comparison is exact, so any further warning, for instance
    // about r2, would fail the test.
    EXPECT_EQ(log.messages(),
              (QStringList{
                  "ltspice .net line 1: Q1 expects 3 nodes",
                  "ltspice .net line 2: R1 expects 2 nodes",
                  "ltspice .net line 3: X-card with too few tokens",
                  "ltspice .net line 4: too few tokens",
                  "ltspice .net line 5: X-card with too few tokens",
              }));
}

TEST_F(SpiceNet, LayoutOfComponentsAndNets)
{
    // R1 to R3 share one net, R4 to R11 each have their own A net, and all eleven have their own B
    // net. The first row therefore holds SHARED, B0 to B9 and A3 to A9, 1 + 10 + 7 = 18 nets, and
    // the second row only A10 and B10.
    QByteArray text = "+ a continuation before any card is dropped\n";
    for (int i = 0; i < 11; ++i)
        text += "R" + QByteArray::number(i + 1) + (i < 3 ? " SHARED" : " A" + QByteArray::number(i)) + " B" +
            QByteArray::number(i) + " 1k\n";
    const Project project = read(text);
    ASSERT_EQ(project.components.size(), 11);
    // Ten to a row on KiCad's 1.27 mm grid (12.7 scene units a step); a row's pins sit below one
    // rail per net of the row (18 nets in the first row, 3 steps apart), the next row 12 steps
    // below the first with room for its own 2 rails.
    const auto at = [](int x, int y) { return QPointF(x * 12.7, y * 12.7); };
    // Columns are 16 steps apart, so the tenth part is at 160 and the eleventh starts again at 16.
    // The height 57 is 18 rails of 3 steps plus 3 more above the topmost rail.
    EXPECT_EQ(project.components.at(0).xy, at(16, 57));
    EXPECT_EQ(project.components.at(9).xy, at(160, 57));
    EXPECT_EQ(project.components.at(10).xy, at(16, 78));
    // The second pin lies 3 steps to the right of the component's own position.
    EXPECT_EQ(project.components.at(10).pins.at(1).wireXy, at(19, 78));
    EXPECT_EQ(project.components.at(10).detIndex, 10);
    EXPECT_TRUE(project.components.at(10).userAdded);

    const Net& shared = project.nets.at(project.indexOfNet(QStringLiteral("SHARED")));
    // The rail comes first, from the leftmost pin to the rightmost, then one vertical wire from
    // each pin up to it. SHARED is the row's first net and takes the rail nearest the pins, 57 - 3
    // = 54.
    EXPECT_EQ(
        shared.segments,
        (QList<QList<QPointF>>{
            {at(16, 54), at(48, 54)}, {at(16, 57), at(16, 54)}, {at(32, 57), at(32, 54)}, {at(48, 57), at(48, 54)}}));
    const Net& single = project.nets.at(project.indexOfNet(QStringLiteral("B0")));
    // A net with one pin has no rail to draw, just the wire up to its height. B0 is the row's
    // second net, so that is 57 - 6 = 51.
    EXPECT_EQ(single.segments, (QList<QList<QPointF>>{{at(19, 57), at(19, 51)}}));
    for (const Component& c : project.components) {
        for (const ComponentPin& pin : c.pins)
            EXPECT_TRUE(isOnGrid(pin.wireXy)) << c.refdes.toStdString();
    }
    EXPECT_EQ(single.pins, (QList<QPair<QString, QString>>{{"R1", "2"}}));
    // Nets in order of first use.
    EXPECT_EQ(project.nets.at(0).name, QStringLiteral("SHARED"));
    EXPECT_EQ(project.nets.at(1).name, QStringLiteral("B0"));
}

// Netlists come in the same encodings as schematics: UTF-16LE without a mark, Latin-1.
TEST_F(SpiceNet, TextEncodings)
{
    // The micro sign tells the encodings apart: it is the single byte b5 in Latin-1, c2 b5 in
    // UTF-8 and b5 00 in UTF-16LE.
    const QString text = QStringLiteral("* t\r\nC1 a 0 10µ\r\nR1 a b 1k\r\n");
    // Without the WriteBom flag the encoder puts no byte order mark in front, so the reader has to
    // recognise UTF-16 from the content.
    QStringEncoder utf16(QStringConverter::Utf16LE);
    for (const QByteArray& bytes : {QByteArray(utf16(text)), text.toLatin1(), text.toUtf8()}) {
        const Project project = read(bytes);
        ASSERT_EQ(project.components.size(), 2);
        // UTF-8 bytes wrongly read as Latin-1 would show here as an extra character before the
        // micro sign.
        EXPECT_EQ(project.components.at(0).value, QStringLiteral("10µ"));
        EXPECT_EQ(project.components.at(1).pins.at(1).net, QStringLiteral("b"));
    }
}

TEST_F(SpiceNet, BadInputFailsCleanly)
{
    // In each of these the file can be opened but gives no component. The junk needs its length of
    // 7 spelled out, because it begins with a zero byte and would otherwise end there as an empty
    // string.
    const struct
    {
        const char* what;
        QByteArray text;
    } cases[] = {
        {"comments and directives only", "* title\n.tran 1m\n.end\n"},
        {"a subcircuit body only", ".subckt x a b\nR1 a b 1\n.ends\n"},
        {"empty", ""},
        {"binary junk", QByteArray("\x00\x01\x02\xff\n\x80\x81", 7)},
    };
    for (const auto& c : cases) {
        const QString path = write(c.text);
        Project project;
        // A component put in beforehand shows what failure does to existing content: a file that
        // was read but held no cards leaves the project empty.
        project.components.append(Component());
        QString error;
        EXPECT_FALSE(importLtspiceNet(path, &project, &error)) << c.what;
        EXPECT_EQ(error, QStringLiteral("LTspice .net has zero components: ") + path) << c.what;
        EXPECT_TRUE(project.components.isEmpty()) << c.what;
        EXPECT_FALSE(project.dirty) << c.what;
    }
    QDir(m_dir.path()).mkdir(QStringLiteral("folder.net"));
    // None of these may be read as a netlist. /dev/zero can be opened but never ends, so it has to
    // be refused before an attempt to read it whole.
    for (const QString& path : {m_dir.filePath(QStringLiteral("missing.net")),
                                m_dir.filePath(QStringLiteral("folder.net")), QStringLiteral("/dev/zero")}) {
        Project project;
        project.components.append(Component());
        QString error;
        EXPECT_FALSE(importLtspiceNet(path, &project, &error));
        EXPECT_EQ(error, QStringLiteral("cannot open .net: ") + path);
        // Unlike the cases above, a file that cannot be opened leaves the project as it was, with
        // its one component.
        EXPECT_EQ(project.components.size(), 1);
    }
}

// A netlist is judged cut short by what the reader saw last: a card with no line break after
// it. Lines end at LF, CR LF or a lone CR (old Macintosh files), and a complete file may lack its
// final line break after its ".end" or a closing comment.
TEST_F(SpiceNet, TruncationIsAnUnterminatedCard)
{
    const QByteArray divider = "* divider\nV1 IN 0 5\nR1 IN OUT 10k\nR2 OUT 0 10k\n.op\n";
    // A cut card can still look complete: "R1 IN 0 1k" cut before its last letter reads as a valid
    // 1 ohm resistor. The missing line break is therefore the sign to go by, not the card's
    // content. An .end card or a comment without a break loses no part, so those rows import.
    const struct
    {
        const char* what;
        QByteArray text;
        bool imports;
    } cases[] = {
        {"LF", divider + ".end\n", true},
        {"CR LF", QByteArray(divider + ".end\n").replace("\n", "\r\n"), true},
        {"CR only", QByteArray(divider + ".end\n").replace('\n', '\r'), true},
        {"CR only, no break after .end", QByteArray(divider).replace('\n', '\r') + ".END", true},
        {"a closing comment without a break", divider + ".end\n* made by hand", true},
        {"a last card without .end, with its break", "V1 IN 0 5\rR1 IN 0 1k\r", true},
        {"cut inside the last card", "V1 IN 0 5\nR1 IN 0 1", false},
        {"CR only, cut inside the last card", "V1 IN 0 5\rR1 IN 0 1", false},
        {"cut inside a continuation", "V1 IN 0 5\nXU1 IN OUT\n+ VCC op", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = write(c.text);
        Project project;
        QString error;
        EXPECT_EQ(importLtspiceNet(path, &project, &error), c.imports) << error.toStdString();
        if (c.imports) {
            // The shortest texts that import have two cards and the divider has three, so this
            // bound fits every row.
            EXPECT_GE(project.components.size(), 2);
        } else {
            // The message must name truncation, which separates this refusal from the one for a
            // file without components.
            EXPECT_TRUE(error.contains(QStringLiteral("it looks truncated"))) << error.toStdString();
            EXPECT_TRUE(project.components.isEmpty());
        }
    }
    // The divider with CR line ends reads as it does with LF ones.
    const Project lf = read(divider + ".end\n");
    // If a lone CR did not end a line, the whole text would be one comment, since it starts with
    // an asterisk, and no component would be found.
    const Project cr = read(QByteArray(divider + ".end\n").replace('\n', '\r'));
    EXPECT_EQ(namePartition(cr), namePartition(lf));
    EXPECT_EQ(cr.components.size(), 3);
}

// Each card, read, names its kind as the netlist does; a number or a parameter in the place of a
// model is a value, never a name, and leaves the element's name.
TEST_F(SpiceNet, EveryCardNamesItsKindNeverAValue)
{
    // Pairs of cards differ only in what stands in the model's place: "J1 d g s 2N3819" gives its
    // model, "J2 d g s 10" falls back to njf. Names such as 2N3904 begin with a digit and must
    // still not pass for numbers. For a B card the V= or I= of its expression chooses between bv
    // and bi.
    const struct
    {
        const char* card;
        const char* kind;
    } cases[] = {
        {"V1 a 0 12", "voltage"},
        {"V2 a 0 SINE(0 1 1k) Rser=50", "voltage"},
        {"I1 0 a 5", "current"},
        {"R1 a b 10k", "res"},
        {"M1 d g s b NMOS4 L=1u W=10u", "NMOS4"},
        {"M2 d g s PMOS", "PMOS"},
        {"Q1 c b e 0 2N3904", "2N3904"},
        {"Q2 c b e 2N3906 1.5", "2N3906"},
        {"D1 a k 1N4148", "1N4148"},
        {"XU1 in out myamp params: G=2", "myamp"},
        {"XU2 in out vcc LT1001 Aol=1e5", "LT1001"},
        {"E1 o 0 i 0 10", "e"},
        {"G1 o 0 i 0 1m", "g"},
        {"B1 o 0 V=V(i)*2", "bv"},
        {"B2 o 0 I=V(i)/1k", "bi"},
        {"J1 d g s 2N3819", "2N3819"},
        {"J2 d g s 10", "njf"},
        {"S1 a b c d MYSW", "MYSW"},
        {"S2 a b c d 1k", "sw"},
        {"K1 L1 L2 1", "k"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.card);
        const Project project = read(QByteArray(c.card) + "\n.end\n");
        ASSERT_EQ(project.components.size(), 1);
        const Component& part = project.components.first();
        // The kind is worked out from the reference and the value alone, so it depends on how the
        // import split nodes from value. Q2's value begins with the model, and the 1.5 after it is
        // left out of the name.
        EXPECT_EQ(spiceKindName(part.refdes, part.value), QString::fromLatin1(c.kind));
    }
    // With no reference there is no card letter to fall back on, and a number is not a name, so
    // the result is empty.
    EXPECT_EQ(spiceKindName(QString(), QStringLiteral("12")), QString());
}

// Letters are matched in either case. M has a count of 3 because its fourth node is optional, X
// has -1 because its number of nodes varies with the card, and a character that is no card letter
// gets the class ic.
TEST(SpiceCardTable, FirstLetters)
{
    EXPECT_EQ(spiceCardInfo(QLatin1Char('r')).className, QStringLiteral("resistor"));
    EXPECT_EQ(spiceCardInfo(QLatin1Char('M')).nodeCount, 3);
    EXPECT_EQ(spiceCardInfo(QLatin1Char('X')).nodeCount, -1);
    EXPECT_EQ(spiceCardInfo(QLatin1Char('E')).className, QStringLiteral("ic"));
    EXPECT_EQ(spiceCardInfo(QLatin1Char('+')).className, QStringLiteral("ic"));
}

} // namespace
