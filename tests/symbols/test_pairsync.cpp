// Setting up the part store, the backfill of stored parts from library symbols, and the sync
// that rewrites a library's .kicad_sym file after its JSON file was saved.

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <functional>

#include <gtest/gtest.h>

#include "helpers_workspace.h"
#include "model/project.h"
#include "symbols/custompartstore.h"
#include "symbols/libraryworkspace.h"
#include "symbols/symbolreader.h"

namespace {

// Fills in what links a part to its symbol and leaves the other fields blank. The tests rely on
// that: a blank field is what the backfill may fill and what the sync must not write over a
// symbol's text.
CustomPart makePart(const QString& mpn, const QString& libId, const QString& cls = QString())
{
    CustomPart part;
    part.mpn = mpn;
    part.symbolLibId = libId;
    part.cls = cls;
    return part;
}

// The layout of a store file: a version, the library's name, and an object of parts keyed by part
// number. An empty object gives a valid file without parts.
QByteArray storeFile(const QString& library, const QJsonObject& parts)
{
    QJsonObject top;
    top.insert(QStringLiteral("version"), 1);
    top.insert(QStringLiteral("library"), library);
    top.insert(QStringLiteral("parts"), parts);
    return QJsonDocument(top).toJson();
}

// The tests run a LibraryWorkspace on files in a sandbox. addLibrary() prepares the library both
// on disk and in memory, the test changes the part store and saves it or runs the backfill, and
// readLibrary() then looks at the file that came out of it.
class PairSync : public SandboxTest
{
protected:
    void SetUp() override
    {
        SandboxTest::SetUp();
        // The user's symbols folder, where the libraries of these tests are placed; the parts
        // files are looked for in "custom_parts" beside it.
        sandbox.makeDir(QStringLiteral("user/Tavimet Systems/kelvora-tests/symbols"));
    }
    QString libraryPath(const QString& stem) const
    {
        return sandbox.userSymbolsDir() + QLatin1Char('/') + stem + QStringLiteral(".kicad_sym");
    }
    // Writes a library into the symbols folder and loads it into the workspace's library.
    void addLibrary(LibraryWorkspace& ws, const QString& stem, const QList<QByteArray>& symbols)
    {
        // The file is written before it is loaded, because the sync works on the file and the
        // loaded symbols together. Some tests call this twice and still need the first library, so
        // createLibrary() must not replace symbols already loaded. A failed ASSERT ends this
        // helper, not the test.
        ASSERT_TRUE(writeAll(libraryPath(stem), fixtureLibrary(symbols)));
        QString error;
        ASSERT_TRUE(ws.createLibrary().loadFile(libraryPath(stem), &error)) << error.toStdString();
    }
    SymbolMap readLibrary(const QString& stem) const
    {
        // Parses the file anew instead of asking the workspace, so that a test sees what was
        // really written and not what is held in memory.
        SymbolMap symbols;
        QString error;
        EXPECT_TRUE(parseSymbolLibraryFile(libraryPath(stem), symbols, &error)) << error.toStdString();
        return symbols;
    }
    static QString field(const SymbolDef& symbol, const char* name)
    {
        // A field the symbol lacks comes back as an empty string, so a comparison with QString()
        // holds for a missing field and for an empty one alike.
        return symbol.properties.value(QString::fromLatin1(name)).value;
    }
};

TEST_F(PairSync, EnsureCustomPartsLoadsOnceAndReattachesTheProject)
{
    sandbox.write(
        QStringLiteral("user/Tavimet Systems/kelvora-tests/custom_parts/kelvora.json"),
        storeFile(QStringLiteral("kelvora"),
                  {{QStringLiteral("LM358"), QJsonObject{{QStringLiteral("footprint"), QStringLiteral("SOIC-8")}}}}));
    // Constructing the workspace does not load the parts; customPartsReady() turns true with the
    // first ensureCustomParts().
    LibraryWorkspace ws(sandbox.appDir());
    EXPECT_FALSE(ws.customPartsReady());
    ws.ensureCustomParts();
    EXPECT_TRUE(ws.customPartsReady());
    EXPECT_EQ(ws.partStore().directory(), sandbox.partsDir());
    EXPECT_EQ(ws.partStore().get(QStringLiteral("LM358")).footprint, QStringLiteral("SOIC-8"));

    // A second call neither re-reads the folder nor loses parts kept only in memory.
    ws.partStore().put(makePart(QStringLiteral("NE555"), QString()));
    // The file now has no parts, so a second read of the folder would show: LM358 would be missing
    // and NE555, which was never saved, would be lost.
    sandbox.write(QStringLiteral("user/Tavimet Systems/kelvora-tests/custom_parts/kelvora.json"),
                  storeFile(QStringLiteral("kelvora"), {}));
    Project project;
    // The project is set after the store was loaded. Although the second call has nothing to load,
    // the project must point to the workspace's store after it.
    ws.setProject(&project);
    ws.ensureCustomParts();
    EXPECT_TRUE(ws.partStore().contains(QStringLiteral("NE555")));
    EXPECT_TRUE(ws.partStore().contains(QStringLiteral("LM358")));
    EXPECT_EQ(project.partStore, &ws.partStore());
}

TEST_F(PairSync, BackfillAddsPartsForOwnSymbolsOnly)
{
    LibraryWorkspace ws(sandbox.appDir());
    // The spaces around the reference, the footprint and the pin name are there on purpose: parts
    // store trimmed text, and a pin name of "~" means that the pin has no name.
    addLibrary(ws, QStringLiteral("mylib"),
               {fixtureSymbol(QStringLiteral("LM317_2"),
                              {{QStringLiteral("Reference"), QStringLiteral(" U ")},
                               {QStringLiteral("Footprint"), QStringLiteral(" TO-220 ")},
                               {QStringLiteral("Description"), QStringLiteral("Regulator")}},
                              {{QStringLiteral("1"), QStringLiteral("ADJ"), -5.08, 0, 0},
                               {QStringLiteral("2"), QStringLiteral(" ~ "), 5.08, 0, 180}}),
                fixtureSymbol(QStringLiteral("OPA1"), {{QStringLiteral("Reference"), QStringLiteral("U")}})});
    // Device lies in the user's folder like mylib, but its name is that of a stock library, so its
    // symbol R must not become a part.
    addLibrary(ws, QStringLiteral("Device"),
               {fixtureSymbol(QStringLiteral("R"), {{QStringLiteral("Reference"), QStringLiteral("R")}})});
    // A symbol read from a KiCad installation: never the user's part.
    SymbolDef system;
    // It is the source path outside the user's folders that marks this symbol as belonging to the
    // system. It is put straight into the loaded library, and no file is needed.
    system.name = QStringLiteral("74HC00");
    system.sourceFile = QStringLiteral("/usr/share/kicad/symbols/74xx.kicad_sym");
    ws.library()->insert(QStringLiteral("74xx:74HC00"), system);
    // Counts how often the palette is asked to filter its symbols again.
    int paletteCalls = 0;
    ws.hooks.applyPaletteSymbolFilter = [&] { ++paletteCalls; };

    ws.backfillCustomParts();

    const CustomPartStore& store = ws.partStore();
    // Of the four loaded symbols just the two of mylib become parts. LM317_2 keeps its suffix, as
    // no part named LM317 is stored.
    EXPECT_EQ(store.mpns(), (QStringList{QStringLiteral("LM317_2"), QStringLiteral("OPA1")}));
    const CustomPart lm = store.get(QStringLiteral("LM317_2"));
    EXPECT_EQ(lm.symbolLibId, QStringLiteral("mylib:LM317_2"));
    EXPECT_EQ(lm.symbolFile, QFileInfo(libraryPath(QStringLiteral("mylib"))).absoluteFilePath());
    EXPECT_EQ(lm.refDesPrefix, QStringLiteral("U"));
    EXPECT_EQ(lm.footprint, QStringLiteral("TO-220"));
    EXPECT_EQ(lm.description, QStringLiteral("Regulator"));
    // A stored pin has its name first and its number second, the other way round from the fixture:
    // {"1", "ADJ"} becomes {"ADJ", "1"}, and the "~" of pin 2 becomes an empty name.
    EXPECT_EQ(lm.pins,
              (QList<CustomPartPin>{{QStringLiteral("ADJ"), QStringLiteral("1")}, {QString(), QStringLiteral("2")}}));
    EXPECT_EQ(lm.value, QStringLiteral("LM317_2")); // seeded from the MPN
    // Once for the whole run, although two parts were added.
    EXPECT_EQ(paletteCalls, 1);
    // Parts are filed in a JSON file named after their library. There must be none for the two
    // libraries that gave no parts, and no copy of the system library in the configuration folder.
    EXPECT_TRUE(sandbox.exists(QStringLiteral("user/Tavimet Systems/kelvora-tests/custom_parts/mylib.json")));
    EXPECT_FALSE(sandbox.exists(QStringLiteral("user/Tavimet Systems/kelvora-tests/custom_parts/74xx.json")));
    EXPECT_FALSE(sandbox.exists(QStringLiteral("user/Tavimet Systems/kelvora-tests/custom_parts/Device.json")));
    EXPECT_FALSE(sandbox.exists(QStringLiteral("app/config/symbols/74xx.kicad_sym")));
    // The save synced the pair: the library file now carries the value the part was given, but no
    // MPN field repeating the symbol's own name, which is no part number of its own.
    const SymbolDef synced = readLibrary(QStringLiteral("mylib")).value(QStringLiteral("mylib:LM317_2"));
    EXPECT_EQ(field(synced, "Value"), QStringLiteral("LM317_2"));
    EXPECT_EQ(field(synced, "MPN"), QString());
}

// A library whose symbols already say what their parts say is not written again when the parts
// are made: the first start with a large user library once rewrote the whole file.
TEST_F(PairSync, BackfillLeavesALibraryThatAgreesAsItIs)
{
    LibraryWorkspace ws(sandbox.appDir());
    // Value equals the symbol's name, which is also the part number. The value seeded into the
    // part is thus what the symbol already says, and the comparison finds nothing to write.
    addLibrary(ws, QStringLiteral("mylib"),
               {fixtureSymbol(QStringLiteral("AMP1"),
                              {{QStringLiteral("Reference"), QStringLiteral("U")},
                               {QStringLiteral("Value"), QStringLiteral("AMP1")},
                               {QStringLiteral("Footprint"), QStringLiteral("Package_SO:SOIC-8")},
                               {QStringLiteral("Datasheet"), QStringLiteral("https://example.com/amp1.pdf")},
                               {QStringLiteral("Description"), QStringLiteral("Amplifier")}})});
    const QByteArray before = readAll(libraryPath(QStringLiteral("mylib")));
    MessageCapture log;
    ws.backfillCustomParts();
    const CustomPart amp = ws.partStore().get(QStringLiteral("AMP1"));
    EXPECT_EQ(amp.footprint, QStringLiteral("Package_SO:SOIC-8"));
    EXPECT_EQ(amp.datasheet, QStringLiteral("https://example.com/amp1.pdf"));
    // The parts were saved, so the sync did have its occasion to run; the unchanged library file
    // is therefore no accident of a save that never happened.
    EXPECT_TRUE(sandbox.exists(QStringLiteral("user/Tavimet Systems/kelvora-tests/custom_parts/mylib.json")));
    EXPECT_EQ(readAll(libraryPath(QStringLiteral("mylib"))), before);
    // A rewrite would keep the old text as .bak, so the missing backup tells that the file was not
    // even rewritten with the same bytes.
    EXPECT_FALSE(QFileInfo::exists(libraryPath(QStringLiteral("mylib")) + QStringLiteral(".bak")));
    EXPECT_FALSE(log.contains(QStringLiteral("re-emitted")));
}

// A user library whose symbols carry their own part numbers, through starts as the window makes
// them: its file stays byte for byte what the user wrote, and the store files each part under
// the number the library gives it. An edit the user makes to the file outside the program is
// kept too; only a part the program changed is written back into its symbol.
TEST_F(PairSync, AUserLibrarysPartNumbersStayWhatTheUserWrote)
{
    // Thirty symbols from UL000000 to UL000029, numbered with six digits: i = 7 gives the name
    // UL000007 and the part number PF7-000007-T. The spaces around the footprint are trimmed in
    // the store, and that difference alone must not cause a rewrite.
    QList<QByteArray> symbols;
    for (int i = 0; i < 30; ++i) {
        const QString name = QStringLiteral("UL%1").arg(i, 6, 10, QLatin1Char('0'));
        symbols.append(
            fixtureSymbol(name,
                          {{QStringLiteral("Reference"), QStringLiteral("Q")},
                           {QStringLiteral("Value"), name},
                           {QStringLiteral("Footprint"), QStringLiteral(" Package_TO_SOT_SMD:SOT-23 ")},
                           {QStringLiteral("MPN"), QStringLiteral("PF7-%1-T").arg(i, 6, 10, QLatin1Char('0'))}}));
    }
    // A number that only repeats the name, and KiCad's "~" for none: both keyed by the name.
    symbols.append(fixtureSymbol(
        QStringLiteral("SAME1"),
        {{QStringLiteral("Value"), QStringLiteral("SAME1")}, {QStringLiteral("MPN"), QStringLiteral("SAME1")}}));
    symbols.append(fixtureSymbol(
        QStringLiteral("NONE1"),
        {{QStringLiteral("Value"), QStringLiteral("10k")}, {QStringLiteral("MPN"), QStringLiteral("~")}}));
    QByteArray text = fixtureLibrary(symbols);
    // The variable keeps the exact bytes put on disk. Each later check compares the file with it,
    // and the user's edits further down are made in it first.
    ASSERT_TRUE(writeAll(libraryPath(QStringLiteral("UserLib")), text));
    // The shipped configuration, so that a start reads the user's library beside it, as installed.
    sandbox.copyShippedConfig(QStringLiteral("app/config"));

    // One start of the program: a new workspace loads the libraries, gets a project, makes missing
    // parts, relinks components and removes parts that no longer belong. State passes from one
    // start to the next through the files on disk alone, as no workspace outlives its call.
    const auto start = [&](const std::function<void(LibraryWorkspace&)>& more = {}) {
        LibraryWorkspace ws(sandbox.appDir());
        ws.loadSymbolLibraries();
        Project project;
        ws.setProject(&project);
        ws.backfillCustomParts();
        ws.relinkComponentsToCustomParts();
        // The store is saved only if parts were removed. A save also sets off the sync, so this is
        // one more point at which the user's file could be rewritten.
        if (ws.pruneOrphanCustomParts() > 0)
            ws.partStore().save();
        ws.pruneCrossKeyedCustomParts();
        // An empty std::function counts as false, so starts without an argument do no editing.
        // With one, it runs after the startup steps, as an edit by the user would.
        if (more)
            more(ws);
        // Returned by value: the lambda's deduced return type drops references, so the caller
        // keeps a copy after the workspace is gone.
        return ws.partStore().parts();
    };
    QMap<QString, CustomPart> first;
    // The first run creates the parts and the next two find them stored. A file that changes just
    // on the second start, or a part filed under a second key, would show here.
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        const QMap<QString, CustomPart> parts = start();
        // Compared inside EXPECT_TRUE, so that a failure does not print two whole libraries.
        EXPECT_TRUE(readAll(libraryPath(QStringLiteral("UserLib"))) == text);
        EXPECT_FALSE(QFileInfo::exists(libraryPath(QStringLiteral("UserLib")) + QStringLiteral(".bak")));
        if (run == 0)
            first = parts;
        EXPECT_EQ(parts.keys(), first.keys());
    }
    // The thirty numbered symbols plus SAME1 and NONE1. A part filed both under its number and
    // under its symbol's name would raise the count.
    ASSERT_EQ(first.size(), 32);
    const CustomPart part = first.value(QStringLiteral("PF7-000007-T"));
    EXPECT_EQ(part.symbolLibId, QStringLiteral("UserLib:UL000007"));
    EXPECT_EQ(part.value, QStringLiteral("UL000007"));
    EXPECT_EQ(part.footprint, QStringLiteral("Package_TO_SOT_SMD:SOT-23"));
    // The symbol's name is no key when the library gives a number of its own.
    EXPECT_FALSE(first.contains(QStringLiteral("UL000007")));
    EXPECT_EQ(first.value(QStringLiteral("SAME1")).symbolLibId, QStringLiteral("UserLib:SAME1"));
    // NONE1 is found under its name, because "~" stands for an empty field and cannot serve as a
    // part number.
    EXPECT_EQ(first.value(QStringLiteral("NONE1")).value, QStringLiteral("10k"));

