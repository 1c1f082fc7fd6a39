// Binding placed components to stored parts: relinking, per-instance keys on shared stock
// symbols, re-reading the store, and the MPN lookups.

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include "helpers_workspace.h"
#include "model/classtosymbol.h"
#include "model/partkeys.h"
#include "model/project.h"
#include "symbols/custompartstore.h"
#include "symbols/libraryworkspace.h"
#include "symbols/partbinding.h"

namespace {

// Builds a placed component from the fields these tests vary. The last two default to empty, so a
// call that omits them describes a component with no part number of its own and no reference;
// fields such as detIndex or valueNull are set by the caller afterwards.
Component component(const QString& cls, const QString& value, const QString& symbolRef,
                    const QString& ownMpn = QString(), const QString& refdes = QString())
{
    Component c;
    c.cls = cls;
    c.value = value;
    c.symbolRef = symbolRef;
    c.ownMpn = ownMpn;
    c.refdes = refdes;
    return c;
}

// Builds a stored part that carries identity only: MPN, symbol id, class and value. Footprint,
// datasheet and price source stay unset unless the caller fills them, which matters because the
// tests distinguish filled fields from blank ones.
CustomPart part(const QString& mpn, const QString& libId = QString(), const QString& cls = QString(),
                const QString& value = QString())
{
    CustomPart p;
    p.mpn = mpn;
    p.symbolLibId = libId;
    p.cls = cls;
    p.value = value;
    return p;
}

BomMeta metaWithMpn(const QString& mpn)
{
    BomMeta m;
    m.mpn = mpn;
    return m;
}

// Gives each test an empty project attached to a workspace over the sandbox. A test fills the
// store and project, runs a relink or reload on the workspace, then reads the results straight
// from project, because the workspace works on that same object.
class PartBinding : public SandboxTest
{
protected:
    void SetUp() override
    {
        // The base set-up runs first because the lines below already use the sandbox, and the
        // directory is made before the workspace is constructed over it.
        SandboxTest::SetUp();
        sandbox.makeDir(QStringLiteral("app/config"));
        ws = std::make_unique<LibraryWorkspace>(sandbox.appDir());
        ws->setProject(&project);
    }
    // Readies the custom parts before handing out the store, so a test can put parts at once. It
    // returns the workspace's own store, not a copy, so what is put here is what a later relink
    // reads. Some tests call it and drop the result just to have the store ready.
    CustomPartStore& store()
    {
        ws->ensureCustomParts();
        return ws->partStore();
    }

