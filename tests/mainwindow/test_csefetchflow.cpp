// The one interactive part fetch against the stand-in services: the distributor stage on worker
// threads, the manufacturer choice, the existing-symbol question, the CSE download, cancellation
// and the watchdog.
#include "bom/fetchprogressdialog.h"
#include "fetch/csempnscraper.h"
#include "fetch/csepartidcache.h"
#include "fetch/cseprovider.h"
#include "fetch/secretsstore.h"
#include "fetch/serviceurls.h"
#include "helpers_fetchflow.h"
#include "mainwindow/csefetchflow.h"
#include "model/project.h"
#include "session/fetchedparts.h"
#include "session/projectsession.h"
#include "symbols/configfolder.h"
#include "testzip.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QMainWindow>
#include <QPointer>
#include <QStatusBar>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>

using namespace fetchflowtest;

namespace {

// Gathers what the callbacks of one launch delivered. A status marks the end, not a result: a
// refused or cancelled fetch gives a status and no result at all.
struct Outcome
{
    QList<PartFetchResult> results;
    QList<QPair<bool, QString>> statuses;
    QStringList order; // "result" and "status" as they came
    bool finished() const { return !statuses.isEmpty(); }
};

class CseFetchFlowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The isolated settings come first and go last in TearDown, so everything built in between
        // lives inside them.
        isolated = std::make_unique<IsolatedSettings>();
        standIns = std::make_unique<StandIns>();
        session = std::make_unique<ProjectSession>();
        session->newProject();
        window = std::make_unique<QMainWindow>();
        parts = std::make_unique<FetchedParts>(*session);
        // The flow gets parts by reference, so parts must stay alive as long as the flow may use
        // it. Nothing in the fixture deletes this pointer; it is just for the tests to call
        // through.
        flow = new CseFetchFlow(window.get(), *parts);
    }
    void TearDown() override
    {
        // A failed fetch leaves its dialog open, so leftovers are deleted while the window, parts
        // and session still exist. The list is a copy of the widget pointers, so deleting a dialog
        // does not upset the loop.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (qobject_cast<FetchProgressDialog*>(w))
                delete w;
        }
        // Torn down in the reverse order of SetUp: parts refers to the session, and the flow made
        // for the window refers to parts.
        window.reset();
        parts.reset();
        session.reset();
        standIns.reset();
        isolated.reset();
    }

    // Launches and waits for the status callback.
    Outcome run(const QString& mpn, CseFetchFlow::FetchScope scope = CseFetchFlow::FetchScope::Full, int index = -1)
    {
        Outcome out;
        // Both callbacks write into the local out by reference, so they have to arrive before
        // run() returns. The waits below keep it alive for that.
        flow->launchCseFetch(
            mpn, index,
            [&out](const PartFetchResult& r, int) {
                out.results.append(r);
                out.order.append(QStringLiteral("result"));
            },
            [&out](bool ok, int, const QString& message) {
                out.statuses.append({ok, message});
                out.order.append(QStringLiteral("status"));
            },
            scope);
        // A timeout counts as a test failure, but the Outcome is still returned, as the ASSERT
        // macros cannot be used in a function that returns a value. Callers then see an empty
        // statuses list.
        EXPECT_TRUE(waitUntil([&] { return out.finished(); }));
        // The event loop runs a little longer because the status is not always the last callback:
        // after a failed CSE download the result follows it. A second, unwanted status would be
        // caught here too.
        QTest::qWait(20);
        return out;
    }

    QString fetchedFolder() const { return userSymbolsFolder() + QStringLiteral("/fetched"); }

    std::unique_ptr<IsolatedSettings> isolated;
    std::unique_ptr<StandIns> standIns;
    std::unique_ptr<ProjectSession> session;
    std::unique_ptr<QMainWindow> window;
    std::unique_ptr<FetchedParts> parts;
    CseFetchFlow* flow = nullptr;
};

// Finds the list by its object name, so renaming "stepList" in the dialog makes this return an
// empty list rather than fail. The dialog must not be null.
QStringList stepTexts(FetchProgressDialog* dialog)
{
    QStringList texts;
    if (auto* list = dialog->findChild<QListWidget*>(QStringLiteral("stepList"))) {
        for (int i = 0; i < list->count(); ++i)
            texts.append(list->item(i)->text());
    }
    return texts;
}