    // The user changes a footprint in KiCad and adds a symbol: the next start stores the new part
    // and writes nothing over the change.
    const qsizetype at = text.indexOf("\"UL000001\"");
    text.replace(text.indexOf("Package_TO_SOT_SMD:SOT-23", at), 25, "Package_TO_SOT_SMD:SOT-323");
    // The last closing bracket ends the library, so the new symbol goes in just before it and the
    // text remains one well-formed list.
    text.insert(text.lastIndexOf(')'),
                fixtureSymbol(QStringLiteral("UL000030"),
                              {{QStringLiteral("Value"), QStringLiteral("UL000030")},
                               {QStringLiteral("MPN"), QStringLiteral("PF7-000030-T")}}));
    ASSERT_TRUE(writeAll(libraryPath(QStringLiteral("UserLib")), text));
    // The parts are already stored with the old footprint at this point, while the file has a
    // newer one. The start has to add the new part without writing the stored value over the
    // user's change.
    const QMap<QString, CustomPart> later = start();
    EXPECT_TRUE(later.contains(QStringLiteral("PF7-000030-T")));
    EXPECT_TRUE(readAll(libraryPath(QStringLiteral("UserLib"))) == text);

    // A footprint the user gives one part in the program goes into its symbol, beside the part
    // number the user wrote there.
    start([](LibraryWorkspace& ws) {
        // get() gives a copy here, so the edited part has to be put back. The save then stores the
        // JSON file and sets off the sync of the library.
        CustomPart edited = ws.partStore().get(QStringLiteral("PF7-000003-T"));
        edited.footprint = QStringLiteral("Package_TO_SOT_SMD:SOT-23-3");
        ws.partStore().put(edited);
        ASSERT_TRUE(ws.partStore().save());
    });
    // From here on the file is no longer compared as bytes, since this time the sync is meant to
    // write it; the symbols are checked one by one.
    const SymbolMap written = readLibrary(QStringLiteral("UserLib"));
    const SymbolDef three = written.value(QStringLiteral("UserLib:UL000003"));
    EXPECT_EQ(field(three, "Footprint"), QStringLiteral("Package_TO_SOT_SMD:SOT-23-3"));
    EXPECT_EQ(field(three, "MPN"), QStringLiteral("PF7-000003-T"));
    // The text still has its outer spaces, so this symbol kept what the user wrote. The SOT-23
    // stored for it at the first start must not come back just because another part of the same
    // library was changed.
    EXPECT_EQ(field(written.value(QStringLiteral("UserLib:UL000001")), "Footprint"),
              QStringLiteral(" Package_TO_SOT_SMD:SOT-323 "));
    // Writing one part must not disturb the numbers of the others. SAME1 and NONE1 are left out by
    // the name test, as their MPN fields do not start with "PF7-".
    for (auto it = written.cbegin(); it != written.cend(); ++it) {
        const QString mpn = field(it.value(), "MPN");
        if (it.value().name.startsWith(QLatin1String("UL")))
            EXPECT_TRUE(mpn.startsWith(QLatin1String("PF7-"))) << it.key().toStdString() << " " << mpn.toStdString();
    }
}

