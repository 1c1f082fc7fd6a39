/*
 * Checks how staged rows are resolved to a symbol, from one row's fetch up to the bulk fetch and
 * the import. The fixture joins a real importer dialog, a resolver and a library workspace, and
 * replaces the part fetch with a reply that each test sets. A test fills the import set, calls
 * open(), then drives the resolver directly or through the dialog's signals. Results are read from
 * the row statuses, the symbol library, the part store and the list of MPNs that were asked for.
 */
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <memory>

#include "bom/bomimporterdialog.h"
#include "bom/stagedrowresolver.h"
#include "helpers_bom.h"
#include "model/project.h"
#include "session/localpowersymbol.h"
#include "symbols/configfolder.h"
#include "symbols/libraryworkspace.h"
#include "symbols/symbolfields.h"

namespace {

// The shipped Device library and class map, loaded through a workspace in the sandbox.
class ResolverTest : public BomTest
{
protected:
    // The base class sets up the sandbox that the workspace loads into, so it has to run first.
    // Checking for Device:GND here stops a test at once if the shipped library did not load.
    void SetUp() override
    {
        BomTest::SetUp();
        workspace = shippedWorkspace();
        ASSERT_NE(workspace->library()->find(QStringLiteral("Device:GND")), nullptr);
    }

    // The import set has to be filled before this call, because the tests read the dialog's rows
    // straight after it.
    void open()
    {
        dialog = std::make_unique<BomImporterDialog>(&set, workspace->library(), QStringList{"Device", "kelvora"});
        resolver = new StagedRowResolver(dialog.get(), workspace.get());
        // The hook notes the MPN before it looks for a reply, so fetchedMpns also lists fetches
        // that failed. It reads fetchReply at each call, which lets a test change the answer
        // between two fetches.
        resolver->hooks.fetchStagedRow = [this](const QString& mpn, const QString&, const QString&,
                                                StagedRowResolver::Fetch* fetch) {
            fetchedMpns.append(mpn);
            if (!fetchReply)
                return false;
            return fetchReply(mpn, fetch);
        };
        resolver->hooks.rowFetched = [this] { ++rowFetches; };
    }

    QString status(int row) const { return dialog->currentRows().at(row).status; }