// Gives the first visible progress dialog, or null. Closed dialogs that still exist as hidden
// widgets are passed over, so null means that the user sees none, not that all have been deleted.
FetchProgressDialog* openProgressDialog()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* d = qobject_cast<FetchProgressDialog*>(w); d && d->isVisible())
            return d;
    }
    return nullptr;
}

// A part page that never finishes loading: the scraper waits until it is stopped.
class HangingPage : public ScraperPage
{
public:
    // The flag belongs to the caller and must outlive the page, since load() writes through the
    // pointer.
    explicit HangingPage(bool* loading)
        : loading(loading)
    { }
    void load(const QUrl&) override { *loading = true; }
    // Drops the callback without calling it, so the scraper never gets any HTML to work on and the
    // lookup stays pending.
    void requestHtml(std::function<void(const QString&)>) override { }

private:
    bool* loading;
};

} // namespace

TEST_F(CseFetchFlowTest, FullFetchDeliversTheCseSymbolWithTheDistributorFacts)
{
    standIns->mouser({QStringLiteral("Maker")}, QStringLiteral("SOIC-8"), QStringLiteral("Op amp"));
    standIns->digikey(true, QStringLiteral("8-SOIC"));
    standIns->cse(QStringLiteral("IC1"), QStringLiteral("Maker"), QStringLiteral("IC1"));

    // The blanks around the MPN are deliberate: the quotes checked below must carry the plain
    // "IC1".
    const Outcome out = run(QStringLiteral(" IC1 "));
    ASSERT_EQ(out.statuses.size(), 1);
    EXPECT_TRUE(out.statuses.first().first) << out.statuses.first().second.toStdString();
    EXPECT_EQ(out.order, QStringList({QStringLiteral("result"), QStringLiteral("status")}));
    ASSERT_EQ(out.results.size(), 1);
    const PartFetchResult& r = out.results.first();
    EXPECT_EQ(QFileInfo(r.localSymbolPath).dir().absolutePath(), QDir(fetchedFolder()).absolutePath());
    // The two distributors name the package differently, "SOIC-8" at Mouser and "8-SOIC" at
    // DigiKey. DigiKey's name has to win, and the source entry checked next records where it came
    // from. The description still comes from Mouser.
    EXPECT_EQ(r.parametrics.value(QStringLiteral("Package / Case")), QStringLiteral("8-SOIC"));
    EXPECT_EQ(r.parametrics.value(QStringLiteral("__package_case_source")),
              QStringLiteral("digikey-supplier-device-package"));
    EXPECT_EQ(r.parametrics.value(QStringLiteral("Description")), QStringLiteral("Op amp"));
    EXPECT_EQ(r.manufacturer, QStringLiteral("Maker"));
    EXPECT_EQ(r.productDetailUrl, QStringLiteral("https://mouser.test/p"));
    EXPECT_EQ(parts->lastQuotes().mpn, QStringLiteral("IC1"));
    EXPECT_EQ(parts->lastQuotes().mouser.supplier, QStringLiteral("Mouser"));
    EXPECT_EQ(parts->lastQuotes().digikey.supplierDevicePackage, QStringLiteral("8-SOIC"));
    // Success must leave the flow free and close the dialog by itself, unlike a failure, which
    // keeps it open.
    EXPECT_FALSE(flow->fetchRunning());
    EXPECT_EQ(openProgressDialog(), nullptr);
}

TEST_F(CseFetchFlowTest, RefusesABlankMpnAndASecondFetchWhileOneRuns)
{
    // Three blanks count as no MPN. The refusal comes through the status callback, before any
    // dialog is shown.
    Outcome blank = run(QStringLiteral("   "));
    EXPECT_EQ(blank.statuses.first(), qMakePair(false, QStringLiteral("empty MPN")));
    EXPECT_EQ(openProgressDialog(), nullptr);

    // Mouser's answer is held back for 400 ms, so the first fetch is still running when the timer
    // launches the second one at 100 ms.
    standIns->mouser({QStringLiteral("Maker")}, QString(), QString(), 400);
    standIns->digikey(true);
    Outcome second;
    QObject timerContext; // the timer dies with this test
    // Fires while run() below is waiting in the event loop. The second launch passes no result
    // callback, so its refusal can show up just in the status.
    QTimer::singleShot(100, &timerContext, [&] {
        flow->launchCseFetch(QStringLiteral("PART2"), -1, {}, [&](bool ok, int, const QString& m) {
            second.statuses.append({ok, m});
        });
    });
    const Outcome first = run(QStringLiteral("PART1"), CseFetchFlow::FetchScope::DistributorDataOnly);
    EXPECT_EQ(second.statuses, (QList<QPair<bool, QString>>{{false, QStringLiteral("fetch already running")}}));
    // The refused launch must not disturb the running one, which still ends with one success and
    // one result.
    EXPECT_EQ(first.statuses, (QList<QPair<bool, QString>>{{true, QString()}}));
    EXPECT_EQ(first.results.size(), 1);
}

