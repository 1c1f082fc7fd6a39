/*
 * Checks how an import set becomes the staged rows of a bill of materials, and how those rows
 * change until the import may go ahead. loadRows() replaces the rows with ones built from a
 * project's components and its entries per class and value, choosing a symbol and a storage
 * library for each. Later changes go through the staging object's methods, which keep its count of
 * unresolved rows in step. regroupRows() merges like rows again after edits. Several tests are
 * tables of cases that build a fresh project and staging object for each entry.
 */
#include <QSettings>

#include <algorithm>

#include "helpers_bom.h"
#include "model/classtosymbol.h"
#include "model/partkeys.h"
#include "model/project.h"
#include "session/stagedbom.h"

namespace {

class StagedBomTest : public BomTest
{ };

// Comparing the references as one list checks order and row count together.
QStringList references(const QList<StagedBomRow>& rows)
{
    QStringList out;
    for (const StagedBomRow& row : rows)
        out.append(row.reference);
    return out;
}

TEST_F(StagedBomTest, EmptyAndNullImportSets)
{
    // No symbol library is given, so the blank row has nothing to find a symbol in and stays on
    // the fetched one.
    StagedBom staging;
    Project empty;
    staging.loadRows(&empty);
    ASSERT_EQ(staging.rows().size(), 1);
    // The reference points at a row that the next loadRows() replaces, so it must not be read
    // after that call.
    const StagedBomRow& blank = staging.rows().first();
    EXPECT_TRUE(blank.userAdded);
    EXPECT_TRUE(blank.useFetchedSymbol);
    EXPECT_EQ(blank.library, QStringLiteral("kelvora"));
    // A group key is the class, a bar and the value; with both empty just the bar is left.
    EXPECT_EQ(blank.groupKey, QStringLiteral("|"));
    EXPECT_EQ(blank, newBlankStagedRow());

    staging.loadRows(nullptr);
    EXPECT_TRUE(staging.rows().isEmpty());
    EXPECT_FALSE(staging.allRowsOk()); // no rows keep Import disabled
}

TEST_F(StagedBomTest, LikeComponentsMergeAndPowerRowsCollapse)
{
    const SymbolLibrary library = libraryOf({"Device:R", "Device:GND", "Device:Vpwr"});
    Project set;
    // Seven components become four rows: the two grounds collapse into one, VCC has its own, R1,
    // R2 and R5 share 10k, and R9 stays alone because its value is empty.
    set.components = {component("resistor", "R5", "10k"), component("gnd", "#PWR2", "GND"),
                      component("resistor", "R1", "10k"), component("resistor", "R9", ""),
                      component("gnd", "#PWR7", "GND"),   component("resistor", "R2", "10k"),
                      component("vcc", "#PWR3", "VCC")};
    set.components[0].ocrCandidates = {"10K"};
    // R1 comes after R5 in the component list but before it by reference. Its candidates must
    // therefore lead, giving 1OK then 10K; merging in list order would have put 10K first.
    set.components[2].ocrCandidates = {"1OK", "10K"};
    StagedBom staging(&library);
    staging.loadRows(&set);

    ASSERT_EQ(staging.rows().size(), 4);
    const StagedBomRow& ground = staging.rows().at(0);
    EXPECT_TRUE(ground.isPowerRow);
    EXPECT_EQ(ground.reference, QStringLiteral("#PWR2"));
    // A collapsed power row stands for several ports, so it names no source component, whereas the
    // merged resistor row below names R1.
    EXPECT_TRUE(ground.sourceRefdes.isEmpty());
    EXPECT_EQ(ground.symbolLibId, QStringLiteral("Device:GND"));
    EXPECT_EQ(ground.library, QStringLiteral("power_local"));
    EXPECT_EQ(staging.rows().at(1).symbolLibId, QStringLiteral("Device:Vpwr"));

    // Sorted by reference (R1, R2, R5) before grouping: the first row keeps its own fields.
    const StagedBomRow& tenK = staging.rows().at(2);
    EXPECT_EQ(tenK.designators, (QStringList{"R1", "R2", "R5"}));
    EXPECT_EQ(tenK.quantity, 3);
    EXPECT_EQ(tenK.reference, QStringLiteral("R1"));
    EXPECT_EQ(tenK.sourceRefdes, QStringLiteral("R1"));
    EXPECT_EQ(tenK.ocrCandidates, (QStringList{"1OK", "10K"}));
    EXPECT_EQ(tenK.symbolLibId, QStringLiteral("Device:R"));
    EXPECT_EQ(tenK.library, QStringLiteral("Device")); // no MPN, on a Device symbol

    const StagedBomRow& blankValue = staging.rows().at(3);
    EXPECT_EQ(blankValue.reference, QStringLiteral("R9"));
    // A row that stands for one part has an empty designator list and quantity 1, so code that
    // needs its name must use reference.
    EXPECT_TRUE(blankValue.designators.isEmpty());
    EXPECT_EQ(blankValue.quantity, 1);
}

TEST_F(StagedBomTest, RowOrderPowerFirstThenClassCodeUnitsThenNaturalReferences)
{
    Project set;
    // The class "Resistor" sorts before "capacitor" because a capital R (0x52) is a smaller code
    // unit than a small c (0x63). Within "resistor", R2 precedes R10 since the numbers are
    // compared as numbers, yet r3 comes last because its prefix is a small letter.
    set.components = {component("resistor", "R10", "a"), component("capacitor", "C1", "b"),
                      component("resistor", "R2", "c"),  component("Resistor", "RX", "d"),
                      component("gnd", "#PWR1", "GND"),  component("resistor", "r3", "e")};
    StagedBom staging;
    staging.loadRows(&set);
    EXPECT_EQ(references(staging.rows()), (QStringList{"#PWR1", "RX", "C1", "R2", "R10", "r3"}));
}

TEST_F(StagedBomTest, DefaultSymbolsComeFromTheDeviceLibraryOnly)
{
    // Both mappings stay set for the whole table, so the ic and connector cases depend on them.
    // The other classes are resolved from the names in the case's own library.
    ClassToSymbol::setSymbolForClass(QStringLiteral("ic"), QStringLiteral("MyLib:IC"));
    ClassToSymbol::setSymbolForClass(QStringLiteral("connector"), QStringLiteral("Device:Conn_01x02"));
    const struct
    {
        QStringList library;
        const char* cls;
        // A symbol named by the component is used if the library has it, whichever library that
        // is. If it is missing, the class decides: MyLib:Missing on a resistor ends at Device:R.
        const char* symbolRef;
        // An empty string means that no symbol fits. The row must then be set to use the fetched
        // symbol, which the loop checks with the same field. Device:LED_G shows that a longer name
        // beginning with the class's usual one is accepted when the plain one is absent.
        const char* expected;
    } cases[] = {
        {{"Device:LED", "Device:D"}, "led", "", "Device:LED"},
        {{"Device:LED_G", "Device:D"}, "led", "", "Device:LED_G"},
        {{"Device:Q_NJFET", "Device:Q_NPN"}, "transistor", "", "Device:Q_NJFET"},
        {{"MyLib:Part", "Device:R"}, "resistor", "MyLib:Part", "MyLib:Part"}, // a found symbol of any library
        {{"Device:R"}, "resistor", "MyLib:Missing", "Device:R"},
        {{"Device:R", "Device:C"}, "", "Device:Missing_C", ""}, // hint names no class here
        {{"Device:R", "Device:C"}, "", "Device:R", "Device:R"},
        {{"MyLib:IC"}, "ic", "", "MyLib:IC"}, // the map's symbol wherever it is found
        {{"Device:R"}, "ic", "", ""},         // the map's symbol is missing
        {{"Device:Crystal_GND24"}, "crystal", "", "Device:Crystal_GND24"},
        {{"Device:Conn_01x02"}, "connector", "", "Device:Conn_01x02"}, // no candidates: the map
        {{"Device:R"}, "opamp", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.cls) + " / " + c.symbolRef);
        const SymbolLibrary library = libraryOf(c.library);
        Project set;
        set.components = {component(c.cls, "X1", "v", c.symbolRef)};
        StagedBom staging(&library);
        staging.loadRows(&set);
        ASSERT_EQ(staging.rows().size(), 1);
        EXPECT_EQ(staging.rows().first().symbolLibId, QString::fromUtf8(c.expected));
        EXPECT_EQ(staging.rows().first().useFetchedSymbol, QString::fromUtf8(c.expected).isEmpty());
    }
}