    // Members are destroyed in reverse order, so the dialog goes before the workspace and the
    // import set whose addresses it was given. Moving the dialog above them would leave it with
    // dangling pointers while it is destroyed.
    Project set;
    std::unique_ptr<LibraryWorkspace> workspace;
    std::unique_ptr<BomImporterDialog> dialog;
    StagedRowResolver* resolver = nullptr;
    std::function<bool(const QString& mpn, StagedRowResolver::Fetch*)> fetchReply;
    QStringList fetchedMpns;
    int rowFetches = 0;
};

TEST_F(ResolverTest, PowerRowsGetALocalPowerSymbolMadeOnce)
{
    // The values differ, so the two grounds stay separate rows: one with a net name and one with
    // just a blank.
    set.components = {component("gnd", "#PWR1", "GND"), component("gnd", "#PWR2", " ")};
    open();
    ASSERT_TRUE(resolver->fetchRow(0));
    EXPECT_EQ(status(0), QStringLiteral("OK"));
    EXPECT_EQ(dialog->currentRows().at(0).symbolLibId, QStringLiteral("power_local:GND"));
    const SymbolDef* made = workspace->library()->find(QStringLiteral("power_local:GND"));
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(isFinishedPowerSymbol(*made, QStringLiteral("GND")));
    EXPECT_EQ(made->properties.value(QStringLiteral("Value")).value, QStringLiteral("GND"));
    const QString file = userSymbolsFolder() + QStringLiteral("/power_local.kicad_sym");
    // Canonical paths are compared because the sandbox may be reached through a symbolic link,
    // which would make equal files look different.
    EXPECT_EQ(QFileInfo(made->sourceFile).canonicalFilePath(), QFileInfo(file).canonicalFilePath());
    EXPECT_EQ(workspace->partStore().get(QStringLiteral("GND")).symbolLibId, QStringLiteral("power_local:GND"));

    // The finished symbol is reused as it is.
    const auto contentOf = [&file] {
        // A file that cannot be opened gives empty content. The check that the first reading is
        // not empty keeps two failed readings from passing as an unchanged file.
        QFile in(file);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    };
    const QByteArray written = contentOf();
    ASSERT_FALSE(written.isEmpty());
    ASSERT_TRUE(resolver->fetchRow(0));
    EXPECT_EQ(contentOf(), written);

    // A blank value gives no rail to name the symbol after, so the row fails and nothing is made
    // for it.
    EXPECT_FALSE(resolver->fetchRow(1));
    EXPECT_EQ(status(1), QStringLiteral("Failed: power port symbol"));
    EXPECT_TRUE(fetchedMpns.isEmpty());
}

// A supply rail made from the template Device:Vpwr has its hidden power pin named after the
// rail, as KiCad's own power symbols do, so that KiCad 6 (by the pin) and later (by the Value)
// read one net; one an older version left named "Vpwr" is finished again.
TEST_F(ResolverTest, PowerSymbolsNameTheirPowerPinAfterTheRail)
{
    // The symbol is finished properly for VSS and then has its pin names put back, so the pin name
    // is the one thing left for isFinishedPowerSymbol() to object to.
    SymbolDef stale = *workspace->library()->find(QStringLiteral("Device:Vpwr"));
    stale.libId = QStringLiteral("power_local:VSS");
    stale.name = QStringLiteral("VSS");
    setupPowerSymbol(stale, QStringLiteral("VSS"));
    for (SymbolPin& pin : stale.pins)
        pin.name = QStringLiteral("Vpwr");
    workspace->library()->insert(stale.libId, stale);
    EXPECT_FALSE(isFinishedPowerSymbol(stale, QStringLiteral("VSS")));

    // VDD has no symbol yet and is made from the template, while VSS finds the stale one under its
    // own id; both ways must end with the same pin naming.
    set.components = {component("pwr", "#PWR1", "VDD"), component("pwr", "#PWR2", "VSS")};
    open();
    for (int row = 0; row < 2; ++row) {
        ASSERT_TRUE(resolver->fetchRow(row));
        const QString rail = dialog->currentRows().at(row).value;
        const SymbolDef* made = workspace->library()->find(dialog->currentRows().at(row).symbolLibId);
        ASSERT_NE(made, nullptr) << rail.toStdString();
        EXPECT_TRUE(isFinishedPowerSymbol(*made, rail));
        // Without this check a symbol with no pins would pass the loop below untested.
        ASSERT_FALSE(made->pins.isEmpty());
        for (const SymbolPin& pin : made->pins) {
            EXPECT_EQ(pin.electricalType, PinType::PowerIn);
            EXPECT_EQ(pin.name, rail);
        }
    }
}

TEST_F(ResolverTest, RowsWithoutAnMpnResolveWithoutAFetch)
{
    set.components = {component("resistor", "R1", "10k"), component("ic", "U1", "")};
    open();
    ASSERT_EQ(dialog->currentRows().at(0).reference, QStringLiteral("U1"));
    // KiCad has no generic IC: the program's own, made when the part lands.
    EXPECT_EQ(dialog->currentRows().at(0).symbolLibId, QStringLiteral("kelvora_generic:IC"));
    // Setting an empty symbol puts the row back on the fetched one. It has no MPN either, so there
    // is nothing to fetch or to place.
    dialog->setRowSymbol(0, QString()); // the fetched symbol: nothing to place it with yet

    EXPECT_FALSE(resolver->fetchRow(0));
    EXPECT_EQ(status(0), QStringLiteral("Failed: no MPN or symbol"));
    EXPECT_TRUE(resolver->fetchRow(1));
    EXPECT_EQ(status(1), QStringLiteral("OK (no MPN)"));

    // The bulk fetch lets an IC or connector without an MPN through.
    dialog->setRowStatus(1, QString());
    EXPECT_TRUE(resolver->fetchAll());
    EXPECT_EQ(status(0), QStringLiteral("OK (no MPN)"));
    EXPECT_EQ(status(1), QStringLiteral("OK (no MPN)"));
    EXPECT_TRUE(fetchedMpns.isEmpty());
    EXPECT_EQ(rowFetches, 3); // after each row fetch, and again after the IC passed
}

TEST_F(ResolverTest, BulkFetchStopsAtTheFirstRowThatStaysUnresolved)
{
    // The capacitor class sorts first, so the rows are C1, R1, R5 and R6. R5 has index 2, which
    // the message shows to the user as row 3.
    set.components = {component("resistor", "R1", "10k"), component("capacitor", "C1", "1u"),
                      component("resistor", "R5", "4k7"), component("resistor", "R6", "1M")};
    set.bomMeta[QStringLiteral("resistor|4k7")].mpn = QStringLiteral("RC0603-4K7");
    set.bomMeta[QStringLiteral("resistor|1M")].mpn = QStringLiteral("RC0603-1M");
    open();
    dialog->show();
    fetchReply = [](const QString&, StagedRowResolver::Fetch* fetch) {
        fetch->error = QStringLiteral("MPN not found");
        fetch->cause = QuoteFailure::NotListed;
        return false;
    };
    QString stopped;
    QString title;
    // The stop message is modal, so its answer is arranged before fetchAll() runs.
    acceptNextMessageBox(&stopped, &title);
    EXPECT_FALSE(resolver->fetchAll());
    EXPECT_EQ(title, QStringLiteral("Fetch stopped"));
    EXPECT_EQ(stopped,
              QStringLiteral("Fetching stopped at row 3 (R5):\nFailed: MPN not found\n\nNo distributor lists this "
                             "MPN: fix the row's MPN (or pick a symbol for it), then press Fetch All again. Rows "
                             "already resolved OK are kept and skipped while this dialog stays open."));
    // R6 has an MPN as well and must not be asked for: the run ends at R5, and R6 keeps its empty
    // status below.
    EXPECT_EQ(fetchedMpns, QStringList{"RC0603-4K7"});
    EXPECT_EQ(stagingTable(dialog.get())->currentIndex().row(), 2);
    EXPECT_EQ(status(0), QStringLiteral("OK (no MPN)"));
    EXPECT_TRUE(status(3).isEmpty());

    // The next bulk fetch skips what resolved; Import accepts once everything does.
    fetchReply = [](const QString&, StagedRowResolver::Fetch*) { return true; };
    fetchedMpns.clear();
    // Import runs the bulk fetch first and closes the dialog once no row is left unresolved. C1
    // and R1 were resolved in the first run, so two MPNs are asked for.
    emit dialog->importRequested();
    EXPECT_EQ(fetchedMpns, (QStringList{"RC0603-4K7", "RC0603-1M"}));
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    fetchedMpns.clear();
    EXPECT_TRUE(resolver->fetchAll());
    EXPECT_TRUE(fetchedMpns.isEmpty());
}

// The box that stops a bulk fetch says what to do about what stopped it: offline, the MPN is
// not what needs fixing.
TEST_F(ResolverTest, TheStopSaysWhatToDoAboutItsCause)
{
    struct Case
    {
        QuoteFailure cause;
        const char* says;
    };
    const Case cases[] = {
        {QuoteFailure::Unreachable, "could not be reached: check the network connection"},
        {QuoteFailure::NoKey, "check the keys in Edit > Preferences"},
        {QuoteFailure::KeyRefused, "check the keys in Edit > Preferences"},
        {QuoteFailure::NotListed, "fix the row's MPN"},
        {QuoteFailure::Other, "Press Fetch All to try again"},
    };
    set.components = {component("resistor", "R5", "4k7")};
    set.bomMeta[QStringLiteral("resistor|4k7")].mpn = QStringLiteral("RC0603-4K7");
    open();
    dialog->show();
    // The one row stays failed after each pass, so every call of fetchAll() tries it again with
    // the next cause.
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.cause));
        // The reply holds a reference to the current case; it is replaced on each pass and must
        // not be called after the loop.
        fetchReply = [&c](const QString&, StagedRowResolver::Fetch* fetch) {
            fetch->error = QStringLiteral("what the services said");
            fetch->cause = c.cause;
            return false;
        };
        QString stopped;
        acceptNextMessageBox(&stopped);
        EXPECT_FALSE(resolver->fetchAll());
        EXPECT_TRUE(stopped.contains(QString::fromUtf8(c.says))) << stopped.toStdString();
        // The advice for an unlisted part contains "this MPN: fix", so looking for "MPN:" shows
        // whether it leaked into a stop with another cause.
        if (c.cause != QuoteFailure::NotListed)
            EXPECT_FALSE(stopped.contains(QStringLiteral("MPN:"))) << stopped.toStdString();
    }
}