// Each row sets how the two services behave and what the fetch must report. The first two rows
// show that scope matters: with the same services, DigiKey's answer is enough when the symbol is
// kept, but a full fetch fails because Mouser does not list the MPN.
TEST_F(CseFetchFlowTest, ManufacturerStageOutcomes)
{
    constexpr auto full = CseFetchFlow::FetchScope::Full;
    constexpr auto dataOnly = CseFetchFlow::FetchScope::DistributorDataOnly;
    // How a service behaves in a row: it replies, its address refuses connections, or no key is
    // stored for it.
    enum Reach { Answers, Unreachable, NoKey };
    const struct
    {
        const char* name;
        QStringList mouser;
        bool digikeyFound;
        CseFetchFlow::FetchScope scope;
        bool ok;
        // Compared as a prefix, since the text after an opening bracket is the network error and
        // may vary. Rows that succeed leave it empty, and for them the whole message must be
        // empty.
        const char* status; // a status beginning with it
        // The defaults let a row leave out both values when the services simply answer.
        Reach mouserReach = Answers;
        Reach digikeyReach = Answers;
    } cases[] = {
        {"unknown at Mouser, known at DigiKey, symbol kept", {}, true, dataOnly, true, ""},
        {"unknown at Mouser, full fetch", {}, true, full, false, "Mouser lookup: Mouser does not list this MPN"},
        {"unknown everywhere, symbol kept", {}, false, dataOnly, false, "MPN not found at Mouser or DigiKey"},
        // Each cause named, never "not found": no network, no key.
        {"no network and no DigiKey key, symbol kept",
         {"Maker"},
         true,
         dataOnly,
         false,
         "Mouser could not be reached (",
         Unreachable,
         NoKey},
        {"no network, full fetch",
         {"Maker"},
         true,
         full,
         false,
         "Mouser lookup: Mouser could not be reached (",
         Unreachable},
        {"no Mouser key, full fetch", {"Maker"}, true, full, false, "Mouser lookup: Mouser: no API key is set", NoKey},
        {"no DigiKey key, Mouser answers", {"Maker"}, true, dataOnly, true, "", Answers, NoKey},
        // Last: its failed dialog stays open to be read.
        {"three makers, choice cancelled", {"A", "B", "C"}, true, full, false, "ambiguous manufacturer"},
    };
    // One answer is enough for the whole loop: the last row is the only one with several
    // manufacturers, so no other row raises the question.
    ModalAnswerer answers({answerInput(QStringLiteral("Choose manufacturer"), QString())});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        standIns->mouser(c.mouser);
        standIns->digikey(c.digikeyFound);
        // Set anew in every row, because the address outlives the row. Without this, the row after
        // "no network, full fetch" would still point at the closed port and report the wrong
        // cause.
        setServiceBaseUrlForTesting(FetchService::MouserApi,
                                    c.mouserReach == Unreachable
                                        ? QUrl(QStringLiteral("http://127.0.0.1:%1").arg(standin::closedPort()))
                                        : standIns->server.baseUrl());
        // The keys are also written in every row, so that one emptied by a NoKey row is back for
        // the next.
        setSecretValue(QStringLiteral("mouser_api_key"), c.mouserReach == NoKey ? QString() : QStringLiteral("mk"));
        setSecretValue(QStringLiteral("digikey_client_id"), c.digikeyReach == NoKey ? QString() : QStringLiteral("id"));
        const Outcome out = run(QStringLiteral("PART1"), c.scope);
        ASSERT_EQ(out.statuses.size(), 1);
        EXPECT_EQ(out.statuses.first().first, c.ok);
        if (c.ok)
            EXPECT_TRUE(out.statuses.first().second.isEmpty()) << out.statuses.first().second.toStdString();
        else
            EXPECT_TRUE(out.statuses.first().second.startsWith(QString::fromLatin1(c.status)))
                << out.statuses.first().second.toStdString();
        // Applies to the row with neither network nor DigiKey key. Its message has to name both
        // causes: it starts with Mouser being out of reach and ends with DigiKey's missing key.
        // The other NoKey row for DigiKey succeeds and is skipped.
        if (c.digikeyReach == NoKey && !c.ok)
            EXPECT_TRUE(
                out.statuses.first().second.endsWith(QStringLiteral("DigiKey: no API key is set (Preferences > Keys)")))
                << out.statuses.first().second.toStdString();
        EXPECT_EQ(out.results.size(), c.ok ? 1 : 0);
        EXPECT_FALSE(flow->fetchRunning());
        // Nothing that failed is ticked, and the status bar keeps no progress message.
        EXPECT_FALSE(window->statusBar()->currentMessage().startsWith(QStringLiteral("Resolving")))
            << window->statusBar()->currentMessage().toStdString();
        if (FetchProgressDialog* failed = openProgressDialog()) {
            const QString log = stepTexts(failed).join('\n');
            // These are the rows where the Mouser step itself failed, so it needs a cross and no
            // tick. With three makers Mouser did answer and just the choice was cancelled, so that
            // row is left out.
            if (c.mouser.isEmpty() || c.mouserReach != Answers) {
                EXPECT_FALSE(log.contains(QStringLiteral("\u2713 Resolving manufacturer via Mouser")))
                    << log.toStdString();
                EXPECT_TRUE(log.contains(QStringLiteral("\u2717 Resolving manufacturer via Mouser")))
                    << log.toStdString();
            }
        }
        // A list of three makers picks out the last row, whose dialog is kept to check that its
        // steps give the count and the names offered.
        if (c.mouser.size() != 3) {
            // A failed fetch leaves its dialog open for reading; the next case starts clean.
            while (FetchProgressDialog* d = openProgressDialog())
                delete d;
        } else {
            FetchProgressDialog* failed = openProgressDialog();
            ASSERT_NE(failed, nullptr);
            const QStringList steps = stepTexts(failed);
            EXPECT_TRUE(failed->windowTitle().contains(QStringLiteral("PART1")));
            EXPECT_TRUE(steps.join('\n').contains(QStringLiteral("Mouser returned 3 manufacturers -- choose one")));
            EXPECT_TRUE(steps.join('\n').contains(QStringLiteral("(A, B, C)")));
        }
    }
}

