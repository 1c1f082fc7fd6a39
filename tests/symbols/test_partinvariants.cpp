// Writing component data back into stored parts, and the three invariants that remove stored
// parts that must not exist.

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>

#include "helpers_workspace.h"
#include "model/classtosymbol.h"
#include "model/project.h"
#include "symbols/libraryworkspace.h"
#include "symbols/partbinding.h"

namespace {

// Trailing arguments left out stay empty, so a test sets just the fields that decide its result.
// Class and value matter beyond their own fields: joined as "ic|U" they form the key under which
// the tests file a component's group metadata in bomMeta.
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

// The result is a bare stub: a part number and perhaps a symbol id or class, but none of the data
// (footprint, manufacturer, datasheet, prices) that shields a part from pruning. A test that needs
// such data adds it to the returned copy before putting it in the store.
CustomPart part(const QString& mpn, const QString& libId = QString(), const QString& cls = QString())
{
    CustomPart p;
    p.mpn = mpn;
    p.symbolLibId = libId;
    p.cls = cls;
    return p;
}

// The source is fixed, so two snapshots made here differ in price alone.
PriceSnapshot snapshot(double price)
{
    PriceSnapshot s;
    s.source = QStringLiteral("Mouser");
    s.price = price;
    return s;
}

// Gives each test an empty part store and a workspace bound to an empty project. Tests fill the
// project in place, put parts through store(), call one workspace method, and then look at the
// store for the result in memory and at storeFile() for whether anything was saved.
class PartInvariants : public SandboxTest
{
protected:
    void SetUp() override
    {
        SandboxTest::SetUp();
        sandbox.makeDir(QStringLiteral("app/config"));
        ws = std::make_unique<LibraryWorkspace>(sandbox.appDir());
        // The workspace works on this very object, not on a copy: tests change the project after
        // SetUp and expect the next call to see it. Replacing its contents by assignment is
        // therefore fine, as the address stays the same.
        ws->setProject(&project);
        ws->ensureCustomParts();
    }
    // Loads empty symbol definitions under the given ids. The name is what follows the first
    // colon, so "mylib:OPA1" gives "OPA1"; an id without a colon gives indexOf -1, hence mid(0),
    // and is its own name. Repeated createLibrary() calls must return the same library, or just
    // the last id would remain.
    void addSymbols(const QStringList& libIds)
    {
        for (const QString& id : libIds) {
            SymbolDef s;
            s.name = id.mid(id.indexOf(QLatin1Char(':')) + 1);
            ws->createLibrary().insert(id, s);
        }
    }
    CustomPartStore& store() { return ws->partStore(); }
    // A library's parts are saved in one JSON file named after it. Tests use the file's existence
    // as the sign that a save took place, since the store itself changes in memory either way.
    QString storeFile(const QString& library) const
    {
        return sandbox.partsDir() + QLatin1Char('/') + library + QStringLiteral(".json");
    }

