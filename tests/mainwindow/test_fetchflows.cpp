// The window's fetch flows end to end against the stand-in services: a placed component fetched
// through the properties panel, the library fetch, donors, staged rows, the MPN update and the
// automatic fetch queue. Every modal question is answered by the test.
#include "bom/bomimporterdialog.h"
#include "bom/fetchprogressdialog.h"
#include "bom/fetchsymbolchoicedialog.h"
#include "fetch/csepartidcache.h"
#include "fetch/secretsstore.h"
#include "fetch/serviceurls.h"
#include "helpers_fetchflow.h"
#include "mainwindow/actionregistry.h"
#include "mainwindow/bomstagingcontroller.h"
#include "mainwindow/csefetchflow.h"
#include "mainwindow/fetchflowcontroller.h"
#include "mainwindow/mainwindow.h"
#include "model/project.h"
#include "panels/propertydock.h"
#include "session/fetchedparts.h"
#include "symbols/configfolder.h"
#include "symbols/custompartstore.h"
#include "symbols/libraryworkspace.h"
#include "symbols/symbollibrary.h"
#include "symbols/symbolreader.h"
#include "symedit/symboleditor.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QUndoStack>

#include <gtest/gtest.h>

using namespace fetchflowtest;

namespace {

// Builds a two-pin component that carries only what the flows look at. Leaving out libId gives an
// empty symbolRef, so the component enters the document unbound, while "Device:R" makes it one
// that already has a symbol.
Component part(const QString& refdes, const QString& cls, const QString& value, const QString& libId = QString())
{
    Component c;
    c.refdes = refdes;
    c.cls = cls;
    c.value = value;
    c.symbolRef = libId;
    ComponentPin a;
    a.number = QStringLiteral("1");
    ComponentPin b;
    b.number = QStringLiteral("2");
    c.pins = {a, b};
    return c;
}

class FetchFlowsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The window comes last because it is built on the other two: settings and service
        // addresses have to be in place before any window code can read them. TearDown() takes
        // them away in the opposite order.
        isolated = std::make_unique<IsolatedSettings>();
        standIns = std::make_unique<StandIns>();
        window = std::make_unique<MainWindow>();
    }
    void TearDown() override
    {
        // Progress dialogs are top-level widgets that can outlast a fetch, so they are deleted
        // while the window still exists. Deleting a child widget also removes it from its parent,
        // so the window does not delete it a second time. The list is returned by value and does
        // not shrink during the loop.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (qobject_cast<FetchProgressDialog*>(w))
                delete w;
        }
        // The window goes before the services and the settings folder, so that whatever it still
        // does while closing finds both.
        window.reset();
        standIns.reset();
        isolated.reset();
    }

    // Puts the components into a fresh project, hands that to the window's session and writes it
    // to disk, so that a test starts from a saved document and can later tell whether a flow saved
    // again. A failing ASSERT in here ends this helper only, as gtest's ASSERT macros just return
    // from the function they stand in.
    void openDocument(QList<Component> components, bool withFile = true)
    {
        auto project = std::make_unique<Project>();
        project->components = std::move(components);
        projectPath = withFile ? isolated->root() + QStringLiteral("/board.scprj") : QString();
        // The session takes over the project here and the local pointer is null afterwards. From
        // now on the document is reached through project().
        window->session().adopt(std::move(project), projectPath);
        if (withFile) {
            QString error;
            ASSERT_TRUE(window->session().saveAs(projectPath, &error)) << error.toStdString();
        }
    }
    FetchFlowController& flows() { return *window->fetchFlows(); }
    // Looks the project up at each call, so it follows the session. A reference to a component
    // taken from it holds only as long as the component list is not changed.
    Project& project() { return *window->session().project(); }
    QString symbolsFolder() const { return userSymbolsFolder(); }
    // Places a library file where an earlier fetch would have left one: "DONOR1" becomes
    // fetched/DONOR1.kicad_sym with a symbol of the same name inside. The window is not told, so
    // finding the file is left to the flow under test. The file is closed, and so flushed, when f
    // goes out of scope.
    void writeFetched(const QString& mpn)
    {
        QDir().mkpath(symbolsFolder() + QStringLiteral("/fetched"));
        QFile f(symbolsFolder() + QStringLiteral("/fetched/") + mpn + QStringLiteral(".kicad_sym"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(symbolLibraryText(mpn, QStringLiteral("donor part")));
    }

    // Members are destroyed in reverse order of declaration, so even without TearDown() the window
    // would go first and the settings last.
    std::unique_ptr<IsolatedSettings> isolated;
    std::unique_ptr<StandIns> standIns;
    std::unique_ptr<MainWindow> window;
    QString projectPath;
};

} // namespace

// Covers the longest road: the panel's signal, both distributor lookups, the symbol download, the
// dialogs, binding, storing, pricing and saving, and then one undo that takes the component back.
TEST_F(FetchFlowsTest, PropertyPanelFetchBindsStoresPricesUndoesAsOneAndSaves)
{
    // U1 is unbound and gets fetched. R1 is already bound and serves as the control that must come
    // out unchanged.
    openDocument({part("U1", "ic", "OPA"), part("R1", "resistor", "10k", "Device:R")});
    // Mouser and DigiKey spell the same package differently, "SOIC-8" and "8-SOIC", so the
    // footprint stored in the end shows which of the two was used.
    standIns->mouser({QStringLiteral("Maker")}, QStringLiteral("SOIC-8"), QStringLiteral("Dual op amp"));
    standIns->digikey(true, QStringLiteral("8-SOIC"));
    standIns->cse(QStringLiteral("IC1"), QStringLiteral("Maker"), QStringLiteral("IC1"));
    const QDateTime savedBefore = QFileInfo(projectPath).lastModified();
    const int undoBefore = window->session().undoStack()->count();

    // The answerer must exist before the fetch starts and live until the last dialog is closed: a
    // modal dialog that nobody answers would hold the test in its event loop.
    ModalAnswerer answers(
        {acceptSymbolChoice(), clickButton(QStringLiteral("Fetch complete"), QStringLiteral("Cancel"))});
    // The dock's signal is emitted instead of calling the controller, so the connection between
    // panel and controller is tested as well.
    emit window->propertyDock()->fetchMpnRequested(0, QStringLiteral("IC1"));
    // The fetch goes on in the event loop after the signal returns. "Fetch complete" is the
    // closing question, so once it has been seen the results can be checked.
    ASSERT_TRUE(waitUntil([&] { return answers.seenTitles.contains(QStringLiteral("Fetch complete")); }));

    const Component& ic = project().components.at(0);
    EXPECT_EQ(ic.symbolRef, QStringLiteral("kelvora:IC1"));
    EXPECT_EQ(ic.value, QStringLiteral("IC1"));
    EXPECT_EQ(ic.ownMpn, QStringLiteral("IC1"));
    // The file is parsed again from disk, because a symbol held only in the in-memory library
    // would be lost at the next start.
    SymbolMap written;
    QString error;
    ASSERT_TRUE(parseSymbolLibraryFile(symbolsFolder() + QStringLiteral("/kelvora.kicad_sym"), written, &error));
    EXPECT_TRUE(written.contains(QStringLiteral("kelvora:IC1")));
    EXPECT_TRUE(QFileInfo::exists(userPartsFolder() + QStringLiteral("/kelvora.json")));
    const CustomPart stored = window->session().partStore().get(QStringLiteral("IC1"));
    EXPECT_EQ(stored.symbolLibId, QStringLiteral("kelvora:IC1"));
    EXPECT_EQ(stored.manufacturer, QStringLiteral("Maker"));

    // BOM entries are keyed "class|value". The fetch changed U1's value from "OPA" to "IC1", so
    // its entry is found under "ic|IC1" and not under "ic|OPA".
    const BomMeta meta = project().bomMeta.value(QStringLiteral("ic|IC1"));
    EXPECT_EQ(meta.mpn, QStringLiteral("IC1"));
    // The DigiKey package wins over Mouser's, as the fetch's package fact.
    EXPECT_EQ(meta.footprint, QStringLiteral("8-SOIC"));
    EXPECT_EQ(meta.datasheet, QStringLiteral("https://digikey.test/ds.pdf"));
    // One snapshot per distributor, Mouser's first. The ASSERT stops the test before at(0) could
    // run on an empty list.
    ASSERT_EQ(meta.priceSnapshots.size(), 2);
    EXPECT_EQ(meta.priceSnapshots.at(0).source, QStringLiteral("Mouser"));
    EXPECT_EQ(meta.priceSource, QStringLiteral("Mouser"));
    // The resistor was not touched.
    EXPECT_EQ(project().components.at(1).symbolRef, QStringLiteral("Device:R"));

    // Symbol, value and MPN change together in one undo command. As the stack held undoBefore
    // commands, the new one has exactly that index: with 0 before, the count is 1 and its text is
    // at index 0.
    EXPECT_EQ(window->session().undoStack()->count(), undoBefore + 1);
    EXPECT_EQ(window->session().undoStack()->text(undoBefore), QStringLiteral("Apply CSE fetch result"));
    // The comparison allows equality because file times can be too coarse to separate two saves
    // within a short test. The clean session below is the sharper sign that the result was saved.
    EXPECT_GE(QFileInfo(projectPath).lastModified(), savedBefore);
    EXPECT_FALSE(window->session().isDirty());

    // A single undo must bring back the old value and the old binding together. If the fetch had
    // pushed several commands, only the last of them would be reverted here.
    window->session().undoStack()->undo();
    EXPECT_EQ(project().components.at(0).value, QStringLiteral("OPA"));
    EXPECT_NE(project().components.at(0).symbolRef, QStringLiteral("kelvora:IC1"));
}