TEST_F(CseFetchFlowTest, BorrowOnlyAsksMouserAloneAndLeavesTheLastQuotesEmpty)
{
    standIns->mouser({QStringLiteral("Maker")});
    standIns->digikey(true);
    standIns->cse(QStringLiteral("DONOR1"), QStringLiteral("Maker"), QStringLiteral("DONOR1"));
    // The timers die with this test: a fetch that ends within 50 ms must not leave them to write
    // into the next test's stack.
    QObject timersContext;
    FetchProgressDialog* seen = nullptr;
    QTimer::singleShot(50, &timersContext, [&] { seen = openProgressDialog(); });
    QString title;
    QTimer::singleShot(50, &timersContext, [&] {
        if (FetchProgressDialog* d = openProgressDialog())
            title = d->windowTitle();
    });
    const Outcome out = run(QStringLiteral("DONOR1"), CseFetchFlow::FetchScope::SymbolOnly);
    EXPECT_TRUE(out.statuses.first().first);
    EXPECT_FALSE(out.results.first().localSymbolPath.isEmpty());
    // DigiKey is set up to answer, so a count of zero shows that it was never asked, not that its
    // lookup failed.
    EXPECT_EQ(standIns->requestCount(QStringLiteral("/products/")), 0);
    // Mouser was asked for the manufacturer, yet its quote must not be kept: the donor is not the
    // part whose prices the user wants to see.
    EXPECT_TRUE(parts->lastQuotes().mouser.supplier.isEmpty());
    EXPECT_TRUE(parts->lastQuotes().digikey.supplier.isEmpty());
    Q_UNUSED(seen);
}

