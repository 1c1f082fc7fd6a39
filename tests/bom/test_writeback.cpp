/*
 * Takes an import set through staging and back: StagedBom turns components into rows, a test edits
 * the rows, and applyStagedRows writes them into a Project whose components, nets and bomMeta are
 * then checked. Tests on the fixture's set write into a copy of it, so the loaded state stays
 * available for comparison. Rows and BOM entries meet through group keys of the form class|value,
 * such as resistor|10k. The last two tests stage projects of their own, which need repeated
 * references or differing part data from the start.
 */
#include "bom/stagingfile.h"
#include "helpers_bom.h"
#include "model/partkeys.h"
#include "model/project.h"
#include "session/importsetwriteback.h"
#include "session/stagedbom.h"
#include "symbols/custompartstore.h"
#include "symbols/partbinding.h"

namespace {

// Each pin is a pair of reference and pin number, so {"R1", "1"} is pin 1 of R1. Nets know
// components by reference text only, which is why deletions and renames have to be carried into
// them.
Net net(const QString& name, const QList<QPair<QString, QString>>& pins)
{
    Net n;
    n.name = name;
    n.pins = pins;
    return n;
}

// Keeps list order and duplicates, so comparing two results also checks that components stayed in
// place.
QStringList refsOf(const Project& set)
{
    QStringList out;
    for (const Component& c : set.components)
        out.append(c.refdes);
    return out;
}

// Returns the first match or null. The pointer leads into the project's own list, so it holds only
// while that list is unchanged. With a repeated reference the later parts are out of its reach,
// and such tests go by position instead.
const Component* find(const Project& set, const QString& refdes)
{
    for (const Component& c : set.components) {
        if (c.refdes == refdes)
            return &c;
    }
    return nullptr;
}

// An import set of two merged resistors, a lone resistor, a ground and an IC, with nets.
class WriteBackTest : public BomTest
{
protected:
    void SetUp() override
    {
        BomTest::SetUp();
        // R1 and R2 agree in class and value and become one row, as do the two grounds; R3, R7 and
        // U1 stay single, which makes five rows.
        set.components = {component("resistor", "R1", "10k"), component("resistor", "R2", "10k"),
                          component("resistor", "R3", "1k"),  component("resistor", "R7", "2k"),
                          component("gnd", "#PWR1", "GND"),   component("gnd", "#PWR2", "GND"),
                          component("ic", "U1", "LM358")};
        set.nets = {net("N1", {{"R1", "1"}, {"R3", "2"}, {"R7", "1"}}), net("GND", {{"#PWR1", "1"}, {"R2", "2"}})};
        staging.loadRows(&set);
        // A separate list, so editing it leaves both the staging and the set as loaded.
        rows = staging.rows();
    }

    // A merged row goes by its first designator: R1 finds the row of R1 and R2, while R2 gives -1.
    // That is no valid index, so look up only references that head a row.
    int rowOf(const QString& reference) const
    {
        for (int i = 0; i < rows.size(); ++i) {
            if (rows.at(i).reference == reference)
                return i;
        }
        return -1;
    }