// A rejected symbol choice still keeps the symbol the fetch brought: stored under the MPN in the
// default library, the component bound to it, the part recorded and the project saved. Only the
// standard-symbol replacement needs the dialog accepted. Stored part data is never blanked.
TEST_F(FetchFlowsTest, RejectedSymbolChoiceStillStoresAndBindsTheSiteSymbol)
{
    openDocument({part("U1", "ic", "OPA")});
    // This part stands for data kept from earlier. The fetch brings a description but no package,
    // so one field should be replaced and the other should survive.
    CustomPart known;
    known.mpn = QStringLiteral("IC1");
    known.footprint = QStringLiteral("KEEP-FP");
    known.description = QStringLiteral("kept description");
    window->session().libraries().ensureCustomParts();
    window->session().partStore().put(known);
    standIns->mouser({QStringLiteral("Maker")});
    standIns->cse(QStringLiteral("IC1"), QStringLiteral("Maker"), QStringLiteral("IC1"));
    const QDateTime savedBefore = QFileInfo(projectPath).lastModified();
    ModalAnswerer answers({clickButton(QStringLiteral("Choose"), QStringLiteral("Cancel")),
                           [](QWidget* modal) {
                               // A rule returns false for a modal that is not its own, which
                               // leaves it to the other rules, and true once it has answered.
                               if (!modal->inherits("FetchSymbolChoiceDialog"))
                                   return false;
                               static_cast<QDialog*>(modal)->reject();
                               return true;
                           },
                           clickButton(QStringLiteral("Fetch complete"), QStringLiteral("Cancel"))});
    // Calls the controller's slot directly, with the same arguments the panel's signal carries:
    // component index and MPN.
    flows().onPropFetchMpnRequested(0, QStringLiteral("IC1"));
    ASSERT_TRUE(waitUntil([&] { return answers.seenTitles.contains(QStringLiteral("Fetch complete")); }));

    EXPECT_EQ(project().components.at(0).symbolRef, QStringLiteral("kelvora:IC1"));
    EXPECT_EQ(project().components.at(0).ownMpn, QStringLiteral("IC1"));
    // The symbol has to be in three places that are written separately: the library in memory, the
    // library file on disk and the part store's reference to it. Each is checked on its own.
    EXPECT_TRUE(window->session().library()->find(QStringLiteral("kelvora:IC1")));
    SymbolMap written;
    QString error;
    ASSERT_TRUE(parseSymbolLibraryFile(symbolsFolder() + QStringLiteral("/kelvora.kicad_sym"), written, &error));
    EXPECT_TRUE(written.contains(QStringLiteral("kelvora:IC1")));
    const CustomPart stored = window->session().partStore().get(QStringLiteral("IC1"));
    EXPECT_EQ(stored.symbolLibId, QStringLiteral("kelvora:IC1"));
    // Rejecting the dialog only turns down the replacement, so the part is still recorded as using
    // the symbol the site delivered.
    EXPECT_TRUE(stored.usedSiteSymbol);
    // The fetch brought no package: the stored footprint stays; its description replaces the old.
    EXPECT_EQ(stored.footprint, QStringLiteral("KEEP-FP"));
    EXPECT_EQ(stored.description, QStringLiteral("Fetched IC"));
    EXPECT_GE(QFileInfo(projectPath).lastModified(), savedBefore);
    EXPECT_FALSE(window->session().isDirty());
}

// A library fetch has no component as its target. The result goes into the symbol library and the
// part store, and the placed U1 must stay as it was.
TEST_F(FetchFlowsTest, LibraryFetchStoresThePartUnderItsMpn)
{
    openDocument({part("U1", "ic", "OPA")});
    // Read after the document is open instead of taken to be empty, so whatever binding U1 has by
    // then counts as the starting state.
    const QString symbolBefore = project().components.at(0).symbolRef;
    standIns->mouser({QStringLiteral("Maker")}, QString(), QStringLiteral("Fast op amp"));
    standIns->digikey(true, QStringLiteral("8-SOIC"));
    standIns->cse(QStringLiteral("PART1"), QStringLiteral("Maker"), QStringLiteral("PART1"));
    ModalAnswerer answers(
        {acceptSymbolChoice(), clickButton(QStringLiteral("Fetch complete"), QStringLiteral("Cancel"))});
    ASSERT_TRUE(window->actions().action(ActionId::FetchToLibrary)->isEnabled());
    // The MPN is given with spaces around it, and everything below is looked up under "PART1", so
    // the flow has to trim it before using it as a name.
    flows().onFetchMpnToLibrary(QStringLiteral(" PART1 "));
    ASSERT_TRUE(waitUntil([&] { return answers.seenTitles.contains(QStringLiteral("Fetch complete")); }));

    const SymbolDef* symbol = window->session().library()->find(QStringLiteral("kelvora:PART1"));
    // The pointer is dereferenced next, so a missing symbol must end the test here.
    ASSERT_TRUE(symbol);
    EXPECT_EQ(symbol->properties.value(QStringLiteral("Footprint")).value, QStringLiteral("8-SOIC"));
    EXPECT_EQ(symbol->properties.value(QStringLiteral("Datasheet")).value,
              QStringLiteral("https://digikey.test/ds.pdf"));
    const CustomPart stored = window->session().partStore().get(QStringLiteral("PART1"));
    EXPECT_EQ(stored.symbolLibId, QStringLiteral("kelvora:PART1"));
    EXPECT_TRUE(stored.usedSiteSymbol);
    EXPECT_EQ(stored.footprint, QStringLiteral("8-SOIC"));
    // Fields are chosen one by one and not per distributor: the description and package are
    // DigiKey's, "DK part" over "Fast op amp", while the price source is Mouser.
    EXPECT_EQ(stored.description, QStringLiteral("DK part"));
    EXPECT_EQ(stored.priceSource, QStringLiteral("Mouser"));
    EXPECT_EQ(stored.pins.size(), 2);
    // No component changed.
    EXPECT_EQ(project().components.at(0).symbolRef, symbolBefore);
}

