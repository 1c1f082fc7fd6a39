// What the fetch flows write once part data has arrived: BOM price data, fetched symbols in
// storage libraries, stored parts and the backfill of a component's blank BOM fields.
#include "fetch/pricesnapshots.h"
#include "helpers_fetchflow.h"
#include "model/project.h"
#include "session/fetchedparts.h"
#include "session/fetchedpartstore.h"
#include "session/projectsession.h"
#include "symbols/configfolder.h"
#include "symbols/custompartstore.h"
#include "symbols/libraryworkspace.h"
#include "symbols/symbollibrary.h"
#include "symbols/symbolreader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUndoStack>

#include <gtest/gtest.h>

using namespace fetchflowtest;

namespace {

SupplierQuote quote(const QString& supplier, const QList<double>& prices, const QString& error = QString())
{
    SupplierQuote q;
    q.supplier = supplier;
    q.currency = QStringLiteral("USD");
    q.stock = 5;
    q.productUrl = QStringLiteral("https://%1.test/p").arg(supplier.toLower());
    q.error = error;
    int quantity = 1;
    for (double price : prices) {
        q.priceBreaks.append({quantity, price});
        quantity *= 10;
    }
    return q;
}

Component component(const QString& refdes, const QString& cls, const QString& value)
{
    Component c;
    c.refdes = refdes;
    c.cls = cls;
    c.value = value;
    return c;
}

class FetchedPartsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        isolated = std::make_unique<IsolatedSettings>();
        standIns = std::make_unique<StandIns>();
        session = std::make_unique<ProjectSession>();
        session->newProject();
        session->project()->components = {component("R1", "resistor", "10k"), component("U1", "ic", "X"),
                                          component("R1", "resistor", "22k")};
        parts = std::make_unique<FetchedParts>(*session);
        store = std::make_unique<FetchedPartStore>(*parts);
    }
    void TearDown() override
    {
        store.reset();
        parts.reset();
        session.reset();
        standIns.reset();
        isolated.reset();
    }
    Project& project() { return *session->project(); }

    std::unique_ptr<IsolatedSettings> isolated;
    std::unique_ptr<StandIns> standIns;
    std::unique_ptr<ProjectSession> session;
    std::unique_ptr<FetchedParts> parts;
    std::unique_ptr<FetchedPartStore> store;
};

} // namespace

TEST(PriceSnapshots, QuoteBecomesSnapshotWithLowestPositivePriceAndFourBreaks)
{
    const struct
    {
        const char* name;
        SupplierQuote quote;
        int snapshots;
        double price;
        int breaks;
    } cases[] = {
        {"lowest in sixth break", quote("Mouser", {0.9, 0.8, 0.7, 0.6, 0.5, 0.1}), 1, 0.1, 4},
        {"every break free", quote("Mouser", {0.0, 0.0}), 1, 0.0, 2},
        {"no breaks", quote("DigiKey", {}), 1, 0.0, 0},
        {"failed quote", quote("DigiKey", {0.3}, "DigiKey HTTP 500"), 0, 0.0, 0},
        {"never asked", SupplierQuote(), 0, 0.0, 0},
    };
    for (const auto& c : cases) {
        QList<PriceSnapshot> list;
        appendPriceSnapshot(list, c.quote);
        ASSERT_EQ(list.size(), c.snapshots) << c.name;
        if (c.snapshots == 0)
            continue;
        EXPECT_DOUBLE_EQ(list.first().price, c.price) << c.name;
        EXPECT_EQ(list.first().breaks.size(), c.breaks) << c.name;
        EXPECT_EQ(list.first().source, c.quote.supplier) << c.name;
        EXPECT_EQ(list.first().url, c.quote.productUrl) << c.name;
    }
}

