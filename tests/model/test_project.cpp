/*
 * Checks the project model's working set against its list of sheets. A filled Project has its
 * working set copied into a first sheet, edited, written back with storeActiveSheet and replaced
 * with loadSheet, while values that belong to the whole project must stay put. The tests rely on
 * whole-object comparison with earlier copies to show that a call changed nothing. Name lookup,
 * pin totals, defaults and the text form of TextAnchor are checked beside this.
 */
#include <gtest/gtest.h>

#include <QImage>

#include "model/project.h"

namespace {

Component makeComponent(const QString& ref, int pinCount)
{
    Component c;
    c.refdes = ref;
    c.cls = QStringLiteral("resistor");
    for (int i = 0; i < pinCount; ++i) {
        ComponentPin p;
        p.number = QString::number(i + 1);
        c.pins.append(p);
    }
    return c;
}

// The segment and the pin are the same whatever the name, so nets built here differ by name alone.
// An empty name is allowed and is used by the lookup test.
Net makeNet(const QString& name)
{
    Net n;
    n.name = name;
    n.segments = {{QPointF(0, 0), QPointF(12.7, 0)}};
    n.pins = {{QStringLiteral("R1"), QStringLiteral("1")}};
    return n;
}

// A project whose working set holds recognisable content, plus project-wide values.
Project makeFilledProject(const QString& tag)
{
    Project p;
    // A QImage built from a size has uninitialised pixels, so the fill is needed before images can
    // be compared by content.
    p.image = QImage(4, 3, QImage::Format_RGB32);
    p.image.fill(Qt::red);
    p.imagePath = QStringLiteral("/img/%1.png").arg(tag);
    p.components = {makeComponent(tag + QStringLiteral("1"), 2)};
    p.nets = {makeNet(tag + QStringLiteral("_NET"))};
    BomMeta meta;
    meta.mpn = tag + QStringLiteral("-MPN");
    p.bomMeta.insert(tag, meta);
    TextAnnotation t;
    t.text = tag;
    p.textAnnotations = {t};
    // The values from here on belong to the project and not to a sheet. The ones with a tested
    // default differ from it (7 against 1, A3 against A4, true against false), so a reset or an
    // unwanted change shows up.
    p.netlistPath = QStringLiteral("/work/a.json");
    p.bomCsvPath = QStringLiteral("/work/a.bom.csv");
    p.nextAnonNetId = 7;
    p.pageSize = QStringLiteral("A3");
    p.dirty = true;
    return p;
}

// Uses EXPECT and not ASSERT, so one run reports each field that differs. The sheet's name is not
// compared, because the working set has no counterpart here.
void expectWorkingSetEquals(const Project& p, const SheetEntry& s)
{
    EXPECT_EQ(p.image, s.image);
    EXPECT_EQ(p.imagePath, s.imagePath);
    EXPECT_EQ(p.components, s.components);
    EXPECT_EQ(p.nets, s.nets);
    EXPECT_EQ(p.bomMeta, s.bomMeta);
    EXPECT_EQ(p.textAnnotations, s.textAnnotations);
}

} // namespace

TEST(ProjectModel, NewRecordsHaveTheirDefaults)
{
    const Project p;
    EXPECT_TRUE(p.image.isNull());
    EXPECT_FALSE(p.dirty);
    EXPECT_EQ(p.currentSheet, 0);
    EXPECT_EQ(p.nextAnonNetId, 1);
    EXPECT_EQ(p.pageSize, QStringLiteral("A4"));
    EXPECT_EQ(p.partStore, nullptr);

    const Component c;
    EXPECT_EQ(c.detIndex, -1);
    EXPECT_EQ(c.unit, 1);
    EXPECT_EQ(c.bodyStyle, 1);
    EXPECT_TRUE(c.rawBbox.isNull());
    EXPECT_EQ(c.refdesAnchor, TextAnchor::Top);
    EXPECT_EQ(c.valueAnchor, TextAnchor::Top);
    EXPECT_EQ(c.labelSide, TextAnchor::Top);
    EXPECT_DOUBLE_EQ(c.labelDistanceMm, 1.0);
    EXPECT_TRUE(c.showRefdes);
    EXPECT_TRUE(c.showValue);
    // The Set flags start false although showRefdes and showValue already start true, so a default
    // value does not count as one that was set.
    EXPECT_FALSE(c.showRefdesSet);
    EXPECT_FALSE(c.showValueSet);
    EXPECT_FALSE(c.labelLayoutSet);

    EXPECT_EQ(ComponentPin().edge, PinEdge::None);
    EXPECT_DOUBLE_EQ(TextAnnotation().sizeMm, 2.54);
    EXPECT_EQ(PriceSnapshot().stock, -1);
    EXPECT_EQ(PriceBreak().quantity, 1);
}