TEST_F(StagedBomTest, ConnectorsTakeTheSymbolTheirValueNamesElseAGenericOneByPins)
{
    // Conn_01x02 is there as the wrong answer: a lookup that fell back to a two-pin box would find
    // it and fail the comparison.
    const SymbolLibrary library = libraryOf({"Connector:USB_A", "Connector:USB_B_Micro", "Connector_Generic:Conn_01x01",
                                             "Connector_Generic:Conn_01x02", "Connector_Generic:Conn_01x05"});
    const struct
    {
        const char* value;
        // The footprint matters when the value names no symbol. For example, HOST says nothing
        // about its contacts, but USB_A in the footprint leads to Connector:USB_A, and the 1x05 of
        // a pin header leads to the five-pin symbol.
        const char* footprint;
        const char* expected;
    } cases[] = {
        // The footprint gives no pin count: without the named symbol this was a two-pin box.
        {"USB_B_Micro", "Connector_USB:USB_Micro-B_Molex-105017-0001", "Connector:USB_B_Micro"},
        {"Conn_01x05", "", "Connector_Generic:Conn_01x05"},
        {"5-pin header", "Connector_PinHeader_2.54mm:PinHeader_1x05_P2.54mm_Vertical", "Connector_Generic:Conn_01x05"},
        // A USB footprint names its receptacle, whose symbol has its pins.
        {"HOST", "Connector_USB:USB_A_PCB_traces_small", "Connector:USB_A"},
        {"USB", "Connector_USB:USB_Micro-B_Molex-105017-0001", "Connector:USB_B_Micro"},
        // One pad of 1.5 by 1.5 mm, not a row of five.
        {"EXTGND", "SH_Solder_Pads:1P-1.5x1.5", "Connector_Generic:Conn_01x01"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        Project set;
        set.components = {component("connector", "J1", QString::fromUtf8(c.value))};
        // Footprints reach the rows through the project's entry for the class and value, so the
        // key has to be built from the same two strings as the component. Indexing creates the
        // entry when there is none.
        set.bomMeta[bomGroupKey(QStringLiteral("connector"), QString::fromUtf8(c.value))].footprint =
            QString::fromUtf8(c.footprint);
        StagedBom staging(&library);
        staging.loadRows(&set);
        ASSERT_EQ(staging.rows().size(), 1);
        EXPECT_EQ(staging.rows().first().symbolLibId, QString::fromUtf8(c.expected));
    }
}

// A switch whose value or footprint names its contacts gets a symbol with those contacts, or none
// (so the row waits for the user's pick) rather than a two-pin push button.
TEST_F(StagedBomTest, SwitchesTakeTheContactsTheirValueOrFootprintName)
{
    // The map must give switches a push button, or the cases that expect no symbol would pass for
    // the wrong reason: here SW_Push is available and still must not be used for a DPDT.
    writeFile(QStringLiteral("classes.json"), R"({"switch": "Switch:SW_Push"})");
    ASSERT_TRUE(ClassToSymbol::loadFile(root() + QStringLiteral("/classes.json"), nullptr));
    // The library has SW_DPDT_x2 and no plain SW_DPDT, so the contact form has to be matched
    // within the longer symbol name.
    const SymbolLibrary withForms = libraryOf({"Switch:SW_Push", "Switch:SW_DPDT_x2", "Switch:SW_SPDT"});
    const SymbolLibrary pushOnly = libraryOf({"Switch:SW_Push"});
    const struct
    {
        const char* value;
        // Either text may name the contacts. "Toggle" says nothing, so DPDT in the footprint
        // decides; "spdt" shows that case is ignored. SW_PUSH_6mm names no contact form, which
        // leaves the class map's symbol.
        const char* footprint;
        // The staging object is given this pointer, so both libraries are declared outside the
        // loop and outlive every object made in it.
        const SymbolLibrary* library;
        const char* expected;
    } cases[] = {
        {"DPDT", "Button_Switch_THT:SW_CuK_JS202011CQN_DPDT_Straight", &withForms, "Switch:SW_DPDT_x2"},
        {"Toggle", "Button_Switch_THT:SW_CuK_JS202011CQN_DPDT_Straight", &withForms, "Switch:SW_DPDT_x2"},
        {"spdt", "", &withForms, "Switch:SW_SPDT"},
        {"DPDT", "", &pushOnly, ""},
        {"Tactile", "Button_Switch_THT:SW_PUSH_6mm", &withForms, "Switch:SW_Push"},
        {"DPDTX", "", &withForms, "Switch:SW_Push"}, // no contact form as a word of its own
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.value) + " " + c.footprint);
        Project set;
        set.components = {component("switch", "SW1", QString::fromUtf8(c.value))};
        set.bomMeta[bomGroupKey(QStringLiteral("switch"), QString::fromUtf8(c.value))].footprint =
            QString::fromUtf8(c.footprint);
        StagedBom staging(c.library);
        staging.loadRows(&set);
        ASSERT_EQ(staging.rows().size(), 1);
        EXPECT_EQ(staging.rows().first().symbolLibId, QString::fromUtf8(c.expected));
        EXPECT_EQ(staging.rows().first().useFetchedSymbol, QString::fromUtf8(c.expected).isEmpty());
    }
}