// The three blocks share one file and one request log and must run in this order. The file stays
// in place after each block, so the question comes up again in the next.
TEST_F(CseFetchFlowTest, ExistingSymbolQuestion)
{
    standIns->mouser({QStringLiteral("Maker")});
    standIns->digikey(true);
    standIns->cse(QStringLiteral("IC1"), QStringLiteral("Maker"), QStringLiteral("IC1"));
    QDir().mkpath(fetchedFolder());
    const QString existing = fetchedFolder() + QStringLiteral("/IC1.kicad_sym");
    QFile file(existing);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(symbolLibraryText(QStringLiteral("IC1")));
    // Closed before the first fetch so that the text is on disk when the flow looks for the
    // symbol.
    file.close();

    {
        ModalAnswerer answers({clickButton(QStringLiteral("Symbol already exists"), QStringLiteral("Use"))});
        const Outcome out = run(QStringLiteral("IC1"));
        EXPECT_EQ(out.statuses.first(), qMakePair(true, QString()));
        ASSERT_EQ(out.results.size(), 1);
        // Using the existing file still delivers a result, marked by this entry and pointing at
        // the old path. The request count shows that no download was started.
        EXPECT_EQ(out.results.first().parametrics.value(QStringLiteral("kvr_used_existing")), QStringLiteral("1"));
        EXPECT_EQ(out.results.first().localSymbolPath, existing);
        EXPECT_EQ(standIns->requestCount(QStringLiteral("/ga/")), 0);
    }
    {
        ModalAnswerer answers(
            {clickButton(QStringLiteral("Symbol already exists"), QStringLiteral("Overwrite (fresh)")),
             clickButton(QStringLiteral("Confirm overwrite"), QStringLiteral("No"))});
        const Outcome out = run(QStringLiteral("IC1"));
        // Answering No to the second question ends the whole fetch as cancelled; the distributor
        // data is not delivered either.
        EXPECT_EQ(out.statuses.first(), qMakePair(false, QStringLiteral("cancelled")));
        EXPECT_TRUE(out.results.isEmpty());
    }
    {
        ModalAnswerer answers(
            {clickButton(QStringLiteral("Symbol already exists"), QStringLiteral("Overwrite (fresh)")),
             clickButton(QStringLiteral("Confirm overwrite"), QStringLiteral("Yes"))});
        const Outcome out = run(QStringLiteral("IC1"));
        EXPECT_EQ(out.statuses.first(), qMakePair(true, QString()));
        // The log was not cleared between the blocks, so this is the total of all three: 0 + 0 +
        // 1.
        EXPECT_EQ(standIns->requestCount(QStringLiteral("/ga/")), 1);
    }
}

TEST_F(CseFetchFlowTest, FailedCseDownloadStillDeliversTheDistributorDataAndForgetsTheCachedPartId)
{
    standIns->mouser({QStringLiteral("Maker")}, QStringLiteral("TO-92"));
    standIns->digikey(false);
    standIns->cseFails(QStringLiteral("IC1"), QStringLiteral("Maker"));
    const Outcome out = run(QStringLiteral("IC1"));
    // The reverse of the order on success: the failure is reported first, then the distributor
    // data follows as a result of its own.
    EXPECT_EQ(out.order, QStringList({QStringLiteral("status"), QStringLiteral("result")}));
    EXPECT_FALSE(out.statuses.first().first);
    EXPECT_FALSE(out.statuses.first().second.isEmpty());
    ASSERT_EQ(out.results.size(), 1);
    // The result carries no error and no symbol path: the failure is told through the status
    // alone, so the receiver can use the data as it is.
    EXPECT_TRUE(out.results.first().error.isEmpty());
    EXPECT_TRUE(out.results.first().localSymbolPath.isEmpty());
    EXPECT_EQ(out.results.first().mpn, QStringLiteral("IC1"));
    // A part id that led to a failed download must not be used again; with the entry gone, the
    // next fetch has to look it up afresh.
    EXPECT_TRUE(cachedCsePartId(QStringLiteral("IC1"), QStringLiteral("Maker")).isEmpty());
}