// The same with libraries as KiCad ships them, copied into the user's folder: descriptions kept
// as "ki_description" (KiCad 6 files), derived symbols, empty footprints. Such a file was
// rewritten whole at the first start, its derived symbols flattened.
TEST_F(PairSync, BackfillLeavesKicadsOwnLibrariesAsTheyAre)
{
    const QString installed = QStringLiteral("/usr/share/kicad/symbols");
    // The test needs real libraries and is skipped, not failed, where they are missing. One file
    // stands for the installation here; the loop checks that each of the three could be read.
    if (!QFileInfo::exists(installed + QStringLiteral("/Amplifier_Operational.kicad_sym")))
        GTEST_SKIP() << "KiCad's symbol libraries are not installed";
    LibraryWorkspace ws(sandbox.appDir());
    QMap<QString, QByteArray> before;
    for (const char* stem : {"Amplifier_Operational", "Regulator_Linear", "Connector_Generic"}) {
        const QByteArray text =
            readAll(installed + QLatin1Char('/') + QLatin1String(stem) + QStringLiteral(".kicad_sym"));
        // readAll() has to return something, or comparing the files later would prove nothing.
        ASSERT_FALSE(text.isEmpty()) << stem;
        ASSERT_TRUE(writeAll(libraryPath(QLatin1String(stem)), text));
        QString error;
        ASSERT_TRUE(ws.createLibrary().loadFile(libraryPath(QLatin1String(stem)), &error)) << error.toStdString();
        before.insert(QLatin1String(stem), text);
    }
    MessageCapture log;
    ws.backfillCustomParts();
    // Shows that the backfill really made parts from these libraries, so the unchanged files below
    // are not just the result of nothing having been done.
    EXPECT_EQ(ws.partStore().get(QStringLiteral("LM358")).symbolLibId, QStringLiteral("Amplifier_Operational:LM358"));
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        EXPECT_TRUE(readAll(libraryPath(it.key())) == it.value()) << qPrintable(it.key());
        EXPECT_FALSE(QFileInfo::exists(libraryPath(it.key()) + QStringLiteral(".bak"))) << qPrintable(it.key());
    }
    EXPECT_FALSE(log.contains(QStringLiteral("re-emitted")));
}