TEST_F(ResolverTest, AFetchedPartGivesTheRowItsSymbolValueAndStoredData)
{
    // R1's value repeats its class and tells nothing about the part, so a fetched value may
    // replace it; the other three have real values.
    set.components = {component("resistor", "R1", "resistor"), component("resistor", "R2", "4k7"),
                      component("resistor", "R3", "1k"), component("resistor", "R4", "2k")};
    // The first nine characters are "resistor|", so the key "resistor|4k7" gives the MPN
    // "MPN-4k7".
    for (const char* key : {"resistor|resistor", "resistor|4k7", "resistor|1k", "resistor|2k"})
        set.bomMeta[QString::fromUtf8(key)].mpn = QStringLiteral("MPN-") + QString::fromUtf8(key).mid(9);
    open();
    // Each row starts without a symbol, so it has to come from the fetched part or from the user's
    // choice.
    for (int r = 0; r < 4; ++r)
        dialog->setRowSymbol(r, QString());
    // Three outcomes are played: MPN-1k has no symbol to fetch, MPN-2k is found but names none,
    // and the rest point to a library symbol already in use.
    fetchReply = [](const QString& mpn, StagedRowResolver::Fetch* fetch) {
        if (mpn == QLatin1String("MPN-1k")) {
            fetch->noSymbol = true;
            return false;
        }
        if (mpn == QLatin1String("MPN-2k"))
            return true; // no symbol named, none in use: the user is asked
        fetch->result.parametrics.insert(QStringLiteral("kvr_used_existing"), QStringLiteral("Device:R"));
        fetch->result.parametrics.insert(QStringLiteral("Package / Case"), QStringLiteral(" 0603 "));
        // The value is read out of this text: "10K OHM" becomes 10k for R1, while R2 keeps its own
        // 4k7.
        fetch->result.parametrics.insert(QStringLiteral("Description"), QStringLiteral("RES 10K OHM 1% 0603"));
        return true;
    };
    QStringList asked;
    QString answer;
    // The hook returns the library id the user picked, or an empty string when nothing was picked.
    // The test changes answer between fetches to play both.
    resolver->hooks.resolveSymbolChoice = [&](QWidget*, const QString& mpn, const QString&, const QString&,
                                              const QString& cls) {
        asked.append(mpn + QLatin1Char('/') + cls);
        return answer;
    };

    // Rows in reference order: R1 (placeholder value), R2 (4k7), R3 (no symbol fetched), R4.
    ASSERT_TRUE(resolver->fetchRow(0));
    EXPECT_EQ(status(0), QStringLiteral("OK"));
    EXPECT_EQ(dialog->currentRows().at(0).symbolLibId, QStringLiteral("Device:R"));
    EXPECT_EQ(dialog->currentRows().at(0).value, QStringLiteral("10k")); // the placeholder gave way
    // The part is stored under its MPN with the cleaned data: the package without its blanks, and
    // the value the row ended up with.
    const CustomPart stored = workspace->partStore().get(QStringLiteral("MPN-resistor"));
    EXPECT_EQ(stored.symbolLibId, QStringLiteral("Device:R"));
    EXPECT_EQ(stored.footprint, QStringLiteral("0603"));
    EXPECT_EQ(stored.description, QStringLiteral("RES 10K OHM 1% 0603"));
    EXPECT_EQ(stored.cls, QStringLiteral("resistor"));
    EXPECT_EQ(stored.value, QStringLiteral("10k"));

    ASSERT_TRUE(resolver->fetchRow(1));
    EXPECT_EQ(dialog->currentRows().at(1).value, QStringLiteral("4k7")); // a real value stays

    EXPECT_FALSE(resolver->fetchRow(2));
    EXPECT_EQ(status(2), QStringLiteral("Symbol not found"));
    // The failed row is fetched again and the user is asked a second time, which is why MPN-1k
    // appears twice in the list below.
    answer = QStringLiteral("Device:R_Potentiometer");
    EXPECT_TRUE(resolver->fetchRow(2));
    EXPECT_EQ(dialog->currentRows().at(2).symbolLibId, QStringLiteral("Device:R_Potentiometer"));

    answer.clear();
    // The fetch itself succeeds here, so the refused choice gets another status than a part
    // without any symbol.
    EXPECT_FALSE(resolver->fetchRow(3));
    EXPECT_EQ(status(3), QStringLiteral("Symbol not chosen"));
    EXPECT_EQ(asked, (QStringList{"MPN-1k/resistor", "MPN-1k/resistor", "MPN-2k/resistor"}));
}