TEST_F(CseFetchFlowTest, WatchdogAbandonsASlowJobAndAStaleDialogCannotCancelTheNextFetch)
{
    // Well below the 1500 ms that Mouser takes here, so the watchdog fires while the lookup is
    // still under way.
    flow->setWatchdogMs(300);
    standIns->mouser({QStringLiteral("Slow Maker")}, QString(), QString(), 1500);
    standIns->digikey(true);
    const Outcome timedOut = run(QStringLiteral("PART1"), CseFetchFlow::FetchScope::DistributorDataOnly);
    EXPECT_EQ(timedOut.statuses.first(), qMakePair(false, QStringLiteral("cancelled")));
    EXPECT_FALSE(flow->fetchRunning());
    // The abandoned job ends on its own; what it found is never applied.
    QTest::qWait(1700);
    // By now about 300 + 1700 = 2000 ms have passed since the launch, more than Mouser's 1500 ms,
    // so the late answer has had time to arrive and be dropped.
    EXPECT_TRUE(parts->lastQuotes().mouser.supplier.isEmpty());

    // A failed fetch leaves its dialog open; closing it later must not cancel the next fetch.
    flow->setWatchdogMs(60000);
    // An MPN that Mouser does not list makes a full fetch fail, which is a quick way to get a
    // dialog that stays open.
    standIns->mouser({});
    const Outcome failed = run(QStringLiteral("PART1"));
    FetchProgressDialog* stale = openProgressDialog();
    ASSERT_NE(stale, nullptr);
    standIns->mouser({QStringLiteral("Maker")}, QString(), QString(), 300);
    // The close at 100 ms falls inside the next fetch, whose Mouser answer takes 300 ms. The
    // dialog is also the timer's context, so the timer does nothing if the dialog is deleted
    // first.
    QTimer::singleShot(100, stale, [stale] { stale->close(); });
    const Outcome next = run(QStringLiteral("PART2"), CseFetchFlow::FetchScope::DistributorDataOnly);
    EXPECT_EQ(next.statuses.first(), qMakePair(true, QString()));
}