    // Declared before ws so that it is destroyed after it: the workspace is given this object's
    // address and must not outlive it.
    Project project;
    std::unique_ptr<LibraryWorkspace> ws;
};

// The component's own " OPA2 " is matched trimmed and outranks OPA1, which is also stored and
// which the group entry names. The entry then takes MPN, footprint and price source from the OPA2
// part.
TEST_F(PartBinding, OwnMpnWinsOverAnotherStoredMpnOfTheGroup)
{
    CustomPart opa = part(QStringLiteral("OPA2"), QStringLiteral("mylib:OPA2"));
    opa.footprint = QStringLiteral("SOIC-8");
    // A datasheet of spaces counts as blank, so binding must not copy it over the "old.pdf" that
    // the group entry already holds.
    opa.datasheet = QStringLiteral(" ");
    opa.priceSource = QStringLiteral("Mouser");
    store().put(opa);
    store().put(part(QStringLiteral("OPA1"), QStringLiteral("mylib:OPA1")));
    project.components = {
        component(QStringLiteral("opamp"), QString(), QStringLiteral("mylib:OPA2"), QStringLiteral(" OPA2 "))};
    BomMeta meta = metaWithMpn(QStringLiteral("OPA1"));
    meta.datasheet = QStringLiteral("old.pdf");
    // A group key is class, a bar, then value. This component has no value, so its key ends at the
    // bar.
    project.bomMeta.insert(QStringLiteral("opamp|"), meta);

    ws->relinkComponentsToCustomParts();

    const BomMeta& m = project.bomMeta[QStringLiteral("opamp|")];
    EXPECT_EQ(m.mpn, QStringLiteral("OPA2"));
    EXPECT_EQ(m.footprint, QStringLiteral("SOIC-8"));
    EXPECT_EQ(m.datasheet, QStringLiteral("old.pdf"));
    EXPECT_EQ(m.priceSource, QStringLiteral("Mouser"));
    EXPECT_EQ(project.components[0].ownMpn, QStringLiteral(" OPA2 ")); // stored: kept as written
    // Relinking also points the project at the workspace's store, so code that only has the
    // project can reach the same parts.
    EXPECT_EQ(project.partStore, &ws->partStore());
}

// The symbol mylib:TIMER matches no stored part, so the value is the only route to NE555. It is
// compared trimmed: " NE555 " finds the part, and the component then takes the stored MPN as its
// own.
TEST_F(PartBinding, ValueNamingAStoredPartBindsIt)
{
    store().put(part(QStringLiteral("NE555"), QStringLiteral("mylib:NE555"), QString(), QStringLiteral("NE555")));
    project.components = {component(QStringLiteral("ic"), QStringLiteral(" NE555 "), QStringLiteral("mylib:TIMER"))};
    ws->relinkComponentsToCustomParts();
    EXPECT_EQ(project.components[0].ownMpn, QStringLiteral("NE555"));
    // The part's value differs from the untrimmed text: it replaces it under a new group key.
    EXPECT_EQ(project.components[0].value, QStringLiteral("NE555"));
    EXPECT_EQ(project.bomMeta.value(QStringLiteral("ic|NE555")).mpn, QStringLiteral("NE555"));
    EXPECT_FALSE(project.bomMeta.contains(QStringLiteral("ic| NE555 ")));
    // The stored part learns the class it lacked, and the store is saved.
    EXPECT_EQ(ws->partStore().get(QStringLiteral("NE555")).cls, QStringLiteral("ic"));
    EXPECT_TRUE(QFileInfo::exists(sandbox.partsDir() + QStringLiteral("/mylib.json")));
}

// The group's MPN "R" is merely the symbol's name. Many resistors can share Device:R, so the bind
// makes a key from symbol name and reference, R plus R1 giving "R-R1", clears the name from the
// group entry and carries the group's data to the new key.
TEST_F(PartBinding, StockSymbolGetsAPerInstanceKey)
{
    // Ties the class to Device:R explicitly, so the symbol placed below is the one its class
    // stands for. The call is static and does not go through the fixture's workspace.
    ClassToSymbol::setSymbolForClass(QStringLiteral("resistor"), QStringLiteral("Device:R"));
    store();
    project.components = {component(QStringLiteral("resistor"), QStringLiteral("10k"), QStringLiteral("Device:R"),
                                    QString(), QStringLiteral("R1"))};
    BomMeta meta = metaWithMpn(QStringLiteral("R"));
    meta.footprint = QStringLiteral("R_0603");
    project.bomMeta.insert(QStringLiteral("resistor|10k"), meta);

    ws->relinkComponentsToCustomParts();

    EXPECT_EQ(project.components[0].ownMpn, QStringLiteral("R-R1"));
    EXPECT_TRUE(project.bomMeta[QStringLiteral("resistor|10k")].mpn.isEmpty());
    // Presence is asserted before the next line indexes the map, because operator[] on a non-const
    // QMap adds a default entry for a missing key.
    ASSERT_TRUE(project.bomMeta.contains(QStringLiteral("R-R1")));
    EXPECT_EQ(project.bomMeta[QStringLiteral("R-R1")].footprint, QStringLiteral("R_0603"));
    // A per-instance key is not a stored part: binding a stock symbol leaves the store empty.
    EXPECT_TRUE(ws->partStore().mpns().isEmpty());
}

// Two connectors of one stored symbol, one class and one value, with two footprints (a landed
// import keys each by its reference): binding leaves each its own data. A key a bind gave while
// the symbol was no stored part yet, holding only its group's copy, binds once it is stored.
TEST_F(PartBinding, PartsWithDataOfTheirOwnKeepItOnAStoredSymbol)
{
    CustomPart conn =
        part(QStringLiteral("CONN_3"), QStringLiteral("mylib:CONN_3"), QStringLiteral("ic"), QStringLiteral("CONN_3"));
    // A marker value: if the bind let the stored part overwrite a connector's own entry, this
    // footprint would turn up in the checks on K1 and P2.
    conn.footprint = QStringLiteral("Stored_Footprint");
    store().put(conn);
    store().put(part(QStringLiteral("CP"), QStringLiteral("mylib:CP"), QStringLiteral("capacitor")));
    const QString conn3 = QStringLiteral("mylib:CONN_3");
    project.components = {
        component(QStringLiteral("ic"), QStringLiteral("CONN_3"), conn3, QString(), QStringLiteral("K1")),
        component(QStringLiteral("ic"), QStringLiteral("CONN_3"), conn3, QString(), QStringLiteral("P2")),
        component(QStringLiteral("capacitor"), QStringLiteral("10uF"), QStringLiteral("mylib:CP"),
                  QStringLiteral("CP-C1"), QStringLiteral("C1"))};
    // Both connectors have the same class and value and so the same group key "ic|CONN_3". Their
    // positions in the list are recorded before the import entries are set, so the two differ in
    // index as well as in reference.
    project.components[0].detIndex = 0;
    project.components[1].detIndex = 1;
    BomMeta header;
    header.footprint = QStringLiteral("PinHeader");
    BomMeta block;
    block.footprint = QStringLiteral("TerminalBlock");
    setImportEntry(project, project.components[0], header);
    setImportEntry(project, project.components[1], block);
    BomMeta radial;
    radial.footprint = QStringLiteral("CP_Radial");
    project.bomMeta.insert(QStringLiteral("capacitor|10uF"), radial);
    // The same data goes under the group key and under "CP-C1", so the instance key holds nothing
    // the group lacks. That is the condition under which the bind may replace it with the stored
    // MPN "CP".
    project.bomMeta.insert(QStringLiteral("CP-C1"), radial);

    copyGroupEntriesToComponentKeys(project);
    ws->relinkComponentsToCustomParts();

    // The key is computed anew on each call because relinking can change a component's own MPN,
    // class or value, and with them its key. value() is used so that a missing entry reads as an
    // empty footprint and is not added to the map.
    const auto footprintOf = [&](int i) {
        return project.bomMeta.value(componentBomKey(project.components.at(i))).footprint;
    };
    EXPECT_EQ(footprintOf(0), QStringLiteral("PinHeader"));
    EXPECT_EQ(footprintOf(1), QStringLiteral("TerminalBlock"));
    EXPECT_EQ(project.components[2].ownMpn, QStringLiteral("CP"));
    // The stored CP part has no footprint, so binding to it must leave the entry's CP_Radial in
    // place.
    EXPECT_EQ(footprintOf(2), QStringLiteral("CP_Radial"));
    EXPECT_EQ(project.bomMeta.value(QStringLiteral("capacitor|10uF")).mpn, QStringLiteral("CP"));
}

// Parts whose file gives them one part number, or the placeholder "DNP", each with data of its
// own (a solder jumper, a mounting hole, two headers): none takes another's footprint, from the
// import or from the store, and each still shows the part number its file gave.
TEST_F(PartBinding, PartsSharingAPartNumberKeepTheirOwnData)
{
    CustomPart header = part(QStringLiteral("61300211121"), QStringLiteral("Connector:Conn_01x02"),
                             QStringLiteral("connector"), QStringLiteral("Conn_01x02"));
    // As a marker, this differs from the footprints in the table below, so a value taken from the
    // store instead of the import would show.
    header.footprint = QStringLiteral("Stored_Footprint");
    store().put(header);
    // Row order matters: components are appended in this order and the final loop compares
    // component i with row i. J2 and J3 have identical data on purpose, while J1 shares their
    // number but has another footprint.
    const struct
    {
        const char* reference;
        const char* cls;
        const char* value;
        const char* libId;
        const char* mpn;
        const char* footprint;
    } parts[] = {
        {"JP1", "jumper", "SolderJumper", "Jumper:SolderJumper_2_Open", "DNP", "Jumper:SolderJumper-2_Open"},
        {"H1", "mechanical", "MountingHole", "Mechanical:MountingHole", "DNP", "MountingHole:MountingHole_3.2mm_M3"},
        {"R7", "resistor", "10k", "Device:R", "DNP", "Resistor_SMD:R_0402_1005Metric"},
        {"J1", "connector", "Conn_01x02", "Connector:Conn_01x02", "61300211121", "PinHeader_1x02_Vertical"},
        {"J2", "connector", "Conn_01x02", "Connector:Conn_01x02", "61300211121", "PinHeader_1x02_Horizontal"},
        {"J3", "connector", "Conn_01x02", "Connector:Conn_01x02", "61300211121", "PinHeader_1x02_Horizontal"},
    };
    for (const auto& p : parts) {
        Component c = component(QString::fromLatin1(p.cls), QString::fromLatin1(p.value), QString::fromLatin1(p.libId),
                                QString::fromLatin1(p.mpn), QString::fromLatin1(p.reference));
        // Read before the append, the size is the index the component is about to get: 0 for JP1,
        // up to 5 for J3.
        c.detIndex = int(project.components.size());
        project.components.append(c);
        BomMeta meta = metaWithMpn(QString::fromLatin1(p.mpn));
        meta.footprint = QString::fromLatin1(p.footprint);
        setImportEntry(project, project.components.last(), meta);
    }

    copyGroupEntriesToComponentKeys(project);
    ws->relinkComponentsToCustomParts();

    for (int i = 0; i < project.components.size(); ++i) {
        const Component& c = project.components.at(i);
        SCOPED_TRACE(c.refdes.toStdString());
        // J1 and J2 must resolve to different keys here, since one map entry cannot hold both the
        // vertical and the horizontal footprint. The same goes for JP1, H1 and R7, which share
        // "DNP".
        EXPECT_EQ(project.bomMeta.value(componentBomKey(c)).footprint, QString::fromLatin1(parts[i].footprint));
        // The shown part number is checked apart from the key: even where a component's data sits
        // under a key of its own, the number from its file, "DNP" included, must still come back.
        EXPECT_EQ(realComponentMpn(c, project.bomMeta), QString::fromLatin1(parts[i].mpn));
    }
}

// The value "AGND" does not name the stored part; the match comes from the symbol name GND. On an
// ordinary class the stored value would replace the component's, but here it stays, since a power
// symbol's value names its net. The entry "gnd|AGND" is created by the bind, as the map starts
// empty.
TEST_F(PartBinding, PowerSymbolBindsByNameAndKeepsItsValue)
{
    store().put(part(QStringLiteral("GND"), QStringLiteral("power:GND"), QStringLiteral("gnd"), QStringLiteral("0V")));
    project.components = {
        component(QStringLiteral("gnd"), QStringLiteral("AGND"), QStringLiteral("power:GND"), QString(),
                  QStringLiteral("#PWR01")),
        component(QStringLiteral("gnd"), QString(), QStringLiteral("power:GND"), QString(), QStringLiteral("#PWR02"))};
    ws->relinkComponentsToCustomParts();
    EXPECT_EQ(project.components[0].ownMpn, QStringLiteral("GND"));
    EXPECT_EQ(project.components[0].value, QStringLiteral("AGND"));
    EXPECT_EQ(project.bomMeta[QStringLiteral("gnd|AGND")].mpn, QStringLiteral("GND"));
    // A blank value is filled even on a power class.
    EXPECT_EQ(project.components[1].value, QStringLiteral("0V"));
}

// Binding RC10K changes the value from "RC10K" to "10k" and so the group key from "resistor|RC10K"
// to "resistor|10k". The old entry follows only if no component still uses the old key and the new
// key has no entry yet.
TEST_F(PartBinding, ValueChangeMovesTheGroupEntryCarefully)
{
    store().put(part(QStringLiteral("RC10K"), QStringLiteral("mylib:RC10K"), QStringLiteral("resistor"),
                     QStringLiteral("10k")));
    BomMeta oldEntry = metaWithMpn(QString());
    oldEntry.description = QStringLiteral("old group");
    BomMeta existing;
    existing.description = QStringLiteral("already there");

    const struct
    {
        const char* what;
        bool secondUser;
        bool newKeyTaken;
        // Defaults to false so that only the last row has to name it.
        bool secondRevalued = false; // the other user is the same stored part, revalued after it
    } cases[] = {{"sole user, free key", false, false},
                 {"another user keeps the old entry", true, false},
                 {"an existing entry is not overwritten", false, true},
                 {"the entry moves when the last of two users leaves it", false, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Assigned in place, not replaced by a new object, because the workspace holds this
        // object's address. The store belongs to the workspace, so RC10K stays stored from case to
        // case.
        project = Project();
        project.components = {
            component(QStringLiteral("resistor"), QStringLiteral("RC10K"), QStringLiteral("mylib:RC10K"))};
        if (c.secondUser) {
            // Same group key, but bound to nothing: a cleared value on an unstored symbol.
            Component other =
                component(QStringLiteral("resistor"), QStringLiteral("RC10K"), QStringLiteral("mylib:OTHER"));
            other.valueNull = true;
            // Put in front, so the stored part remains last: the checks below read it through
            // last() and the other user through first(). With a single component both calls give
            // the same one.
            project.components.prepend(other);
        }
        // When the first of the two gets its new value, the second still uses the old key, so the
        // entry has to stay. Once the second is revalued too, nobody is left and the entry must
        // arrive under "resistor|10k" with its description.
        if (c.secondRevalued)
            project.components.append(
                component(QStringLiteral("resistor"), QStringLiteral("RC10K"), QStringLiteral("mylib:RC10K")));
        project.bomMeta.insert(QStringLiteral("resistor|RC10K"), oldEntry);
        if (c.newKeyTaken)
            project.bomMeta.insert(QStringLiteral("resistor|10k"), existing);

        ws->relinkComponentsToCustomParts();

        EXPECT_EQ(project.components.last().value, QStringLiteral("10k"));
        EXPECT_EQ(project.components.first().value, c.secondUser ? QStringLiteral("RC10K") : QStringLiteral("10k"));
        // The old key survives only through its other user. When the new key is taken and the old
        // one has no user left, the old entry is dropped and the existing one keeps its text.
        EXPECT_EQ(project.bomMeta.contains(QStringLiteral("resistor|RC10K")), c.secondUser);
        EXPECT_EQ(project.bomMeta[QStringLiteral("resistor|10k")].description,
                  c.newKeyTaken ? QStringLiteral("already there") : QStringLiteral("old group"));
    }
}

// A class taken from the stored part changes the group key just as a value does. " opamp " is
// trimmed first, so the entry moves from "ic|OPA1" to "opamp|OPA1" with its notes.
TEST_F(PartBinding, PartClassMovesTheGroupEntry)
{
    store().put(part(QStringLiteral("OPA1"), QStringLiteral("mylib:OPA1"), QStringLiteral(" opamp ")));
    project.components = {component(QStringLiteral("ic"), QStringLiteral("OPA1"), QStringLiteral("mylib:OPA1"))};
    BomMeta meta;
    meta.notes = QStringLiteral("moved");
    project.bomMeta.insert(QStringLiteral("ic|OPA1"), meta);
    ws->relinkComponentsToCustomParts();
    EXPECT_EQ(project.components[0].cls, QStringLiteral("opamp"));
    EXPECT_FALSE(project.bomMeta.contains(QStringLiteral("ic|OPA1")));
    EXPECT_EQ(project.bomMeta[QStringLiteral("opamp|OPA1")].notes, QStringLiteral("moved"));
}

TEST_F(PartBinding, BindPassRekeysOldInstanceKeys)
{
    // Refers to the workspace's own store, which is empty during the loop, so mylib:FOO is an
    // unstored symbol in each row.
    const CustomPartStore& s = store();
    // An old instance key is recognised by its shape: some text, a dash, then exactly eight hex
    // digits in either case. Such a key is rebuilt from symbol name and reference, FOO plus U5,
    // and its entry moves along. For the bare symbol name the component gets the new key too, but
    // the entry under "FOO" stays.
    const struct
    {
        const char* what;
        QString ownMpn;
        QString expectedOwn;
        QString expectedEntryKey; // where the entry under the old own MPN ends up
    } cases[] = {
        {"eight hex digits: regenerated", QStringLiteral("FOO-1a2B3c4D"), QStringLiteral("FOO-U5"),
         QStringLiteral("FOO-U5")},
        {"seven digits: left alone", QStringLiteral("FOO-1a2b3c4"), QStringLiteral("FOO-1a2b3c4"),
         QStringLiteral("FOO-1a2b3c4")},
        {"leading dash: left alone", QStringLiteral("-1a2b3c4d"), QStringLiteral("-1a2b3c4d"),
         QStringLiteral("-1a2b3c4d")},
        {"symbol name: replaced", QStringLiteral("FOO"), QStringLiteral("FOO-U5"), QStringLiteral("FOO")},
        {"free text: left alone", QStringLiteral("MY-PART"), QStringLiteral("MY-PART"), QStringLiteral("MY-PART")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QList<Component> components{component(QStringLiteral("ic"), QStringLiteral("v"), QStringLiteral("mylib:FOO"),
                                              c.ownMpn, QStringLiteral("U5"))};
        QMap<QString, BomMeta> meta;
        BomMeta entry;
        entry.notes = QStringLiteral("instance");
        meta.insert(c.ownMpn, entry);
        // Calls the bind pass directly on a local list and map, so the outcome does not depend on
        // the steps a workspace relink adds around it.
        bindComponentsToCustomParts(components, s, meta);
        EXPECT_EQ(components[0].ownMpn, c.expectedOwn);
        EXPECT_EQ(meta.value(c.expectedEntryKey).notes, QStringLiteral("instance"));
    }

    // A stored symbol drops an unstored own MPN; power classes are skipped.
    ws->partStore().put(part(QStringLiteral("BAR"), QStringLiteral("mylib:BAR")));
    QList<Component> components{
        component(QStringLiteral("ic"), QString(), QStringLiteral("mylib:BAR"), QStringLiteral("STALE")),
        component(QStringLiteral("pwr"), QString(), QStringLiteral("mylib:FOO"))};
    QMap<QString, BomMeta> meta;
    bindComponentsToCustomParts(components, ws->partStore(), meta);
    // BAR is stored, so the unknown "STALE" is cleared; this pass leaves the field empty and does
    // not write "BAR" into it.
    EXPECT_TRUE(components[0].ownMpn.isEmpty());
    EXPECT_TRUE(components[1].ownMpn.isEmpty());
}

// project.components is the working copy of the current sheet, number 0, while each entry in
// sheets has components and BOM data of its own. Relinking must treat the working set and the
// other sheets.
TEST_F(PartBinding, RelinkReachesEveryStoredSheet)
{
    store();
    ws->createLibrary();
    project.components = {component(QStringLiteral("ic"), QStringLiteral("a"), QStringLiteral("mylib:FOO"), QString(),
                                    QStringLiteral("U1"))};
    project.sheets = {SheetEntry(), SheetEntry()};
    project.currentSheet = 0;
    // The reference U9 differs from the working copy's U1, so the two copies of sheet 0 can be
    // told apart: if this one were bound as well, it would get "FOO-U9".
    project.sheets[0].components = {component(QStringLiteral("ic"), QStringLiteral("a"), QStringLiteral("mylib:FOO"),
                                              QString(), QStringLiteral("U9"))};
    project.sheets[1].components = {component(QStringLiteral("ic"), QStringLiteral("b"), QStringLiteral("mylib:FOO"),
                                              QString(), QStringLiteral("U2"))};
    project.sheets[1].bomMeta.insert(QStringLiteral("ic|b"), metaWithMpn(QStringLiteral("x")));

    ws->relinkComponentsToCustomParts();

    EXPECT_EQ(project.components[0].ownMpn, QStringLiteral("FOO-U1"));
    EXPECT_EQ(project.sheets[1].components[0].ownMpn, QStringLiteral("FOO-U2"));
    // The data is copied within sheet 1's own map: the MPN "x" under "ic|b" must be found again
    // under the new key "FOO-U2".
    EXPECT_EQ(project.sheets[1].bomMeta.value(QStringLiteral("FOO-U2")).mpn, QStringLiteral("x"));
    // The active sheet's stored copy is stale and left to the next store of the working set.
    EXPECT_TRUE(project.sheets[0].components[0].ownMpn.isEmpty());
}

TEST_F(PartBinding, ReloadCustomPartsRereadsTheStoreAndRefreshesTheViews)
{
    // The file is written after SetUp has built the workspace. The parts path is made relative to
    // the sandbox root before it is passed to write. The JSON part has only a footprint, with no
    // symbol id, so it is reached through its name NE555.
    sandbox.write(
        QDir(sandbox.root()).relativeFilePath(sandbox.partsDir() + QStringLiteral("/mylib.json")),
        QJsonDocument(QJsonObject{{QStringLiteral("version"), 1},
                                  {QStringLiteral("library"), QStringLiteral("mylib")},
                                  {QStringLiteral("parts"),
                                   QJsonObject{{QStringLiteral("NE555"),
                                                QJsonObject{{QStringLiteral("footprint"), QStringLiteral("DIP-8")}}}}}})
            .toJson());
    // Each hook appends its name, so one list records which views were refreshed, how often and in
    // what order.
    QStringList calls;
    ws->hooks.syncSceneGeometry = [&] { calls << QStringLiteral("geometry"); };
    ws->hooks.refreshBomDock = [&] { calls << QStringLiteral("bom"); };
    ws->hooks.refreshPropertyDock = [&] { calls << QStringLiteral("properties"); };
    ws->hooks.applyPaletteSymbolFilter = [&] { calls << QStringLiteral("palette"); };
    ws->hooks.writeSheetBomSidecar = [&] { calls << QStringLiteral("sidecar"); };
    // Recorded only to show that it is not called: "rebuild" is absent from the expected list, so
    // a reload must update the geometry without a full scene refresh.
    ws->hooks.refreshScene = [&] { calls << QStringLiteral("rebuild"); };

    // Without a project a reload returns with the store still not ready.
    LibraryWorkspace noProject(sandbox.appDir());
    noProject.reloadCustomParts();
    EXPECT_FALSE(noProject.customPartsReady());

    project.components = {component(QStringLiteral("ic"), QStringLiteral("NE555"), QStringLiteral("mylib:NE555"))};
    ws->reloadCustomParts();
    EXPECT_EQ(project.bomMeta.value(QStringLiteral("ic|NE555")).footprint, QStringLiteral("DIP-8"));
    // Comparing the whole list fixes the order and allows each refresh just once, with the sidecar
    // written last.
    EXPECT_EQ(calls,
              (QStringList{QStringLiteral("geometry"), QStringLiteral("bom"), QStringLiteral("properties"),
                           QStringLiteral("palette"), QStringLiteral("sidecar")}));
}

// The steps build on one another: first no store and no library, then a library, then a stored
// part. The checks on the unready state must come before store() is called, since that call
// readies it.
TEST_F(PartBinding, LookupsByMpn)
{
    EXPECT_EQ(ws->customPartFor(QStringLiteral("   ")), CustomPart());
    // A blank MPN is answered with an empty part before the custom parts are loaded, so such a
    // lookup leaves the store unready.
    EXPECT_FALSE(ws->customPartsReady());
    EXPECT_EQ(ws->findSymbolLibIdForMpn(QStringLiteral("LM358")), QString());

    SymbolLibrary& library = ws->createLibrary();
    library.insert(QStringLiteral("kelvora:LM358_1"), SymbolDef());
    // With no symbol named exactly LM358, the one with the suffix "_1" is accepted. Once the exact
    // name is inserted below, it wins although the suffixed symbol is still there.
    EXPECT_EQ(ws->findSymbolLibIdForMpn(QStringLiteral("LM358")), QStringLiteral("kelvora:LM358_1"));
    library.insert(QStringLiteral("kelvora:LM358"), SymbolDef());
    EXPECT_EQ(ws->findSymbolLibIdForMpn(QStringLiteral("LM358")), QStringLiteral("kelvora:LM358"));
    // An empty MPN must match nothing, even though the library now holds symbols.
    EXPECT_EQ(ws->findSymbolLibIdForMpn(QString()), QString());

    store().put(part(QStringLiteral("LM358"), QStringLiteral("kelvora:LM358")));
    EXPECT_EQ(ws->customPartFor(QStringLiteral(" LM358 ")).symbolLibId, QStringLiteral("kelvora:LM358"));
}

// Needs neither sandbox nor workspace: partNumberOf works from a component, a BOM map and an
// optional store, which are all built here.
TEST(PartNumberOf, OnlyRealPartNumbersAreShown)
{
    CustomPartStore store;
    store.put(part(QStringLiteral("LM358"), QStringLiteral("kelvora:LM358")));
    // Device:R is stored on purpose: even then, "R" must not be shown as the part number of a
    // stock resistor such as R3.
    store.put(part(QStringLiteral("R"), QStringLiteral("Device:R")));
    QMap<QString, BomMeta> bomMeta;
    BomMeta entry;
    entry.mpn = QStringLiteral("NE555DR");
    bomMeta.insert(QStringLiteral("ic|555"), entry);
    entry.mpn = QStringLiteral("RC0603FR");
    // Filed under R4's per-instance key, not under "resistor|1k". The key itself is no part
    // number, so the answer for R4 must be the entry's "RC0603FR" and not "R-R4".
    bomMeta.insert(QStringLiteral("R-R4"), entry);

    // The rows follow the order of sources: a real own MPN first, as with LM358DR over the stored
    // LM358, then the stored symbol name or the MPN in the component's entry. Where only a symbol
    // name or an instance key such as "MyChip-U2" is available, the result is empty.
    const struct
    {
        const char* label;
        Component comp;
        bool withStore;
        const char* expected;
    } cases[] = {
        {"symbol filed as a stored part", component("ic", "LM358", "kelvora:LM358", "", "U1"), true, "LM358"},
        {"same symbol, no store to say so", component("ic", "LM358", "kelvora:LM358", "", "U1"), false, ""},
        {"a symbol of the user's own, not stored", component("ic", "X", "Custom:MyChip", "", "U2"), true, ""},
        {"symbol name not stored, group entry names the part", component("ic", "555", "Custom:U5", "", "U5"), true,
         "NE555DR"},
        {"own MPN over the stored symbol", component("ic", "LM358", "kelvora:LM358", "LM358DR", "U1"), true, "LM358DR"},
        {"stock symbol whose name is stored", component("resistor", "10k", "Device:R", "", "R3"), true, ""},
        {"stock symbol, entry under its per-instance key", component("resistor", "1k", "Device:R", "R-R4", "R4"), true,
         "RC0603FR"},
        {"per-instance key of an unstored symbol", component("ic", "X", "Custom:MyChip", "MyChip-U2", "U2"), true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The store is passed as a pointer so that it can be left out. With nullptr nothing
        // confirms that the symbol name LM358 is a part, and the result is empty.
        EXPECT_EQ(partNumberOf(c.comp, bomMeta, c.withStore ? &store : nullptr), QString::fromUtf8(c.expected));
    }
}

} // namespace