TEST(ProjectModel, ClearResetsEverythingButThePartStore)
{
    Project p = makeFilledProject(QStringLiteral("A"));
    p.ensureFirstSheet(QStringLiteral("Sheet1"));
    // A second sheet with index 1 current makes both the list and the index differ from a new
    // project, so clear() has to reset both.
    p.sheets.append(SheetEntry());
    p.currentSheet = 1;
    auto* store = reinterpret_cast<CustomPartStore*>(&p); // any non-null address; never dereferenced
    p.partStore = store;

    p.clear();

    // Comparing with a fresh project covers fields that are not listed here. Only the store
    // pointer has to be put back first, since clear() keeps it.
    Project expected;
    expected.partStore = store;
    EXPECT_EQ(p, expected);
    EXPECT_EQ(p.pageSize, QStringLiteral("A4"));
    EXPECT_EQ(p.partStore, store);
}

TEST(ProjectModel, IndexOfNetMatchesExactNameAndFirstDuplicate)
{
    Project p;
    // Positions are GND 0, VCC 1, GND 2 and the unnamed net 3, so a search from the end would
    // answer 2 for GND and fail.
    p.nets = {makeNet(QStringLiteral("GND")), makeNet(QStringLiteral("VCC")), makeNet(QStringLiteral("GND")),
              makeNet(QString())};
    const struct
    {
        QString name;
        int expected;
    } cases[] = {
        {QStringLiteral("GND"), 0},                                // lower index of two duplicates
        {QStringLiteral("VCC"), 1},   {QStringLiteral("gnd"), -1}, // case-sensitive
        {QStringLiteral(" GND"), -1},                              // no trimming
        {QStringLiteral("N$1"), -1},  {QString(), 3},              // an unnamed net is still found by its (empty) name
    };
    for (const auto& c : cases)
        EXPECT_EQ(p.indexOfNet(c.name), c.expected) << c.name.toStdString();
    EXPECT_EQ(Project().indexOfNet(QStringLiteral("GND")), -1);
}

TEST(ProjectModel, PinCountSumsAllComponents)
{
    Project p;
    EXPECT_EQ(p.pinCount(), 0);
    // 2 + 8 + 0 = 10; a component without pins adds nothing.
    p.components = {makeComponent("R1", 2), makeComponent("U1", 8), makeComponent("TP1", 0)};
    EXPECT_EQ(p.pinCount(), 10);
}

TEST(ProjectSheets, EnsureFirstSheetCopiesWorkingSetOnlyOnce)
{
    Project p = makeFilledProject(QStringLiteral("A"));
    p.currentSheet = 5; // stale value that the first sheet must correct
    p.ensureFirstSheet(QStringLiteral("Sheet1"));
    // Has to be an ASSERT, because the next lines index sheets[0], which must exist.
    ASSERT_EQ(p.sheets.size(), 1);
    EXPECT_EQ(p.sheets[0].name, QStringLiteral("Sheet1"));
    expectWorkingSetEquals(p, p.sheets[0]);
    EXPECT_EQ(p.currentSheet, 0);
    EXPECT_TRUE(p.dirty); // left as it was

    // With a sheet present nothing changes, not even the name.
    p.components.clear();
    // The working set has just lost its component, so a second copy would leave the stored sheet
    // with 0 components instead of 1.
    p.ensureFirstSheet(QStringLiteral("Other"));
    ASSERT_EQ(p.sheets.size(), 1);
    EXPECT_EQ(p.sheets[0].name, QStringLiteral("Sheet1"));
    EXPECT_EQ(p.sheets[0].components.size(), 1);
}

TEST(ProjectSheets, StoreAndLoadIgnoreInvalidIndices)
{
    Project noSheets = makeFilledProject(QStringLiteral("A"));
    const Project before = noSheets;
    // With no sheets even index 0 is out of range, so both calls must leave the project as it was.
    noSheets.storeActiveSheet();
    noSheets.loadSheet(0);
    EXPECT_EQ(noSheets, before);

    Project p = makeFilledProject(QStringLiteral("A"));
    p.ensureFirstSheet(QStringLiteral("Sheet1"));
    // Makes the working set differ from the stored sheet. Otherwise a load or store that wrongly
    // used sheet 0 would change nothing and go unnoticed.
    p.components.clear();
    // There is one sheet, so 1 is the first index past the end; -1 and 100 cover the other side
    // and a distant value.
    for (int bad : {-1, 1, 100}) {
        const Project snapshot = p;
        p.loadSheet(bad);
        EXPECT_EQ(p, snapshot) << bad;
        p.currentSheet = bad;
        // Taken after currentSheet is changed, since the index is part of the comparison and
        // storeActiveSheet must not correct it.
        const Project withBadCurrent = p;
        p.storeActiveSheet();
        EXPECT_EQ(p, withBadCurrent) << bad;
        p.currentSheet = 0;
    }
}