TEST_F(CseFetchFlowTest, CancelAtEveryStageEndsTheFlowWithNothingWritten)
{
    // Kept in the order the fetch goes through them, because the request count further down
    // compares stages with >=.
    enum class Stage { Distributors, CseLookup, Download, Unpack };
    const struct
    {
        const char* name;
        Stage stage;
    } cases[] = {
        {"distributor lookups", Stage::Distributors},
        {"CSE part-id lookup", Stage::CseLookup},
        {"bundle download", Stage::Download},
        {"bundle unpacking", Stage::Unpack},
    };
    const QString datasheets = userConfigFolder() + QStringLiteral("/datasheets");
    // A bundle with a symbol and a datasheet: had the fetch gone on, both would be written.
    const QByteArray bundle =
        standin::makeZip({{QStringLiteral("IC1.kicad_sym"), symbolLibraryText(QStringLiteral("IC1")), false},
                          {QStringLiteral("IC1.pdf"), QByteArray("%PDF /Type /Page"), false}});
    // Set by the test's own thread and read by the download handler, which sleeps while it waits.
    // It is atomic because the two must run on different threads: on one thread the handler would
    // hold up the event loop that sets it.
    std::atomic_bool watching = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Request counts are checked for each stage, so the requests of the stage before must be
        // gone.
        standIns->server.clearRequests();
        forgetCsePartId(QStringLiteral("IC1"), QStringLiteral("Maker"));
        // Holding Mouser back for 3000 ms leaves the poll, which ticks every 10 ms, ample time to
        // cancel during the distributor stage. The other stages need to get past it at once.
        standIns->mouser({QStringLiteral("Maker")}, QString(), QString(), c.stage == Stage::Distributors ? 3000 : 0);
        standIns->digikey(true);
        // The download never ends, or ends once the test watches the provider.
        watching = false;
        // The handler stays registered beyond this pass of the loop, so the stage is copied, while
        // watching and bundle are declared outside the loop.
        standIns->server.on(QStringLiteral("/ga/model.php"), [&, stage = c.stage](const standin::Request&) {
            if (stage == Stage::Download)
                return standin::Reply::silence();
            // Waits in steps of 5 ms, for 20 seconds at most, so a test that never finds the
            // provider still comes to an end.
            for (int waited = 0; !watching && waited < 20000; waited += 5)
                QThread::msleep(5);
            return standin::Reply::zip(bundle);
        });
        bool pageLoading = false;
        // With no part id cached, the fetch has to load a page, which then hangs. The other stages
        // get a cached id, so they skip the page and go straight to the download.
        if (c.stage == Stage::CseLookup)
            CseMpnScraper::setPageFactoryForTesting([&] { return std::make_unique<HangingPage>(&pageLoading); });
        else
            storeCsePartId(QStringLiteral("IC1"), QStringLiteral("Maker"), QStringLiteral("77"));

        // The user closes the progress dialog once the stage runs.
        QPointer<CseProvider> provider;
        // The poll's condition stays true after the first hit, so this limits it to one close. It
        // is set only once a dialog was there to close; until then the next tick tries again.
        bool cancelled = false;
        const auto cancel = [&] {
            if (FetchProgressDialog* d = openProgressDialog(); d && !cancelled) {
                cancelled = true;
                d->close();
            }
        };
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            // The provider does not exist until the flow reaches the CSE stage, so it is searched
            // for on each tick. The guarded pointer goes null when the provider is deleted, which
            // the check after the run relies on.
            if (!provider && (provider = flow->findChild<CseProvider*>())) {
                // Queued behind the flow's own handling of the phase, so that it arrives while
                // the worker unpacks.
                QObject::connect(
                    provider, &CseProvider::phaseChanged, flow,
                    [&, stage = c.stage](const QString& phase) {
                        if (stage == Stage::Unpack && phase.startsWith(QStringLiteral("Unpacking")))
                            cancel();
                    },
                    Qt::QueuedConnection);
                // Set after the connection is made: the handler holds the bundle back until then,
                // so the "Unpacking" phase cannot pass unseen.
                watching = true;
            }
            // Each stage counts as running once something outside the flow has seen it: a request
            // at the server or the page starting to load. Unpacking leaves no such trace and is
            // cancelled from the phase signal above.
            if ((c.stage == Stage::Distributors && standIns->requestCount(QStringLiteral("/api/")) > 0) ||
                (c.stage == Stage::CseLookup && pageLoading) ||
                (c.stage == Stage::Download && standIns->requestCount(QStringLiteral("/ga/")) > 0))
                cancel();
        });
        poll.start();
        const Outcome out = run(QStringLiteral("IC1"));
        poll.stop();
        // Lets go of a handler that may still be waiting because the fetch ended before the
        // provider was seen.
        watching = true;
        // The factory writes to this pass's pageLoading, so it must be removed before that
        // variable goes out of scope.
        CseMpnScraper::setPageFactoryForTesting({});

        EXPECT_TRUE(cancelled);
        EXPECT_EQ(out.statuses, (QList<QPair<bool, QString>>{{false, QStringLiteral("cancelled")}}));
        EXPECT_TRUE(out.results.isEmpty());
        EXPECT_FALSE(flow->fetchRunning());
        // The provider went once its fetch had returned.
        EXPECT_TRUE(waitUntil([&] { return !provider; }));
        // Nothing is requested when the cancel comes in the distributor or part-id stage, so 0;
        // the download and unpacking stages have each sent one request.
        EXPECT_EQ(standIns->requestCount(QStringLiteral("/ga/")), c.stage >= Stage::Download ? 1 : 0);
        // This matters most for unpacking, where the complete bundle had already arrived when the
        // cancel came.
        EXPECT_FALSE(QFileInfo::exists(fetchedFolder() + QStringLiteral("/IC1.kicad_sym")));
        EXPECT_FALSE(QFileInfo::exists(datasheets + QStringLiteral("/IC1.pdf")));
        EXPECT_EQ(openProgressDialog(), nullptr);
    }

    // The flow is free again: the next fetch runs to its end.
    standIns->server.on(QStringLiteral("/ga/model.php"), standin::Reply::zip(bundle));
    const Outcome after = run(QStringLiteral("IC1"));
    EXPECT_EQ(after.statuses, (QList<QPair<bool, QString>>{{true, QString()}}));
    EXPECT_TRUE(QFileInfo::exists(fetchedFolder() + QStringLiteral("/IC1.kicad_sym")));
}