// A symbol that cannot be written into its library file (here a folder stands where the file
// goes) is said, and no success or "What next?" follows: the symbol would be gone at the next
// start.
TEST_F(FetchFlowsTest, LibraryFetchWhoseSymbolCannotBeWrittenSaysSoAndNoSuccess)
{
    openDocument({part("U1", "ic", "OPA")});
    standIns->mouser({QStringLiteral("Maker")}, QString(), QStringLiteral("Fast op amp"));
    standIns->cse(QStringLiteral("PART1"), QStringLiteral("Maker"), QStringLiteral("PART1"));
    ASSERT_TRUE(QDir().mkpath(symbolsFolder() + QStringLiteral("/kelvora.kicad_sym")));
    QString shownText;
    // The "Fetch complete" rule is there although that question must not come. If it did come, it
    // would be answered and recorded in seenTitles, so the test would fail at the check below
    // instead of hanging.
    ModalAnswerer answers({acceptSymbolChoice(),
                           [&](QWidget* modal) {
                               auto* box = qobject_cast<QMessageBox*>(modal);
                               if (!box || box->windowTitle() != QStringLiteral("Fetch into library"))
                                   return false;
                               // The text is copied before the box is accepted, because the box
                               // may no longer exist once the wait below returns.
                               shownText = box->text();
                               box->accept();
                               return true;
                           },
                           clickButton(QStringLiteral("Fetch complete"), QStringLiteral("Cancel"))});
    flows().onFetchMpnToLibrary(QStringLiteral("PART1"));
    ASSERT_TRUE(waitUntil([&] { return answers.seenTitles.contains(QStringLiteral("Fetch into library")); }));
    // Something that must not happen cannot be waited for by a condition, so the event loop runs a
    // little longer to give a wrong "Fetch complete" the time to show up.
    QTest::qWait(200);
    EXPECT_TRUE(shownText.contains(QStringLiteral("Could not write the symbol of PART1 into library 'kelvora'")))
        << shownText.toStdString();
    EXPECT_FALSE(answers.seenTitles.contains(QStringLiteral("Fetch complete")));
    const QString status = window->statusBar()->currentMessage();
    EXPECT_FALSE(status.startsWith(QStringLiteral("Fetched PART1"))) << status.toStdString();
    // The folder still stands, so the flow did not make room for its file by removing what was in
    // the way.
    EXPECT_TRUE(QFileInfo(symbolsFolder() + QStringLiteral("/kelvora.kicad_sym")).isDir());
}

// Runs the same fetch twice, first with a new symbol and then with an existing one, and expects
// the editor to open on it both times.
TEST_F(FetchFlowsTest, LibraryFetchOpensTheFetchedSymbolInTheEditorAlsoWhenItExisted)
{
    openDocument({part("U1", "ic", "OPA")});
    standIns->mouserPerMpn();
    standIns->cse(QStringLiteral("PART1"), QStringLiteral("Maker"), QStringLiteral("PART1"));
    // The editor is asked for anew at each call because the window has none after it is closed. No
    // editor gives an empty string, so the waits below can simply test for a non-empty id.
    const auto editorSymbol = [&] {
        SymbolEditor* editor = window->symbolEditor();
        return editor ? editor->currentLibId() : QString();
    };
    {
        // The block ends this answerer before the second fetch starts, so its rules cannot answer
        // the dialogs of that one.
        ModalAnswerer answers({acceptSymbolChoice(),
                               clickButton(QStringLiteral("Fetch complete"), QStringLiteral("Open Symbol Editor"))});
        flows().onFetchMpnToLibrary(QStringLiteral("PART1"));
        ASSERT_TRUE(waitUntil([&] { return !editorSymbol().isEmpty(); }));
    }
    EXPECT_EQ(editorSymbol(), QStringLiteral("kelvora:PART1"));
    window->symbolEditor()->close();
    // Closing is not complete when close() returns. If the first editor were still there, the wait
    // after the second fetch would be met at once by the old editor and prove nothing.
    ASSERT_TRUE(waitUntil([&] { return !window->symbolEditor(); }));

    // Fetched again: "Use" keeps the existing symbol, with PART1's own data, and opens it too.
    CustomPart stored = window->session().partStore().get(QStringLiteral("PART1"));
    // The fields are blanked so that the values checked at the end can only come from the second
    // fetch. Otherwise the first fetch's data would pass the same checks.
    stored.datasheet.clear();
    stored.description.clear();
    window->session().partStore().put(stored);
    {
        // There is no rule for the symbol choice this time: with "Use" the existing symbol is
        // kept, and the next question expected is the closing one.
        ModalAnswerer answers({clickButton(QStringLiteral("Symbol already exists"), QStringLiteral("Use")),
                               clickButton(QStringLiteral("Fetch complete"), QStringLiteral("Open Symbol Editor"))});
        flows().onFetchMpnToLibrary(QStringLiteral("PART1"));
        ASSERT_TRUE(waitUntil([&] { return !editorSymbol().isEmpty(); }));
        EXPECT_TRUE(answers.seenTitles.contains(QStringLiteral("Symbol already exists")));
    }
    EXPECT_EQ(editorSymbol(), QStringLiteral("kelvora:PART1"));
    stored = window->session().partStore().get(QStringLiteral("PART1"));
    EXPECT_EQ(stored.datasheet, QStringLiteral("https://mouser.test/PART1.pdf"));
    EXPECT_EQ(stored.description, QStringLiteral("PART1 part"));
    window->symbolEditor()->close();
}