    Project set;
    // Declared before staging, which is constructed with its address and must be destroyed first.
    SymbolLibrary library = libraryOf({"Device:R", "Device:GND"});
    StagedBom staging{&library};
    QList<StagedBomRow> rows; // the staged rows, edited by the tests
};

TEST_F(WriteBackTest, UnchangedRowsKeepEveryComponentAndRecordTheirLibraries)
{
    Project result = set;
    applyStagedRows(rows, result);
    EXPECT_EQ(refsOf(result), refsOf(set));
    EXPECT_EQ(result.nets, set.nets);
    EXPECT_EQ(result.bomMeta.value(QStringLiteral("resistor|10k")).storageLibrary, QStringLiteral("Device"));
    // The ground is recorded under power_local even though the library's only ground symbol is
    // Device:GND.
    EXPECT_EQ(result.bomMeta.value(QStringLiteral("gnd|GND")).storageLibrary, QStringLiteral("power_local"));
    EXPECT_EQ(find(result, QStringLiteral("R1"))->symbolRef, QStringLiteral("Device:R"));
    EXPECT_TRUE(find(result, QStringLiteral("U1"))->symbolRef.isEmpty()); // fetched symbol: left alone
}

TEST_F(WriteBackTest, DeletedRowsDropTheirComponentsAndPins)
{
    rows.removeAt(rowOf(QStringLiteral("R3")));
    // The lookup is repeated because the first removal shifts later rows. This one row stands for
    // both grounds, so #PWR2 goes as well.
    rows.removeAt(rowOf(QStringLiteral("#PWR1")));
    Project result = set;
    applyStagedRows(rows, result);
    EXPECT_EQ(refsOf(result), (QStringList{"R1", "R2", "R7", "U1"}));
    EXPECT_EQ(result.nets.at(0).pins, (QList<QPair<QString, QString>>{{"R1", "1"}, {"R7", "1"}}));
    EXPECT_EQ(result.nets.at(1).pins, (QList<QPair<QString, QString>>{{"R2", "2"}}));

    // With no rows left every component goes, but the nets stay in the list without pins.
    applyStagedRows({}, result);
    EXPECT_TRUE(result.components.isEmpty());
    EXPECT_TRUE(result.nets.at(0).pins.isEmpty());
}

TEST_F(WriteBackTest, MergedRowEditsReachEveryDesignator)
{
    StagedBomRow& merged = rows[rowOf(QStringLiteral("R1"))];
    ASSERT_EQ(merged.designators, (QStringList{"R1", "R2"}));
    // The first bar ends the value. What follows is the voltage text, where further bars and the
    // spaces around them shrink to one space: "25V | X7R" becomes "25V X7R".
    merged.value = QStringLiteral(" 4k7|25V | X7R ");
    merged.mpn = QStringLiteral("RC0603-4K7");
    Project result = set;
    applyStagedRows(rows, result);
    for (const char* ref : {"R1", "R2"}) {
        const Component* c = find(result, QString::fromUtf8(ref));
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->value, QStringLiteral("4k7"));
        EXPECT_EQ(c->voltage, QStringLiteral("25V X7R"));
        EXPECT_EQ(c->ownMpn, QStringLiteral("RC0603-4K7"));
        EXPECT_FALSE(c->valueNull);
    }
    // The entry stays under the key the row got at loading, although both resistors now read 4k7.
    EXPECT_EQ(result.bomMeta.value(QStringLiteral("resistor|10k")).mpn, QStringLiteral("RC0603-4K7"));
}

TEST_F(WriteBackTest, RenamesFollowIntoNetsButNotOnPowerRows)
{
    // The padding must be trimmed, or the nets and the component would carry a reference with
    // spaces.
    rows[rowOf(QStringLiteral("R7"))].reference = QStringLiteral(" R70 ");
    const int power = rowOf(QStringLiteral("#PWR1"));
    ASSERT_GE(power, 0);
    // A power row's new reference is ignored, so both grounds keep their names, while its new
    // value reaches both.
    rows[power].reference = QStringLiteral("#PWR9");
    rows[power].value = QStringLiteral("AGND");
    Project result = set;
    applyStagedRows(rows, result);
    EXPECT_EQ(refsOf(result), (QStringList{"R1", "R2", "R3", "R70", "#PWR1", "#PWR2", "U1"}));
    // R7 was the third pin of N1; only the reference changes, not its place or pin number.
    EXPECT_EQ(result.nets.at(0).pins.at(2), (QPair<QString, QString>("R70", "1")));
    EXPECT_EQ(find(result, QStringLiteral("#PWR1"))->value, QStringLiteral("AGND"));
    EXPECT_EQ(find(result, QStringLiteral("#PWR2"))->value, QStringLiteral("AGND"));
}