TEST_F(ResolverTest, AStorageLibraryThatWouldLeaveTheFolderIsRefused)
{
    set.components = {component("gnd", "#PWR1", "GND"), component("resistor", "R1", "10k")};
    set.bomMeta[QStringLiteral("gnd|GND")].storageLibrary = QStringLiteral("../../outside");
    set.bomMeta[QStringLiteral("resistor|10k")].storageLibrary = QStringLiteral("/tmp/abs");
    open();
    EXPECT_FALSE(resolver->fetchRow(0));
    EXPECT_EQ(status(0),
              QStringLiteral("Failed: Storage library name \"../../outside\" is not allowed: it contains a "
                             "path separator."));
    // This row has no MPN and would otherwise pass as "OK (no MPN)", so the library name has to be
    // checked before that shortcut.
    EXPECT_FALSE(resolver->fetchRow(1));
    EXPECT_TRUE(status(1).startsWith(QStringLiteral("Failed: Storage library name \"/tmp/abs\" is not allowed")));
    // The status alone would not show a file written before the refusal, so the folders above are
    // looked at too, and then the library in memory.
    EXPECT_FALSE(QFileInfo::exists(root() + QStringLiteral("/app/outside.kicad_sym")));
    EXPECT_FALSE(QFileInfo::exists(root() + QStringLiteral("/outside.kicad_sym")));
    EXPECT_EQ(workspace->library()->find(QStringLiteral("../../outside:GND")), nullptr);
}

} // namespace