TEST_F(PairSync, BackfillSkipsASymbolWhoseBaseNameIsStored)
{
    LibraryWorkspace ws(sandbox.appDir());
    addLibrary(ws, QStringLiteral("mylib"), {fixtureSymbol(QStringLiteral("LM317_2"), {})});
    // Loads the store first, so that the part put in next is there when the backfill looks. The
    // backfill's own call finds the store ready and keeps parts held in memory.
    ws.ensureCustomParts();
    // The suffix "_2" is taken for a copy of LM317, which is stored already, so the symbol gets no
    // second part. Without this part the same symbol would get one under its full name.
    ws.partStore().put(makePart(QStringLiteral("LM317"), QStringLiteral("mylib:LM317"), QStringLiteral("ic")));
    ws.backfillCustomParts();
    EXPECT_FALSE(ws.partStore().contains(QStringLiteral("LM317_2")));
}

TEST_F(PairSync, BackfillFillsBlankFieldsFromOwnSymbols)
{
    LibraryWorkspace ws(sandbox.appDir());
    // Used for a symbol in the user's own library and for one in the stock library, so that the
    // two parts differ in nothing but where their symbol comes from.
    const FixtureFields rich{{QStringLiteral("Reference"), QStringLiteral("R")},
                             {QStringLiteral("Value"), QStringLiteral("4k7")},
                             {QStringLiteral("Footprint"), QStringLiteral("R_0603")},
                             {QStringLiteral("Datasheet"), QStringLiteral("ds.pdf")},
                             {QStringLiteral("Mfr ID"), QStringLiteral("YAGEO")},
                             {QStringLiteral("Website"), QStringLiteral("https://example.com")}};
    addLibrary(ws, QStringLiteral("mylib"),
               {fixtureSymbol(QStringLiteral("RC4K7"), rich),
                fixtureSymbol(QStringLiteral("RCSAME"),
                              {{QStringLiteral("Value"), QStringLiteral("RCSAME")},
                               {QStringLiteral("Footprint"), QStringLiteral("R_0402")}}),
                fixtureSymbol(QStringLiteral("GNDX"), {{QStringLiteral("Footprint"), QStringLiteral("none")}})});
    addLibrary(ws, QStringLiteral("Device"), {fixtureSymbol(QStringLiteral("R"), rich)});
    ws.ensureCustomParts();
    // All these parts exist before the backfill runs, so it has none to create for them and can
    // only fill their blank fields. The website is set beforehand to show that a filled field is
    // left alone.
    CustomPart rc = makePart(QStringLiteral("RC4K7"), QStringLiteral("mylib:RC4K7"), QStringLiteral("resistor"));
    rc.website = QStringLiteral("kept");
    ws.partStore().put(rc);
    // The class is written with a capital here and in lower case above; both must count as a
    // resistor. The description holds the passive value, "10k", that the backfill is to pick out.
    CustomPart same = makePart(QStringLiteral("RCSAME"), QStringLiteral("mylib:RCSAME"), QStringLiteral("Resistor"));
    same.description = QStringLiteral("Thick film 10k Ohm");
    ws.partStore().put(same);
    ws.partStore().put(makePart(QStringLiteral("GNDX"), QStringLiteral("mylib:GNDX"), QStringLiteral("gnd")));
    // A part of the user's that points to a stock symbol.
    ws.partStore().put(makePart(QStringLiteral("STOCKR"), QStringLiteral("Device:R"), QStringLiteral("resistor")));

    ws.backfillCustomParts();

    // Blank fields came over from the symbol, "Mfr ID" among them as manufacturerId, while the
    // website set before did not change.
    const CustomPart a = ws.partStore().get(QStringLiteral("RC4K7"));
    EXPECT_EQ(a.footprint, QStringLiteral("R_0603"));
    EXPECT_EQ(a.datasheet, QStringLiteral("ds.pdf"));
    EXPECT_EQ(a.manufacturerId, QStringLiteral("YAGEO"));
    EXPECT_EQ(a.website, QStringLiteral("kept"));
    EXPECT_EQ(a.value, QStringLiteral("4k7"));
    // A Value that only repeats the MPN is no value: the description's passive value is used.
    const CustomPart b = ws.partStore().get(QStringLiteral("RCSAME"));
    EXPECT_EQ(b.footprint, QStringLiteral("R_0402"));
    EXPECT_EQ(b.value, QStringLiteral("10k"));
    // Power parts are left alone entirely.
    const CustomPart g = ws.partStore().get(QStringLiteral("GNDX"));
    EXPECT_TRUE(g.footprint.isEmpty());
    EXPECT_TRUE(g.value.isEmpty());
    // Nothing is copied from a stock library's symbol; the value is only seeded.
    const CustomPart s = ws.partStore().get(QStringLiteral("STOCKR"));
    EXPECT_TRUE(s.footprint.isEmpty());
    EXPECT_EQ(s.value, QStringLiteral("STOCKR"));
}