TEST_F(StagedBomTest, StorageLibraryComesFromTheBomEntryTheSettingsOrTheRules)
{
    const SymbolLibrary library = libraryOf({"Device:R", "Device:GND"});
    Project set;
    // The five components cover the sources in turn: an entry that names a library, no entry, a
    // part with no symbol here, a power port with a setting, and an entry with an MPN alone.
    set.components = {component("resistor", "R1", "1k"), component("resistor", "R2", "2k"),
                      component("opamp", "U1", "LM358"), component("gnd", "#PWR1", "GND"),
                      component("resistor", "R3", "3k")};
    set.bomMeta.insert(QStringLiteral("resistor|1k"), BomMeta{});
    // The entry's library wins over the rules: without it R1, which has an MPN, would go to
    // kelvora as R3 does. Blanks around the library and the MPN are trimmed.
    set.bomMeta[QStringLiteral("resistor|1k")].storageLibrary = QStringLiteral(" Passives ");
    set.bomMeta[QStringLiteral("resistor|1k")].mpn = QStringLiteral(" RC0603 ");
    set.bomMeta[QStringLiteral("resistor|3k")].mpn = QStringLiteral("RC3K");
    // The setting is stored per class and replaces the power_local that ground rows get otherwise.
    QSettings().setValue(QStringLiteral("import/class_default_library/gnd"), QStringLiteral(" MyPower "));

    StagedBom staging(&library);
    staging.loadRows(&set);
    ASSERT_EQ(references(staging.rows()), (QStringList{"#PWR1", "U1", "R1", "R2", "R3"}));
    EXPECT_EQ(staging.rows().at(0).library, QStringLiteral("MyPower"));
    EXPECT_EQ(staging.rows().at(1).library, QStringLiteral("kelvora")); // fetched symbol
    EXPECT_TRUE(staging.rows().at(1).useFetchedSymbol);
    EXPECT_EQ(staging.rows().at(2).library, QStringLiteral("Passives"));
    EXPECT_EQ(staging.rows().at(2).mpn, QStringLiteral("RC0603"));
    // R2 and R3 have the same class and symbol and differ in the MPN: a plain Device part stays
    // with Device, while a specific part is stored in kelvora.
    EXPECT_EQ(staging.rows().at(3).library, QStringLiteral("Device"));
    EXPECT_EQ(staging.rows().at(4).library, QStringLiteral("kelvora")); // has an MPN

    // Settings are read during the load, so loading the same project again is enough to move R2
    // from Device to Passives.
    QSettings().setValue(QStringLiteral("import/class_default_library/resistor"), QStringLiteral("Passives"));
    staging.loadRows(&set);
    EXPECT_EQ(staging.rows().at(3).library, QStringLiteral("Passives"));
}