    // Declared before ws so that it is destroyed after it; the workspace holds this project's
    // address.
    Project project;
    std::unique_ptr<LibraryWorkspace> ws;
};

// The sources are tried in a fixed order: own MPN, the MPN of the group's metadata, the value, the
// symbol's name, and last the symbol configured for the class. Each row lacks the sources above
// the one it names, and the padded inputs show that the result is trimmed.
TEST_F(PartInvariants, EffectiveMpnTakesTheFirstSource)
{
    ClassToSymbol::setSymbolForClass(QStringLiteral("resistor"), QStringLiteral("Device:R"));
    Project p;
    BomMeta meta;
    meta.mpn = QStringLiteral(" META ");
    // The first two rows both match this key, so the first also shows that a component's own MPN
    // wins over its group's.
    p.bomMeta.insert(QStringLiteral("ic|U"), meta);
    Component cleared = component(QStringLiteral("ic"), QStringLiteral("gone"), QStringLiteral("lib:a:SYM "));
    // The flag makes the text left in value count for nothing, so "gone" is skipped and the symbol
    // decides. Of "lib:a:SYM " the part after the last colon is taken and trimmed, which gives
    // "SYM" and not "a:SYM".
    cleared.valueNull = true;
    const struct
    {
        const char* what;
        Component c;
        QString expected;
    } cases[] = {
        {"own MPN",
         component(QStringLiteral("ic"), QStringLiteral("U"), QStringLiteral("x:Y"), QStringLiteral(" OWN ")),
         QStringLiteral("OWN")},
        {"group metadata", component(QStringLiteral("ic"), QStringLiteral("U"), QStringLiteral("x:Y")),
         QStringLiteral("META")},
        {"value", component(QStringLiteral("ic"), QStringLiteral(" 10k "), QStringLiteral("x:Y")),
         QStringLiteral("10k")},
        {"cleared value: last-colon symbol name", cleared, QStringLiteral("SYM")},
        {"class's configured symbol", component(QStringLiteral("resistor"), QString(), QString()), QStringLiteral("R")},
        {"nothing", component(QStringLiteral("other"), QString(), QString()), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(resolveComponentMpn(&p, c.c), c.expected);
    }
    // Without a project the result is empty even for a component that carries its own MPN.
    EXPECT_EQ(resolveComponentMpn(nullptr, cases[0].c), QString());
}

// Sync goes from components to the parts already stored under their effective MPNs. It fills in
// group metadata and the component's value, reports whether anything changed, and neither creates
// parts nor writes files.
TEST_F(PartInvariants, SyncFromComponentsCopiesMetadataAndValues)
{
    // A workspace that was given no project reports no change instead of failing.
    EXPECT_FALSE(LibraryWorkspace(sandbox.appDir()).syncCustomPartsFromComponents());
    ClassToSymbol::setSymbolForClass(QStringLiteral("resistor"), QStringLiteral("Device:R"));
    CustomPart op = part(QStringLiteral("OPA1"), QStringLiteral("mylib:OPA1"));
    // Three stored fields meet three kinds of metadata: the footprint is replaced by a real one,
    // the datasheet meets a blank, and the price list is swapped for another of the same length.
    op.footprint = QStringLiteral("old");
    op.datasheet = QStringLiteral("keep.pdf");
    op.priceSnapshot = {snapshot(1.0)};
    store().put(op);
    store().put(part(QStringLiteral("RC1"), QStringLiteral("mylib:RC1")));
    store().put(part(QStringLiteral("RC2"), QStringLiteral("mylib:RC2")));

    // The first component finds its part through its value, the resistors through their own MPN.
    // The last resolves to "UNSTORED", for which the store has no entry.
    project.components = {component(QStringLiteral("opamp"), QStringLiteral("OPA1"), QStringLiteral("mylib:OPA1")),
                          component(QStringLiteral("resistor"), QStringLiteral(" R "), QStringLiteral("mylib:RC1"),
                                    QStringLiteral("RC1")),
                          component(QStringLiteral("resistor"), QStringLiteral("4k7"), QStringLiteral("mylib:RC2"),
                                    QStringLiteral("RC2")),
                          component(QStringLiteral("ic"), QStringLiteral("UNSTORED"), QStringLiteral("mylib:X"))};
    BomMeta meta;
    meta.footprint = QStringLiteral("SOIC-8");
    // Blanks count as no datasheet, so the stored "keep.pdf" must survive.
    meta.datasheet = QStringLiteral("  ");
    meta.priceSnapshots = {snapshot(2.0)};
    project.bomMeta.insert(QStringLiteral("opamp|OPA1"), meta);

    EXPECT_TRUE(ws->syncCustomPartsFromComponents());
    const CustomPart a = store().get(QStringLiteral("OPA1"));
    EXPECT_EQ(a.footprint, QStringLiteral("SOIC-8"));
    EXPECT_EQ(a.datasheet, QStringLiteral("keep.pdf"));
    EXPECT_EQ(a.priceSnapshot, (QList<PriceSnapshot>{snapshot(2.0)}));
    // The value comes from the component itself, since the metadata set above holds none.
    EXPECT_EQ(a.value, QStringLiteral("OPA1"));
    EXPECT_TRUE(store().get(QStringLiteral("RC1")).value.isEmpty()); // "R" is only a placeholder
    EXPECT_EQ(store().get(QStringLiteral("RC2")).value, QStringLiteral("4k7"));
    EXPECT_FALSE(store().contains(QStringLiteral("UNSTORED")));
    // Nothing is saved.
    EXPECT_FALSE(QFileInfo::exists(storeFile(QStringLiteral("mylib"))));

    // Again, with only a changed price inside as many snapshots: no change reported.
    project.bomMeta[QStringLiteral("opamp|OPA1")].priceSnapshots = {snapshot(3.0)};
    EXPECT_FALSE(ws->syncCustomPartsFromComponents());
}

// A stored part several components stand for takes only what they all say: C5 (10uF) and C6
// (47uF) both on "CP" give it neither value, nor the footprint only one of them has different.
TEST_F(PartInvariants, SyncNeverWritesOnePartsDataIntoASharedStoredPart)
{
    // The stored value and footprint differ from those of both components, so a write from either
    // one would show.
    CustomPart cp = part(QStringLiteral("CP"), QStringLiteral("mylib:CP"));
    cp.value = QStringLiteral("stored");
    cp.footprint = QStringLiteral("CP_Radial");
    store().put(cp);
    const QString cap = QStringLiteral("capacitor");
    // Both components resolve to "CP" by their own MPN, but their values put them in separate
    // metadata groups, "capacitor|10uF" and "capacitor|47uF". That is how one stored part comes to
    // have two sources.
    project.components = {component(cap, QStringLiteral("10uF"), QStringLiteral("mylib:CP"), "CP", "C5"),
                          component(cap, QStringLiteral("47uF"), QStringLiteral("mylib:CP"), "CP", "C6")};
    // Files footprint and description under a group key; the two calls below differ in footprint
    // and agree in description.
    const auto entry = [this](const char* key, const char* footprint, const char* description) {
        BomMeta meta;
        meta.footprint = QString::fromUtf8(footprint);
        meta.description = QString::fromUtf8(description);
        project.bomMeta.insert(QString::fromUtf8(key), meta);
    };
    entry("capacitor|10uF", "CP_Radial_D5", "Aluminium cap");
    entry("capacitor|47uF", "CP_Radial_D8", "Aluminium cap");

    // The description alone makes this true: 10uF against 47uF and D5 against D8 cancel out, while
    // "Aluminium cap" is the same on both sides and is copied.
    EXPECT_TRUE(ws->syncCustomPartsFromComponents());
    CustomPart after = store().get(QStringLiteral("CP"));
    EXPECT_EQ(after.value, QStringLiteral("stored"));
    EXPECT_EQ(after.footprint, QStringLiteral("CP_Radial"));
    EXPECT_EQ(after.description, QStringLiteral("Aluminium cap")); // both say it

    // Once they agree, the part takes it.
    project.components[1].value = QStringLiteral("10uF");
    // With its value changed, C6 belongs to "capacitor|10uF" like C5, so both now offer the
    // footprint CP_Radial_D5. The group for 47uF has no component left.
    project.bomMeta.remove(QStringLiteral("capacitor|47uF"));
    EXPECT_TRUE(ws->syncCustomPartsFromComponents());
    after = store().get(QStringLiteral("CP"));
    EXPECT_EQ(after.value, QStringLiteral("10uF"));
    EXPECT_EQ(after.footprint, QStringLiteral("CP_Radial_D5"));
}

// A write for one group key finds the group's component and metadata, creates the part under the
// effective MPN if the store lacks it, updates it otherwise, and saves it. Unlike the sync, it
// does touch the disk.
TEST_F(PartInvariants, WriteBomMetaCreatesUpdatesAndSaves)
{
    ClassToSymbol::setSymbolForClass(QStringLiteral("resistor"), QStringLiteral("Device:R"));
    project.components = {component(QStringLiteral("ic"), QStringLiteral("LM358"), QStringLiteral("mylib:LM358")),
                          component(QStringLiteral("resistor"), QStringLiteral("R"), QStringLiteral("mylib:RC1"))};
    // The voltage sits on the component and the footprint in the metadata, so the stored part must
    // draw on both.
    project.components[0].voltage = QStringLiteral("30V");
    BomMeta meta;
    // The padded MPN is trimmed before it becomes the store key; the part is looked up below as
    // "LM358DR". It also takes precedence over the component's value, which still ends up in the
    // part's value field.
    meta.mpn = QStringLiteral(" LM358DR ");
    meta.footprint = QStringLiteral("SOIC-8");
    meta.storageLibrary = QStringLiteral("analog");
    project.bomMeta.insert(QStringLiteral("ic|LM358"), meta);
    BomMeta rmeta;
    rmeta.mpn = QStringLiteral("RC1");
    rmeta.storageLibrary = QStringLiteral("kelvora");
    project.bomMeta.insert(QStringLiteral("resistor|R"), rmeta);

    ws->writeBomMetaToCustomPart(QStringLiteral("ic|LM358"));
    const CustomPart lm = store().get(QStringLiteral("LM358DR"));
    EXPECT_EQ(lm.symbolLibId, QStringLiteral("mylib:LM358"));
    // The prefix is set nowhere in this test; it follows from the class "ic".
    EXPECT_EQ(lm.refDesPrefix, QStringLiteral("U"));
    EXPECT_EQ(lm.footprint, QStringLiteral("SOIC-8"));
    EXPECT_EQ(lm.value, QStringLiteral("LM358"));
    EXPECT_EQ(lm.voltage, QStringLiteral("30V"));
    EXPECT_EQ(lm.storageLibrary, QStringLiteral("analog"));
    // The storage library picks the file: the part goes to analog.json although its symbol lives
    // in mylib.
    EXPECT_TRUE(QFileInfo::exists(storeFile(QStringLiteral("analog"))));

    // The part exists beforehand with a storage library of its own, while the metadata names
    // "kelvora". This takes the update path, where the first write took the creating one.
    CustomPart rc = part(QStringLiteral("RC1"), QStringLiteral("mylib:RC1"));
    rc.storageLibrary = QStringLiteral("passives");
    store().put(rc);
    ws->writeBomMetaToCustomPart(QStringLiteral("resistor|R"));
    // The user library never overrides a part's own storage library; a placeholder is no value.
    EXPECT_EQ(store().get(QStringLiteral("RC1")).storageLibrary, QStringLiteral("passives"));
    EXPECT_TRUE(store().get(QStringLiteral("RC1")).value.isEmpty());
}

// Two limits on the write: a component on a stock symbol gets no stored part, and a storage
// library name that could lead outside the parts directory is dropped while the part itself is
// still saved.
TEST_F(PartInvariants, WriteBomMetaLeavesStockSymbolsAndUnsafeLibrariesAlone)
{
    project.components = {component(QStringLiteral("resistor"), QStringLiteral("10k"), QStringLiteral("Device:R")),
                          component(QStringLiteral("ic"), QStringLiteral("U1"), QStringLiteral("mylib:U1"))};
    BomMeta meta;
    // A real part number is given here, so it is the stock symbol Device:R alone that keeps the
    // part out of the store.
    meta.mpn = QStringLiteral("RC0603FR-0710KL");
    project.bomMeta.insert(QStringLiteral("resistor|10k"), meta);
    ws->writeBomMetaToCustomPart(QStringLiteral("resistor|10k"));
    EXPECT_TRUE(store().mpns().isEmpty());
    // Not even the directory is there, which also shows that setting up the store in SetUp does
    // not create it.
    EXPECT_FALSE(QFileInfo::exists(sandbox.partsDir()));

    BomMeta evil;
    evil.mpn = QStringLiteral("U1");
    // The names cover a relative path that climbs, an absolute path, and the bare parent
    // directory. Each pass replaces the group's metadata and captures messages afresh, so exactly
    // one warning is expected every time.
    for (const QString& library : {QStringLiteral("../escape"), QStringLiteral("/tmp/abs"), QStringLiteral("..")}) {
        SCOPED_TRACE(library.toStdString());
        evil.storageLibrary = library;
        project.bomMeta.insert(QStringLiteral("ic|U1"), evil);
        MessageCapture log;
        ws->writeBomMetaToCustomPart(QStringLiteral("ic|U1"));
        EXPECT_TRUE(store().get(QStringLiteral("U1")).storageLibrary.isEmpty());
        // Has to stop the test on failure, because first() on an empty list below is not allowed.
        ASSERT_EQ(log.warnings().size(), 1);
        EXPECT_TRUE(log.warnings().first().contains(QLatin1String("is not allowed")));
    }
    // With the storage library refused, the file is named after the library half of the symbol id
    // "mylib:U1".
    EXPECT_TRUE(QFileInfo::exists(storeFile(QStringLiteral("mylib"))));
}

// Power parts are written from a name, a symbol id and a library, without a component. The file is
// deleted between calls, so its return is proof of a save and its absence proof that none
// happened.
TEST_F(PartInvariants, WritePowerPartSavesOnlyWhatChanged)
{
    // A name of blanks trims to nothing and would give a part without a key, so no part is made.
    ws->writePowerCustomPart(QStringLiteral("  "), QStringLiteral("power_local:"), QString());
    EXPECT_TRUE(store().mpns().isEmpty());

    // The trimmed name serves as both part number and value, and the prefix is "#PWR" whatever the
    // library.
    ws->writePowerCustomPart(QStringLiteral(" +3V3 "), QStringLiteral("pwrlib:+3V3"), QStringLiteral("pwrlib"));
    const CustomPart p = store().get(QStringLiteral("+3V3"));
    EXPECT_EQ(p.mpn, QStringLiteral("+3V3"));
    EXPECT_EQ(p.value, QStringLiteral("+3V3"));
    EXPECT_EQ(p.symbolLibId, QStringLiteral("pwrlib:+3V3"));
    EXPECT_EQ(p.storageLibrary, QStringLiteral("pwrlib"));
    EXPECT_EQ(p.refDesPrefix, QStringLiteral("#PWR"));
    const QString file = storeFile(QStringLiteral("pwrlib"));
    ASSERT_TRUE(QFile::remove(file));

    // The same again: nothing to change, nothing saved.
    ws->writePowerCustomPart(QStringLiteral("+3V3"), QStringLiteral("pwrlib:+3V3"), QStringLiteral("pwrlib"));
    EXPECT_FALSE(QFileInfo::exists(file));
    // The user library does not replace a storage library; a new lib id does get saved.
    ws->writePowerCustomPart(QStringLiteral("+3V3"), QStringLiteral("kelvora:+3V3"), QStringLiteral("kelvora"));
    EXPECT_EQ(store().get(QStringLiteral("+3V3")).storageLibrary, QStringLiteral("pwrlib"));
    EXPECT_TRUE(QFileInfo::exists(file));
}

// A part goes when its MPN equals the name of a loaded stock symbol. Power is exempt on either
// side: through the part's own symbol id or through the library of the stock symbol.
TEST_F(PartInvariants, StockLeafPartsArePrunedUnlessPower)
{
    // "R" matches Device:R and goes, although its own id points to mylib. "GND" matches Device:GND
    // but stays because its id is power:GND. "VCC" matches a symbol in power alone, and "OPA1" one
    // in a library that is not stock.
    addSymbols({QStringLiteral("Device:R"), QStringLiteral("Device:GND"), QStringLiteral("power:VCC"),
                QStringLiteral("mylib:OPA1")});
    store().put(part(QStringLiteral("R"), QStringLiteral("mylib:R")));
    store().put(part(QStringLiteral("GND"), QStringLiteral("power:GND")));
    store().put(part(QStringLiteral("VCC"), QStringLiteral("mylib:VCC"))); // power: is exempt
    store().put(part(QStringLiteral("OPA1"), QStringLiteral("mylib:OPA1")));

    MessageCapture log;
    EXPECT_EQ(ws->pruneStockLeafCustomParts(), 1);
    EXPECT_EQ(store().mpns(), (QStringList{QStringLiteral("GND"), QStringLiteral("OPA1"), QStringLiteral("VCC")}));
    EXPECT_TRUE(log.contains(QStringLiteral(
        "[invariant] pruned stock-leaf custom part 'R' (a shared stock symbol leaf is never a real MPN)")));
    // The pruning saves by itself; nothing else here would have written the file.
    EXPECT_TRUE(QFileInfo::exists(storeFile(QStringLiteral("mylib"))));
    EXPECT_EQ(LibraryWorkspace(sandbox.appDir()).pruneStockLeafCustomParts(), 0);
}

// A part is cross-keyed when its symbol id names a different part than its MPN does, unless some
// component resolves to that MPN.
TEST_F(PartInvariants, CrossKeyedPartsArePrunedUnlessAComponentNamesThem)
{
    // "LM358" on LM358_2 stays because a numeric suffix does not make another part. "NE555" on
    // LM358 is the cross-keyed one, and "BARE" has no symbol id that could point elsewhere. Called
    // again later to bring back what the pruning took out.
    auto fill = [&] {
        store().put(part(QStringLiteral("LM358"), QStringLiteral("kelvora:LM358_2")));
        store().put(part(QStringLiteral("NE555"), QStringLiteral("kelvora:LM358")));
        store().put(part(QStringLiteral("BARE"), QString()));
    };
    fill();
    MessageCapture log;
    EXPECT_EQ(ws->pruneCrossKeyedCustomParts(), 1);
    EXPECT_EQ(store().mpns(), (QStringList{QStringLiteral("BARE"), QStringLiteral("LM358")}));
    EXPECT_TRUE(log.contains(QStringLiteral(
        "[invariant] pruned cross-keyed custom part NE555 (symbolLibId=kelvora:LM358 points at another part)")));

    // A component carrying NE555 on a symbol of another name protects it, on any sheet.
    for (bool otherSheet : {false, true}) {
        SCOPED_TRACE(otherSheet);
        fill();
        // Clears what the pass before put in, so that in the second pass the component is found on
        // the other sheet and not in the working set.
        project = Project();
        // The value "555" would not protect the part; the component's own MPN does.
        const Component user = component(QStringLiteral("ic"), QStringLiteral("555"), QStringLiteral("kelvora:LM358"),
                                         QStringLiteral("NE555"));
        if (otherSheet) {
            // Sheet 0 is active and the working set is empty, so the component exists on the
            // inactive sheet 1 alone.
            project.sheets = {SheetEntry(), SheetEntry()};
            project.currentSheet = 0;
            project.sheets[1].components = {user};
        } else {
            project.components = {user};
        }
        EXPECT_EQ(ws->pruneCrossKeyedCustomParts(), 0);
        EXPECT_TRUE(store().contains(QStringLiteral("NE555")));
    }
}

TEST_F(PartInvariants, OrphanPruningKeepsWhatAnySheetOrSymbolNames)
{
    // Suffixes are ignored on both sides: the part "LM358_3" is held by the symbol LM358, and the
    // part "TL072" by the symbol TL072_1.
    addSymbols({QStringLiteral("kelvora:LM358"), QStringLiteral("kelvora:TL072_1")});
    for (const char* mpn : {"LM358_3", "TL072", "ONSHEET", "ELSEWHERE", "ORPHAN"})
        store().put(part(QString::fromLatin1(mpn)));
    // Has no own MPN and no metadata, so it names the part "ONSHEET" through its value.
    project.components = {component(QStringLiteral("ic"), QStringLiteral("ONSHEET"), QString())};
    project.sheets = {SheetEntry(), SheetEntry()};
    project.currentSheet = 0;
    // The stored copy of the active sheet is stale: the working set counts for it.
    project.sheets[0].components = {component(QStringLiteral("ic"), QStringLiteral("ORPHAN"), QString())};
    project.sheets[1].components = {component(QStringLiteral("ic"), QStringLiteral("x"), QString())};
    // By its value the component on sheet 1 would name "x". It names "ELSEWHERE" only if the
    // sheet's own metadata is consulted, not that of the working set.
    BomMeta meta;
    meta.mpn = QStringLiteral("ELSEWHERE");
    project.sheets[1].bomMeta.insert(QStringLiteral("ic|x"), meta);

    EXPECT_EQ(ws->pruneOrphanCustomParts(), 1);
    EXPECT_EQ(store().mpns(),
              (QStringList{QStringLiteral("ELSEWHERE"), QStringLiteral("LM358_3"), QStringLiteral("ONSHEET"),
                           QStringLiteral("TL072")}));
    // Saving is left to the caller.
    EXPECT_FALSE(QFileInfo::exists(sandbox.partsDir()));
}

// The store is the user's library of parts: none of the three invariants removes a part that
// holds data a user entered or a fetch brought, whatever document is open (here none), while the
// same part holding nothing of its own goes. A part its symbol gives as its own part number, and
// a stub whose symbol is loaded, are no orphans either.
TEST_F(PartInvariants, NoInvariantRemovesAPartThatHoldsDataOfItsOwn)
{
    addSymbols({QStringLiteral("Device:R"), QStringLiteral("Transistor_FET:BSS138"), QStringLiteral("mylib:UL1"),
                QStringLiteral("mylib:OPA1")});
    // The symbol is called UL1 but states PF7-1-T as its part number. A part of that MPN on this
    // symbol therefore belongs there, although the names differ.
    SymbolProperty number;
    number.name = QStringLiteral("MPN");
    number.value = QStringLiteral("PF7-1-T");
    // findForEdit() gives access to the library's own definition, so the property is added in
    // place.
    ws->library()->findForEdit(QStringLiteral("mylib:UL1"))->properties.insert(number.name, number);
    // Each row pairs a bare part with the invariant that would judge it, held as a member function
    // pointer. stubStays tells whether the part survives even without data; the last two rows do
    // so because of their symbol.
    const struct
    {
        const char* what;
        CustomPart stub;
        int (LibraryWorkspace::*invariant)();
        bool stubStays;
    } cases[] = {
        {"promoted on a stock symbol", part(QStringLiteral("RC0603FR-0710KL"), QStringLiteral("Device:R")),
         &LibraryWorkspace::pruneCrossKeyedCustomParts, false},
        {"named like a stock symbol", part(QStringLiteral("BSS138"), QStringLiteral("mylib:BSS138")),
         &LibraryWorkspace::pruneStockLeafCustomParts, false},
        {"named by nothing open", part(QStringLiteral("GONE-1"), QStringLiteral("mylib:GONE-1")),
         &LibraryWorkspace::pruneOrphanCustomParts, false},
        {"its symbol's own part number", part(QStringLiteral("PF7-1-T"), QStringLiteral("mylib:UL1")),
         &LibraryWorkspace::pruneCrossKeyedCustomParts, true},
        {"a stub whose symbol is loaded", part(QStringLiteral("OPA1-X"), QStringLiteral("mylib:OPA1")),
         &LibraryWorkspace::pruneOrphanCustomParts, true},
    };
    // Every entry adds one kind of data, to show that a single one is enough to keep the part.
    const std::function<void(CustomPart&)> userData[] = {
        [](CustomPart& p) { p.footprint = QStringLiteral("FP_B"); },
        [](CustomPart& p) { p.manufacturer = QStringLiteral("Yageo"); },
        [](CustomPart& p) { p.datasheet = QStringLiteral("https://example.com/ds.pdf"); },
        [](CustomPart& p) { p.priceSnapshot = {snapshot(0.01)}; },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& give : userData) {
            // Starts from the bare stub each time, so the kinds of data do not add up.
            CustomPart own = c.stub;
            give(own);
            store().put(own);
            EXPECT_EQ(((*ws).*c.invariant)(), 0);
            // Compares the whole part: an invariant that keeps it must not alter it either.
            EXPECT_EQ(store().get(own.mpn), own);
        }
        // Replaces the copy with data stored under the same MPN, so the invariant now sees the
        // bare stub.
        store().put(c.stub);
        ((*ws).*c.invariant)();
        EXPECT_EQ(store().contains(c.stub.mpn), c.stubStays);
        // The stubs that stay would otherwise be judged by the next row's invariant too and upset
        // its count of 0.
        store().remove(c.stub.mpn);
    }
}

// With no symbols loaded, a part whose symbol is merely not there yet looks the same as an orphan.
// The pruning then removes nothing, even though no component names this part.
TEST_F(PartInvariants, OrphanPruningNeedsLoadedSymbols)
{
    store().put(part(QStringLiteral("ANY")));
    EXPECT_EQ(ws->pruneOrphanCustomParts(), 0); // no library at all
    ws->createLibrary();
    EXPECT_EQ(ws->pruneOrphanCustomParts(), 0); // a library without symbols
    EXPECT_TRUE(store().contains(QStringLiteral("ANY")));
}

} // namespace