TEST_F(PairSync, SyncWritesStoredFieldsIntoTheLibraryFile)
{
    LibraryWorkspace ws(sandbox.appDir());
    // Three of the four symbols get a part below. The fourth has none and must come through the
    // rewrite with the others.
    addLibrary(ws, QStringLiteral("mylib"),
               {fixtureSymbol(QStringLiteral("OPA1"),
                              {{QStringLiteral("Reference"), QStringLiteral("U")},
                               {QStringLiteral("Value"), QStringLiteral("OPA1")}}),
                fixtureSymbol(QStringLiteral("NE555"), {{QStringLiteral("Reference"), QStringLiteral("U")}}),
                fixtureSymbol(QStringLiteral("TL072"), {{QStringLiteral("Reference"), QStringLiteral("U")}}),
                fixtureSymbol(QStringLiteral("Untouched"), {{QStringLiteral("Reference"), QStringLiteral("U")}})});
    // Taken before the save, to be compared with the .bak file that the rewrite leaves.
    const QByteArray before = readAll(libraryPath(QStringLiteral("mylib")));
    ws.ensureCustomParts();
    // The value is left blank on purpose: the sync writes filled fields, and a blank one must not
    // erase the Value the symbol has.
    CustomPart opa = makePart(QStringLiteral("OPA1"), QStringLiteral("mylib:OPA1"), QStringLiteral("opamp"));
    opa.footprint = QStringLiteral("SOIC-8");
    opa.website = QStringLiteral("https://example.com/opa1");
    opa.manufacturerId = QStringLiteral("TI");
    opa.description = QStringLiteral("Op amp");
    ws.partStore().put(opa);
    // Stored in mylib but pointing elsewhere: looked up as mylib:<MPN>.
    CustomPart timer = makePart(QStringLiteral("NE555"), QStringLiteral("otherlib:X"));
    // The storage library decides which file the part is synced into. The symbol id points to a
    // library that is not loaded, so the sync has to fall back on the part number within mylib.
    timer.storageLibrary = QStringLiteral("mylib");
    timer.value = QStringLiteral("555");
    ws.partStore().put(timer);
    // A part number of its own on a symbol of another name.
    ws.partStore().put(makePart(QStringLiteral("TL072CDR"), QStringLiteral("mylib:TL072"), QStringLiteral("opamp")));

    MessageCapture log;
    QString error;
    // Nothing calls the sync here; saving the store sets it off for the library whose JSON file
    // was written.
    ASSERT_TRUE(ws.partStore().save(&error)) << error.toStdString();

    const SymbolMap written = readLibrary(QStringLiteral("mylib"));
    // The file is rewritten with its complete set of symbols, not just those that have parts.
    // ASSERT, because the lookups below would otherwise create empty entries in the map or read
    // them.
    ASSERT_EQ(written.size(), 4);
    const SymbolDef& o = written[QStringLiteral("mylib:OPA1")];
    EXPECT_EQ(field(o, "Footprint"), QStringLiteral("SOIC-8"));
    // The symbol's own name is no MPN to repeat; a part number of its own is written.
    EXPECT_EQ(field(o, "MPN"), QString());
    EXPECT_EQ(field(written[QStringLiteral("mylib:TL072")], "MPN"), QStringLiteral("TL072CDR"));
    EXPECT_EQ(field(o, "Mfr ID"), QStringLiteral("TI"));
    EXPECT_EQ(field(o, "Website"), QStringLiteral("https://example.com/opa1"));
    // The part has no datasheet of its own, so the website fills that field as well.
    EXPECT_EQ(field(o, "Datasheet"), QStringLiteral("https://example.com/opa1")); // from the website
    EXPECT_EQ(field(o, "Description"), QStringLiteral("Op amp"));
    EXPECT_EQ(field(o, "Value"), QStringLiteral("OPA1")); // a blank stored value changes nothing
    EXPECT_EQ(field(written[QStringLiteral("mylib:NE555")], "Value"), QStringLiteral("555"));
    // The pins show that a symbol without a part is written back with its drawing and not as a
    // bare name.
    EXPECT_EQ(written[QStringLiteral("mylib:Untouched")].pins.size(), 2);
    // The old text is kept beside it and the loaded library sees the new fields.
    EXPECT_EQ(readAll(libraryPath(QStringLiteral("mylib")) + QStringLiteral(".bak")), before);
    // The symbols in memory must follow the file, or the running program would go on showing the
    // old fields until its next start.
    EXPECT_EQ(field(*ws.library()->find(QStringLiteral("mylib:OPA1")), "Mfr ID"), QStringLiteral("TI"));
    EXPECT_TRUE(log.contains(QStringLiteral("[json-pair-sync] mylib.kicad_sym re-emitted from mylib.json")));
    // The running flag has to be cleared at the end, as a flag left set would keep later saves
    // from syncing.
    EXPECT_FALSE(ws.jsonPairSyncRunning());
}