TEST_F(StagedBomTest, ChangingTheClassToPowerAndBack)
{
    const SymbolLibrary library = libraryOf({"Device:R", "Device:GND", "Device:Vpwr"});
    Project set;
    // The value GND lets the row become a ground port without a second edit.
    set.components = {component("resistor", "R1", "GND")};
    StagedBom staging(&library);
    staging.loadRows(&set);
    // The row gets an MPN and a library first, so that the change to a power class has something
    // to clear and something to replace.
    staging.editRow(0, [](StagedBomRow& row) {
        row.mpn = QStringLiteral("RC0603");
        row.library = QStringLiteral("Device");
    });

    staging.changeRowClass(0, QStringLiteral("gnd"));
    const StagedBomRow& ground = staging.rows().at(0);
    EXPECT_TRUE(ground.isPowerRow);
    EXPECT_TRUE(ground.mpn.isEmpty());
    EXPECT_EQ(ground.symbolLibId, QStringLiteral("Device:GND"));
    EXPECT_FALSE(ground.useFetchedSymbol);
    EXPECT_EQ(ground.library, QStringLiteral("power_local"));
    EXPECT_EQ(ground.groupKey, QStringLiteral("resistor|GND")); // kept: not a user-added row

    staging.changeRowClass(0, QStringLiteral("resistor"));
    EXPECT_FALSE(staging.rows().at(0).isPowerRow);
    EXPECT_EQ(staging.rows().at(0).symbolLibId, QStringLiteral("Device:R"));
    // With the MPN cleared by the step through gnd, the row is a plain part on a Device symbol
    // again, so its library goes from power_local to Device.
    EXPECT_EQ(staging.rows().at(0).library, QStringLiteral("Device"));

    staging.changeRowClass(0, QStringLiteral("ic")); // no symbol: the fetched one, stored in kelvora
    EXPECT_TRUE(staging.rows().at(0).useFetchedSymbol);
    EXPECT_EQ(staging.rows().at(0).library, QStringLiteral("kelvora"));

    // A blank row counts as added by the user, and its group key follows the new class. The row
    // loaded from the project kept its key above, because that key still leads to its entry there.
    StagedBomRow supply = newBlankStagedRow();
    supply.value = QStringLiteral("3V3");
    staging.appendRow(supply);
    staging.changeRowClass(1, QStringLiteral("pwr"));
    EXPECT_EQ(staging.rows().at(1).groupKey, QStringLiteral("pwr|3V3"));
    EXPECT_EQ(staging.rows().at(1).symbolLibId, QStringLiteral("Device:Vpwr"));
    EXPECT_EQ(staging.rows().at(1).library, QStringLiteral("power_local")); // was kelvora

    staging.changeRowClass(5, QStringLiteral("gnd")); // out of range: ignored
    EXPECT_EQ(staging.rows().size(), 2);
}