// Borrowing gives one MPN the symbol of another. The symbol is the donor's, but datasheet, website
// and prices must belong to the borrowing MPN, whatever was fetched last.
TEST_F(FetchFlowsTest, BorrowedPartsGetTheirOwnDataNeverTheLastFetchs)
{
    openDocument({part("U1", "ic", "OPA"), part("U2", "ic", "AMP")});
    standIns->mouserPerMpn();
    standIns->cse(QStringLiteral("PART1"), QStringLiteral("Maker"), QStringLiteral("PART1"));
    // Counts the part number searches for one MPN. The MPN is matched with its quotes, so that
    // "NEW1" would not also count a request for "NEW10".
    const auto mouserAsked = [&](const QString& mpn) {
        int n = 0;
        for (const standin::Request& r : standIns->server.requestsFor(QStringLiteral("/api/v1.0/search/partnumber")))
            n += r.body.contains("\"" + mpn.toUtf8() + "\"") ? 1 : 0;
        return n;
    };
    {
        ModalAnswerer answers(
            {acceptSymbolChoice(), clickButton(QStringLiteral("Fetch complete"), QStringLiteral("Cancel"))});
        flows().onFetchMpnToLibrary(QStringLiteral("PART1"));
        ASSERT_TRUE(waitUntil([&] { return answers.seenTitles.contains(QStringLiteral("Fetch complete")); }));
    }
    CustomPartStore& store = window->session().partStore();
    // Compares the fields that give away their origin. The trace adds the MPN to a failure
    // message, since the same lines run for several parts.
    const auto expectOwnData = [&](const CustomPart& p, const QString& mpn) {
        SCOPED_TRACE(mpn.toStdString());
        EXPECT_EQ(p.datasheet, QStringLiteral("https://mouser.test/%1.pdf").arg(mpn));
        EXPECT_EQ(p.website, QStringLiteral("https://mouser.test/p/%1").arg(mpn));
        // Guards first() below against an empty list. It leaves only this lambda, so the calling
        // test goes on with its next check.
        ASSERT_EQ(p.priceSnapshot.size(), 1);
        EXPECT_EQ(p.priceSnapshot.first().url, QStringLiteral("https://mouser.test/p/%1").arg(mpn));
    };
    expectOwnData(store.get(QStringLiteral("PART1")), QStringLiteral("PART1"));

    // Two MPNs borrow PART1's symbol into the library, each asking for its own data once.
    for (const QString& mpn : {QStringLiteral("NEW1"), QStringLiteral("NEW2")}) {
        // The donor comes first and the receiving MPN second. There is no wait and no answerer
        // here, so the borrow has to be complete when the call returns, and without a modal
        // question.
        flows().onFetchMpnToLibrary(QStringLiteral("PART1"), mpn);
        const CustomPart p = store.get(mpn);
        // The symbol is copied under the borrower's name, not shared: NEW1 refers to kelvora:NEW1
        // and not to kelvora:PART1.
        EXPECT_EQ(p.symbolLibId, QStringLiteral("kelvora:") + mpn);
        EXPECT_EQ(p.description, mpn + QStringLiteral(" part"));
        expectOwnData(p, mpn);
        EXPECT_EQ(mouserAsked(mpn), 1);
    }
    // Borrowed again a moment later: its data is reused, not asked for again.
    flows().onFetchMpnToLibrary(QStringLiteral("PART1"), QStringLiteral("NEW1"));
    // A second lookup would make this 2. The count is the only visible difference, because fresh
    // and reused data look the same.
    EXPECT_EQ(mouserAsked(QStringLiteral("NEW1")), 1);
    expectOwnData(store.get(QStringLiteral("NEW1")), QStringLiteral("NEW1"));
    // The donor's own entry must not have taken on anything from the parts that borrowed from it.
    expectOwnData(store.get(QStringLiteral("PART1")), QStringLiteral("PART1"));

    // Borrowed for a placed component: its BOM entry and stored part get NEW3's data.
    flows().fetchBorrowedSymbol(1, QStringLiteral("NEW3"), QStringLiteral("PART1"));
    const Component& u2 = project().components.at(1);
    EXPECT_EQ(u2.ownMpn, QStringLiteral("NEW3"));
    EXPECT_EQ(u2.symbolRef, QStringLiteral("kelvora:NEW3"));
    // The key is built from the component's present class and value, as the fetch may have changed
    // the value and moved the entry with it.
    const BomMeta meta = project().bomMeta.value(u2.cls + QLatin1Char('|') + u2.value);
    EXPECT_EQ(meta.mpn, QStringLiteral("NEW3"));
    EXPECT_EQ(meta.datasheet, QStringLiteral("https://mouser.test/NEW3.pdf"));
    EXPECT_EQ(meta.website, QStringLiteral("https://mouser.test/p/NEW3"));
    ASSERT_EQ(meta.priceSnapshots.size(), 1);
    EXPECT_EQ(meta.priceSnapshots.first().url, QStringLiteral("https://mouser.test/p/NEW3"));
    expectOwnData(store.get(QStringLiteral("NEW3")), QStringLiteral("NEW3"));
}

// Picks a standard symbol in place of the downloaded one and checks that this choice affects the
// symbol only. The part's links and prices still have to be those of IC1.
TEST_F(FetchFlowsTest, StandardSymbolChoiceStoresTheFetchedMpnsOwnData)
{
    openDocument({part("U1", "ic", "OPA")});
    standIns->mouserPerMpn();
    standIns->cse(QStringLiteral("IC1"), QStringLiteral("Maker"), QStringLiteral("IC1"));
    // An earlier fetch of another part leaves its quotes behind.
    SupplierQuote other;
    other.supplier = QStringLiteral("Mouser");
    other.productUrl = QStringLiteral("https://mouser.test/p/OTHER");
    other.datasheetUrl = QStringLiteral("https://mouser.test/OTHER.pdf");
    // If the flow used the last quotes without comparing their MPN, IC1 would be stored with the
    // links of OTHER, which the checks at the end would show.
    flows().parts().setLastQuotes(QStringLiteral("OTHER"), other, SupplierQuote());

    const auto chooseStandard = [](QWidget* modal) {
        auto* dialog = qobject_cast<FetchSymbolChoiceDialog*>(modal);
        if (!dialog)
            return false;
        // The widgets are found by object name, so renaming them in the dialog breaks this rule:
        // findChild() would return null and the next call would use it.
        dialog->findChild<QRadioButton*>(QStringLiteral("standardRadio"))->setChecked(true);
        auto* list = dialog->findChild<QListWidget*>(QStringLiteral("symbolList"));
        // An exact match is needed because a partial search for "R" would also return other
        // symbols with that letter in their names.
        const QList<QListWidgetItem*> found = list->findItems(QStringLiteral("R"), Qt::MatchExactly);
        // Without the wanted symbol the dialog is reported as not answered, instead of being
        // accepted with some other selection.
        if (found.isEmpty())
            return false;
        list->setCurrentItem(found.first());
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        return true;
    };
    ModalAnswerer answers({chooseStandard, clickButton(QStringLiteral("Fetch complete"), QStringLiteral("Cancel"))});
    flows().onPropFetchMpnRequested(0, QStringLiteral("IC1"));
    ASSERT_TRUE(waitUntil([&] { return answers.seenTitles.contains(QStringLiteral("Fetch complete")); }));

    // The site symbol is stored and bound first; the standard one then takes its place, within
    // the fetch's one undo step.
    ASSERT_EQ(window->session().undoStack()->count(), 1);
    const QUndoCommand* applied = window->session().undoStack()->command(0);
    QStringList symbolChanges;
    for (int i = 0; i < applied->childCount(); ++i) {
        // Other children of the command, such as value or MPN changes, are passed over. Only the
        // symbol changes are collected, in the order they were applied.
        if (applied->child(i)->text().startsWith(QStringLiteral("Change Symbol")))
            symbolChanges.append(applied->child(i)->text());
    }
    // The same text is expected twice: the site symbol and the standard symbol that replaces it
    // are both stored as kelvora:IC1, so the component is bound to that id two times.
    EXPECT_EQ(symbolChanges, QStringList(2, QStringLiteral("Change Symbol -> kelvora:IC1")));
    const CustomPart stored = window->session().partStore().get(QStringLiteral("IC1"));
    // As the id is the same for both symbols, this flag is what tells that the standard one was
    // taken in the end.
    EXPECT_FALSE(stored.usedSiteSymbol);
    EXPECT_EQ(stored.symbolLibId, QStringLiteral("kelvora:IC1"));
    EXPECT_EQ(stored.datasheet, QStringLiteral("https://mouser.test/IC1.pdf"));
    EXPECT_EQ(stored.website, QStringLiteral("https://mouser.test/p/IC1"));
    const Component& u1 = project().components.at(0);
    EXPECT_EQ(u1.symbolRef, QStringLiteral("kelvora:IC1"));
    const BomMeta meta = project().bomMeta.value(u1.cls + QLatin1Char('|') + u1.value);
    EXPECT_EQ(meta.datasheet, QStringLiteral("https://mouser.test/IC1.pdf"));
    ASSERT_EQ(meta.priceSnapshots.size(), 1);
    EXPECT_EQ(meta.priceSnapshots.first().url, QStringLiteral("https://mouser.test/p/IC1"));
}

