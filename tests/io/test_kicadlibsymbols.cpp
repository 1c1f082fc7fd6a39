// The embedded symbols of an export: placeholder layout, pin snapping and its counters, part
// fields from the store, and the cutting and naming of each symbol's block.
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "helpers_kicad.h"
#include "io/kicadlibsymbols.h"
#include "symbols/custompartstore.h"
#include "symbols/symbollibrary.h"

namespace {

// Feeds hand-built components and symbols, and some shipped ones, to the functions that write an
// export's embedded symbols, and checks the text they return. That text is parsed back into nodes
// before most checks, so they look at structure and values and not at spacing. The small builders
// here set only what a test needs: pin numbers for an unbound component, pin positions for a
// symbol.
Component unboundWith(const QStringList& numbers)
{
    Component c;
    for (const QString& n : numbers) {
        ComponentPin p;
        p.number = n;
        c.pins.append(p);
    }
    return c;
}

// Pins are numbered from 1 in the order of the points, so a test can match the written pins to its
// input by position.
SymbolDef symbolWithPins(const QList<QPointF>& points)
{
    SymbolDef s;
    s.name = "Odd";
    for (int i = 0; i < points.size(); ++i) {
        SymbolPin p;
        p.number = QString::number(i + 1);
        p.x = points.at(i).x();
        p.y = points.at(i).y();
        s.pins.append(p);
    }
    return s;
}

// The embedded block parsed back.
SNode parseLines(const QStringList& lines)
{
    SNode root;
    QString error;
    // EXPECT is used because gtest's ASSERT macros need a function that returns void. After a
    // failed parse, value(0) below still yields an empty node where an index would be out of
    // range.
    EXPECT_TRUE(SNode::parse(lines.join('\n'), root, &error)) << error.toStdString();
    EXPECT_EQ(root.children.size(), 1);
    return root.children.value(0);
}

} // namespace

TEST(KicadLibSymbols, PlaceholderFitsTheLargestUnboundComponent)
{
    // Pins fill the left side first and then the right, the left taking the odd one: 5 pins give 3
    // and 2. Rows are 2.54 apart, and the top row is at 2.54 for three rows but at 0 for two,
    // which keeps every pin on the grid. Of two components equally large the first gives the
    // numbers, and blank numbers become 1, 2, 3. A component without pins gives a symbol without
    // pins, while no component at all gives two.
    const struct
    {
        QList<QStringList> components; // pin numbers of each unbound component
        QStringList numbers;
        QList<QPointF> positions;
        double halfHeight;
    } cases[] = {
        {{{"1", "2", "3", "4", "5"}},
         {"1", "2", "3", "4", "5"},
         {{-7.62, 2.54}, {-7.62, 0}, {-7.62, -2.54}, {7.62, 2.54}, {7.62, 0}},
         5.08},
        {{{}}, {}, {}, 2.54},
        {{{"A", "B", "C"}, {"x", "y", "z"}}, {"A", "B", "C"}, {{-7.62, 0}, {-7.62, -2.54}, {7.62, 0}}, 2.54},
        {{{"", "", ""}}, {"1", "2", "3"}, {{-7.62, 0}, {-7.62, -2.54}, {7.62, 0}}, 2.54},
        {{}, {"1", "2"}, {{-7.62, 0}, {7.62, 0}}, 2.54},
    };
    for (const auto& c : cases) {
        Project project;
        for (const QStringList& pins : c.components)
            project.components.append(unboundWith(pins));
        const SymbolDef s = makePlaceholderSymbol(&project);
        EXPECT_EQ(s.libId, kUnboundLibId);
        ASSERT_EQ(s.pins.size(), c.numbers.size());
        for (int i = 0; i < s.pins.size(); ++i) {
            EXPECT_EQ(s.pins.at(i).number, c.numbers.at(i));
            EXPECT_DOUBLE_EQ(s.pins.at(i).x, c.positions.at(i).x());
            EXPECT_NEAR(s.pins.at(i).y, c.positions.at(i).y(), 1e-9);
            // The angle follows the side: 0 for pins on the left, 180 for those on the right.
            EXPECT_EQ(s.pins.at(i).angle, s.pins.at(i).x < 0 ? 0 : 180);
        }
        ASSERT_EQ(s.primitives.size(), 1);
        // The first two points of the only primitive hold the body's top and bottom edges, which
        // lie evenly about the origin.
        EXPECT_NEAR(s.primitives.first().points.at(0).y(), c.halfHeight, 1e-9);
        EXPECT_NEAR(s.primitives.first().points.at(1).y(), -c.halfHeight, 1e-9);
    }
}

// Each coordinate goes to the nearest multiple of 1.27: 3.2 / 1.27 is about 2.52, which rounds to
// 3 and gives 3.81; 5.0 / 1.27 is about 3.94, which gives 4 and 5.08.
TEST(KicadLibSymbols, SnapsPinsAndCountsThem)
{
    // 2.5 -> 2.54 and 3.2 -> 3.81 are snapped (0.61 mm is not "moved"), 5.0 -> 5.08 too; a
    // pin already on the grid counts as neither.
    const SymbolDef s = symbolWithPins({{2.5, 0}, {3.2, 0}, {2.54, 1.27}, {0, 5.0}});
    KicadExportCounters counters;
    const QStringList lines = embeddedSymbolLines(s, "Lib:Odd", nullptr, QString(), &counters);
    EXPECT_EQ(counters.snappedPins, 3);
    EXPECT_EQ(counters.movedPins, 0);
    const SNode block = parseLines(lines);
    QList<double> xs;
    for (const SNode* sub : block.findAll("symbol"))
        for (const SNode* pin : sub->findAll("pin"))
            xs.append(atomNumber(pin->find("at")->child(1)));
    ASSERT_EQ(xs.size(), 4);
    EXPECT_DOUBLE_EQ(xs.at(0), 2.54);
    EXPECT_DOUBLE_EQ(xs.at(1), 3.81);

    // Cleared so that the next count belongs to one call alone. There 1.0 goes to 1.27, a shift of
    // 0.27, which is snapped but not moved.
    counters = {};
    embeddedSymbolLines(symbolWithPins({{1.0, 0}}), "Lib:Odd", nullptr, QString(), &counters);
    EXPECT_EQ(counters.snappedPins, 1);
    EXPECT_EQ(counters.movedPins, 0);
}