TEST_F(PairSync, SyncMakesPowerPartsGlobalPowerSymbols)
{
    LibraryWorkspace ws(sandbox.appDir());
    // Made as an ordinary symbol, with "U" as a visible reference, so that what makes it a power
    // symbol has to come from the sync.
    addLibrary(ws, QStringLiteral("pwrlib"),
               {fixtureSymbol(QStringLiteral("+5V"),
                              {{QStringLiteral("Reference"), QStringLiteral("U")},
                               {QStringLiteral("Value"), QStringLiteral("+5V")}},
                              {{QStringLiteral("1"), QStringLiteral("+5V"), 0, 0, 90}})});
    ws.ensureCustomParts();
    // The class "pwr" is what sets this part apart. It has no description, so the text checked
    // below is built from the name of the net.
    ws.partStore().put(makePart(QStringLiteral("+5V"), QStringLiteral("pwrlib:+5V"), QStringLiteral("pwr")));
    ASSERT_TRUE(ws.partStore().save());
    const SymbolDef symbol = readLibrary(QStringLiteral("pwrlib")).value(QStringLiteral("pwrlib:+5V"));
    EXPECT_TRUE(symbol.power);
    EXPECT_EQ(field(symbol, "Description"), QStringLiteral("Power symbol creates a global label +5V"));
    EXPECT_TRUE(symbol.properties.value(QStringLiteral("Reference")).hidden);
}