// Walks through the places a donor can be found in: the loaded library, a file in the fetched
// folder and finally the services. Symbols loaded only for borrowing are put on a removal list and
// taken out again.
TEST_F(FetchFlowsTest, DonorSymbolsAreFoundLoadedOnceAndDroppedAgain)
{
    openDocument({part("U1", "ic", "OPA")});
    FetchedParts& parts = flows().parts();
    // Already a library symbol named after the donor: returned, nothing queued.
    window->session().library()->insert(QStringLiteral("mine:KNOWN"),
                                        *window->session().library()->find(QStringLiteral("Device:R")));
    EXPECT_EQ(flows().resolveDonorSymbolLibId(QStringLiteral("KNOWN")), QStringLiteral("mine:KNOWN"));
    // A symbol that was already in the library belongs to the user, so it must not be put on the
    // list that is cleared later.
    EXPECT_TRUE(parts.pendingSymbolRemovals.isEmpty());

    writeFetched(QStringLiteral("DONOR1"));
    // The file's name gives the library part of the id and the symbol inside gives the rest, hence
    // "DONOR1:DONOR1". The spaces around the MPN are trimmed first.
    EXPECT_EQ(flows().resolveDonorSymbolLibId(QStringLiteral(" DONOR1 ")), QStringLiteral("DONOR1:DONOR1"));
    EXPECT_EQ(flows().resolveDonorSymbolLibId(QStringLiteral("DONOR1")), QStringLiteral("DONOR1:DONOR1"));
    // The second call found the symbol already loaded and added no second entry, so the list still
    // holds the id once.
    EXPECT_EQ(parts.pendingSymbolRemovals, QStringList({QStringLiteral("DONOR1:DONOR1")}));
    parts.dropPendingSymbolRemovals();
    EXPECT_FALSE(window->session().library()->find(QStringLiteral("DONOR1:DONOR1")));

    // Found nowhere: a symbol-only fetch, which leaves the last quotes as they were.
    SupplierQuote kept;
    kept.supplier = QStringLiteral("kept");
    // This stands for an outer fetch in progress that needs a donor. The inner fetch must not
    // overwrite the quotes, or the outer part would be stored with the donor's data.
    parts.setLastQuotes(QStringLiteral("OUTER"), kept, SupplierQuote());
    standIns->mouser({QStringLiteral("Maker")});
    standIns->cse(QStringLiteral("X1"), QStringLiteral("Maker"), QStringLiteral("X1"));
    // The id is the return value, so this call runs the whole fetch before it returns, unlike the
    // flows above that have to be waited for.
    EXPECT_EQ(flows().resolveDonorSymbolLibId(QStringLiteral("X1")), QStringLiteral("X1:X1"));
    EXPECT_EQ(parts.lastQuotes().mpn, QStringLiteral("OUTER"));
    EXPECT_EQ(parts.lastQuotes().mouser.supplier, QStringLiteral("kept"));
    // Only the symbol is wanted, so nothing may be requested under /products/.
    EXPECT_EQ(standIns->requestCount(QStringLiteral("/products/")), 0);
}

// Resolves rows of a staged BOM while the project has no component at all. The outcome goes into a
// Fetch: libId for a symbol already in a library, result for a downloaded one, error and noSymbol
// for a failure.
TEST_F(FetchFlowsTest, StagedRowsResolveWithoutComponents)
{
    openDocument({});
    StagedRowResolver::Fetch fetch;
    // An MPN of nothing but blanks counts as missing. noSymbol stays false, because it is kept for
    // the case where the part is known but has no symbol.
    EXPECT_FALSE(flows().fetchStagedRow(QStringLiteral("  "), QString(), QString(), &fetch));
    EXPECT_EQ(fetch.error, QStringLiteral("no MPN assigned"));
    EXPECT_FALSE(fetch.noSymbol);
    // The staging driver reaches the same road through the resolver's hooks.
    StagedRowResolver::Hooks hooks;
    flows().installStagedRowHooks(hooks);
    // A separate object is used, since the earlier one already holds the same error and would hide
    // a hook that does nothing.
    StagedRowResolver::Fetch viaHook;
    EXPECT_FALSE(hooks.fetchStagedRow(QString(), QString(), QString(), &viaHook));
    EXPECT_EQ(viaHook.error, QStringLiteral("no MPN assigned"));

    // A row naming a library symbol for an MPN already stored: copied under the MPN at once.
    CustomPart stored;
    stored.mpn = QStringLiteral("RES1");
    window->session().partStore().put(stored);
    EXPECT_TRUE(
        flows().fetchStagedRow(QStringLiteral("RES1"), QStringLiteral("Device:R"), QStringLiteral("passives"), &fetch));
    EXPECT_EQ(fetch.libId, QStringLiteral("passives:RES1"));
    EXPECT_EQ(window->session().partStore().get(QStringLiteral("RES1")).storageLibrary, QStringLiteral("passives"));
    // Checked before any service is set up: a stored MPN with a named symbol is settled locally,
    // without a single request.
    EXPECT_EQ(standIns->server.requests().size(), 0);

    // A row without a symbol is fetched; a CSE failure leaves it without one.
    standIns->mouser({QStringLiteral("Maker")});
    standIns->cseFails(QStringLiteral("PART2"), QStringLiteral("Maker"));
    EXPECT_FALSE(flows().fetchStagedRow(QStringLiteral("PART2"), QString(), QString(), &fetch));
    // Mouser lists the part and only the symbol is missing. The flag lets the caller tell this
    // from an MPN that nobody knows.
    EXPECT_TRUE(fetch.noSymbol);
    EXPECT_EQ(fetch.error, QStringLiteral("no symbol found for this MPN"));
    standIns->cse(QStringLiteral("PART1"), QStringLiteral("Maker"), QStringLiteral("PART1"));
    EXPECT_TRUE(flows().fetchStagedRow(QStringLiteral("PART1"), QString(), QString(), &fetch));
    // The downloaded symbol is handed back as a file path and has not been put into a library, so
    // libId is empty. The same object held "passives:RES1" earlier, so this also shows that an old
    // result does not linger.
    EXPECT_FALSE(fetch.result.localSymbolPath.isEmpty());
    EXPECT_TRUE(fetch.libId.isEmpty());

    // Unknown everywhere: the fetch's own message.
    standIns->mouser({});
    EXPECT_FALSE(flows().fetchStagedRow(QStringLiteral("GONE"), QString(), QString(), &fetch));
    EXPECT_FALSE(fetch.noSymbol);
    EXPECT_EQ(fetch.error, QStringLiteral("Mouser lookup: Mouser does not list this MPN"));
}

