/*
 * Tests the store that keeps custom parts in memory by part number and on disk as one JSON file
 * per library. Most tests put parts into a store, save, and then look at the result twice: as raw
 * JSON, and through a fresh store on the same folder. Pointing a store at a folder also loads it,
 * so tests that plant files by hand write them before calling setDirectory. The later tests cover
 * what must survive trouble: unreadable files, refused names, a blocked rename and a failed write.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "symbols/custompartstore.h"

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#endif

// Readable failure messages for Qt strings.
static void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// The ASSERT leaves just this helper, not the calling test. The parent folder must exist already,
// which is why tests that plant files call mkpath first.
void writeFile(const QString& path, const QByteArray& content)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// A missing or broken file gives an empty object, so checks for absent members also pass when
// there is no file at all.
QJsonObject readJson(const QString& path)
{
    return QJsonDocument::fromJson(readFile(path)).object();
}

// With both defaults left empty the part belongs to no named library and is saved under the
// fallback "kelvora".
CustomPart makePart(const QString& mpn, const QString& storageLibrary = {}, const QString& libId = {})
{
    CustomPart p;
    p.mpn = mpn;
    p.storageLibrary = storageLibrary;
    p.symbolLibId = libId;
    p.description = QStringLiteral("desc of ") + mpn;
    return p;
}

// Fills the members with values that differ from an empty part, so that one lost in saving or
// loading makes the comparison in the round trip test fail.
CustomPart fullPart()
{
    CustomPart p;
    p.mpn = QStringLiteral("RC0603FR-0710KL");
    p.symbolFile = QStringLiteral("/cfg/symbols/Passives.kicad_sym");
    p.symbolLibId = QStringLiteral("Passives:RC0603FR-0710KL");
    p.refDesPrefix = QStringLiteral("R");
    p.cls = QStringLiteral("resistor");
    p.footprint = QStringLiteral("Resistor_SMD:R_0603_1608Metric");
    p.datasheet = QStringLiteral("https://example.com/ds.pdf");
    // The second character lies outside the basic plane and takes two UTF-16 units, so the text
    // also tests the UTF-8 round trip.
    p.description = QStringLiteral("RES 10K 1% 0603 \u00b5 \U0001F50C");
    p.value = QStringLiteral("10k");
    // The outer spaces are deliberate: voltage is stored as given, while the class is trimmed on
    // writing.
    p.voltage = QStringLiteral(" 75V ");
    p.manufacturer = QStringLiteral("Yageo");
    p.manufacturerId = QStringLiteral("RC0603FR-0710KL");
    p.website = QStringLiteral("https://example.com/p");
    p.priceSource = QStringLiteral("Mouser");
    p.storageLibrary = QStringLiteral("Passives");
    PriceSnapshot s;
    s.source = QStringLiteral("Mouser");
    s.price = 0.1;
    s.currency = QStringLiteral("EUR");
    s.stock = 12345;
    s.url = QStringLiteral("https://mouser.example/p");
    s.breaks = {{1, 0.1}, {100, 0.012}, {5000, 0.0025}};
    PriceSnapshot noStock;
    noStock.source = QStringLiteral("DigiKey");
    p.priceSnapshot = {s, noStock};
    // An absent member reads back as true, so only false proves that the flag is really written.
    p.usedSiteSymbol = false;
    // The order is name, then number.
    p.pins = {{QStringLiteral("~"), QStringLiteral("1")}, {QStringLiteral("B"), QStringLiteral("2")}};
    return p;
}

class CustomPartStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        // The folder is only named here, not created; saving has to create it.
        folder = tmp.filePath(QStringLiteral("custom_parts"));
    }
    QString file(const QString& name) const { return QDir(folder).filePath(name); }

    QTemporaryDir tmp;
    QString folder;
};

} // namespace

TEST_F(CustomPartStoreTest, EveryFieldSurvivesSaveAndLoad)
{
    CustomPartStore store;
    ASSERT_TRUE(store.setDirectory(folder));
    const CustomPart part = fullPart();
    store.put(part);
    QString error;
    ASSERT_TRUE(store.save(&error)) << error.toStdString();

    const QJsonObject top = readJson(file(QStringLiteral("Passives.json")));
    EXPECT_EQ(top.value(QStringLiteral("version")).toInt(), 1);
    EXPECT_EQ(top.value(QStringLiteral("library")).toString(), QStringLiteral("Passives"));
    EXPECT_TRUE(top.value(QStringLiteral("parts")).toObject().contains(part.mpn));

    CustomPartStore reloaded;
    // No call to load() is needed, since setDirectory reads the folder itself.
    ASSERT_TRUE(reloaded.setDirectory(folder));
    EXPECT_EQ(reloaded.mpns(), QStringList{part.mpn});
    EXPECT_EQ(reloaded.get(part.mpn), part);
}

TEST(CustomPartJson, WritesOptionalMembersOnlyWhenSet)
{
    CustomPart p;
    p.cls = QStringLiteral("  R ");
    p.voltage = QStringLiteral(" 5V");
    QJsonObject o = p.toJson();
    EXPECT_EQ(o.value(QStringLiteral("class")).toString(), QStringLiteral("R"));
    EXPECT_EQ(o.value(QStringLiteral("voltage")).toString(), QStringLiteral(" 5V"));
    EXPECT_FALSE(o.contains(QStringLiteral("storageLibrary")));

    // A class or library of nothing but white space counts as unset and is left out, as an empty
    // voltage is.
    p.cls = QStringLiteral("   ");
    p.voltage.clear();
    p.storageLibrary = QStringLiteral("\t");
    o = p.toJson();
    for (const char* absent : {"class", "voltage", "storageLibrary"})
        EXPECT_FALSE(o.contains(QLatin1String(absent))) << absent;
    for (const char* always :
         {"symbolFile", "symbolLibId", "refDesPrefix", "footprint", "datasheet", "description", "value", "manufacturer",
          "manufacturerId", "website", "priceSource", "priceSnapshot", "usedSiteSymbol", "pins"})
        EXPECT_TRUE(o.contains(QLatin1String(always))) << always;
    // The part number is the key of the part inside "parts", so the object does not repeat it.
    EXPECT_FALSE(o.contains(QStringLiteral("mpn")));
    EXPECT_TRUE(o.value(QStringLiteral("usedSiteSymbol")).toBool());
}

// Reading a single part is lenient: a member of the wrong type falls back to its default. Loading
// a store file is stricter and refuses the whole file for the same kind of mistake, as
// UnreadableFileIsNamedAndNeverWritten shows.
TEST(CustomPartJson, ReadsMissingAndMistypedMembersAsDefaults)
{
    const auto parse = [](const char* json) {
        return CustomPart::fromJson(QStringLiteral("M"), QJsonDocument::fromJson(QByteArray(json)).object());
    };
    // Only a real JSON false turns the flag off. The number 0, the text "false" and null are of
    // the wrong type and leave the default true.
    const struct
    {
        const char* json;
        bool used;
    } usedCases[] = {
        {"{}", true},
        {R"({"usedSiteSymbol": 0})", true},
        {R"({"usedSiteSymbol": "false"})", true},
        {R"({"usedSiteSymbol": null})", true},
        {R"({"usedSiteSymbol": false})", false},
        {R"({"usedSiteSymbol": true})", true},
    };
    for (const auto& c : usedCases)
        EXPECT_EQ(parse(c.json).usedSiteSymbol, c.used) << c.json;

    // A stock of -1 stands for no usable value, which keeps it apart from a true 0. The fraction
    // 12.5, the text "12" and 1e30, which does not fit an int, all end up there instead of being
    // rounded or converted.
    const struct
    {
        const char* snapshot;
        int stock;
        double price;
    } stockCases[] = {
        {"{}", -1, 0.0},
        {R"({"stock": 12, "unitPrice": 0.5})", 12, 0.5},
        {R"({"stock": 12.5})", -1, 0.0},
        {R"({"stock": "12", "unitPrice": "0.5"})", -1, 0.0},
        {R"({"stock": 1e30})", -1, 0.0},
        {R"({"stock": 0})", 0, 0.0},
    };
    for (const auto& c : stockCases) {
        // Wraps the case as the single element of a list, so "{}" becomes {"priceSnapshot": [{}]}
        // and must still yield one snapshot.
        const QByteArray json = QByteArray(R"({"priceSnapshot": [)") + c.snapshot + "]}";
        const CustomPart p = parse(json.constData());
        ASSERT_EQ(p.priceSnapshot.size(), 1) << c.snapshot;
        EXPECT_EQ(p.priceSnapshot[0].stock, c.stock) << c.snapshot;
        EXPECT_DOUBLE_EQ(p.priceSnapshot[0].price, c.price) << c.snapshot;
    }

    const CustomPart breaks = parse(
        R"({"priceSnapshot": [{"breaks": [{"unitPrice": 0.2}, {"quantity": 2.5}, {"quantity": 10, "unitPrice": 0.1}]}]})");
    ASSERT_EQ(breaks.priceSnapshot.size(), 1);
    // A missing quantity and the fractional 2.5 both become 1, and a missing price becomes 0.0.
    // The faulty entries are kept, so the list still has three.
    const QList<PriceBreak> expectedBreaks = {{1, 0.2}, {1, 0.0}, {10, 0.1}};
    EXPECT_EQ(breaks.priceSnapshot[0].breaks, expectedBreaks);

    const CustomPart mistyped = parse(
        R"({"footprint": 5, "description": null, "class": ["R"], "priceSnapshot": {"source": "x"},
            "pins": [{"name": 1}, "junk", {"number": "3"}]})");
    EXPECT_EQ(mistyped.mpn, QStringLiteral("M"));
    EXPECT_TRUE(mistyped.footprint.isEmpty());
    EXPECT_TRUE(mistyped.description.isEmpty());
    EXPECT_TRUE(mistyped.cls.isEmpty());
    EXPECT_TRUE(mistyped.priceSnapshot.isEmpty());
    // Each list element keeps its place: the numeric name and the text "junk" give empty pins, and
    // the third keeps its number "3". The snapshot above, an object where a list belongs, gives no
    // entries.
    const QList<CustomPartPin> expectedPins = {{{}, {}}, {{}, {}}, {{}, QStringLiteral("3")}};
    EXPECT_EQ(mistyped.pins, expectedPins);
}

TEST(CustomPartStoreNames, StorageLibraryAndFileStem)
{
    // The trimmed storage library wins, then the text before the colon of the library id, then
    // "kelvora". In " Device :R" the leading space goes but the one before the colon stays, giving
    // "Device ". A colon with nothing before it counts as no library.
    const struct
    {
        QString storageLibrary;
        QString libId;
        QString expected;
    } libraryCases[] = {
        {QStringLiteral("Passives"), QStringLiteral("Device:R"), QStringLiteral("Passives")},
        {QStringLiteral("  Passives "), QString(), QStringLiteral("Passives")},
        {QString(), QStringLiteral("Device:R"), QStringLiteral("Device")},
        {QStringLiteral("   "), QStringLiteral(" Device :R"), QStringLiteral("Device ")},
        {QString(), QStringLiteral(":R"), QStringLiteral("kelvora")},
        {QString(), QStringLiteral(" :R"), QStringLiteral("kelvora")},
        {QString(), QStringLiteral("NoColon"), QStringLiteral("kelvora")},
        {QString(), QString(), QStringLiteral("kelvora")},
    };
    for (const auto& c : libraryCases) {
        CustomPart p;
        p.storageLibrary = c.storageLibrary;
        p.symbolLibId = c.libId;
        EXPECT_EQ(CustomPartStore::storageLibraryFor(p), c.expected)
            << c.storageLibrary.toStdString() << " / " << c.libId.toStdString();
    }

    // Each unsuitable character becomes one underscore, and the emoji, though two UTF-16 units
    // long, also becomes just one. Letters outside ASCII, dots and hyphens stay. The name is not
    // trimmed here, so three spaces give "___", while an empty name gives "part".
    const struct
    {
        QString library;
        QString stem;
    } stemCases[] = {
        {QStringLiteral("My Lib"), QStringLiteral("My_Lib")},
        {QStringLiteral("a/b\\c"), QStringLiteral("a_b_c")},
        {QStringLiteral("Lib-1.2"), QStringLiteral("Lib-1.2")},
        {QStringLiteral("   "), QStringLiteral("___")},
        {QString(), QStringLiteral("part")},
        {QStringLiteral("Bauteile\u00e4\u00df"), QStringLiteral("Bauteile\u00e4\u00df")},
        {QStringLiteral("x\U0001F50Cy"), QStringLiteral("x_y")},
    };
    for (const auto& c : stemCases)
        EXPECT_EQ(CustomPartStore::libraryFileStem(c.library), c.stem) << c.library.toStdString();
}

TEST_F(CustomPartStoreTest, LoadReadsFilesInCaseInsensitiveOrderAndSkipsBadOnes)
{
    QDir().mkpath(folder);
    writeFile(file("A.json"), R"({"parts": {"X": {"value": "from A"}, "OnlyA": {}}})");
    // X is in both files and the one read later wins, so its value comes from b.json. The blank
    // part number is skipped without making the file unreadable.
    writeFile(file("b.json"), R"({"parts": {"X": {"value": "from b"}, "  ": {"value": "blank"}}})");
    // A part of the wrong type leaves its whole file out, never an empty part written back.
    writeFile(file("c.json"), R"({"parts": {"NotObject": 5, "Z": {"value": "1k"}}})");
    writeFile(file("broken.json"), "{ not json");
    writeFile(file("array.json"), R"([{"parts": {"Y": {}}}])");
    // Hidden files and other extensions are passed over; they do not count as unreadable either.
    writeFile(file(".hidden.json"), R"({"parts": {"Hidden": {}}})");
    writeFile(file("notes.txt"), R"({"parts": {"Txt": {}}})");
    writeFile(file("noparts.json"), R"({"parts": []})");

    CustomPartStore store;
    ASSERT_TRUE(store.setDirectory(folder));
    EXPECT_EQ(store.mpns(), (QStringList{"OnlyA", "X"}));
    EXPECT_EQ(store.get("X").value, QStringLiteral("from b"));
    EXPECT_TRUE(store.get("OnlyA").usedSiteSymbol);
    EXPECT_EQ(store.unreadableFiles().size(), 4); // broken, array, noparts and c

    // A folder that does not exist is an empty store, not an error.
    CustomPartStore missing;
    EXPECT_TRUE(missing.setDirectory(tmp.filePath("does/not/exist")));
    EXPECT_TRUE(missing.mpns().isEmpty());

    CustomPartStore noFolder;
    noFolder.put(makePart("P"));
    // Loading without a folder fails and also empties the memory, so the part put just before is
    // gone.
    EXPECT_FALSE(noFolder.load());
    EXPECT_TRUE(noFolder.mpns().isEmpty());
}

TEST(CustomPartStoreMemory, PutRemoveAndUpdateFields)
{
    CustomPartStore store;
    // Blank part numbers are ignored without an error.
    store.put(makePart(QStringLiteral("   ")));
    store.put(makePart(QString()));
    EXPECT_TRUE(store.mpns().isEmpty());

    // put() keeps the key exactly as given, so " A1 " and "A1" are two parts, and lookups are
    // exact in spaces and case.
    store.put(makePart(QStringLiteral(" A1 ")));
    store.put(makePart(QStringLiteral("A1")));
    EXPECT_EQ(store.mpns(), (QStringList{" A1 ", "A1"}));
    EXPECT_TRUE(store.contains(QStringLiteral(" A1 ")));
    EXPECT_FALSE(store.contains(QStringLiteral("a1")));

    EXPECT_FALSE(store.remove(QStringLiteral("  ")));
    // remove() trims its argument first, so "  A1  " deletes "A1". The part stored as " A1 "
    // stays, and the next call finds nothing left to remove.
    EXPECT_TRUE(store.remove(QStringLiteral("  A1  "))); // trimmed key
    EXPECT_FALSE(store.remove(QStringLiteral("A1")));
    EXPECT_EQ(store.mpns(), QStringList{" A1 "});

    // An unknown number gives a default part; its empty mpn tells the caller that nothing was
    // found.
    const CustomPart missing = store.get(QStringLiteral("nope"));
    EXPECT_TRUE(missing.mpn.isEmpty());
    EXPECT_TRUE(missing.usedSiteSymbol);

    CustomPart p = fullPart();
    store.put(p);
    const QList<PriceSnapshot> none;
    EXPECT_FALSE(store.updateFields("nope", "fp", {}, {}, {}, {}, {}, {}, none, {}));
    // Empty arguments mean "keep the old value", so a call with nothing but empty ones succeeds
    // and changes nothing. False is returned for an unknown part number.
    EXPECT_TRUE(store.updateFields(p.mpn, {}, {}, {}, {}, {}, {}, {}, none, {}));
    EXPECT_EQ(store.get(p.mpn), p);

    PriceSnapshot s;
    s.source = QStringLiteral("Octopart");
    // The fifth text goes to manufacturerId, not to manufacturer, which keeps its old value.
    EXPECT_TRUE(store.updateFields(p.mpn, "FP", "DS", "DESC", "VAL", "MFG", "WEB", "SRC", {s}, "12V"));
    CustomPart expected = p;
    expected.footprint = "FP";
    expected.datasheet = "DS";
    expected.description = "DESC";
    expected.value = "VAL";
    expected.manufacturerId = "MFG";
    expected.website = "WEB";
    expected.priceSource = "SRC";
    expected.priceSnapshot = {s};
    expected.voltage = "12V";
    EXPECT_EQ(store.get(p.mpn), expected); // class, symbol, manufacturer, pins untouched
}

TEST_F(CustomPartStoreTest, SaveGroupsByLibraryAndReportsWrittenLibraries)
{
    CustomPartStore store;
    QList<QStringList> calls;
    store.setOnSaved([&](const QStringList& libs) { calls.append(libs); });

    store.put(makePart("P1"));
    QString error;
    EXPECT_FALSE(store.save(&error)); // no folder yet
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(calls.isEmpty());

    // Setting the folder replaces what is in memory with what is on disk, so P1 is dropped here.
    // That is why kelvora.json holds just U1 at the end, although P1 would belong to the same
    // library.
    ASSERT_TRUE(store.setDirectory(folder));
    store.put(makePart("R1", "Passives", "Device:R"));
    store.put(makePart("R2", QString(), "Device:R"));
    store.put(makePart("U1", QString(), ":U"));
    store.put(makePart("U2", "My Lib"));
    ASSERT_TRUE(store.save(&error)) << error.toStdString();
    ASSERT_EQ(calls.size(), 1);
    // The callback gets library names, not file stems: "My Lib" here, "My_Lib.json" on disk. The
    // order is case-sensitive, so "kelvora" follows the capitalized names.
    EXPECT_EQ(calls[0], (QStringList{"Device", "My Lib", "Passives", "kelvora"}));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name),
              (QStringList{"Device.json", "My_Lib.json", "Passives.json", "kelvora.json"}));
    EXPECT_EQ(readJson(file("My_Lib.json")).value("library").toString(), QStringLiteral("My Lib"));
    EXPECT_EQ(readJson(file("kelvora.json")).value("parts").toObject().keys(), QStringList{"U1"});

    // An empty store writes nothing and does not call back.
    CustomPartStore empty;
    empty.setOnSaved([&](const QStringList& libs) { calls.append(libs); });
    ASSERT_TRUE(empty.setDirectory(tmp.filePath("other")));
    EXPECT_TRUE(empty.save());
    EXPECT_EQ(calls.size(), 1);
}

TEST_F(CustomPartStoreTest, LegacyIndexFileIsReplacedUnlessALibraryIsNamedIndex)
{
    QDir().mkpath(folder);
    // The old index file names no library of its own, so OLD1 is sorted by its library id and
    // moves to Legacy.json.
    writeFile(file("index.json"), R"({"parts": {"OLD1": {"symbolLibId": "Legacy:OLD1"}}})");
    CustomPartStore store;
    ASSERT_TRUE(store.setDirectory(folder));
    ASSERT_TRUE(store.contains("OLD1"));
    ASSERT_TRUE(store.save());
    EXPECT_FALSE(QFileInfo::exists(file("index.json")));
    EXPECT_TRUE(readJson(file("Legacy.json")).value("parts").toObject().contains("OLD1"));

    // Now index.json is the proper file of a library called "index". Removing it as a leftover
    // would delete OLD2 right after it was saved.
    writeFile(file("index.json"), R"({"parts": {"OLD2": {"storageLibrary": "index"}}})");
    ASSERT_TRUE(store.load());
    ASSERT_TRUE(store.save());
    EXPECT_TRUE(readJson(file("index.json")).value("parts").toObject().contains("OLD2"));
    CustomPartStore reloaded;
    reloaded.setDirectory(folder);
    EXPECT_EQ(reloaded.mpns(), (QStringList{"OLD1", "OLD2"}));
}

TEST_F(CustomPartStoreTest, RemovingTheLastPartOfALibraryPersists)
{
    CustomPartStore store;
    ASSERT_TRUE(store.setDirectory(folder));
    store.put(makePart("R1", "Passives"));
    store.put(makePart("U1", "Chips"));
    ASSERT_TRUE(store.save());

    CustomPartStore second; // a fresh store, as after a restart
    ASSERT_TRUE(second.setDirectory(folder));
    // With R1 gone, no part names "Passives" any more. The save must still rewrite that file, or
    // the load below would bring R1 back.
    ASSERT_TRUE(second.remove("R1"));
    ASSERT_TRUE(second.save());
    ASSERT_TRUE(second.load());
    EXPECT_EQ(second.mpns(), QStringList{"U1"});

    // The same within one store's lifetime, and when a part moves to another library.
    CustomPart moved = second.get("U1");
    // The part number stays the same, so put() replaces the entry and only its library changes.
    moved.storageLibrary = QStringLiteral("Passives");
    second.put(moved);
    ASSERT_TRUE(second.save());
    ASSERT_TRUE(second.load());
    EXPECT_EQ(second.mpns(), QStringList{"U1"});
    EXPECT_EQ(second.get("U1").storageLibrary, QStringLiteral("Passives"));
    EXPECT_TRUE(readJson(file("Chips.json")).value("parts").toObject().isEmpty());
    // This also proves that Chips.json still exists: for a missing file readJson would give empty
    // parts too, but no library name. A library that loses its last part keeps a file with an
    // empty part list.
    EXPECT_EQ(readJson(file("Chips.json")).value("library").toString(), QStringLiteral("Chips"));
}

// A store file that load cannot take whole (a hand edit with a typo, another program's JSON, a
// part or field of the wrong type) is named and left byte for byte as it was: the parts of its
// library are refused by every save, which says why, until the file is mended; then they load.
TEST_F(CustomPartStoreTest, UnreadableFileIsNamedAndNeverWritten)
{
    QDir().mkpath(folder);
    // Each reason is the start of the text that follows the path in the report. For broken JSON
    // the parser's own words come after it, so the test compares a prefix. The last three also
    // name the part at fault.
    const struct
    {
        const char* name;
        QByteArray content;
        const char* reason;
    } files[] = {
        {"kelvora.json", R"({"parts": {"HAND1": {"value": "1k"},})", "not JSON: "}, // trailing comma
        {"Passives.json", R"({"parts": ["R1"]})", "\"parts\" is not an object"},
        {"Chips.json", R"(["not", "a", "store"])", "not a JSON object"},
        {"Typed.json", R"({"library": "Typed", "parts": {"LM358": 5}})", "part \"LM358\" is not an object"},
        {"Fields.json", R"({"parts": {"NE555": {"footprint": 8, "value": "NE555"}}})",
         "part \"NE555\": \"footprint\" is not a text"},
        {"Pins.json", R"({"parts": {"U9": {"pins": {"1": "A"}}}})", "part \"U9\": \"pins\" is not a list"},
    };
    for (const auto& f : files)
        writeFile(file(f.name), f.content);
    writeFile(file("Good.json"), R"({"library": "Good", "parts": {"G1": {"value": "1k"}}})");

    CustomPartStore store;
    ASSERT_TRUE(store.setDirectory(folder));
    EXPECT_EQ(store.mpns(), QStringList{"G1"});
    const QStringList unreadable = store.unreadableFiles();
    ASSERT_EQ(unreadable.size(), std::size(files));
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        const QString prefix = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(file(f.name)), f.reason);
        // The order of the reports is left open, so each file is searched for in the whole list.
        EXPECT_TRUE(std::any_of(unreadable.begin(), unreadable.end(), [&](const QString& line) {
            return line.startsWith(prefix);
        })) << unreadable.join('\n').toStdString();
    }

    // Parts of those libraries are kept in memory and refused on disk; the others are written.
    store.put(makePart("NEW1"));
    store.put(makePart("NEW2", "Passives"));
    store.put(makePart("NEW3", "Typed"));
    store.put(makePart("NEW4", "Other"));
    QString error;
    // The save reports failure although Other.json is written: one refused library does not hold
    // back the rest.
    EXPECT_FALSE(store.save(&error));
    for (const char* name : {"kelvora.json", "Passives.json", "Typed.json"})
        EXPECT_TRUE(error.contains(QDir::toNativeSeparators(file(name)) + " could not be read")) << error.toStdString();
    EXPECT_TRUE(error.contains("it is kept as it is")) << error.toStdString();
    EXPECT_TRUE(store.contains("NEW1"));
    // All six files are compared, including those that got no new part.
    for (const auto& f : files)
        EXPECT_EQ(readFile(file(f.name)), f.content) << f.name;
    EXPECT_EQ(QDir(folder).entryList({"*.unreadable*"}, QDir::Files), QStringList());
    EXPECT_TRUE(readJson(file("Other.json")).value("parts").toObject().contains("NEW4"));

    // Once mended, the file is read as any other and written again.
    writeFile(file("Typed.json"), R"({"library": "Typed", "parts": {"LM358": {"value": "LM358"}}})");
    // A fresh store reads the folder anew, so the mended file is no longer held as unreadable and
    // its library can be saved again.
    CustomPartStore mended;
    ASSERT_TRUE(mended.setDirectory(folder));
    EXPECT_TRUE(mended.contains("LM358"));
    mended.put(makePart("NEW3", "Typed"));
    mended.save();
    EXPECT_TRUE(readJson(file("Typed.json")).value("parts").toObject().contains("NEW3"));
}

TEST_F(CustomPartStoreTest, LibrariesDifferingOnlyInCaseShareOneFile)
{
    CustomPartStore store;
    ASSERT_TRUE(store.setDirectory(folder));
    store.put(makePart("A", "passives"));
    store.put(makePart("B", "Passives"));
    QStringList written;
    store.setOnSaved([&](const QStringList& libs) { written = libs; });
    ASSERT_TRUE(store.save());
    // Both spellings are reported as written, yet they share one file. On a file system that
    // ignores case, two files would overwrite each other.
    EXPECT_EQ(written, (QStringList{"Passives", "passives"}));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{"Passives.json"});

    CustomPartStore reloaded;
    reloaded.setDirectory(folder);
    EXPECT_EQ(reloaded.mpns(), (QStringList{"A", "B"}));
    // The shared file can carry just one library name at its top, so each part has to keep its own
    // spelling.
    EXPECT_EQ(reloaded.get("A").storageLibrary, QStringLiteral("passives"));
}

TEST_F(CustomPartStoreTest, UnsafeLibraryNamesAreRefused)
{
    const QString names[] = {"../escape", "..", ".", "sub/dir", "a\\b", "/abs/lib", ".hidden"};
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        QTemporaryDir dir;
        // The store sits one level below the temporary folder, so a name such as "../escape" would
        // leave its file where the listing below can see it.
        const QString store_folder = dir.filePath("parts");
        CustomPartStore store;
        ASSERT_TRUE(store.setDirectory(store_folder));
        store.put(makePart("BAD", name));
        store.put(makePart("GOOD", "Safe"));
        QStringList written;
        store.setOnSaved([&](const QStringList& libs) { written = libs; });
        QString error;
        // One refused name makes the save fail as a whole, but the library with a good name is
        // still written and reported.
        EXPECT_FALSE(store.save(&error));
        EXPECT_TRUE(error.contains(name)) << error.toStdString();
        EXPECT_EQ(written, QStringList{"Safe"});
        // Nothing but the safe library's file was created anywhere under the temporary folder.
        EXPECT_EQ(QDir(store_folder).entryList(QDir::Files | QDir::Hidden), QStringList{"Safe.json"});
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList{"parts"});

        error.clear();
        EXPECT_FALSE(CustomPartStore::ensureLibraryFile(store_folder, name, &error));
        EXPECT_FALSE(error.isEmpty());
    }
    // Two dots inside a name are harmless; refused are names that are dots alone, start with a dot
    // or contain a slash or backslash.
    EXPECT_TRUE(CustomPartStore::isSafeLibraryName(QStringLiteral("Lib..v2")));
    EXPECT_TRUE(CustomPartStore::isSafeLibraryName(QStringLiteral("C:Lib")));
}

TEST_F(CustomPartStoreTest, EnsureLibraryFileCreatesOnlyMissingFiles)
{
    EXPECT_FALSE(CustomPartStore::ensureLibraryFile(folder, QStringLiteral("  ")));
    EXPECT_FALSE(CustomPartStore::ensureLibraryFile(QString(), QStringLiteral("Lib")));

    // The folder does not exist yet and is created along the way. The name is trimmed before use,
    // so the file is New_Lib.json and not _New_Lib_.json.
    ASSERT_TRUE(CustomPartStore::ensureLibraryFile(folder, QStringLiteral(" New Lib ")));
    const QJsonObject created = readJson(file("New_Lib.json"));
    EXPECT_EQ(created.value("version").toInt(), 1);
    EXPECT_EQ(created.value("library").toString(), QStringLiteral("New Lib"));
    EXPECT_TRUE(created.value("parts").isObject());
    EXPECT_TRUE(created.value("parts").toObject().isEmpty());

    // This file lacks version and library, yet it must stay byte for byte the same: an existing
    // file is not completed or rewritten.
    writeFile(file("Full.json"), R"({"parts": {"KEEP": {}}})");
    const QByteArray before = readFile(file("Full.json"));
    ASSERT_TRUE(CustomPartStore::ensureLibraryFile(folder, QStringLiteral("Full")));
    EXPECT_EQ(readFile(file("Full.json")), before);
}

TEST_F(CustomPartStoreTest, FailedCommitKeepsOtherFilesAndReportsFailure)
{
    CustomPartStore store;
    ASSERT_TRUE(store.setDirectory(folder));
    store.put(makePart("R1", "Passives"));
    store.put(makePart("U1", "Chips"));
    ASSERT_TRUE(store.save());

    // Move U1 into a library whose file cannot take its final name.
    QDir(folder).mkdir(QStringLiteral("Blocked.json"));
    CustomPart moved = store.get("U1");
    moved.storageLibrary = QStringLiteral("Blocked");
    store.put(moved);
    QStringList written;
    store.setOnSaved([&](const QStringList& libs) { written = libs; });
    QString error;
    EXPECT_FALSE(store.save(&error));
    EXPECT_TRUE(error.contains(QStringLiteral("Blocked.json"))) << error.toStdString();
    // Chips is missing here because its file was left alone; Passives was written in spite of the
    // failure next to it.
    EXPECT_EQ(written, QStringList{"Passives"});
    // The part's old file is not emptied while its new one failed, so nothing is lost on disk.
    EXPECT_TRUE(readJson(file("Chips.json")).value("parts").toObject().contains("U1"));
}

#ifdef Q_OS_UNIX
TEST_F(CustomPartStoreTest, FailedWriteLeavesThePreviousFileIntact)
{
    CustomPartStore store;
    ASSERT_TRUE(store.setDirectory(folder));
    store.put(makePart("R1", "Passives"));
    ASSERT_TRUE(store.save());
    const QByteArray before = readFile(file("Passives.json"));
    ASSERT_FALSE(before.isEmpty());

    // One document that a write buffer would hold whole (its loss shows only when the buffer is
    // flushed) and one larger than any buffer.
    for (const int size : {8 * 1024, 64 * 1024}) {
        CustomPart big = makePart("R1", "Passives");
        big.description = QString(size, QLatin1Char('x'));
        store.put(big);

        // Cap the file size so the write itself fails after the file was opened.
        rlimit old{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
        // SIGXFSZ would end the test program by default. When it is ignored, the write returns an
        // error that the store can report.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit capped = old;
        // Only the soft limit is lowered; the hard limit stays, so the old value can be set again
        // without special rights.
        capped.rlim_cur = 4096;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &capped), 0);
        QString error;
        const bool saved = store.save(&error);
        // The limit and the signal handler are restored before the checks, so a failing check
        // cannot leave the cap in place for later tests.
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);

        EXPECT_FALSE(saved) << size;
        EXPECT_FALSE(error.isEmpty()) << size;
        EXPECT_EQ(readFile(file("Passives.json")), before) << size;
        // Hidden files are listed too, so a temporary file left behind by the failed write would
        // show.
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"Passives.json"}) << size;
    }
}
#endif