TEST_F(PairSync, SyncWritesNothingWithoutAResolvingPart)
{
    LibraryWorkspace ws(sandbox.appDir());
    // mylib is a sound library with one symbol, and neither of the two parts below belongs to that
    // symbol.
    addLibrary(ws, QStringLiteral("mylib"), {fixtureSymbol(QStringLiteral("OPA1"), {})});
    // A part of a system library: its symbol is never copied into the configuration folder.
    SymbolDef system;
    system.name = QStringLiteral("74HC00");
    system.sourceFile = QStringLiteral("/usr/share/kicad/symbols/74xx.kicad_sym");
    ws.library()->insert(QStringLiteral("74xx:74HC00"), system);
    ws.ensureCustomParts();
    // Filed for mylib, but mylib has no symbol GHOST. The sync does not make one up, so there is
    // nothing to write.
    CustomPart orphan = makePart(QStringLiteral("GHOST"), QStringLiteral("mylib:GHOST"));
    orphan.footprint = QStringLiteral("X");
    ws.partStore().put(orphan);
    // This part does find its symbol, in the system library. Writing it would create a 74xx file
    // in the user's folder that stands in the way of the installed one.
    CustomPart borrowed = makePart(QStringLiteral("74HC00"), QStringLiteral("74xx:74HC00"));
    borrowed.footprint = QStringLiteral("SOIC-14");
    ws.partStore().put(borrowed);
    const QByteArray before = readAll(libraryPath(QStringLiteral("mylib")));

    MessageCapture log;
    // The save succeeds all the same: the parts are stored in their JSON files, whether or not a
    // symbol can take them.
    ASSERT_TRUE(ws.partStore().save());
    EXPECT_EQ(readAll(libraryPath(QStringLiteral("mylib"))), before);
    EXPECT_FALSE(QFileInfo::exists(libraryPath(QStringLiteral("mylib")) + QStringLiteral(".bak")));
    EXPECT_FALSE(QFileInfo::exists(libraryPath(QStringLiteral("74xx"))));
    // With nothing to do the sync is silent too.
    EXPECT_TRUE(log.starting(QStringLiteral("[json-pair-sync]")).isEmpty());
}

TEST_F(PairSync, SyncNeverRewritesALibraryItCannotRead)
{
    LibraryWorkspace ws(sandbox.appDir());
    addLibrary(ws, QStringLiteral("mylib"), {fixtureSymbol(QStringLiteral("OPA1"), {})});
    // The file goes bad after it was loaded: two brackets are never closed. Memory still holds a
    // good OPA1, so writing from there would be possible and would destroy whatever the file has.
    const QByteArray broken("(kicad_symbol_lib (symbol \"OPA1\" (property \"Reference\" \"U\")");
    ASSERT_TRUE(writeAll(libraryPath(QStringLiteral("mylib")), broken));
    ws.ensureCustomParts();
    CustomPart opa = makePart(QStringLiteral("OPA1"), QStringLiteral("mylib:OPA1"));
    opa.footprint = QStringLiteral("SOIC-8");
    ws.partStore().put(opa);

    MessageCapture log;
    // True although the library could not be synced, as the result tells whether the parts were
    // stored. The failed load shows up in the log.
    ASSERT_TRUE(ws.partStore().save());
    EXPECT_EQ(readAll(libraryPath(QStringLiteral("mylib"))), broken);
    ASSERT_EQ(log.starting(QStringLiteral("[json-pair-sync] load ")).size(), 1);
    // No attempt to write may follow the failed load.
    EXPECT_TRUE(log.starting(QStringLiteral("[json-pair-sync] write ")).isEmpty());
}