// Blanks the distributor keys and expects rows to keep working with the symbols they already have.
// Nothing may be requested, and a row must not claim more than it got.
TEST_F(FetchFlowsTest, StagedRowsWithoutADistributorKeyStillUseTheirSymbols)
{
    openDocument({});
    for (const char* name : {"mouser_api_key", "digikey_client_id", "digikey_client_secret"})
        setSecretValue(QLatin1String(name), QString());
    // Stored with its symbol: reused as with a key.
    CustomPart stored;
    stored.mpn = QStringLiteral("STORED1");
    stored.symbolLibId = QStringLiteral("Device:R");
    window->session().partStore().put(stored);
    StagedRowResolver::Fetch fetch;
    EXPECT_TRUE(flows().fetchStagedRow(QStringLiteral("STORED1"), QString(), QString(), &fetch));
    // A note would mean that something was left out. A stored part with its symbol lacks nothing,
    // so it resolves exactly as it would with a key.
    EXPECT_TRUE(fetch.note.isEmpty());

    // Through the window's staging road: a row with a symbol keeps it as it is and says that
    // nothing was fetched (no copy under its MPN, no stored part); a row without one cannot get one.
    const QString bom = isolated->root() + QStringLiteral("/offline.csv");
    QFile file(bom);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // RES-A names both a symbol and a target library, which with a provider would lead to a copy
    // called passives:RES-A. IC-B has neither, so it depends on a fetch.
    file.write("Reference,Class,Value,MPN,Symbol,Library,Footprint,Description,Datasheet,MfgId,Website,X,Y,Rotation,"
               "Mirrored\n"
               "R1,resistor,10k,RES-A,Device:R,passives,,,,,,0,0,0,0\n"
               "U1,ic,X,IC-B,,,,,,,,10,0,0,0\n");
    // Closed explicitly because the QFile lives until the end of the test. Without it the import
    // could read the file before the buffered text is written.
    file.close();
    QMap<QString, QString> statuses;
    QMap<QString, QString> symbols;
    // This rule runs while importBomFile() is still inside its dialog, so it records what it sees
    // in the two maps for the checks after the dialog has closed.
    ModalAnswerer answers({[&](QWidget* modal) {
                               auto* dialog = qobject_cast<BomImporterDialog*>(modal);
                               auto* resolver = dialog ? dialog->findChild<StagedRowResolver*>() : nullptr;
                               if (!resolver)
                                   return false;
                               for (int i = 0; i < dialog->currentRows().size(); ++i) {
                                   // This row waits for the fetched part's own symbol.
                                   if (dialog->currentRows().at(i).mpn == QLatin1String("IC-B"))
                                       dialog->setRowSymbol(i, QString());
                                   resolver->fetchRow(i);
                                   // The row is read after fetchRow(), so the recorded status and
                                   // symbol are the outcome of the fetch and not the imported
                                   // values.
                                   const StagedBomRow& row = dialog->currentRows().at(i);
                                   statuses.insert(row.mpn, row.status);
                                   symbols.insert(row.mpn, row.symbolLibId);
                               }
                               // Outside this answer: closing asks first, and that question is answered by the next rule.
                               QTimer::singleShot(0, dialog, [dialog] { dialog->reject(); });
                               return true;
                           },
                           // The fetches changed the rows: closing asks first.
                           clickButton(QStringLiteral("Discard staged edits?"), QStringLiteral("Discard Edits"))});
    QString error;
    // Returns only after the dialog has been closed. If the dialog never appeared, the maps stay
    // empty and the status checks below fail.
    window->bomStaging().importBomFile(bom, &error);
    // The two rows show both sides of the same situation: having a symbol makes the row usable
    // with a remark, having none makes it fail.
    EXPECT_EQ(statuses.value(QStringLiteral("RES-A")), QStringLiteral("OK (no fetch provider configured)"));
    EXPECT_EQ(symbols.value(QStringLiteral("RES-A")), QStringLiteral("Device:R"));
    EXPECT_EQ(statuses.value(QStringLiteral("IC-B")), QStringLiteral("Failed: no fetch provider configured"));
    EXPECT_FALSE(window->session().library()->find(QStringLiteral("passives:RES-A")));
    EXPECT_FALSE(window->session().partStore().contains(QStringLiteral("RES-A")));
    EXPECT_TRUE(standIns->server.requests().isEmpty());
}