TEST_F(WriteBackTest, UserAddedRows)
{
    StagedBomRow blank = newBlankStagedRow();
    StagedBomRow diode = newBlankStagedRow();
    diode.reference = QStringLiteral(" D9 ");
    diode.value = QStringLiteral("1N4148|75V");
    // The class part before the first bar is empty, since the row names no class; the rest is the
    // value as typed, voltage included.
    diode.groupKey = QStringLiteral("|1N4148|75V");
    // Needed for symbolLibId to count: the chip row leaves this flag as it came and ends up with
    // an empty symbolRef.
    diode.useFetchedSymbol = false;
    diode.symbolLibId = QStringLiteral("Device:D");
    diode.mpn = QStringLiteral("1N4148W");
    StagedBomRow chip = newBlankStagedRow();
    chip.reference = QStringLiteral("X3");
    chip.mpn = QStringLiteral("NE555");
    rows = {blank, diode, chip};

    Project result = set;
    applyStagedRows(rows, result);
    ASSERT_EQ(refsOf(result), (QStringList{"D9", "X3"})); // imported rows were all deleted
    const Component& d = result.components.at(0);
    EXPECT_EQ(d.cls, QStringLiteral("diode-uni")); // from the reference prefix
    EXPECT_EQ(d.value, QStringLiteral("1N4148"));
    EXPECT_EQ(d.voltage, QStringLiteral("75V"));
    EXPECT_EQ(d.symbolRef, QStringLiteral("Device:D"));
    EXPECT_EQ(d.ownMpn, QStringLiteral("1N4148W"));
    EXPECT_TRUE(d.userAdded);
    EXPECT_TRUE(d.showRefdes);
    const Component& x = result.components.at(1);
    EXPECT_EQ(x.cls, QStringLiteral("ic")); // no class from "X"
    EXPECT_TRUE(x.valueNull);
    EXPECT_TRUE(x.symbolRef.isEmpty()); // the fetched symbol
    // With neither class nor value, the chip's key is just the separator.
    EXPECT_EQ(result.bomMeta.value(QStringLiteral("|")).mpn, QStringLiteral("NE555"));

    // An entirely blank row makes neither a component nor a BOM entry.
    Project blankOnly;
    applyStagedRows({blank}, blankOnly);
    EXPECT_TRUE(blankOnly.components.isEmpty());
    EXPECT_TRUE(blankOnly.bomMeta.isEmpty());
}

// A row reaches the components that carry its class and value when it comes, those an earlier
// row gave them included, and not those an earlier row took them from.
TEST_F(WriteBackTest, LaterRowsMatchComponentsAsEarlierRowsLeftThem)
{
    rows[rowOf(QStringLiteral("R3"))].value = QStringLiteral("2k"); // now a resistor of R7's value
    // Builds a complete resistor row; groupKey repeats the class and value so that it matches the
    // keys of loaded rows.
    const auto userRow = [](const char* reference, const char* value, const char* mpn) {
        StagedBomRow row = newBlankStagedRow();
        row.reference = QString::fromLatin1(reference);
        row.cls = QStringLiteral("resistor");
        row.value = QString::fromLatin1(value);
        row.groupKey = QStringLiteral("resistor|") + row.value;
        row.mpn = QString::fromLatin1(mpn);
        return row;
    };
    // Both rows come after R3's edit. R20 finds R3 and R7 at 2k and gives both its MPN. R21 asks
    // for 1k, which R3 no longer has, so ONE-K must stay with R21 alone.
    rows.append(userRow("R20", "2k", "TWO-K"));
    rows.append(userRow("R21", "1k", "ONE-K"));
    Project result = set;
    applyStagedRows(rows, result);
    for (const char* ref : {"R3", "R7", "R20"}) {
        const Component* c = find(result, QString::fromLatin1(ref));
        ASSERT_NE(c, nullptr) << ref;
        EXPECT_EQ(c->value, QStringLiteral("2k")) << ref;
        EXPECT_EQ(c->ownMpn, QStringLiteral("TWO-K")) << ref;
    }
    ASSERT_NE(find(result, QStringLiteral("R21")), nullptr);
    EXPECT_EQ(find(result, QStringLiteral("R21"))->ownMpn, QStringLiteral("ONE-K"));
    EXPECT_TRUE(find(result, QStringLiteral("R1"))->ownMpn.isEmpty());
}

TEST_F(WriteBackTest, PowerComponentsSurviveOnlyThroughTheirGroupKey)
{
    Project withStray = set;
    // Added after staging was loaded, so no row has the key gnd|AGND and the component is dropped.
    // #PWR2 heads no row either, but it shares gnd|GND with #PWR1 and stays.
    withStray.components.append(component("gnd", "#PWR5", "AGND"));
    Project result = withStray;
    applyStagedRows(rows, result);
    EXPECT_EQ(find(result, QStringLiteral("#PWR5")), nullptr);
    EXPECT_NE(find(result, QStringLiteral("#PWR2")), nullptr);
}