TEST_F(StagedBomTest, RegroupingCarriesMpnSymbolAndStatusRules)
{
    StagedBom staging;
    // This row is the base of the others: each copy changes a few fields, and whatever it leaves
    // alone is equal by construction. A new field added to this row therefore reaches all of them.
    StagedBomRow first;
    first.cls = QStringLiteral("capacitor");
    first.value = QStringLiteral("100n");
    first.reference = QStringLiteral("C1");
    first.mpn = QStringLiteral("GRM155");
    first.partData.footprint = QStringLiteral("C_0402");
    first.useFetchedSymbol = true;
    first.status = QStringLiteral("OK");
    first.statusOk = true;
    StagedBomRow second = first;
    second.reference = QStringLiteral("C2");
    // C1 is also the first row's own reference. The merge must drop the duplicate: C1, then C2, C1
    // and C3, then C9 give four designators, not five.
    second.designators = {"C2", "C1", "C3"};
    // A row waiting for its fetched symbol may join one with a chosen symbol, and the merged row
    // takes the chosen one, Device:C.
    second.useFetchedSymbol = false;
    second.symbolLibId = QStringLiteral("Device:C");
    // Both statuses count as resolved but their texts differ, which is enough to clear the merged
    // row's status.
    second.status = QStringLiteral("OK (no MPN)");
    StagedBomRow other = first;
    other.value = QStringLiteral(" 100n "); // trimmed for the key
    other.reference = QStringLiteral("C9");
    // It equals the first row in everything else, so the flag alone keeps it apart.
    StagedBomRow user = first;
    user.userAdded = true;
    // Rows with another MPN, no MPN, or other part data stay apart: merged, one would take the
    // other's data.
    StagedBomRow otherMpn = first;
    otherMpn.reference = QStringLiteral("C10");
    otherMpn.mpn = QStringLiteral("GRM188");
    StagedBomRow noMpn = first;
    noMpn.reference = QStringLiteral("C11");
    noMpn.mpn.clear();
    StagedBomRow otherFootprint = first;
    otherFootprint.reference = QStringLiteral("C12");
    otherFootprint.partData.footprint = QStringLiteral("C_0603");
    // Rows on another symbol stay apart too, and rows on that symbol join them.
    StagedBomRow otherSymbol = second;
    otherSymbol.reference = QStringLiteral("C20");
    // The copy brought along C2, C1 and C3, which belong to the first group; cleared, the row
    // stands for C20 alone.
    otherSymbol.designators.clear();
    otherSymbol.symbolLibId = QStringLiteral("kelvora_rescue:C-Device");
    StagedBomRow sameOtherSymbol = otherSymbol;
    sameOtherSymbol.reference = QStringLiteral("C21");
    staging.setRows({first, second, user, other, otherMpn, noMpn, otherFootprint, otherSymbol, sameOtherSymbol});
    staging.regroupRows();

    // Nine rows become six, in the order in which each group first appears: the three merged ones,
    // the user's row, GRM188, the row without an MPN, the 0603 row, and the pair on the rescue
    // symbol.
    ASSERT_EQ(staging.rows().size(), 6);
    EXPECT_EQ(staging.rows().at(5).designators, (QStringList{"C20", "C21"}));
    EXPECT_EQ(staging.rows().at(5).symbolLibId, QStringLiteral("kelvora_rescue:C-Device"));
    const StagedBomRow& merged = staging.rows().at(0);
    EXPECT_EQ(merged.designators, (QStringList{"C1", "C2", "C3", "C9"}));
    EXPECT_EQ(merged.quantity, 4);
    EXPECT_EQ(merged.mpn, QStringLiteral("GRM155"));
    EXPECT_EQ(merged.symbolLibId, QStringLiteral("Device:C"));
    EXPECT_FALSE(merged.useFetchedSymbol);
    EXPECT_TRUE(merged.status.isEmpty()); // the statuses differed
    EXPECT_FALSE(merged.statusOk);
    EXPECT_EQ(merged.value, QStringLiteral("100n"));
    EXPECT_TRUE(staging.rows().at(1).userAdded);
    EXPECT_EQ(staging.rows().at(2).mpn, QStringLiteral("GRM188"));
    EXPECT_TRUE(staging.rows().at(3).mpn.isEmpty());
    EXPECT_EQ(staging.rows().at(4).partData.footprint, QStringLiteral("C_0603"));

    // Rows that share an MPN but not their data are named, and only those.
    staging.editRow(2, [](StagedBomRow& row) { row.mpn = QStringLiteral("GRM155"); });
    EXPECT_EQ(staging.disagreeingMpns(), QSet<QString>{QStringLiteral("GRM155")});
    ASSERT_EQ(staging.mpnDisagreements().size(), 1);
    EXPECT_TRUE(staging.mpnDisagreements().first().contains(QStringLiteral("C12 (100n, C_0603)")))
        << staging.mpnDisagreements().first().toStdString();
    // With the footprint equal the disagreement is gone, although row 5 is on another symbol than
    // row 0: the symbol is not part of the compared data.
    staging.editRow(4, [](StagedBomRow& row) { row.partData.footprint = QStringLiteral("C_0402"); });
    EXPECT_TRUE(staging.mpnDisagreements().isEmpty());
}