TEST_F(FetchedPartsTest, PriceDataGoesToTheFirstComponentWithExactlyThatReference)
{
    PriceSnapshot mouser;
    mouser.source = QStringLiteral("Mouser");
    mouser.price = 0.5;
    const QList<PriceSnapshot> snapshots = {mouser};
    session->markClean();
    parts->applyBomPriceSnapshots(QStringLiteral("R1 "), snapshots);
    EXPECT_TRUE(project().bomMeta.isEmpty());
    EXPECT_FALSE(session->isDirty());

    parts->applyBomPriceSnapshots(QStringLiteral("R1"), snapshots);
    ASSERT_TRUE(project().bomMeta.contains(QStringLiteral("resistor|10k")));
    EXPECT_FALSE(project().bomMeta.contains(QStringLiteral("resistor|22k")));
    const BomMeta meta = project().bomMeta.value(QStringLiteral("resistor|10k"));
    EXPECT_EQ(meta.priceSnapshots, snapshots);
    EXPECT_TRUE(meta.footprint.isEmpty() && meta.mpn.isEmpty());
    EXPECT_TRUE(session->isDirty());

    parts->applyBomPriceSource(QStringLiteral("R1"), QStringLiteral("Mouser"), QStringLiteral("https://m.test"));
    parts->applyBomPriceSource(QStringLiteral("R1"), QStringLiteral("DigiKey"), QString());
    EXPECT_EQ(project().bomMeta.value(QStringLiteral("resistor|10k")).priceSource, QStringLiteral("DigiKey"));
    EXPECT_TRUE(project().bomMeta.value(QStringLiteral("resistor|10k")).website.isEmpty());
    EXPECT_EQ(project().bomMeta.value(QStringLiteral("resistor|10k")).priceSnapshots, snapshots);
}

TEST_F(FetchedPartsTest, PackageAndDescriptionComeFromTheQuotesAndAskAgainOnlyWhenBothFailedEmptyHanded)
{
    // Before any fetch the quotes are empty successes: the fallbacks, nothing asked.
    PackageAndDescription settled =
        parts->resolvePackageAndDescription(QStringLiteral("IC1"), QStringLiteral(" SOIC-8 "), QStringLiteral(" d "));
    EXPECT_EQ(settled.package, QStringLiteral("SOIC-8"));
    EXPECT_EQ(settled.description, QStringLiteral("d"));
    EXPECT_EQ(standIns->requestCount(QStringLiteral("/api")), 0);

    SupplierQuote digikey;
    digikey.error = QStringLiteral("DigiKey HTTP 404");
    digikey.supplierDevicePackage = QStringLiteral("8-PDIP");
    SupplierQuote mouser;
    mouser.error = QStringLiteral("Mouser: no parts");
    parts->setLastQuotes(QStringLiteral("IC1"), mouser, digikey);
    EXPECT_EQ(parts->resolvePackageAndDescription(QStringLiteral("IC1"), QString(), QString()).package,
              QStringLiteral("8-PDIP"));
    // Quotes fetched for another part are never used.
    EXPECT_EQ(parts->resolvePackageAndDescription(QStringLiteral("OTHER"), QStringLiteral("fp"), QString()).package,
              QStringLiteral("fp"));
    EXPECT_EQ(standIns->server.requests().size(), 0);

    // Both failed with nothing: an empty MPN asks nobody, a real one asks both again.
    digikey.supplierDevicePackage.clear();
    parts->setLastQuotes(QStringLiteral("IC1"), mouser, digikey);
    EXPECT_EQ(parts->resolvePackageAndDescription(QStringLiteral("  "), QStringLiteral("fp"), QString()).package,
              QStringLiteral("fp"));
    EXPECT_EQ(standIns->server.requests().size(), 0);
    standIns->mouser({QStringLiteral("Maker")}, QStringLiteral("TO-92"), QStringLiteral("Mouser part"));
    settled = parts->resolvePackageAndDescription(QStringLiteral("IC1"), QStringLiteral("fp"), QString());
    EXPECT_EQ(settled.package, QStringLiteral("TO-92"));
    EXPECT_EQ(settled.description, QStringLiteral("Mouser part"));
    EXPECT_EQ(parts->lastQuotes().mouser.error, QStringLiteral("Mouser: no parts")); // the stored quotes stay
}