namespace {

TEST_F(ResolverTest, WithoutAFetchProviderRowsWithAnMpnSaySo)
{
    set.components = {component("resistor", "R1", "10k"), component("ic", "U1", "NE555")};
    set.bomMeta[QStringLiteral("resistor|10k")].mpn = QStringLiteral("RC0603-10K");
    set.bomMeta[QStringLiteral("ic|NE555")].mpn = QStringLiteral("NE555P");
    open();
    // An empty hook stands for a program without a fetch provider, so the resolver has to test it
    // before calling.
    resolver->hooks.fetchStagedRow = nullptr;
    ASSERT_EQ(dialog->currentRows().at(0).reference, QStringLiteral("U1"));
    dialog->setRowSymbol(0, QString()); // waits for the fetched part's own symbol

    // R1 has a symbol from its class and can be placed without the fetched data, so the lack of a
    // provider is just noted in its status. U1 waits for a fetched symbol and has to fail.
    EXPECT_TRUE(resolver->fetchRow(1));
    EXPECT_EQ(status(1), QStringLiteral("OK (no fetch provider configured)"));
    EXPECT_FALSE(resolver->fetchRow(0));
    EXPECT_EQ(status(0), QStringLiteral("Failed: no fetch provider configured"));
}

TEST_F(ResolverTest, RowsCannotBeEditedWhileAFetchRuns)
{
    set.components = {component("resistor", "R1", "10k"), component("resistor", "R2", "4k7"),
                      component("capacitor", "C1", "1u")};
    set.bomMeta[QStringLiteral("resistor|10k")].mpn = QStringLiteral("RC0603-10K");
    open();
    dialog->show();
    auto* table = stagingTable(dialog.get());
    const auto button = [&](const char* name) { return dialog->findChild<QPushButton*>(QLatin1String(name)); };
    // Both starting values would fail the checks at the end, so a reply that was never called
    // cannot pass unnoticed.
    int rowsDuringFetch = -1;
    bool editable = true;
    fetchReply = [&](const QString&, StagedRowResolver::Fetch*) {
        // What a nested event loop would let the user do meanwhile.
        EXPECT_TRUE(dialog->isResolving());
        for (const char* name :
             {"addRowButton", "deleteRowButton", "refreshGroupsButton", "importButton", "fetchAllButton"})
            EXPECT_FALSE(button(name)->isEnabled()) << name;
        editable = table->viewport()->isEnabled() || table->editTriggers() != QAbstractItemView::NoEditTriggers;
        // The slots are called directly, past the disabled buttons, so each has to refuse by
        // itself while a fetch runs. A row added or removed now would shift the index the fetch is
        // working on.
        dialog->onAddRowClicked();
        dialog->onRefreshGroupsClicked();
        // Deleting needs a current row; without one the call would do nothing and prove nothing.
        table->setCurrentIndex(table->model()->index(0, BomImporterDialog::ReferenceColumn));
        dialog->onDeleteRowClicked(); // would ask first; refused before that
        dialog->undoStagedEdit();
        rowsDuringFetch = int(dialog->rows().size());
        return true;
    };
    const int rows = int(dialog->currentRows().size());
    // C1 is row 0, and the two resistors follow by reference. The row with the MPN is looked up
    // among them and confirmed before the fetch is requested.
    const int mpnRow = dialog->currentRows().at(1).mpn.isEmpty() ? 2 : 1;
    ASSERT_EQ(dialog->currentRows().at(mpnRow).mpn, QStringLiteral("RC0603-10K"));
    // The request goes through the dialog's signal, as a press of the row's button would, so the
    // locking around the fetch is part of what runs.
    emit dialog->fetchRowRequested(mpnRow);
    EXPECT_EQ(rowsDuringFetch, rows);
    EXPECT_FALSE(editable);
    EXPECT_EQ(status(mpnRow), QStringLiteral("OK"));

    // The lock must be lifted when the fetch ends, or the dialog would stay unusable.
    EXPECT_FALSE(dialog->isResolving());
    EXPECT_TRUE(table->viewport()->isEnabled());
    EXPECT_TRUE(button("addRowButton")->isEnabled());
    EXPECT_TRUE(button("fetchAllButton")->isEnabled());
}

TEST_F(ResolverTest, ClosingTheDialogDuringAFetchEndsTheImport)
{
    set.components = {component("resistor", "R1", "10k"), component("resistor", "R2", "4k7")};
    set.bomMeta[QStringLiteral("resistor|10k")].mpn = QStringLiteral("RC0603-10K");
    set.bomMeta[QStringLiteral("resistor|4k7")].mpn = QStringLiteral("RC0603-4K7");
    open();
    // The reply reports success after the dialog was rejected, so the resolver has to notice the
    // closing by itself and not rely on a failed fetch.
    fetchReply = [this](const QString&, StagedRowResolver::Fetch*) {
        dialog->reject(); // the window's close button, inside the fetch's event loop
        return true;
    };
    emit dialog->importRequested();
    // Two rows have an MPN, so one fetch shows that the run stopped there, and the result must not
    // be turned into Accepted afterwards.
    EXPECT_EQ(fetchedMpns.size(), 1);
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
}

} // namespace