// The report's road: an MPN typed into a capacitor row on KiCad's "Device:C", then Fetch All with
// no provider to ask, or with every provider out of reach. The row changes only its status (and
// its data's library, "Device" being KiCad's): no symbol under the MPN, no user library named
// "Device", no stored part; the part lands on "Device:C" and the export names KiCad's symbol.
TEST_F(FetchFlowsTest, AFetchThatReachesNobodyChangesOnlyTheStatus)
{
    openDocument({});
    const QString bom = isolated->root() + QStringLiteral("/caps.csv");
    QFile file(bom);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("Reference,Class,Value,MPN,Symbol,Library,Footprint,Description,Datasheet,MfgId,Website,X,Y,Rotation,"
               "Mirrored\n"
               "C1,capacitor,100n,,Device:C,,,,,,,0,0,0,0\n");
    file.close();
    const QString mpn = QStringLiteral("CL21B104KBCNNNC");
    // The list of library files is taken before anything runs and compared after each pass, so a
    // new file is noticed whatever its name.
    const QStringList userLibraries = QDir(symbolsFolder()).entryList({QStringLiteral("*.kicad_sym")}, QDir::Files);

    enum class Providers { None, OutOfReach };
    // The order matters. The first pass fails and must leave nothing behind, while the second
    // lands the component and stores its part, which the checks after the loop need. The other way
    // round, the stored part would spoil the storedAfterFetch check of the next pass.
    for (const Providers providers : {Providers::OutOfReach, Providers::None}) {
        SCOPED_TRACE(providers == Providers::None ? "no provider" : "out of reach");
        if (providers == Providers::None) {
            for (const char* name : {"mouser_api_key", "digikey_client_id", "digikey_client_secret"})
                setSecretValue(QLatin1String(name), QString());
        } else {
            // All services are pointed at a local port where nothing listens, so the keys are
            // present but every request fails without leaving the machine.
            const QUrl closed(QStringLiteral("http://127.0.0.1:%1").arg(standin::closedPort()));
            for (FetchService service :
                 {FetchService::MouserApi, FetchService::DigikeyApi, FetchService::DigikeySandboxApi,
                  FetchService::DigikeyWeb, FetchService::OctopartApi, FetchService::Cse})
                setServiceBaseUrlForTesting(service, closed);
        }
        StagedBomRow typed;
        StagedBomRow fetched;
        bool started = false;
        // Starts as true, the wrong answer, so that the check fails if stage() stops before it
        // gets to set it.
        bool storedAfterFetch = true;
        // The user's keys and clicks in the staging dialog.
        const auto stage = [&](BomImporterDialog* dialog) {
            // The widgets are found by object name, and the table, the fetch button and the import
            // button are used without a null check, so these names have to stay in step with the
            // dialog.
            auto* table = dialog->findChild<QTableView*>(QStringLiteral("stagingTable"));
            const QModelIndex cell = table->model()->index(0, BomImporterDialog::MpnColumn);
            // The CSV leaves Library blank, so "Device" was derived from the symbol "Device:C".
            // Typing the MPN is what changes it to the user's library.
            EXPECT_EQ(dialog->currentRows().at(0).library, QStringLiteral("Device"));
            table->setFocus();
            table->setCurrentIndex(cell);
            QTest::keyClick(table, Qt::Key_F2);
            // F2 opened an editor in the cell, and indexWidget() returns it. The check below does
            // not end the test, so the if keeps a missing editor from being used.
            auto* editor = qobject_cast<QLineEdit*>(table->indexWidget(cell));
            EXPECT_NE(editor, nullptr);
            if (editor) {
                QTest::keyClicks(editor, mpn);
                // Return commits the text to the model. Without it the row would still have an
                // empty MPN when the fetch begins.
                QTest::keyClick(editor, Qt::Key_Return);
            }
            // Two copies of the row are kept, one before and one after the fetch, to separate what
            // typing changed from what the fetch changed.
            typed = dialog->currentRows().at(0);
            QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("fetchAllButton")), Qt::LeftButton);
            fetched = dialog->currentRows().at(0);
            // Asked before the import, because landing the row stores the part as a normal step
            // and would hide whether the fetch had done so already.
            storedAfterFetch = window->session().partStore().contains(mpn);
            auto* import = dialog->findChild<QPushButton*>(QStringLiteral("importButton"));
            // A row that failed can leave nothing to import. Either branch closes the dialog,
            // which importBomFile() needs in order to return.
            if (import->isEnabled())
                import->click();
            else
                dialog->reject();
        };
        ModalAnswerer answers({[&](QWidget* modal) {
                                   auto* dialog = qobject_cast<BomImporterDialog*>(modal);
                                   // The dialog stays open while stage() works, so this rule is
                                   // offered it again. The flag keeps it from starting the same
                                   // keys and clicks a second time.
                                   if (!dialog || started)
                                       return false;
                                   started = true;
                                   // Outside this answer, whose timer goes on answering the boxes the
                                   // fetch opens.
                                   QTimer::singleShot(0, dialog, [&stage, dialog] { stage(dialog); });
                                   return true;
                               },
                               clickButton(QStringLiteral("Fetch stopped"), QStringLiteral("OK")),
                               clickButton(QStringLiteral("Discard staged edits?"), QStringLiteral("Discard Edits")),
                               clickButton(QStringLiteral("Import Destination"), QStringLiteral("OK"))});
        QString error;
        window->bomStaging().importBomFile(bom, &error);
        // Without this, a dialog that never opened would leave default rows behind, and the
        // failure would seem to lie in the row's contents.
        ASSERT_TRUE(started);
        ASSERT_EQ(typed.mpn, mpn);
        // A part with its own number keeps its data among the user's libraries.
        EXPECT_EQ(typed.library, QStringLiteral("kelvora"));
        EXPECT_EQ(fetched.symbolLibId, QStringLiteral("Device:C"));
        EXPECT_EQ(fetched.library, QStringLiteral("kelvora"));
        EXPECT_EQ(fetched.mpn, mpn);
        if (providers == Providers::None)
            EXPECT_EQ(fetched.status, QStringLiteral("OK (no fetch provider configured)"));
        else
            EXPECT_TRUE(fetched.status.startsWith(QStringLiteral("Failed:"))) << fetched.status.toStdString();
        EXPECT_EQ(QDir(symbolsFolder()).entryList({QStringLiteral("*.kicad_sym")}, QDir::Files), userLibraries);
        // Both places are searched where a copy under the MPN could have gone: a library named
        // after KiCad's and the user's own.
        for (const QString& nickname : {QStringLiteral("Device"), QStringLiteral("kelvora")})
            EXPECT_FALSE(window->session().library()->find(nickname + QLatin1Char(':') + mpn));
        EXPECT_FALSE(storedAfterFetch);
    }

    // With no provider the row resolved as it was: it landed on KiCad's own symbol, with its MPN.
    ASSERT_EQ(project().components.size(), 1);
    EXPECT_EQ(project().components.at(0).symbolRef, QStringLiteral("Device:C"));
    EXPECT_EQ(project().components.at(0).ownMpn, mpn);
    // The part the landing stores keeps its data in the user's library, not in one named "Device".
    EXPECT_EQ(window->session().partStore().get(mpn).storageLibrary.trimmed(), QStringLiteral("kelvora"));
    EXPECT_FALSE(QFileInfo::exists(symbolsFolder() + QStringLiteral("/Device.kicad_sym")));
    EXPECT_FALSE(QFileInfo::exists(userPartsFolder() + QStringLiteral("/Device.json")));
    const QString out = isolated->root() + QStringLiteral("/export");
    QDir().mkpath(out);
    QString error;
    ASSERT_TRUE(window->session().exportKicad(out, QStringLiteral("board"), &error)) << error.toStdString();
    QFile sheet(out + QStringLiteral("/board.kicad_sch"));
    ASSERT_TRUE(sheet.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(sheet.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("(lib_id \"Device:C\")"))) << text.left(400).toStdString();
    // The MPN itself may appear in the sheet as a field. With the colon before it and the quote
    // after it, the search finds only a library id that ends in the MPN.
    EXPECT_FALSE(text.contains(QStringLiteral(":") + mpn + QStringLiteral("\"")));
}