TEST(KicadLibSymbols, BlockIsNamedByLibIdAndSurvivesHostileTexts)
{
    SymbolLibrary library;
    ASSERT_TRUE(loadShippedLibrary(library));
    const SymbolDef* r = library.find("Device:R");
    ASSERT_NE(r, nullptr);
    SymbolDef copy = *r;
    copy.name = "SomethingElse"; // sub-symbols must still carry the lib id's name
    // Each part of this text could break a careless writer: the parentheses and the quote would
    // end the node or the string early, the backslash needs escaping, and %1 and %2 would be
    // filled in if the text went through a later QString::arg.
    setSymbolProperty(copy, "Description", "closes ) early \" and (opens\\ %1 %2");

    const SNode block = parseLines(embeddedSymbolLines(copy, "Device:R", nullptr));
    EXPECT_EQ(block.child(1)->text, QStringLiteral("Device:R"));
    for (const SNode* sub : block.findAll("symbol"))
        EXPECT_TRUE(sub->child(1)->text.startsWith("R_")) << sub->child(1)->text.toStdString();
    bool found = false;
    for (const SNode* prop : block.findAll("property")) {
        if (prop->child(1)->text == QLatin1String("Description")) {
            EXPECT_EQ(prop->child(2)->text, QStringLiteral("closes ) early \" and (opens\\ %1 %2"));
            found = true;
        }
    }
    EXPECT_TRUE(found);

    // The first "(symbol " stands inside a quoted string and must not start the cut, and the
    // parentheses in "a)" and ")(" must not be counted. The block ends where its own parenthesis
    // closes, before the tail. A block that never closes, or no block at all, gives an empty
    // string.
    EXPECT_EQ(cutSymbolBlock("(x \"(symbol \" (symbol \"a)\" (y \")(\")) tail)"),
              QStringLiteral("(symbol \"a)\" (y \")(\"))"));
    EXPECT_TRUE(cutSymbolBlock("(symbol \"open").isEmpty());
    EXPECT_TRUE(cutSymbolBlock("(nothing here)").isEmpty());
}

TEST(KicadLibSymbols, PartStoreFieldsAndSectionContents)
{
    QTemporaryDir dir;
    CustomPartStore store;
    store.setDirectory(dir.path());
    CustomPart part;
    part.mpn = "LM358DR";
    // KiCad writes "~" for an empty field, so the website, stripped of its surrounding spaces, is
    // expected as the datasheet.
    part.datasheet = "~";
    part.website = "  https://ti.example/lm358  ";
    part.footprint = "Package_SO:SOIC-8";
    part.value = "LM358";
    store.put(part);

    SymbolLibrary library;
    ASSERT_TRUE(loadShippedLibrary(library));
    // The drawing is borrowed from a shipped symbol under the part's own id, so the fields checked
    // below must come from the store entry for that id.
    library.insert("kelvora:LM358DR", *library.find("Device:Opamp"));

    const SNode block = parseLines(embeddedSymbolLines(*library.find("kelvora:LM358DR"), "kelvora:LM358DR", &store));
    QMap<QString, QString> props;
    for (const SNode* prop : block.findAll("property"))
        props.insert(prop->child(1)->text, prop->child(2)->text);
    EXPECT_EQ(props.value("Datasheet"), QStringLiteral("https://ti.example/lm358"));
    EXPECT_EQ(props.value("Footprint"), QStringLiteral("Package_SO:SOIC-8"));
    EXPECT_EQ(props.value("Value"), QStringLiteral("LM358"));

    // Used ids are embedded once each; unknown ones are left out; the placeholder comes last.
    Project project;
    const QString text =
        libSymbolsSection({"Device:R", "Device:Nope", "kelvora:LM358DR"}, &library, true, &project, nullptr);
    SNode root;
    QString error;
    ASSERT_TRUE(SNode::parse(text, root, &error)) << error.toStdString();
    QStringList names;
    for (const SNode* s : root.child(0)->findAll("symbol"))
        names.append(s->child(1)->text);
    EXPECT_EQ(names, QStringList({"Device:R", "kelvora:LM358DR", "Kelvora:Unbound"}));

    // With no ids to look up, the library may be null.
    const QString onlyPlaceholder = libSymbolsSection({}, nullptr, true, &project, nullptr);
    ASSERT_TRUE(SNode::parse(onlyPlaceholder, root, &error));
    // root still held the three symbols of the earlier section, so a count of one also shows that
    // parsing replaced them.
    ASSERT_EQ(root.child(0)->findAll("symbol").size(), 1);
    EXPECT_EQ(root.child(0)->findAll("symbol").first()->child(1)->text, kUnboundLibId);
}