TEST_F(PairSync, SyncRefusesLibraryNamesThatLeaveTheFolder)
{
    LibraryWorkspace ws(sandbox.appDir());
    SymbolDef symbol;
    symbol.name = QStringLiteral("X");
    // Puts a symbol into memory under the first of the bad names, so that its part does resolve.
    // Nothing but the check of the name can then stop the write.
    ws.createLibrary().insert(QStringLiteral("../up:X"), symbol);
    ws.ensureCustomParts();
    const QStringList names{QStringLiteral("../up"), QStringLiteral("/tmp/abs"), QStringLiteral("..")};
    for (const QString& library : names) {
        // The length of the name makes the part numbers differ: X5, X8 and X2. With equal numbers
        // the parts would replace one another in the store.
        CustomPart p = makePart(QStringLiteral("X") + QString::number(library.size()), library + QStringLiteral(":X"));
        p.storageLibrary = library;
        p.footprint = QStringLiteral("F");
        ws.partStore().put(p);
    }
    MessageCapture log;
    // Called directly with the names, so the check is tested in the sync itself and does not
    // depend on what a save would do with them.
    ws.syncJsonSymbolPairs(names);
    // One warning for each name, and none of another kind.
    EXPECT_EQ(log.warnings().size(), names.size());
    for (const QString& w : log.warnings())
        EXPECT_TRUE(w.startsWith(QLatin1String("[json-pair-sync] Storage library name"))) << w.toStdString();
    // Hidden files are listed as well, so a leftover temporary file would also be noticed.
    EXPECT_TRUE(QDir(sandbox.symbolsDir()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    // Where "../up" would lead from app/config/symbols.
    EXPECT_FALSE(QFileInfo::exists(sandbox.path(QStringLiteral("app/config/up.kicad_sym"))));
}

TEST_F(PairSync, SaveDuringTheSyncStartsNoNestedSync)
{
    LibraryWorkspace ws(sandbox.appDir());
    addLibrary(ws, QStringLiteral("mylib"), {fixtureSymbol(QStringLiteral("OPA1"), {})});
    ws.ensureCustomParts();
    CustomPart opa = makePart(QStringLiteral("OPA1"), QStringLiteral("mylib:OPA1"));
    opa.footprint = QStringLiteral("SOIC-8");
    ws.partStore().put(opa);

    MessageCapture log;
    int nestedSaves = 0;
    bool runningDuringNested = false;
    // The message "re-emitted" is logged while the sync is still at work, which gives the test a
    // moment inside it to save again. Saves can be nested like this whenever something reacts to
    // the sync.
    log.setListener([&](const QString& message) {
        // The count is checked so that a nested sync, should one start and log the same message,
        // would not make this listener save again without end.
        if (!message.contains(QLatin1String("re-emitted")) || nestedSaves > 0)
            return;
        ++nestedSaves;
        // Read before the nested save, as that call could change the flag.
        runningDuringNested = ws.jsonPairSyncRunning();
        ws.partStore().save();
    });
    ASSERT_TRUE(ws.partStore().save());
    EXPECT_EQ(nestedSaves, 1);
    EXPECT_TRUE(runningDuringNested);
    // One message for two saves: the inner save stored the parts but did not rewrite the library a
    // second time.
    EXPECT_EQ(log.starting(QStringLiteral("[json-pair-sync] mylib.kicad_sym re-emitted")).size(), 1);
    EXPECT_FALSE(ws.jsonPairSyncRunning());
}

// A library whose name is not a file stem as it stands ("My Parts" lives in My_Parts.kicad_sym)
// finds its file's symbols and never writes a symbol twice.
TEST_F(PairSync, SyncOfALibraryWithASanitisedFileNameKeepsOneCopyOfEachSymbol)
{
    const QString library = QStringLiteral("My Parts");
    LibraryWorkspace ws(sandbox.appDir());
    // The file's symbols are loaded under its stem, as "My_Parts:OPA1", while the parts below name
    // the library "My Parts". The sync has to see that both are the same library.
    addLibrary(ws, QStringLiteral("My_Parts"),
               {fixtureSymbol(QStringLiteral("OPA1"), {{QStringLiteral("Reference"), QStringLiteral("U")}}),
                fixtureSymbol(QStringLiteral("NE555"), {{QStringLiteral("Reference"), QStringLiteral("U")}})});
    // The same symbol held in memory under the library's own name, as the fetch flows make it.
    ws.library()->insert(library + QStringLiteral(":OPA1"), *ws.library()->find(QStringLiteral("My_Parts:OPA1")));
    // Without a source file the copy looks like a symbol just fetched and not yet written, which
    // is the case that could be appended to the file as a second OPA1.
    ws.library()->findForEdit(library + QStringLiteral(":OPA1"))->sourceFile.clear();
    ws.ensureCustomParts();
    CustomPart opa = makePart(QStringLiteral("OPA1"), library + QStringLiteral(":OPA1"));
    opa.footprint = QStringLiteral("SOIC-8");
    ws.partStore().put(opa);
    // Unlike OPA1, this symbol has no copy under "My Parts", so its part can be matched only
    // through the symbols of the file.
    CustomPart timer = makePart(QStringLiteral("NE555"), library + QStringLiteral(":NE555"));
    timer.footprint = QStringLiteral("DIP-8");
    ws.partStore().put(timer);
    QString error;
    ASSERT_TRUE(ws.partStore().save(&error)) << error.toStdString();

    const QByteArray text = readAll(libraryPath(QStringLiteral("My_Parts")));
    // Counted in the raw text, because the parsed map has one entry per key and would hide a
    // second copy.
    EXPECT_EQ(text.count("(symbol \"OPA1\""), 1) << text.toStdString();
    const SymbolMap written = readLibrary(QStringLiteral("My_Parts"));
    // Two symbols, both under the file's stem, and each with the footprint of its part: one
    // matched through the copy in memory, the other through the file.
    ASSERT_EQ(written.keys(), QStringList({QStringLiteral("My_Parts:NE555"), QStringLiteral("My_Parts:OPA1")}));
    EXPECT_EQ(field(written[QStringLiteral("My_Parts:OPA1")], "Footprint"), QStringLiteral("SOIC-8"));
    EXPECT_EQ(field(written[QStringLiteral("My_Parts:NE555")], "Footprint"), QStringLiteral("DIP-8"));
}

} // namespace