// The gate keeps a count of unresolved rows; after every kind of change it must agree with the
// rows themselves, and read the status text (any letter case), not statusOk.
TEST_F(StagedBomTest, ImportGateStaysInStepWithEveryChange)
{
    const SymbolLibrary library = libraryOf({"Device:R", "Device:GND"});
    StagedBom staging(&library);
    // The helper counts from the rows themselves and compares that with the kept count, so a
    // change that forgets to update the count fails at the step named. allOk is passed separately
    // because an empty list has no unresolved rows and yet must not pass.
    const auto expectInStep = [&staging](const char* step, bool allOk) {
        const QList<StagedBomRow>& rows = staging.rows();
        const auto unresolved = std::count_if(rows.cbegin(), rows.cend(), [](const StagedBomRow& r) {
            return !r.status.startsWith(QLatin1String("ok"), Qt::CaseInsensitive);
        });
        EXPECT_EQ(staging.unresolvedCount(), unresolved) << step;
        EXPECT_EQ(staging.allRowsOk(), allOk) << step;
    };
    StagedBomRow resolved = newBlankStagedRow();
    resolved.status = QStringLiteral("Ok (no MPN)");
    StagedBomRow failed = newBlankStagedRow();
    failed.status = QStringLiteral("Failed: OK");
    failed.statusOk = true; // the text decides

    expectInStep("no rows", false);
    // Two of the three are unresolved: the blank one, and the failed one whose text contains OK
    // but does not begin with it.
    staging.setRows({resolved, failed, newBlankStagedRow()});
    expectInStep("set", false);
    staging.setRowStatus(1, QStringLiteral("ok"));
    staging.setRowStatus(2, QStringLiteral("OK"));
    expectInStep("statuses", true);
    EXPECT_TRUE(staging.rows().at(1).statusOk);
    // Setting a status again must not count the row as resolved twice, and an index before or past
    // the rows must leave the count alone.
    staging.setRowStatus(2, QStringLiteral("OK"));
    staging.setRowStatus(3, QStringLiteral("Failed"));
    staging.setRowStatus(-1, QStringLiteral("Failed"));
    expectInStep("the same status again; indexes outside the rows", true);
    // The callback may change anything, the status included, so the count has to be adjusted from
    // the row's status before and after it runs. Here the count goes from 0 to 1, and the next
    // edit brings it back.
    staging.editRow(0, [](StagedBomRow& row) {
        row.mpn = QStringLiteral("RC0603");
        row.status.clear();
    });
    expectInStep("an edit that clears a status", false);
    staging.editRow(0, [](StagedBomRow& row) { row.status = QStringLiteral("OK"); });
    staging.appendRow(resolved);
    expectInStep("a resolved row added", true);
    staging.appendRow(newBlankStagedRow());
    expectInStep("an unresolved row added", false);
    // Removing a resolved row must leave the count at 1; taking one off for any removal would open
    // the gate while the added blank row is still there.
    staging.removeRow(0);
    staging.removeRow(99);
    expectInStep("a resolved row removed", false);
    staging.removeRow(staging.rows().size() - 1);
    expectInStep("the unresolved row removed", true);
    // The row's status survives a class change, so the gate stays open.
    staging.changeRowClass(0, QStringLiteral("gnd"));
    expectInStep("a class change", true);

    // Regrouping clears the status of rows merged from rows that disagreed.
    StagedBomRow r1 = resolved;
    // The copied blank row is marked as added by the user, and such rows are not merged; without
    // this line regrouping would leave two rows.
    r1.userAdded = false;
    r1.cls = QStringLiteral("resistor");
    r1.value = QStringLiteral("10k");
    r1.reference = QStringLiteral("R1");
    StagedBomRow r2 = r1;
    r2.reference = QStringLiteral("R2");
    r2.status = QStringLiteral("OK");
    staging.setRows({r1, r2});
    expectInStep("two resolved rows", true);
    // "Ok (no MPN)" and "OK" both pass the gate, but the merged row loses its status as they
    // differ, so the count must rise from 0 to 1.
    staging.regroupRows();
    ASSERT_EQ(staging.rows().size(), 1);
    expectInStep("merged", false);

    Project set;
    set.components = {component("resistor", "R1", "10k"), component("gnd", "#PWR1", "GND")};
    staging.loadRows(&set);
    expectInStep("loaded", false);
    // Freshly loaded rows have no status, so both the resistor and the ground are unresolved
    // whatever the earlier rows were.
    EXPECT_EQ(staging.unresolvedCount(), 2);
    staging.loadRows(nullptr);
    expectInStep("no import set", false);
}

} // namespace