TEST(ProjectSheets, SwitchingSheetsKeepsEachSheetAndTheProjectWideValues)
{
    Project p = makeFilledProject(QStringLiteral("A"));
    p.ensureFirstSheet(QStringLiteral("First"));
    // Serves only as a source of fields for the second sheet. Its image is deliberately not
    // copied, which leaves that sheet with a null image for the check after the switch.
    const Project second = makeFilledProject(QStringLiteral("B"));
    SheetEntry entryB;
    entryB.name = QStringLiteral("Second");
    entryB.imagePath = second.imagePath;
    entryB.components = second.components;
    entryB.nets = second.nets;
    entryB.bomMeta = second.bomMeta;
    entryB.textAnnotations = second.textAnnotations;
    p.sheets.append(entryB);

    // Edit sheet A, store it, switch to B.
    p.components.append(makeComponent(QStringLiteral("C9"), 2));
    // ensureFirstSheet made sheet 0 current, so the edit goes there: 1 component plus C9 gives 2,
    // and the sheet's name survives.
    p.storeActiveSheet();
    EXPECT_EQ(p.sheets[0].name, QStringLiteral("First"));
    EXPECT_EQ(p.sheets[0].components.size(), 2);

    // Changed after the store and before the load, so a loadSheet that restored older values would
    // bring back true and 7.
    p.dirty = false;
    p.nextAnonNetId = 42;
    p.loadSheet(1);
    EXPECT_EQ(p.currentSheet, 1);
    expectWorkingSetEquals(p, p.sheets[1]);
    EXPECT_TRUE(p.image.isNull()); // B has no backdrop; A's must not leak through
    // Project-wide values do not travel with sheets.
    EXPECT_FALSE(p.dirty);
    EXPECT_EQ(p.nextAnonNetId, 42);
    EXPECT_EQ(p.pageSize, QStringLiteral("A3"));
    EXPECT_EQ(p.netlistPath, QStringLiteral("/work/a.json"));
    EXPECT_EQ(p.bomCsvPath, QStringLiteral("/work/a.bom.csv"));

    // Editing B does not reach the stored entry until stored; A comes back as stored.
    p.nets.clear();
    EXPECT_EQ(p.sheets[1].nets.size(), 1);
    // loadSheet does not store the sheet being left. The cleared nets of B are dropped and its
    // entry still holds 1 net, so a caller that wants to keep edits must call storeActiveSheet
    // first.
    p.loadSheet(0);
    EXPECT_EQ(p.components.size(), 2);
    EXPECT_EQ(p.components[1].refdes, QStringLiteral("C9"));
    EXPECT_FALSE(p.image.isNull());
    EXPECT_EQ(p.sheets[1].nets.size(), 1);
}

TEST(TextAnchorNames, RoundTripAndFallbacks)
{
    // In rows with a known name the fallback differs from the expected side, so a hit cannot be
    // confused with a fallback. Blanks and case are ignored; unknown or empty text returns the
    // fallback.
    const struct
    {
        QString text;
        TextAnchor fallback;
        TextAnchor expected;
    } cases[] = {
        {QStringLiteral("left"), TextAnchor::Top, TextAnchor::Left},
        {QStringLiteral(" RIGHT "), TextAnchor::Top, TextAnchor::Right},
        {QStringLiteral("Bottom"), TextAnchor::Top, TextAnchor::Bottom},
        {QStringLiteral("free"), TextAnchor::Top, TextAnchor::Free},
        {QStringLiteral("top"), TextAnchor::Left, TextAnchor::Top},
        {QStringLiteral("middle"), TextAnchor::Bottom, TextAnchor::Bottom},
        {QString(), TextAnchor::Free, TextAnchor::Free},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseLabelSide(c.text, c.fallback), c.expected) << c.text.toStdString();

    for (TextAnchor a : {TextAnchor::Left, TextAnchor::Right, TextAnchor::Top, TextAnchor::Bottom, TextAnchor::Free})
        EXPECT_EQ(parseLabelSide(labelSideName(a), TextAnchor::Top), a);
    // 17 matches none of the five anchors, and the name then falls back to "top".
    EXPECT_EQ(labelSideName(static_cast<TextAnchor>(17)), QStringLiteral("top"));
    EXPECT_EQ(QMetaType::fromType<TextAnchor>().name(), QByteArrayLiteral("TextAnchor"));
}