// Changes a component's part number and leaves its symbol alone. The new part is stored with that
// symbol, even though the services offer one of their own.
TEST_F(FetchFlowsTest, UpdatingTheMpnKeepsTheSymbolAndRenumbersThePins)
{
    openDocument({part("R1", "resistor", "10k", "Device:R"), part("U9", "ic", "X")});
    standIns->mouser({QStringLiteral("Maker")});
    standIns->digikey(true);
    standIns->cse(QStringLiteral("NEW1"), QStringLiteral("Maker"), QStringLiteral("NEW1"));
    const int undoBefore = window->session().undoStack()->count();
    flows().updateMpnForComponent(0, QStringLiteral(" NEW1 "));
    // The result arrives later as an undo command, so growth of the stack marks the end of the
    // update. There is no answerer at this point, so a bound component has to be updated without a
    // question.
    ASSERT_TRUE(waitUntil([&] { return window->session().undoStack()->count() > undoBefore; }));
    const Component& r = project().components.at(0);
    EXPECT_EQ(r.ownMpn, QStringLiteral("NEW1"));
    EXPECT_EQ(r.symbolRef, QStringLiteral("Device:R"));
    const CustomPart stored = window->session().partStore().get(QStringLiteral("NEW1"));
    EXPECT_EQ(stored.symbolLibId, QStringLiteral("Device:R"));
    // The symbol stays in KiCad's library while the part's data goes to the user's, so the part's
    // library and the library in its symbol id differ on purpose.
    EXPECT_EQ(stored.storageLibrary, QStringLiteral("kelvora"));
    EXPECT_FALSE(stored.usedSiteSymbol);
    EXPECT_EQ(stored.pins.size(), 2);
    window->session().undoStack()->undo();
    EXPECT_TRUE(project().components.at(0).ownMpn.isEmpty());

    // An unbound component without a class default has no body to keep.
    ModalAnswerer answers({clickButton(QStringLiteral("Update MPN"), QStringLiteral("OK"))});
    // The class is one without a default symbol and the binding is removed as well, so neither
    // source can supply a body.
    project().components[1].cls = QStringLiteral("mystery");
    project().components[1].symbolRef.clear();
    flows().updateMpnForComponent(1, QStringLiteral("NEW1"));
    // There is no wait, so the refusal has to be shown and answered within the call itself.
    EXPECT_TRUE(answers.seenTitles.contains(QStringLiteral("Update MPN")));
}

// Runs the queue over twenty parts without any answerer, so a modal question anywhere on the way
// would stop it.
TEST_F(FetchFlowsTest, AutoFetchQueueFillsATwentyPartSheet)
{
    QList<Component> components;
    for (int i = 0; i < 20; ++i)
        components.append(
            part(QStringLiteral("U%1").arg(i + 1), QStringLiteral("ic"), QStringLiteral("AUTO%1").arg(i)));
    openDocument(components);
    for (int i = 0; i < 20; ++i) {
        // The MPN is put into the BOM entry and not on the component, which makes the queue find
        // it through the "class|value" key, for example "ic|AUTO0".
        project().bomMeta[QStringLiteral("ic|AUTO%1").arg(i)].mpn = QStringLiteral("AUTO%1").arg(i);
        storeCsePartId(QStringLiteral("AUTO%1").arg(i), QStringLiteral("Maker"), QStringLiteral("9%1").arg(i));
    }
    standIns->mouser({QStringLiteral("Maker")}, QStringLiteral("QFN-16"));
    standIns->digikey(true);
    standIns->cse(QStringLiteral("AUTO0"), QStringLiteral("Maker"), QStringLiteral("GENERIC"));
    // Preparing the BOM entries is not part of what is tested. Starting clean means the dirty
    // state checked at the end comes from the fetches.
    window->session().markClean();

    EXPECT_EQ(flows().queueAutoFetch(), 20);
    // The queue works on after the call returns. A single part with another status keeps this
    // waiting until the limit of two minutes, so one failed fetch fails the test here.
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const Component& c : project().components) {
                if (c.fetchStatus != QStringLiteral("Fetched"))
                    return false;
            }
            return true;
        },
        120000));
    for (const Component& c : project().components) {
        SCOPED_TRACE(c.refdes.toStdString());
        EXPECT_FALSE(c.symbolRef.isEmpty());
        const BomMeta meta = project().bomMeta.value(QStringLiteral("ic|") + c.value);
        EXPECT_EQ(meta.datasheet, QStringLiteral("https://mouser.test/p"));
        EXPECT_EQ(meta.footprint, QStringLiteral("QFN-16"));
    }
    // Unlike a fetch from the panel, the queue fills in the components without saving the project.
    EXPECT_TRUE(window->session().isDirty());
}

// Checks the selection rule row by row. All fetches are made to fail, so the status tells which
// components were queued: those carry the error and the others keep their marker.
TEST_F(FetchFlowsTest, AutoFetchPicksComponentsWithAnMpnThatLackASymbolOrADatasheet)
{
    QDir().mkpath(symbolsFolder());
    // The file is left empty because its name is what matters: with a datasheet already set, the
    // ONFILE row needs only a symbol file named after its MPN to be passed over.
    QFile known(symbolsFolder() + QStringLiteral("/ONFILE.kicad_sym"));
    ASSERT_TRUE(known.open(QIODevice::WriteOnly));
    known.close();
    struct Row
    {
        const char* cls;
        const char* value;
        const char* mpn;
        const char* datasheet;
        const char* libId;
        // The expected outcome, used both for the total and for the status of each component.
        bool queued;
    };
    // Three rows qualify: G2, the first SAME and TILDE. Class "gnd" is skipped but "GND" is not,
    // so case counts. The second SAME repeats a queued MPN. TILDE has a symbol, but "~" counts as
    // no datasheet. The last row has no MPN to ask for.
    const Row rows[] = {
        {"gnd", "g", "G1", "", "", false},
        {"GND", "g2", "G2", "", "", true},
        {"ic", "a", "SAME", "", "", true},
        {"ic", "b", "SAME", "", "", false},
        {"ic", "c", "ONFILE", "https://x.test", "", false},
        {"ic", "d", "TILDE", "~", "Device:R", true},
        {"ic", "e", "", "", "", false},
    };
    QList<Component> components;
    for (const Row& r : rows) {
        Component c = part(QStringLiteral("U%1").arg(components.size()), QString::fromLatin1(r.cls),
                           QString::fromLatin1(r.value), QString::fromLatin1(r.libId));
        // A marker that no flow writes, so a component that was looked at and passed over can be
        // told from one whose status was set.
        c.fetchStatus = QStringLiteral("untouched");
        components.append(c);
    }
    openDocument(components);
    for (const Row& r : rows) {
        // Each row has its own value, so each gets its own "class|value" entry. With equal values
        // two rows would share one entry and overwrite each other's MPN.
        BomMeta& meta = project().bomMeta[QString::fromLatin1(r.cls) + QLatin1Char('|') + QString::fromLatin1(r.value)];
        meta.mpn = QString::fromLatin1(r.mpn);
        meta.datasheet = QString::fromLatin1(r.datasheet);
    }
    standIns->mouser({}); // every fetch fails at once
    EXPECT_EQ(flows().queueAutoFetch(), 3);
    // Both conditions are needed: the last part leaves the queue when its fetch starts, so an
    // empty queue alone can still mean a running fetch.
    ASSERT_TRUE(waitUntil([&] { return flows().autoFetchQueue().isEmpty() && !flows().flow().fetchRunning(); }));
    // Gives the event loop a moment for updates still pending after the last fetch, including any
    // that would wrongly reach another component.
    QTest::qWait(50);
    for (int i = 0; i < int(std::size(rows)); ++i) {
        SCOPED_TRACE(i);
        // Rows and components were added in the same order, so one index serves both.
        const QString status = project().components.at(i).fetchStatus;
        if (rows[i].queued)
            EXPECT_EQ(status, QStringLiteral("Failed: Mouser lookup: Mouser does not list this MPN"));
        else
            EXPECT_EQ(status, QStringLiteral("untouched"));
    }
}