TEST_F(FetchedPartsTest, MergeWritesTheStorageLibraryFileAndReportsAnUnreadableOne)
{
    SymbolMap source;
    QString error;
    const QString donorFile = isolated->root() + QStringLiteral("/donor.kicad_sym");
    QFile f(donorFile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(symbolLibraryText(QStringLiteral("D1")));
    f.close();
    ASSERT_TRUE(parseSymbolLibraryFile(donorFile, source, &error));
    const SymbolDef symbol = source.first();

    const struct
    {
        const char* library;
        const char* file;
        const char* libId;
    } cases[] = {
        {"my lib", "my_lib.kicad_sym", "my lib:P1"},
        {"", "kelvora.kicad_sym", "kelvora:P1"},
    };
    for (const auto& c : cases) {
        const StoredSymbol stored = store->writeSymbol(QStringLiteral(" P1 "), symbol, QString::fromLatin1(c.library));
        ASSERT_TRUE(stored.written()) << c.library;
        EXPECT_EQ(stored.libId, QString::fromLatin1(c.libId));
        const QString& path = stored.path;
        EXPECT_EQ(QFileInfo(path).fileName(), QString::fromLatin1(c.file));
        EXPECT_EQ(path, QFileInfo(parts->symbolsFolder() + "/" + c.file).absoluteFilePath());
        SymbolMap written;
        ASSERT_TRUE(parseSymbolLibraryFile(path, written, &error));
        EXPECT_EQ(written.first().name, QStringLiteral("P1"));
    }
    EXPECT_TRUE(QFileInfo::exists(session->partStore().directory() + QStringLiteral("/my_lib.json")));

    QFile broken(parts->symbolsFolder() + QStringLiteral("/broken.kicad_sym"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("(kicad_symbol_lib (symbol");
    broken.close();
    for (const char* library : {"broken", "../x"}) {
        const StoredSymbol refused = store->writeSymbol(QStringLiteral("P1"), symbol, QString::fromLatin1(library));
        EXPECT_FALSE(refused.written()) << library;
        EXPECT_FALSE(refused.error.isEmpty()) << library;
        EXPECT_TRUE(refused.path.isEmpty()) << library;
    }
}

TEST_F(FetchedPartsTest, MaterializedPartClonesTheSymbolUnderTheMpnWithItsRecord)
{
    SymbolLibrary* library = session->library();
    ASSERT_TRUE(library && library->find(QStringLiteral("Device:R")));
    SupplierQuote mouser = quote("Mouser", {0.2});
    mouser.datasheetUrl = QStringLiteral("https://m.test/ds.pdf");
    mouser.description = QStringLiteral("Resistor 4.7k ohm 1%");
    parts->setLastQuotes(QStringLiteral("RC0603"), mouser, SupplierQuote());

    const QString id = store->materialize(QStringLiteral(" RC0603 "), QStringLiteral("Device:R"), QString());
    EXPECT_EQ(id, QStringLiteral("kelvora:RC0603"));
    ASSERT_TRUE(library->find(id));
    EXPECT_NE(library->find(id)->properties.value(QStringLiteral("Value")).value, QStringLiteral("RC0603"));
    const CustomPart part = session->partStore().get(QStringLiteral("RC0603"));
    EXPECT_EQ(part.symbolLibId, id);
    EXPECT_TRUE(part.storageLibrary.isEmpty());
    EXPECT_FALSE(part.usedSiteSymbol);
    EXPECT_EQ(part.value, QStringLiteral("4.7k"));
    EXPECT_EQ(part.datasheet, QStringLiteral("https://m.test/ds.pdf"));
    EXPECT_EQ(part.priceSource, QStringLiteral("Mouser"));
    EXPECT_EQ(part.priceSnapshot.size(), 1);

    // Asked again it changes nothing.
    session->partStore().remove(QStringLiteral("RC0603"));
    EXPECT_EQ(store->materialize(QStringLiteral("RC0603"), QStringLiteral("Device:R"), QString()), id);
    EXPECT_FALSE(session->partStore().contains(QStringLiteral("RC0603")));
    EXPECT_TRUE(store->materialize(QStringLiteral("X"), QStringLiteral("Nope:R"), QString()).isEmpty());
}

TEST_F(FetchedPartsTest, AStoredSymbolIsLoadedAsItsFlowSaysAndAFailedWriteIsReported)
{
    QStringList reported;
    QObject::connect(session.get(), &ProjectSession::statusMessage,
                     [&reported](const QString& text, int) { reported.append(text); });
    QDir().mkpath(parts->symbolsFolder());
    QFile broken(parts->symbolsFolder() + QStringLiteral("/broken.kicad_sym"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("(kicad_symbol_lib (symbol");
    broken.close();
    const SymbolDef symbol = *session->library()->find(QStringLiteral("Device:R"));

    const struct
    {
        const char* mpn;
        const char* library;
        SymbolLoad load;
        bool loaded;
        bool fromFile;
    } cases[] = {
        // A staged row gets no symbol that only lives in memory; the other flows keep working.
        {"P1", "broken", SymbolLoad::OnlyWhenWritten, false, false},
        {"P2", "broken", SymbolLoad::InMemory, true, false},
        {"P3", "broken", SymbolLoad::ReadBack, true, false},
        {"P4", "good", SymbolLoad::OnlyWhenWritten, true, true},
        {"P5", "good", SymbolLoad::ReadBack, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mpn);
        reported.clear();
        const QString mpn = QString::fromLatin1(c.mpn);
        const StoredSymbol stored = store->storeSymbol(mpn, symbol, QString::fromLatin1(c.library), c.load);
        EXPECT_EQ(stored.libId, QString::fromLatin1(c.library) + QLatin1Char(':') + mpn);
        EXPECT_EQ(stored.written(), c.fromFile);
        const SymbolDef* loaded = session->library()->find(stored.libId);
        ASSERT_EQ(loaded != nullptr, c.loaded);
        if (loaded) {
            EXPECT_EQ(loaded->name, mpn);
            EXPECT_EQ(loaded->sourceFile, c.fromFile ? stored.path : symbol.sourceFile);
        }
        if (c.fromFile)
            EXPECT_TRUE(reported.isEmpty());
        else
            EXPECT_EQ(
                reported,
                QStringList(
                    {QStringLiteral("Could not write symbol %1 into library 'broken': %2").arg(mpn, stored.error)}));
    }
}

TEST_F(FetchedPartsTest, StoredSymbolCountsOnlyWhenUsable)
{
    session->libraries().ensureCustomParts();
    const QString file = isolated->root() + QStringLiteral("/self.kicad_sym");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(symbolLibraryText(QStringLiteral("SELF")));
    f.close();
    CustomPart self;
    self.mpn = QStringLiteral("SELF");
    self.symbolLibId = QStringLiteral("SELF:SELF");
    self.symbolFile = file;
    session->partStore().put(self);
    CustomPart withFile = self;
    withFile.mpn = QStringLiteral("FILE");
    withFile.symbolLibId = QStringLiteral("Gone:FILE2");
    session->partStore().put(withFile);
    CustomPart bound = self;
    bound.mpn = QStringLiteral("BOUND");
    bound.symbolLibId = QStringLiteral("Device:R");
    session->partStore().put(bound);

    QString libId = QStringLiteral("x");
    EXPECT_FALSE(parts->customPartSymbolForMpn(QStringLiteral("SELF"), &libId));
    EXPECT_TRUE(libId.isEmpty());
    EXPECT_TRUE(parts->customPartSymbolForMpn(QStringLiteral("FILE"), &libId));
    EXPECT_TRUE(libId.isEmpty());
    EXPECT_TRUE(parts->customPartSymbolForMpn(QStringLiteral(" BOUND "), &libId));
    EXPECT_EQ(libId, QStringLiteral("Device:R"));
    EXPECT_FALSE(parts->customPartSymbolForMpn(QStringLiteral("UNKNOWN"), &libId));
}

TEST_F(FetchedPartsTest, BackfillFillsBlanksAndOverwritesOnlyWhenAsked)
{
    project().bomMeta[QStringLiteral("ic|X")].datasheet = QStringLiteral("https://mine.test/ds.pdf");
    SupplierQuote digikey = quote("DigiKey", {0.3});
    digikey.datasheetUrl = QStringLiteral("https://dk.test/ds.pdf");
    digikey.description = QStringLiteral("DK description");
    SupplierQuote mouser = quote("Mouser", {0.4});
    mouser.manufacturer = QStringLiteral("Maker");
    parts->setLastQuotes(QStringLiteral("IC1"), mouser, digikey);

    parts->backfillFromFetch(1, QStringLiteral("IC1"), false);
    BomMeta meta = project().bomMeta.value(QStringLiteral("ic|X"));
    EXPECT_EQ(meta.datasheet, QStringLiteral("https://mine.test/ds.pdf"));
    EXPECT_EQ(meta.description, QStringLiteral("DK description"));
    EXPECT_EQ(meta.manufacturerId, QStringLiteral("Maker"));
    EXPECT_EQ(meta.priceSnapshots.size(), 2);
    EXPECT_EQ(meta.priceSource, QStringLiteral("Mouser"));

    digikey.description = QStringLiteral("newer");
    parts->setLastQuotes(QStringLiteral("IC1"), mouser, digikey);
    parts->backfillFromFetch(1, QStringLiteral("IC1"), true);
    meta = project().bomMeta.value(QStringLiteral("ic|X"));
    EXPECT_EQ(meta.datasheet, QStringLiteral("https://dk.test/ds.pdf"));
    EXPECT_EQ(meta.description, QStringLiteral("newer"));
    // Each field is one undo step.
    session->undoStack()->undo();
    EXPECT_EQ(project().bomMeta.value(QStringLiteral("ic|X")).description, QStringLiteral("DK description"));
}

TEST_F(FetchedPartsTest, BackfillFillsTheBoundStoredPartAndItsBomEntryWithThatMpnsQuotesOnly)
{
    // U1 is bound to the stored part IC1 by its symbol; the part's data is still blank.
    project().components[1].symbolRef = QStringLiteral("kelvora:IC1");
    session->libraries().ensureCustomParts();
    CustomPart stored;
    stored.mpn = QStringLiteral("IC1");
    stored.symbolLibId = QStringLiteral("kelvora:IC1");
    stored.footprint = QStringLiteral("SOIC-8");
    session->partStore().put(stored);
    SupplierQuote digikey = quote("DigiKey", {0.3});
    digikey.datasheetUrl = QStringLiteral("https://dk.test/IC1.pdf");
    digikey.description = QStringLiteral("IC1 op amp");
    digikey.supplierDevicePackage = QStringLiteral("8-SOIC");
    SupplierQuote mouser = quote("Mouser", {0.4});
    mouser.manufacturer = QStringLiteral("Maker");

    // Quotes of another part are never written for IC1.
    parts->setLastQuotes(QStringLiteral("OTHER"), mouser, digikey);
    parts->backfillFromFetch(1, QStringLiteral("IC1"), false);
    EXPECT_EQ(session->partStore().get(QStringLiteral("IC1")), stored);
    EXPECT_EQ(project().bomMeta.value(QStringLiteral("ic|X")), BomMeta());

    parts->setLastQuotes(QStringLiteral("IC1"), mouser, digikey);
    parts->backfillFromFetch(1, QStringLiteral("IC1"), false);
    const BomMeta meta = project().bomMeta.value(QStringLiteral("ic|X"));
    // The saved store, not only the one in memory.
    CustomPartStore reread;
    reread.setDirectory(session->partStore().directory());
    for (const CustomPart& part :
         {session->partStore().get(QStringLiteral("IC1")), reread.get(QStringLiteral("IC1"))}) {
        EXPECT_EQ(part.footprint, QStringLiteral("SOIC-8")); // kept: it was not blank
        EXPECT_EQ(part.datasheet, QStringLiteral("https://dk.test/IC1.pdf"));
        EXPECT_EQ(part.description, QStringLiteral("IC1 op amp"));
        EXPECT_EQ(part.manufacturerId, QStringLiteral("Maker"));
        EXPECT_EQ(part.priceSource, QStringLiteral("Mouser"));
        EXPECT_EQ(part.priceSnapshot.size(), 2);
    }
    EXPECT_TRUE(meta.footprint.isEmpty());
    EXPECT_EQ(meta.datasheet, QStringLiteral("https://dk.test/IC1.pdf"));
    EXPECT_EQ(meta.description, QStringLiteral("IC1 op amp"));
    EXPECT_EQ(meta.manufacturerId, QStringLiteral("Maker"));
    EXPECT_EQ(meta.priceSource, QStringLiteral("Mouser"));
    EXPECT_EQ(meta.priceSnapshots.size(), 2);
}

TEST_F(FetchedPartsTest, ScrapedPartDataIsOneUndoMacroAndFollowsTheNewValueKey)
{
    project().components[1].value.clear();
    SupplierQuote mouser = quote("Mouser", {0.4});
    mouser.datasheetUrl = QStringLiteral("https://m.test/ds.pdf");
    parts->setLastQuotes(QStringLiteral("NEW1"), mouser, SupplierQuote());
    const int before = session->undoStack()->count();
    parts->applyScrapedPartData(1, QStringLiteral(" NEW1 "));
    EXPECT_EQ(session->undoStack()->count(), before + 1);
    EXPECT_EQ(project().components.at(1).value, QStringLiteral("NEW1"));
    const BomMeta meta = project().bomMeta.value(QStringLiteral("ic|NEW1"));
    EXPECT_EQ(meta.mpn, QStringLiteral("NEW1"));
    EXPECT_EQ(meta.datasheet, QStringLiteral("https://m.test/ds.pdf"));
    EXPECT_EQ(meta.priceSource, QStringLiteral("Mouser"));
    session->undoStack()->undo();
    EXPECT_TRUE(project().components.at(1).value.isEmpty());
}

TEST_F(FetchedPartsTest, PendingDonorSymbolsLeaveTheLoadedLibraryOnly)
{
    SymbolLibrary* library = session->library();
    SymbolDef donor = *library->find(QStringLiteral("Device:R"));
    library->insert(QStringLiteral("donors:D1"), donor);
    parts->pendingSymbolRemovals = {QStringLiteral("donors:D1")};
    parts->dropPendingSymbolRemovals();
    EXPECT_FALSE(library->find(QStringLiteral("donors:D1")));
    EXPECT_TRUE(parts->pendingSymbolRemovals.isEmpty());
    EXPECT_TRUE(library->find(QStringLiteral("Device:R")));
}

TEST(BlankOrTilde, TellsFieldsWithoutUsableText)
{
    EXPECT_TRUE(isBlankOrTilde(QString()));
    EXPECT_TRUE(isBlankOrTilde(QStringLiteral("  ")));
    EXPECT_TRUE(isBlankOrTilde(QStringLiteral(" ~ ")));
    EXPECT_FALSE(isBlankOrTilde(QStringLiteral("~x")));
}

// The fetch flows bind only to what the library holds: a missing lib id pushes nothing.
TEST_F(FetchedPartsTest, BindingToALibIdTheLibraryLacksDoesNothing)
{
    const QString before = project().components.at(1).symbolRef;
    const int steps = session->undoStack()->count();
    EXPECT_FALSE(parts->changeSymbol(1, QStringLiteral("kelvora:NOT_THERE"), QStringLiteral("ic")));
    EXPECT_EQ(session->undoStack()->count(), steps);
    EXPECT_EQ(project().components.at(1).symbolRef, before);

    ASSERT_TRUE(session->library()->find(QStringLiteral("Device:R")));
    EXPECT_TRUE(parts->changeSymbol(1, QStringLiteral("Device:R")));
    EXPECT_EQ(project().components.at(1).symbolRef, "Device:R");
}

TEST_F(FetchedPartsTest, DonorFilesAreFoundUnderTheFetchesOwnNamesAndNeverOutsideTheFetchedFolder)
{
    const QString symbols = userSymbolsFolder();
    const QString fetched = symbols + QStringLiteral("/fetched");
    ASSERT_TRUE(QDir().mkpath(fetched));
    const auto plant = [](const QString& path) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
        f.write("(kicad_symbol_lib (version 20231120) (generator \"t\"))\n");
    };
    // The names the fetches write (see the provider's hostile-name test): "/" and "\" become "_".
    plant(fetched + QStringLiteral("/AB_CD.kicad_sym"));
    plant(fetched + QStringLiteral("/.._shared.kicad_sym"));
    plant(fetched + QStringLiteral("/.._.._C.kicad_sym"));
    // Files a typed path would reach if it were taken as it is.
    plant(symbols + QStringLiteral("/outside.kicad_sym"));
    plant(symbols + QStringLiteral("/shared.kicad_sym"));
    ASSERT_TRUE(
        QFile::link(symbols + QStringLiteral("/outside.kicad_sym"), fetched + QStringLiteral("/LINKED.kicad_sym")));
    ASSERT_TRUE(QDir().mkpath(fetched + QStringLiteral("/FOLDER.kicad_sym")));

    const struct
    {
        const char* mpn;
        const char* found; // file name in the fetched folder, or "" for none
    } cases[] = {
        {"AB/CD", "AB_CD.kicad_sym"},         // an MPN with "/" is found where the fetch wrote it
        {"AB\\CD", "AB_CD.kicad_sym"},        // so is one with "\"
        {"../shared", ".._shared.kicad_sym"}, // the fetched file of that name, not symbols/shared
        {"..\\..\\C", ".._.._C.kicad_sym"},
        {"../outside", ""}, // no such fetched file: nothing outside is read
        {"../../symbols/outside", ""},
        {"LINKED", ""}, // a link out of the folder is not followed
        {"FOLDER", ""}, // no regular file
        {"..", ""},
        {"", ""},
    };
    for (const auto& row : cases) {
        const QString file = store->donorSymbolFile(QString::fromUtf8(row.mpn));
        const QString want = *row.found ? fetched + QLatin1Char('/') + QString::fromUtf8(row.found) : QString();
        EXPECT_EQ(file, want) << row.mpn;
    }
}