// A BOM that lists one reference twice with different values keeps both parts apart: each row
// reaches only the component it was made from.
TEST_F(WriteBackTest, DuplicateReferencesKeepTheirOwnRows)
{
    Project dup;
    dup.components = {component("resistor", "R1", "10k"), component("resistor", "R1", "4k7"),
                      component("capacitor", "C1", "1u"), component("capacitor", "C1", "1u")};
    StagedBom staged(&library);
    staged.loadRows(&dup);
    // Hides the fixture's rows, which belong to another set.
    QList<StagedBomRow> rows = staged.rows();
    ASSERT_EQ(rows.size(), 3); // the two equal capacitors merge
    // Each resistor row gets a different edit, so matching by reference alone would show up as TEN
    // or 4k75 on the wrong R1.
    for (StagedBomRow& row : rows) {
        if (row.value == QLatin1String("10k"))
            row.mpn = QStringLiteral("TEN");
        if (row.value == QLatin1String("4k7"))
            row.value = QStringLiteral("4k75");
    }
    applyStagedRows(rows, dup);
    ASSERT_EQ(dup.components.size(), 4);
    EXPECT_EQ(dup.components.at(0).value, QStringLiteral("10k"));
    EXPECT_EQ(dup.components.at(0).ownMpn, QStringLiteral("TEN"));
    EXPECT_EQ(dup.components.at(1).value, QStringLiteral("4k75"));
    EXPECT_TRUE(dup.components.at(1).ownMpn.isEmpty());
    // Index 3 is the second C1: equal parts share a row, yet both components survive.
    EXPECT_EQ(dup.components.at(3).value, QStringLiteral("1u"));
}

// Rows that share a class and value (or nothing but an empty value) but bring other part data
// keep it from the reader through staging to the keys the sheet looks parts up by.
TEST_F(WriteBackTest, DistinctRowsKeepTheirOwnPartData)
{
    Project bom;
    const auto add = [&bom](const char* cls, const char* ref, const char* value, const char* footprint,
                            const char* mpn) {
        Component c = component(cls, ref, value);
        // Read before the append, so it is the position the component is about to take: 0 for C1,
        // 1 for C2.
        c.detIndex = int(bom.components.size());
        c.ownMpn = QString::fromLatin1(mpn);
        BomMeta meta;
        meta.footprint = QString::fromLatin1(footprint);
        meta.mpn = c.ownMpn;
        bom.components.append(c);
        setImportEntry(bom, c, meta);
    };
    // The capacitors share class and value but differ in footprint and MPN; H1 and TP1 have empty
    // values and differ only in footprint. Merging by class and value alone would leave two rows
    // instead of four.
    add("capacitor", "C1", "10u", "C_0805", "GRM21");
    add("capacitor", "C2", "10u", "C_1206", "GRM31");
    add("ic", "H1", "", "MountingHole_3.2mm", "");
    add("ic", "TP1", "", "TestPoint_Pad", "");
    StagedBom staged(&library);
    staged.loadRows(&bom);
    QList<StagedBomRow> rows = staged.rows();
    EXPECT_EQ(rows.size(), 4) << "no two rows merge";
    for (StagedBomRow& row : rows) {
        row.symbolLibId = row.cls == QLatin1String("ic") ? QStringLiteral("Other:IC") : QStringLiteral("Device:C");
        row.useFetchedSymbol = false;
    }
    applyStagedRows(rows, bom);
    // Works on the entries the write-back has just left, so it has to follow applyStagedRows and
    // come before the binding.
    copyGroupEntriesToComponentKeys(bom);

    // As the landing then binds them: parts without an MPN of their own get per-instance keys.
    bindComponentsToCustomParts(bom.components, CustomPartStore(), bom.bomMeta);
    QStringList landed;
    // Looks each footprint up by the key the component has after binding. A lost entry would give
    // an empty footprint after the colon, and a shared one the same footprint twice.
    for (const Component& c : bom.components)
        landed << c.refdes + QLatin1Char(':') + bom.bomMeta.value(componentBomKey(c)).footprint;
    EXPECT_EQ(landed, (QStringList{"C1:C_0805", "C2:C_1206", "H1:MountingHole_3.2mm", "TP1:TestPoint_Pad"}));
    // Once the parts are bound, no entry may remain under a key that served only the import rows.
    for (auto it = bom.bomMeta.cbegin(); it != bom.bomMeta.cend(); ++it)
        EXPECT_FALSE(isImportRowKey(it.key())) << it.key().toStdString();
}

} // namespace
